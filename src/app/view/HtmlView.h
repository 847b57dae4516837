#pragma once
// ShowHtml's view: the HTML body of a mail in a web view with its own profile and data
// folder, created on demand (with a bounded wait) and closed with the message display, so
// each message with HTML gets a fresh view. Untrusted mail: see SafeWebPage.

#include "app/view/SafeWebPage.h"
#include "app/view/ViewPrompts.h"
#include "core/message/MimeReader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEngineView>
#include <memory>

class QWebEngineProfile;
class QWidget;

namespace pv::view {

class MessageSchemeHandler;
class OwnSchemesOnly;

inline const QString kHtmlViewNotReady =
    QStringLiteral("HTML表示を準備できませんでした。\r\nHTML本文は表示されません。");
inline const QString kOpenLinkQuestion =
    QStringLiteral("このリンクをブラウザーで開きますか?\r\n%1\r\n\r\n"
                   "心当たりのないメールのリンクは開かないでください。");
inline const QString kLinkNotOpenable = QStringLiteral("このリンクは開けません。\r\n%1");
inline const QString kBrowserNotStarted = QStringLiteral("ブラウザーを起動できませんでした。");

// The profile folder of the HTML view inside the data folder:
// <data folder>/<program file name>.WebView2/EBWebView.
QString webViewStorageFolder(const QString& dataFolder);

class HtmlView : public QObject {
    Q_OBJECT
public:
    // container: the page that holds the view (its layout receives it). storageFolder: the
    // profile's data folder. window: parent of the prompts.
    HtmlView(QWidget* container, QString storageFolder, ViewPrompts prompts,
             QWidget* window = nullptr, QObject* parent = nullptr);
    ~HtmlView() override;

    // Shows html (cid: references served from reader's parts) at the zoom factor. Creates the
    // view when there is none and waits at most readyTimeoutMs for the page; a view that does
    // not come up in that time is reported to the user. Returns whether the page finished
    // (the caller goes on either way).
    bool show(const QString& html, std::shared_ptr<const pv::message::MimeReader> reader,
              double zoomFactor);
    // Closes (destroys) the view; the next show makes a new one.
    void close();

    QWebEngineView* view() const { return m_view; }
    QWebEngineProfile* profile() const { return m_profile; }
    QString storageFolder() const { return m_storageFolder; }
    // A new data folder, used from the next profile on (the window knows it only once its
    // settings are loaded).
    void setStorageFolder(const QString& folder) { m_storageFolder = folder; }
    // Closes the view and ends the profile, so its data folder can be removed.
    void releaseProfile();

    double zoomFactor() const { return m_zoom; }
    void setZoomFactor(double factor);

    void setReadyTimeout(int milliseconds) { m_readyTimeoutMs = milliseconds; }
    // Requests refused since the profile was made (remote images, style sheets, ...).
    int blockedRequests() const;
    // Message parts served to the page (images of the message itself).
    int servedParts() const;

signals:
    void viewCreated(QWebEngineView* view);
    void viewClosed();

private:
    void ensureProfile();
    void createView();
    void linkRequested(const QUrl& url);

    QPointer<QWidget> m_container;
    QPointer<QWidget> m_window;
    QString m_storageFolder;
    ViewPrompts m_prompts;
    QWebEngineProfile* m_profile = nullptr;
    MessageSchemeHandler* m_handler = nullptr;
    OwnSchemesOnly* m_blocker = nullptr;
    QPointer<QWebEngineView> m_view;
    QPointer<SafeWebPage> m_page;
    double m_zoom = 1.0;
    int m_readyTimeoutMs = 30000;
    int m_waiting = 0;
};

} // namespace pv::view
