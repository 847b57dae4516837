#pragma once
// The window half of loading a message: ClearMessageView's view part and the display of
// an .eml read by core (bibliographic fields, raw buffers, text pane, HTML view, attachment
// list I with icons, pages, actions and the final status), in the order the parts stand.

#include "app/session/PartContext.h"
#include "app/view/BibliographicFields.h"
#include "app/view/FileAssociationDetails.h"
#include "app/view/HtmlView.h"
#include "app/view/RawTextBuffers.h"
#include "app/view/ViewPrompts.h"
#include "core/message/EmlReader.h"
#include "core/settings/ParameterList.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QTabWidget;
class QTextEdit;
class QWidget;

namespace pv::view {

inline const QString kMessageShown = QStringLiteral("メッセージを表示しました");

// The main window's controls the view works on (not owned). Any may be null except
// pageControl, the three pages, editor, listView1 and record.
struct MessageViewControls {
    QWidget* window = nullptr;
    QTabWidget* pageControl = nullptr;    // PageControl1
    QWidget* htmlPage = nullptr;          // TabSheet4 "HTML"
    QWidget* attachmentPage1 = nullptr;   // TabSheet2 "添付ファイルⅠ"
    QWidget* attachmentPage2 = nullptr;   // TabSheet5 "添付ファイルⅡ"
    QTextEdit* editor = nullptr;          // Editor
    QStackedWidget* upperPanel = nullptr; // Panel1's stack: the drop hint or the editor
    QWidget* dropHint = nullptr;          // Label9
    QListWidget* listView1 = nullptr;
    QListWidget* listView2 = nullptr;
    QList<QLineEdit*> edits; // Edit1 .. Edit8
    QPlainTextEdit* memo1 = nullptr;
    QPlainTextEdit* memo2 = nullptr;
    QAction* zoomIn = nullptr;  // Zoom_IncMgn
    QAction* zoomOut = nullptr; // Zoom_DecMgn
    QAction* messageSave = nullptr;
    QAction* dbUpdate = nullptr;
    QAction* openWithA1 = nullptr;
    QAction* openWith = nullptr;
    pv::message::MessageRecord* record = nullptr;
};

// What the window knows about the message shown; the presenter owns it, the .msg view and
// the window read and set it there.
struct ShownMessageState {
    int MDatType = 0;         // 0 none, 1 text, 2 HTML, 3 encrypted
    bool pgpFlag = false;     // an armored PGP text was found
    bool TnefFlg = false;     // the last attachment listed was a TNEF winmail.dat
    bool JISFlg = false;      // the armored text came in ISO-2022-JP
    bool ZoomFixedFlg = true; // the zoom steps leave the ZOOM parameter as it is
};

struct MessageViewHooks {
    // DecryptTnefA1, run as soon as a TNEF attachment has been listed.
    std::function<void()> decryptTnef;
    // The inline decryption of an armored text (the text view shows it until then); false
    // ends the load there (no gpg path, or the view was replaced while gpg ran).
    std::function<bool(const QString& armoredText, bool jis)> decryptInline;
};

class MessageViewPresenter : public QObject {
    Q_OBJECT
public:
    // webDataFolder: the HTML view's profile folder (…/<program>.WebView2/EBWebView).
    // context: status, parameter list (reads use its typed fallbacks, which may write a
    // default back into the row) and resolution (the icon size).
    MessageViewPresenter(MessageViewControls controls, pv::ui::PartContext& context,
                         MessageViewHooks hooks, ViewPrompts prompts, QString webDataFolder,
                         QObject* parent = nullptr);
    ~MessageViewPresenter() override;

    // Empties the record and every view of it.
    void ClearMessageView();
    // The whole load of an .eml: clear, read (own accounts from the parameter list), show.
    // False when the file is not readable as a mail: the error is shown, nothing else.
    bool ShowEmlMessage(const QString& path);
    // The view half for a message already read (the record is taken from result).
    bool showReadResult(pv::message::EmlReadResult result);
    // ShowHtml: HTML page visible and active, zoom actions on, the view shows html.
    void ShowHtml(const QString& html,
                  std::shared_ptr<const pv::message::MimeReader> reader = nullptr);

    HtmlView& htmlView() { return *m_html; }
    BibliographicBinding& bibliographic() { return *m_binding; }
    TFileAssociationDetails* fileDetails() const { return m_details.get(); }
    // The parsed message shown (IdMessage1), for look-ups of list I entries by name.
    std::shared_ptr<pv::message::MimeReader> shownMessage() const { return m_reader; }
    // The shown message's raw lines (Memo1), also while a large one is not put into it yet.
    QStringList rawLines() const { return m_raw->lines(); }

    // The state of the message shown.
    ShownMessageState& shown() { return m_shown; }
    const ShownMessageState& shown() const { return m_shown; }

    // ZOOM / 100 after the parameter defaults were applied; sets ZoomFixedFlg.
    double zoomFromParameters();

private:
    void setPageVisible(QWidget* page, bool visible);
    void switchToPage(QWidget* page);
    void status(const QString& text);
    // false: a step ended the load (the inline decryption said so).
    bool showBody(const pv::message::BodySelection& body);

    MessageViewControls c;
    pv::ui::PartContext& m_ctx;
    MessageViewHooks m_hooks;
    ViewPrompts m_prompts;
    std::unique_ptr<HtmlView> m_html;
    std::unique_ptr<BibliographicBinding> m_binding;
    std::unique_ptr<TFileAssociationDetails> m_details;
    std::shared_ptr<pv::message::MimeReader> m_reader;
    std::unique_ptr<RawTextBuffers> m_raw;
    ShownMessageState m_shown;
};

} // namespace pv::view
