#include "app/msgview/MsgMessageView.h"
#include "app/session/ViewMode.h"

#include "app/view/AttachmentList.h"
#include "core/message/BodySelection.h"
#include "core/shell/Delay.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>

namespace pv::msgview {

namespace {

// Replaces target by a copy of source; false when the copy could not be made.
bool replaceCopy(const QString& source, const QString& target) {
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath()) return true;
    if (QFile::exists(target)) {
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        if (!QFile::remove(target)) return false;
    }
    return QFile::copy(source, target);
}

} // namespace

MsgMessageView::MsgMessageView(pv::view::MessageViewControls controls,
                               pv::view::MessageViewPresenter* presenter,
                               pv::ui::PartContext& context, MsgViewHooks hooks, QObject* parent)
    : QObject(parent), c(std::move(controls)), m_presenter(presenter), m_ctx(context),
      m_hooks(std::move(hooks)) {}

MsgMessageView::~MsgMessageView() = default;

QString MsgMessageView::readCopyPath(const QString& path) {
    const QFileInfo info(path);
    return info.dir().filePath(QStringLiteral("tmp_") + info.fileName());
}

pv::msg::MsgReadOptions MsgMessageView::readOptions() const {
    const pv::settings::ParameterList& parameters = m_ctx.parameters();
    pv::msg::MsgReadOptions options;
    options.mailAccounts = parameters.mailAccounts();
    options.removeLF = parameters.removeLF();
    return options;
}

void MsgMessageView::pause(unsigned ms) {
    if (m_hooks.pause)
        m_hooks.pause(ms);
    else
        pv::shell::Delay(ms);
}

// Pauses run the event loop, so another load (of this or another message) can start
// inside one; the load that was interrupted then leaves the view to the newer one.
bool MsgMessageView::superseded(const QString& path, quint64 generation) const {
    return generation != m_generation || c.record->SourceFile != path;
}

void MsgMessageView::setPageVisible(QWidget* page, bool visible) {
    if (!page) return;
    const int index = c.pageControl->indexOf(page);
    if (index >= 0) c.pageControl->setTabVisible(index, visible);
}

// A page whose tab is hidden is not turned to (it would show without a tab naming it).
void MsgMessageView::switchToPage(QWidget* page) {
    if (!page) return;
    const int index = c.pageControl->indexOf(page);
    if (index >= 0 && c.pageControl->isTabVisible(index)) c.pageControl->setCurrentIndex(index);
}

void MsgMessageView::leaveStayOnTop() {
    if (!c.window || !(c.window->windowFlags() & Qt::WindowStaysOnTopHint)) return;
    const bool visible = c.window->isVisible();
    c.window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    if (visible) c.window->show();
}

void MsgMessageView::showText(const QString& text) {
    c.editor->setPlainText(text);
    if (c.upperPanel) c.upperPanel->setCurrentWidget(c.editor);
}

void MsgMessageView::appendText(const QString& text) {
    QTextCursor cursor(c.editor->document());
    cursor.movePosition(QTextCursor::End);
    if (!c.editor->document()->isEmpty() && !c.editor->toPlainText().endsWith(QLatin1Char('\n')))
        cursor.insertText(QStringLiteral("\n"));
    cursor.insertText(text);
    if (c.upperPanel) c.upperPanel->setCurrentWidget(c.editor);
}

