/*
 * Turns a mail that has been read into what the window shows: raw text, bibliographic fields,
 * attachment rows, HTML view and text pane. ShowEmlMessage clears the previous message and reads
 * the file, showReadResult copies the result into the shared record, and showBody then plays the
 * body's steps in order, calling ShowHtml for HTML. The state flags in m_shown and the record are
 * updated along the way, and hooks take over for TNEF and inline decryption. Clearing has to come
 * first, because attachment rows, tabs and the reader otherwise carry over from the message
 * before.
 */
#include "app/view/MessageViewPresenter.h"

#include "app/session/ViewMode.h"
#include "app/view/AttachmentList.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>

namespace pv::view {

namespace {

// A factor, not a percentage: it equals a zoom setting of "70".
constexpr double kDefaultZoom = 0.70;

} // namespace

// The record, editor, page control and listView1 are used without a null check, so they must be
// set; several other controls may be null. m_prompts is passed on as a copy because load errors
// are reported through it here as well.
MessageViewPresenter::MessageViewPresenter(MessageViewControls controls,
                                           pv::ui::PartContext& context, MessageViewHooks hooks,
                                           ViewPrompts prompts, QString webDataFolder,
                                           QObject* parent)
    : QObject(parent), c(std::move(controls)), m_ctx(context), m_hooks(std::move(hooks)),
      m_prompts(ViewPrompts::withDefaults(std::move(prompts))) {
    m_html = std::make_unique<HtmlView>(c.htmlPage, std::move(webDataFolder), m_prompts, c.window);
    m_binding = std::make_unique<BibliographicBinding>(c.edits, c.record);
    m_raw = std::make_unique<RawTextBuffers>(c.memo1, c.memo2);
    // The text pane's whole text is the record's body, whoever fills the pane.
    connect(c.editor, &QTextEdit::textChanged, this,
            [this] { c.record->MailBody = c.editor->toPlainText(); });
}

MessageViewPresenter::~MessageViewPresenter() = default;

// Also refreshes ZoomFixedFlg from the settings. A setting of "120" gives 1.2, while "20" is out
// of range and "70%" is not a number, so both give 0.70.
double MessageViewPresenter::zoomFromParameters() {
    pv::settings::ParameterList& parameters = m_ctx.parameters();
    const QString zoom = parameters.zoom();
    m_shown.ZoomFixedFlg = parameters.zoomFixed();
    bool ok = false;
    const double percent = zoom.trimmed().toDouble(&ok);
    // The view accepts factors from 0.25 to 5; a value it cannot take shows at the default.
    if (!ok || percent < 25 || percent > 500) return kDefaultZoom;
    return percent / 100.0;
}

// A page that is not in the page control at the moment has index -1 and is left alone.
void MessageViewPresenter::setPageVisible(QWidget* page, bool visible) {
    if (!page) return;
    const int index = c.pageControl->indexOf(page);
    if (index >= 0) c.pageControl->setTabVisible(index, visible);
}

// A page whose tab is hidden is not turned to: the page control would show its empty
// content without a tab to tell what it is.
void MessageViewPresenter::switchToPage(QWidget* page) {
    if (!page || c.pageControl->currentWidget() == page) return;
    const int index = c.pageControl->indexOf(page);
    if (index >= 0 && c.pageControl->isTabVisible(index)) c.pageControl->setCurrentIndex(index);
}

void MessageViewPresenter::status(const QString& text) {
    m_ctx.setStatus(2, text);
}

// Leaves MDatType, pgpFlag and JISFlg as they were; ShowEmlMessage resets the first two itself.
void MessageViewPresenter::ClearMessageView() {
    c.record->clear();
    m_binding->clear();
    m_raw->clear();
    c.editor->clear();
    m_html->close();
    c.listView1->clear();
    if (c.listView2) c.listView2->clear();
    // Dropping the icon object makes the next attachment start a new filling pass, so that icon 0
    // belongs to row 0 again.
    m_details.reset();
    m_reader.reset();
    setPageVisible(c.attachmentPage1, false);
    setPageVisible(c.attachmentPage2, false);
    setPageVisible(c.htmlPage, false);
    for (QAction* a : {c.zoomIn, c.zoomOut, c.messageSave})
        if (a) a->setEnabled(false);
    m_shown.TnefFlg = false;
    if (c.upperPanel && c.dropHint) c.upperPanel->setCurrentWidget(c.dropHint);
}

bool MessageViewPresenter::ShowEmlMessage(const QString& path) {
    ClearMessageView();
    m_shown.MDatType = 0;
    m_shown.pgpFlag = false;
    pv::message::EmlReadOptions options;
    options.mailAccounts = m_ctx.parameters().mailAccounts();
    return showReadResult(pv::message::readEml(path, options));
}

bool MessageViewPresenter::showReadResult(pv::message::EmlReadResult result) {
    if (!result.opened) {
        // Nothing could be read as a mail: say why instead of reporting a shown message, and
        // leave nothing to store.
        *c.record = result.record;
        m_prompts.error(c.window, result.error);
        status(result.error);
        if (c.dbUpdate) c.dbUpdate->setEnabled(false);
        return false;
    }
    m_reader = result.reader;
    // Raw lines delivered with the result go straight into the memos; otherwise the raw buffers
    // work from the source file and the reader's header line count.
    if (!result.rawLines.isEmpty()) {
        if (c.memo1) c.memo1->setPlainText(result.rawLines.join(QLatin1Char('\n')));
        if (c.memo2) c.memo2->setPlainText(result.bodyRawLines.join(QLatin1Char('\n')));
    } else if (m_reader) {
        m_raw->show(result.record.SourceFile, m_reader->headerLineCount());
    }
    *c.record = result.record;
    // Has to follow the record's assignment, since the boxes are filled from the record itself.
    m_binding->showRecord();

    if (!showBody(result.body)) {
        // The load ended inside: no shown-message status, no store, data type as read.
        m_shown.MDatType = result.body.mDatType;
        c.record->Message_dtype = QString::number(m_shown.MDatType).left(1);
        if (c.dbUpdate) c.dbUpdate->setEnabled(false);
        return false;
    }

    // Replaces the 2 that ShowHtml may have set. PGP outranks the type as read: mDatType 2 with
    // pgpFound ends as 3, and the record stores "3".
    m_shown.MDatType = result.body.mDatType;
    m_shown.JISFlg = result.body.jisFlag;
    if (result.body.pgpFound) m_shown.pgpFlag = true;
    if (m_shown.pgpFlag) m_shown.MDatType = 3;
    c.record->Message_dtype = QString::number(m_shown.MDatType).left(1);
    // Assigning result.record overwrote MailBody, so it is taken from the pane again; this also
    // picks up text that a hook put there.
    c.record->MailBody = c.editor->toPlainText();
    c.record->SourceFile = result.record.SourceFile;
    status(kMessageShown);
    // A message that is already shown from the store cannot be stored a second time.
    if (c.dbUpdate) c.dbUpdate->setEnabled(!m_ctx.viewMode().has(pv::ui::ViewMode::ShownStored));
    return true;
}

// Returns false only when decryptInline does; the remaining steps are then skipped and the open
// actions are not enabled here.
bool MessageViewPresenter::showBody(const pv::message::BodySelection& body) {
    using pv::message::BodyStep;
    const double zoom = zoomFromParameters();
    m_html->setZoomFactor(zoom);
    int lastHtml = -1;
    int lastPlain = -1;
    // Finds the last HTML and last plain step, because only those load content. With the steps
    // Html, Plain, Html, lastHtml is 2 and lastPlain is 1, so step 0 merely asks for the HTML
    // page, which does nothing while that tab is still hidden.
    for (int i = 0; i < body.steps.size(); ++i) {
        if (body.steps[i].kind == BodyStep::Kind::Html) lastHtml = i;
        if (body.steps[i].kind == BodyStep::Kind::Plain) lastPlain = i;
    }
    for (int i = 0; i < body.steps.size(); ++i) {
        const BodyStep& step = body.steps[i];
        switch (step.kind) {
        case BodyStep::Kind::Attachment: {
            if (!m_details) {
                const int dpi = m_ctx.dpi();
                m_details = beginAttachmentList(c.listView1, dpi);
            }
            const auto& entry = body.attachments.at(step.attachment);
            setPageVisible(c.attachmentPage1, true);
            switchToPage(c.attachmentPage1);
            addAttachmentRow(c.listView1, *m_details, entry);
            // Paint and timers go on while a long list fills; user input waits for the end.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            // Follows the latest attachment: an ordinary one after a TNEF part sets the flag back
            // to false.
            m_shown.TnefFlg = entry.tnef;
            if (entry.tnef && m_hooks.decryptTnef) m_hooks.decryptTnef();
            break;
        }
        case BodyStep::Kind::Html:
            if (i == lastHtml)
                ShowHtml(body.html.value_or(QString()), m_reader);
            else
                switchToPage(c.htmlPage);
            break;
        case BodyStep::Kind::Plain:
            if (step.switchesPage) switchToPage(c.htmlPage);
            if (i == lastPlain) {
                c.editor->setPlainText(body.plainText.value_or(QString()));
                if (c.upperPanel) c.upperPanel->setCurrentWidget(c.editor);
                if (body.pgpFound && m_hooks.decryptInline) {
                    // Set before the hook runs, because showReadResult does not reach its own
                    // assignment when the hook returns false.
                    m_shown.JISFlg = body.jisFlag;
                    if (!m_hooks.decryptInline(body.plainText.value_or(QString()), body.jisFlag))
                        return false;
                }
            }
            break;
        }
    }
    if (body.openActionsEnabled) {
        for (QAction* a : {c.openWithA1, c.openWith})
            if (a) a->setEnabled(true);
    }
    return true;
}

void MessageViewPresenter::ShowHtml(const QString& html,
                                    std::shared_ptr<const pv::message::MimeReader> reader) {
    m_shown.MDatType = 2;
    setPageVisible(c.htmlPage, true);
    switchToPage(c.htmlPage);
    // Changing a window flag hides a visible window in Qt, so visibility is read beforehand and
    // the window shown again. The flag is not put back here.
    if (c.window && (c.window->windowFlags() & Qt::WindowStaysOnTopHint)) {
        const bool shown = c.window->isVisible();
        c.window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        if (shown) c.window->show();
    }
    for (QAction* a : {c.zoomIn, c.zoomOut})
        if (a) a->setEnabled(true);
    // Runs a nested event loop until the page finishes or the time limit passes. The result is
    // ignored, so the remaining steps go on even without a finished page.
    m_html->show(html, std::move(reader), m_html->zoomFactor());
}

} // namespace pv::view
