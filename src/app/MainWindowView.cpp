// The main window's message view: the presenter over the window's own controls, the load
// of an .eml, ClearMessageView, printing the text pane and a mail file named at start.
#include "app/MainWindow.h"
#include "app/intake/IntakeController.h"
#include "app/prompt/Prompt.h"
#include "app/view/EditorPrint.h"
#include "app/view/MessageViewPresenter.h"
#include "core/base/FileNames.h"
#include "core/shell/StartArgument.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>

namespace pv::app {

namespace {
const QString kNotAMailFile = QStringLiteral("このファイルはメールとして表示できません\r\n%1");
} // namespace

// The window's controls the message views draw into.
pv::view::MessageViewControls TFrmPostvault::viewControls() {
    pv::view::MessageViewControls c;
    c.window = this;
    c.pageControl = PageControl1;
    c.htmlPage = TabSheet4;
    c.attachmentPage1 = TabSheet2;
    c.attachmentPage2 = TabSheet5;
    c.editor = Editor;
    c.upperPanel = Panel1Stack;
    c.dropHint = Label9;
    c.listView1 = ListView1;
    c.listView2 = ListView2;
    c.edits = Edits;
    c.memo1 = Memo1;
    c.memo2 = Memo2;
    c.zoomIn = action(QStringLiteral("Zoom_IncMgn"));
    c.zoomOut = action(QStringLiteral("Zoom_DecMgn"));
    c.messageSave = action(QStringLiteral("MessageSave"));
    c.dbUpdate = action(QStringLiteral("DBUpdate"));
    c.openWithA1 = action(QStringLiteral("OpenWithA1"));
    c.openWith = action(QStringLiteral("OpenWith"));
    c.record = &m_record;
    return c;
}

void TFrmPostvault::buildMessageView() {
    pv::view::MessageViewControls c = viewControls();

    pv::view::MessageViewHooks h;
    h.decryptTnef = [this] {
        if (QAction* a = action(QStringLiteral("DecryptTnefA1"))) a->trigger();
    };
    h.decryptInline = [this](const QString& text, bool jis) {
        return decryptInlineText(text, jis);
    };

    // Questions and messages of the view go through the prompt interface.
    pv::view::ViewPrompts prompts;
    prompts.confirm = [](QWidget* parent, const QString& text) {
        return prompt().question(parent, text, Answer::No) == Answer::Yes;
    };
    prompts.error = [](QWidget* parent, const QString& text) { prompt().error(parent, text); };

    m_messageView = std::make_unique<pv::view::MessageViewPresenter>(c, partContext(), h, prompts,
                                                                     QString(), nullptr);
    connect(&m_messageView->htmlView(), &pv::view::HtmlView::viewCreated, this,
            [this](QWebEngineView* view) { attachHtmlView(view); });
    connect(&m_messageView->htmlView(), &pv::view::HtmlView::viewClosed, this,
            [this] { attachHtmlView(nullptr); });
    connect(action(QStringLiteral("EditorPrint")), &QAction::triggered, this,
            &TFrmPostvault::EditorPrintExecute);
}

void TFrmPostvault::ClearMessageView() {
    clearAttachmentState();
    m_messageView->ClearMessageView();
}

bool TFrmPostvault::ShowEmlMessage(const QString& path) {
    // The data folder is known once the settings are loaded; the next web view uses it.
    if (!store().MyAppDataPath.isEmpty())
        m_messageView->htmlView().setStorageFolder(
            pv::view::webViewStorageFolder(store().MyAppDataPath));
    return m_messageView->ShowEmlMessage(path);
}

void TFrmPostvault::EditorPrintExecute() {
    const bool bulkPage = PageControl1->currentWidget() == TabSheet8 &&
                          action(QStringLiteral("MLSender"))->isChecked();
    QTextEdit* target = bulkPage ? MEditor : Editor;
    pv::view::printEditor(target, {}, this);
}

void TFrmPostvault::openFileFromCommandLine(const QString& path) {
    // A file handed over while a flow asks something waits its turn; none is dropped.
    if (intake().busy()) {
        intake().whenFree([this, path] { openFileFromCommandLine(path); });
        return;
    }
    if (!QFileInfo(path).isFile()) {
        prompt().error(this, pv::shell::kStartFileMissingText.arg(path));
        return;
    }
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("eml"), Qt::CaseInsensitive) != 0 &&
        suffix.compare(QLatin1String("msg"), Qt::CaseInsensitive) != 0) {
        prompt().error(this, kNotAMailFile.arg(path));
        return;
    }
    // As the open dialog's files are opened (working copy of a .msg, questions, status).
    intake().openFiles({path});
}

} // namespace pv::app
