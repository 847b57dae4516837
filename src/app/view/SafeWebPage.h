#pragma once
// The web page that shows a mail's HTML: scripts off, no request leaves the program (only
// the message's own schemes and data: URLs load), no navigation inside the view. A click on
// a link is handed to the owner as linkRequested, which decides whether to open it outside.

#include <QAtomicInt>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

namespace pv::view {

// Lets through requests of the message's own schemes and data: URLs and blocks every
// other one (http, https, ftp, file, ...).
class OwnSchemesOnly : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit OwnSchemesOnly(QObject* parent = nullptr);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    static bool allowed(const QUrl& url);
    int blockedCount() const { return m_blocked.loadRelaxed(); }

private:
    QAtomicInt m_blocked;
};

class SafeWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    SafeWebPage(QWebEngineProfile* profile, QObject* parent = nullptr);

    // The one URL this page may load (the body being shown).
    void setAllowedUrl(const QUrl& url) { m_allowed = url; }

    // Applies the settings for untrusted content to a page's settings.
    static void applySafeSettings(QWebEngineSettings* settings);

signals:
    void linkRequested(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QUrl m_allowed;
};

} // namespace pv::view