void MsgMessageView::fillAttachmentList(const QStringList& names) {
    const int dpi = m_ctx.dpi();
    m_details = pv::view::beginAttachmentList(c.listView1, dpi);
    pause(100);
    for (const QString& name : names) {
        pv::message::AttachmentEntry entry;
        entry.name = name;
        entry.iconIndex = c.listView1->count();
        // A display name without an extension still takes an icon, so row k keeps icon k.
        const QString suffix = QFileInfo(name).suffix();
        entry.iconExtension = suffix.isEmpty() ? QStringLiteral(".dat") : QLatin1Char('.') + suffix;
        for (QAction* a : {c.openWithA1, c.openWith})
            if (a) a->setEnabled(true);
        setPageVisible(c.attachmentPage1, true);
        pv::view::addAttachmentRow(c.listView1, *m_details, entry);
        // Paint and timers go on while a long list fills; user input waits for the end.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    switchToPage(c.attachmentPage1);
}

MsgMessageView::Outcome MsgMessageView::loadOnce(const QString& path, quint64 generation) {
    ++MsgReadCounter;
    if (m_hooks.clearMessageView)
        m_hooks.clearMessageView();
    else
        m_presenter->ClearMessageView();
    m_details.reset();
    LMItem.reset();
    c.record->SourceFile = path;
    c.record->Message_ftype = pv::message::fileTypeCode(path);
    const double zoom = m_presenter->zoomFromParameters();
    m_presenter->htmlView().setZoomFactor(zoom);
    mDatType() = 0;

    mwk_MessageFile = readCopyPath(path);
    const pv::msg::MsgReadOptions options = readOptions();
    m_removeLF = options.removeLF;
    pv::msg::MsgReadResult result;
    if (replaceCopy(path, mwk_MessageFile)) {
        result = pv::msg::readMsgMessage(mwk_MessageFile, options);
    } else {
        result.error = pv::msg::kOpenFailedText;
    }
    pause(100);
    if (superseded(path, generation)) return Outcome::Superseded;

    if (!result.opened) {
        // The view stays cleared.
        m_ctx.setStatus(2, QString());
        m_ctx.prompt().error(c.window, result.error);
        return Outcome::Failed;
    }
    pv::message::MessageRecord record = result.record;
    record.SourceFile = path;
    record.Message_ftype = pv::message::fileTypeCode(path);
    if (c.memo1) c.memo1->setPlainText(result.transportHeaders);
    *c.record = record;
    m_presenter->bibliographic().showRecord();
    if (!result.completed) {
        // The transport headers, the message id or the received time could not be read.
        m_ctx.setStatus(2, QString());
        m_ctx.prompt().error(c.window, result.error);
        return Outcome::Failed;
    }
    LMItem = result.item;

    if (!result.hasAttachments) {
        setPageVisible(c.htmlPage, true);
        switchToPage(c.htmlPage);
        leaveStayOnTop();
        showText(record.MailBody);
        mDatType() = 1;
        if (result.showHtml) {
            m_presenter->ShowHtml(result.htmlBody);
            mDatType() = 2;
        }
    } else {
        c.editor->clear();
        // No body for a multipart/encrypted message without its ".asc" part.
        if (record.Message_dtype != QLatin1String("0")) showText(record.MailBody);
        mDatType() = record.Message_dtype.toInt();
        fillAttachmentList(result.attachmentNames);
        if (result.encryptedPart) {
            mDatType() = 3;
            pause(200);
            if (superseded(path, generation)) return Outcome::Superseded;
            if (result.openPgpPlaceholder) return Outcome::Placeholder;
        }
    }
    return Outcome::Shown;
}

void MsgMessageView::finish(const QString& path) {
    c.record->Message_dtype = QString::number(mDatType()).left(1);
    c.record->MailBody = c.editor->toPlainText();
    c.record->SourceFile = path;
    if (c.dbUpdate) c.dbUpdate->setEnabled(!m_ctx.viewMode().has(pv::ui::ViewMode::ShownStored));
    if (m_hooks.shown) m_hooks.shown();
    m_ctx.setStatus(2, pv::view::kMessageShown);
}

bool MsgMessageView::ShowMsgMessage(const QString& path) {
    const quint64 generation = ++m_generation;
    bool reread = false;
    for (;;) {
        const Outcome outcome = loadOnce(path, generation);
        if (outcome == Outcome::Failed) return false;
        if (outcome == Outcome::Superseded) return true; // a newer load has the view
        if (outcome == Outcome::Shown) break;

        // The add-in has not decrypted the message: show its body once more, let the user
        // enter the passphrase in the add-in's window, then read the file again. The
        // passphrase is no longer asked for once the message has been read too often.
        pause(200);
        if (superseded(path, generation)) return true;
        if (LMItem) {
            const QString body = LMItem->body();
            appendText(m_removeLF ? pv::message::NormalizeLineBreaks(body) : body);
        }
        pause(200);
        if (superseded(path, generation)) return true;
        if (reread && MsgReadCounter > kMaxDecryptReads) {
            finish(path);
            m_ctx.prompt().error(c.window, kGpgUnstable);
            return true;
        }
        m_ctx.prompt().information(c.window, kPassphrasePrompt);
        if (superseded(path, generation)) return true;
        reread = true;
    }
    finish(path);
    return true;
}

pv::Result<pv::msg::OlAttachment>
MsgMessageView::attachmentByName(const QString& displayName) const {
    if (!LMItem) return pv::makeError(QStringLiteral("メッセージが表示されていません"));
    const pv::msg::OlAttachments attachments = LMItem->Attachments();
    for (int i = 1; i <= attachments.Count(); ++i) {
        pv::Result<pv::msg::OlAttachment> a = attachments.Item(i);
        if (a && a->DisplayName() == displayName) return a;
    }
    return pv::makeError(QStringLiteral("添付ファイルが見つかりません: %1").arg(displayName));
}

} // namespace pv::msgview
