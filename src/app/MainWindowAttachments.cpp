// The main window's attachments pane and GnuPG decryption: both parts over the window's
// controls, the sources of list I (the shown .eml or the Outlook item), and their clean-up
// when the shown message is cleared.
#include "app/MainWindow.h"
#include "app/attachments/AttachmentsPane.h"
#include "app/msgview/MsgMessageView.h"
#include "app/pgp/PgpPresenter.h"
#include "app/prompt/Prompt.h"
#include "app/view/MessageViewPresenter.h"

#include <QAction>

namespace pv::app {

// All three conditions must hold: a loaded item alone is not enough, because with SourceFile
// "a.eml" the answer is false even while LMItem is set. The ending is compared without case, so
// "A.MSG" counts.
bool TFrmPostvault::showingOutlookMessage() const {
    return m_msgView && m_msgView->LMItem &&
           m_record.SourceFile.endsWith(QLatin1String(".msg"), Qt::CaseInsensitive);
}

// The controls are passed as plain pointers, so the actions, lists and pages must exist before
// this runs. The pane is built first because the decryption presenter receives a pointer to it.
void TFrmPostvault::buildAttachmentsPane() {
    const auto a = [this](const char* name) { return action(QString::fromLatin1(name)); };
    pv::attachments::AttachmentsPaneControls c;
    c.window = this;
    c.pageControl = PageControl1;
    c.attachmentPage1 = TabSheet2;
    c.attachmentPage2 = TabSheet5;
    c.listView1 = ListView1;
    c.listView2 = ListView2;
    c.SavetoDisk = a("SavetoDisk");
    c.SaveToDiskA1 = a("SaveToDiskA1");
    c.SaveToDiskA2 = a("SaveToDiskA2");
    c.OpenWith = a("OpenWith");
    c.OpenWithA1 = a("OpenWithA1");
    c.OpenWithA2 = a("OpenWithA2");
    c.DecryptTnefA1 = a("DecryptTnefA1");
    c.DecryptGpg = a("DecryptGpg");
    c.SaveToDiskDGpg = a("SaveToDiskDGpg");

    pv::attachments::AttachmentsPaneHooks h;
    // The source is chosen at each call and not when the pane is built, so a change of message
    // needs no new wiring. m_messageView must exist by the time the hook is called.
    h.listISource = [this] {
        if (showingOutlookMessage())
            return pv::attachments::AttachmentSource::outlookItem(m_msgView->LMItem);
        return pv::attachments::AttachmentSource::mimeMessage(m_messageView->shownMessage());
    };
    h.outlookMessage = [this] { return showingOutlookMessage(); };
    // This hook and outlookItem exclude each other: for an Outlook message this one gives null,
    // otherwise the other does.
    h.shownMessage = [this]() -> std::shared_ptr<const pv::message::MimeReader> {
        return showingOutlookMessage() ? nullptr : m_messageView->shownMessage();
    };
    h.outlookItem = [this]() -> std::shared_ptr<const pv::msg::OlMailItem> {
        return showingOutlookMessage() ? m_msgView->LMItem : nullptr;
    };
    // Goes through the action, which the presenter below also receives, so the pane needs no
    // pointer to a presenter that does not exist yet.
    h.decryptGpgA1 = [this] { action(QStringLiteral("DecryptGpgA1"))->trigger(); };
    m_attachments = std::make_unique<pv::attachments::AttachmentsPane>(c, partContext(), h);

    pv::pgpview::PgpControls p;
    p.window = this;
    p.pageControl = PageControl1;
    p.attachmentPage1 = TabSheet2;
    p.attachmentPage2 = TabSheet5;
    p.editor = Editor;
    p.upperPanel = Panel1Stack;
    p.listView1 = ListView1;
    p.listView2 = ListView2;
    p.DecryptGpg = a("DecryptGpg");
    p.DecryptGpgA1 = a("DecryptGpgA1");
    p.SaveToDiskDGpg = a("SaveToDiskDGpg");
    p.SaveToDiskD1Gpg = a("SaveToDiskD1Gpg");
    p.SaveToDiskD2Gpg = a("SaveToDiskD2Gpg");
    p.SavetoDisk = a("SavetoDisk");
    p.SaveToDiskA2 = a("SaveToDiskA2");
    p.OpenWith = a("OpenWith");
    p.OpenWithA1 = a("OpenWithA1");
    p.OpenWithA2 = a("OpenWithA2");
    pv::pgpview::PgpHooks ph;
    // Gives the path for Outlook messages too, unlike shownMessage, which is null for them.
    ph.messageFile = [this] { return m_record.SourceFile; };
    ph.shownMessage = [this]() -> std::shared_ptr<const pv::message::MimeReader> {
        return showingOutlookMessage() ? nullptr : m_messageView->shownMessage();
    };
    ph.showHtml = [this](const QString& html,
                         std::shared_ptr<const pv::message::MimeReader> reader) {
        m_messageView->ShowHtml(html, std::move(reader));
    };
    // The presenter gets a non-owning pointer to the pane, so the pane must stay alive as long as
    // the presenter uses it.
    m_pgp = std::make_unique<pv::pgpview::PgpPresenter>(p, partContext(), ph, m_attachments.get());
}

// Without a presenter the answer is true and nothing is decrypted.
bool TFrmPostvault::decryptInlineText(const QString& armoredText, bool jis) {
    return m_pgp ? m_pgp->decryptInline(armoredText, jis) : true;
}

// May be called before the parts are built, hence both checks. The pane is emptied first, so the
// presenter, which knows the pane, does its own clean-up against an empty one.
void TFrmPostvault::clearAttachmentState() {
    if (m_attachments) m_attachments->clear();
    if (m_pgp) m_pgp->messageCleared();
}

} // namespace pv::app
