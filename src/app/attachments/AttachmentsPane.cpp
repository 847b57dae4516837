#include "app/attachments/AttachmentsPane.h"

#include "app/prompt/Prompt.h"
#include "app/view/AttachmentList.h"
#include "app/view/FileAssociationDetails.h"
#include "core/attachments/AttachmentRules.h"
#include "core/attachments/TnefDecode.h"
#include "core/base/FileNames.h"
#include "core/launch/DefaultProgram.h"
#include "core/launch/ProgramWatcher.h"
#include "core/message/BodySelection.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QTabWidget>

namespace pv::attachments {

namespace {

const QString kSaveCaption = QStringLiteral("名前をつけて保存");

// An empty extension or a lone dot falls back to ".dat", so each row has an extension to look an
// icon up by.
QString iconExtensionOf(const QString& name) {
    const QString ext = captionExtension(name);
    return ext.size() > 1 ? ext : QStringLiteral(".dat");
}

} // namespace

// Null actions and lists are skipped, so a window may supply only some of the controls. The event
// filters go on the viewports because eventFilter compares the watched object with those.
AttachmentsPane::AttachmentsPane(AttachmentsPaneControls controls, pv::ui::PartContext& context,
                                 AttachmentsPaneHooks hooks, QObject* parent)
    : QObject(parent), c(std::move(controls)), m_ctx(context), m_hooks(std::move(hooks)) {
    const auto bind = [this](QAction* action, void (AttachmentsPane::*handler)()) {
        if (action)
            connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    bind(c.SavetoDisk, &AttachmentsPane::SavetoDiskExecute);
    bind(c.SaveToDiskA1, &AttachmentsPane::SaveToDiskA1Execute);
    bind(c.SaveToDiskA2, &AttachmentsPane::SaveToDiskA2Execute);
    bind(c.OpenWith, &AttachmentsPane::OpenWithExecute);
    bind(c.OpenWithA1, &AttachmentsPane::OpenWithA1Execute);
    bind(c.OpenWithA2, &AttachmentsPane::OpenWithA2Execute);
    bind(c.DecryptTnefA1, &AttachmentsPane::DecryptTnefA1Execute);
    if (c.listView1) {
        connect(c.listView1, &QListWidget::itemSelectionChanged, this,
                &AttachmentsPane::listISelected);
        connect(c.listView1, &QListWidget::itemDoubleClicked, this,
                [this] { listIDoubleClicked(); });
        c.listView1->viewport()->installEventFilter(this);
    }
    if (c.listView2) {
        connect(c.listView2, &QListWidget::itemSelectionChanged, this,
                &AttachmentsPane::listIISelected);
        c.listView2->viewport()->installEventFilter(this);
    }
}

AttachmentsPane::~AttachmentsPane() {
    if (m_copies) m_copies->clear();
}

app::Prompt& AttachmentsPane::prompt() {
    return m_ctx.prompt();
}

void AttachmentsPane::status(const QString& text) {
    m_ctx.setStatus(2, text);
}

void AttachmentsPane::setEnabled(QAction* action, bool on) {
    if (action) action->setEnabled(on);
}

// Only the optionals that hold a value touch their action; an empty one leaves the action as it
// was.
void AttachmentsPane::apply(const ActionStates& s) {
    const auto set = [this](QAction* a, const std::optional<bool>& v) {
        if (v) setEnabled(a, *v);
    };
    set(c.SavetoDisk, s.SavetoDisk);
    set(c.SaveToDiskA2, s.SaveToDiskA2);
    set(c.OpenWith, s.OpenWith);
    set(c.OpenWithA2, s.OpenWithA2);
    set(c.DecryptGpg, s.DecryptGpg);
    set(c.SaveToDiskDGpg, s.SaveToDiskDGpg);
}

// An empty result stands for no list, no rows or no selection alike. With several rows selected
// only the first one counts.
QString AttachmentsPane::selectedCaption(QListWidget* list) const {
    if (!list || list->count() == 0) return QString();
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

// Whatever page is current, other than attachmentPage2, counts as list I, and so does a missing
// page control.
bool AttachmentsPane::onListIPage() const {
    return !c.pageControl || c.pageControl->currentWidget() != c.attachmentPage2;
}

// A page that the tab widget doesn't hold gives index -1 and is left alone. With current false the
// tab is made visible but the user stays on the present page.
void AttachmentsPane::showPage(QWidget* page, bool current) {
    if (!c.pageControl || !page) return;
    const int index = c.pageControl->indexOf(page);
    if (index < 0) return;
    c.pageControl->setTabVisible(index, true);
    if (current) c.pageControl->setCurrentIndex(index);
}

QString AttachmentsPane::tnefOutputFolder() const {
    return pv::attachments::tnefOutputFolder(m_ctx.workFolder());
}

// ---- selection ----

void AttachmentsPane::listISelected() {
    const QString caption = selectedCaption(c.listView1);
    if (caption.isEmpty()) return;
    apply(selectInListI(caption));
    status(caption);
}

void AttachmentsPane::listIISelected() {
    const QString caption = selectedCaption(c.listView2);
    if (caption.isEmpty()) return;
    apply(selectInListII(caption));
}

// The actions change only when nothing is selected, so moving the mouse from a selected row to a
// button keeps that button usable.
void AttachmentsPane::listILeft() {
    if (selectedCaption(c.listView1).isEmpty()) apply(leaveListI());
}

void AttachmentsPane::listIILeft() {
    if (selectedCaption(c.listView2).isEmpty()) apply(leaveListII());
}

// The event is passed on rather than consumed, so the lists still handle their own Leave.
bool AttachmentsPane::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Leave) {
        if (c.listView1 && watched == c.listView1->viewport()) listILeft();
        if (c.listView2 && watched == c.listView2->viewport()) listIILeft();
    }
    return QObject::eventFilter(watched, event);
}

void AttachmentsPane::listIDoubleClicked() {
    const QString caption = selectedCaption(c.listView1);
    if (caption.isEmpty()) return;
    status(caption);
    // The caption decides between the decryption hook and the ordinary open, which does its own
    // refusal check.
    if (doubleClickInListI(caption) == DoubleClickAction::DecryptGpgA1) {
        if (m_hooks.decryptGpgA1) m_hooks.decryptGpgA1();
    } else {
        OpenWithA1Execute();
    }
}

// ---- saving ----

namespace {

// name with ext at its end: our own "ver.dat" placeholder (or any ".dat") gives way to it.
QString withExtension(const QString& name, const QString& ext) {
    if (name.endsWith(ext, Qt::CaseInsensitive)) return name;
    QString base = name;
    // "ver.dat" with ".eml" becomes "ver.eml", and "Letter.EML" was already returned unchanged
    // above. The size test keeps a bare ".dat" from being cut down to nothing: it becomes
    // ".dat.eml".
    if (base.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive) && base.size() > 4) base.chop(4);
    return base + ext;
}

// The extension a mail entry needs to open by double click: ".eml" for a MIME message, ".msg"
// for an Outlook item (SaveAsFile writes an embedded message as a .msg file).
QString mailExtension(const std::shared_ptr<const message::MimeReader>& reader,
                      const QString& caption) {
    if (!reader) return QString();
    const message::MimePart* part = message::FindMessagePart(*reader, caption);
    if (!part) return QString();
    if (part->mimeType == QLatin1String("message/rfc822")) return QStringLiteral(".eml");
    if (part->mimeType == QLatin1String("application/vnd.ms-outlook"))
        return QStringLiteral(".msg");
    return QString();
}

QString outlookExtension(const std::shared_ptr<const msg::OlMailItem>& item,
                         const QString& caption) {
    if (!item) return QString();
    const msg::OlAttachments all = item->Attachments();
    // Outlook collections count from 1, so the loop runs up to and including Count(). The first
    // readable attachment with this display name decides, even when a later one shares the name.
    for (int i = 1; i <= all.Count(); ++i) {
        const auto a = all.Item(i);
        if (a.ok() && a->DisplayName() == caption)
            return a->embeddedMessage() ? QStringLiteral(".msg") : QString();
    }
    return QString();
}

} // namespace

QString AttachmentsPane::proposedSavePath(const QString& caption, bool listI) const {
    QString ext;
    if (listI) {
        const bool outlook = m_hooks.outlookMessage && m_hooks.outlookMessage();
        ext = outlook
                  ? outlookExtension(m_hooks.outlookItem ? m_hooks.outlookItem() : nullptr, caption)
                  : mailExtension(m_hooks.shownMessage ? m_hooks.shownMessage() : nullptr, caption);
    } else {
        ext = mailExtension(m_decrypted, caption);
    }
    QString name = base::plainFileName(caption);
    if (!ext.isEmpty()) name = base::plainFileName(withExtension(name, ext));
    return QDir(saveFolder()).filePath(name);
}

// The remembered folder is checked at each use, since it may have been removed since the last
// save; the home folder then takes its place.
QString AttachmentsPane::saveFolder() const {
    return !m_saveFolder.isEmpty() && QFileInfo(m_saveFolder).isDir() ? m_saveFolder
                                                                      : QDir::homePath();
}

void AttachmentsPane::savedTo(const QString& path) {
    m_saveFolder = QFileInfo(path).absolutePath();
}

void AttachmentsPane::SavetoDiskExecute() {
    if (onListIPage()) {
        const QString caption = selectedCaption(c.listView1);
        // This refusal applies to Outlook messages only, and only on this route:
        // SaveToDiskA1Execute itself doesn't test for it.
        if (m_hooks.outlookMessage && m_hooks.outlookMessage() && refusedForSaveOutlook(caption)) {
            prompt().information(c.window, kAscNotSupported);
            return;
        }
        SaveToDiskA1Execute();
    } else {
        SaveToDiskA2Execute();
    }
}

void AttachmentsPane::SaveToDiskA1Execute() {
    const QString caption = selectedCaption(c.listView1);
    if (caption.isEmpty()) return;
    const AttachmentSource source =
        m_hooks.listISource ? m_hooks.listISource() : AttachmentSource();
    // The entry's data must be found before the dialog, not a file of its bare name.
    if (!source.contains(caption)) {
        status(kNoFileToProcess);
        setEnabled(c.SavetoDisk, false);
        setEnabled(c.SaveToDiskA1, false);
        return;
    }
    const QString path =
        prompt().saveFileName(c.window, kSaveCaption, proposedSavePath(caption, true), QString());
    if (path.isEmpty()) return;
    // Remembered before the write, so the next dialog starts in the chosen folder even if this
    // write fails.
    m_saveFolder = QFileInfo(path).absolutePath();
    const Result<void> saved = source.writeTo(caption, path);
    if (!saved.ok()) prompt().error(c.window, pv::app::errorText(saved.errorValue()));
}

void AttachmentsPane::SaveToDiskA2Execute() {
    const QString caption = selectedCaption(c.listView2);
    if (caption.isEmpty()) return;
    const QString path =
        prompt().saveFileName(c.window, kSaveCaption, proposedSavePath(caption, false), QString());
    if (path.isEmpty()) return;
    m_saveFolder = QFileInfo(path).absolutePath();
    AttachmentSource source;
    // The decrypted message is asked first, then the TNEF output folder. If neither has the
    // caption, source stays null and the check below reports it.
    if (m_decrypted && AttachmentSource::mimeMessage(m_decrypted).contains(caption))
        source = AttachmentSource::mimeMessage(m_decrypted);
    else if (AttachmentSource::folder(tnefOutputFolder()).contains(caption))
        source = AttachmentSource::folder(tnefOutputFolder());
    if (source.isNull()) {
        prompt().information(c.window, kSaveDataMissing);
        return;
    }
    // The user confirmed the target in the dialog: it is replaced, and a failure is shown.
    const Result<void> saved = source.writeTo(caption, path);
    if (!saved.ok()) prompt().error(c.window, pv::app::errorText(saved.errorValue()));
}

// ---- opening ----

void AttachmentsPane::OpenWithExecute() {
    // A window that stays on top would cover the program about to open. Changing a window flag
    // makes Qt hide the window, so it is shown again if it was visible before.
    if (c.window && (c.window->windowFlags() & Qt::WindowStaysOnTopHint)) {
        const bool shown = c.window->isVisible();
        c.window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        if (shown) c.window->show();
    }
    if (onListIPage())
        OpenWithA1Execute();
    else
        OpenWithA2Execute();
}

void AttachmentsPane::OpenWithA1Execute() {
    const QString caption = selectedCaption(c.listView1);
    if (caption.isEmpty()) return;
    // Refused by caption before a copy is made, so a refused entry leaves nothing in the work
    // folder.
    if (refusedForOpenListI(caption)) {
        prompt().information(c.window, launch::kNoProgramForType);
        return;
    }
    openCopy(caption, m_hooks.listISource ? m_hooks.listISource() : AttachmentSource());
}

void AttachmentsPane::OpenWithA2Execute() {
    const QString caption = selectedCaption(c.listView2);
    if (caption.isEmpty()) return;
    if (refusedForOpenListII(caption)) {
        prompt().information(c.window, launch::kNoProgramForType);
        return;
    }
    // m_tnef tells which of the two sources filled list II: the files decoded to disk, or the
    // parts of the decrypted message.
    if (m_tnef) {
        openCopy(caption, AttachmentSource::folder(tnefOutputFolder()));
    } else {
        openCopy(caption, AttachmentSource::mimeMessage(m_decrypted));
    }
}

// Gives the program a copy of its own, so edits made there don't reach the message or the decoded
// files. The program starts only once the copy has been written without error.
void AttachmentsPane::openCopy(const QString& caption, const AttachmentSource& source) {
    const QString work = m_ctx.workFolder();
    if (work.isEmpty() || source.isNull() || !source.contains(caption)) {
        prompt().information(c.window, kSaveDataMissing);
        return;
    }
    // An OpenedCopies object is tied to one work folder. When the folder has changed, the old
    // copies are cleared through the old object before it is replaced, as the new one knows only
    // the new folder.
    if (!m_copies || m_copiesFolder != work) {
        if (m_copies) m_copies->clear();
        m_copies = std::make_unique<OpenedCopies>(work);
        m_copiesFolder = work;
    }
    auto path = m_copies->newCopyPath(caption);
    if (!path.ok()) {
        prompt().error(c.window, pv::app::errorText(path.errorValue()));
        return;
    }
    const Result<void> written = source.writeTo(caption, *path, true);
    if (!written.ok()) {
        prompt().error(c.window, pv::app::errorText(written.errorValue()));
        return;
    }
    startProgram(*path);
}

void AttachmentsPane::startProgram(const QString& path) {
    auto launched = launch::openWithDefaultProgram(path);
    if (!launched.ok()) {
        // The first line is the fixed text; GIO's reason, when there is one, follows.
        prompt().information(c.window, launched.error());
        return;
    }
    // The program is watched from the event loop: the window goes on, and a second open
    // gets a watcher of its own.
    auto* watcher = new launch::ProgramWatcher(launched->pid, this);
    // The watcher is a child of the pane, so it goes away with the pane even if the program is
    // still running.
    m_programs.append(watcher);
    connect(watcher, &launch::ProgramWatcher::finished, this, [this, watcher, path] {
        m_programs.removeAll(watcher);
        // deleteLater and not delete, because this runs inside the watcher's own signal.
        watcher->deleteLater();
        Q_EMIT programEnded(path);
    });
}

// Asks each watcher, since a program may have ended before its finished signal has taken it off
// the list.
int AttachmentsPane::programsRunning() const {
    int n = 0;
    for (const auto& p : m_programs)
        if (p && p->running()) ++n;
    return n;
}

// ---- list II ----

void AttachmentsPane::clearListII() {
    // The rows and the state behind them are dropped together, so a later open can't look in the
    // source of an earlier list. Opened copies are kept here; clear() removes those too.
    if (c.listView2) c.listView2->clear();
    m_detailsII.reset();
    m_decrypted.reset();
    m_tnefFiles.clear();
    m_tnef = false;
}

void AttachmentsPane::clear() {
    clearListII();
    // Every copy opened for this message goes with its lists.
    if (m_copies) m_copies->clear();
}

// Page 2 comes forward only if there is at least one entry, as showPage is called inside the loop.
// Icon indexes run 0, 1, 2 in row order, matching the fresh icon set.
void AttachmentsPane::fillListII(const QList<Entry>& entries) {
    const int dpi = m_ctx.dpi();
    // List II has an icon set of its own; list I keeps its own.
    m_detailsII = view::beginAttachmentList(c.listView2, dpi);
    int index = 0;
    for (const Entry& e : entries) {
        showPage(c.attachmentPage2, true);
        message::AttachmentEntry row;
        row.name = e.name;
        row.iconIndex = index++;
        row.iconExtension = e.iconExtension;
        view::addAttachmentRow(c.listView2, *m_detailsII, row);
        // Lets the rows paint while the list grows. Clicks and keys wait until later, but timers
        // and other events can still run between two rows.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void AttachmentsPane::showDecryptedEntries(const QList<Entry>& entries,
                                           std::shared_ptr<const message::MimeReader> decrypted) {
    clearListII();
    // Set after clearListII, which resets m_decrypted; the other way round the new message would
    // be lost.
    m_decrypted = std::move(decrypted);
    fillListII(entries);
}

void AttachmentsPane::DecryptTnefA1Execute() {
    const auto reader = m_hooks.shownMessage ? m_hooks.shownMessage() : nullptr;
    const QString work = m_ctx.workFolder();
    // Leaves before anything is cleared, so list II keeps its rows when there is no message or
    // work folder.
    if (!reader || work.isEmpty()) return;
    QStringList captions;
    for (const message::MimePart& part : reader->parts()) {
        // A substring test, so a content type with parameters such as "application/ms-tnef;
        // name=winmail.dat" matches as well.
        if (part.kind == message::MimePart::Kind::Attachment &&
            part.contentType.contains(QLatin1String("application/ms-tnef"), Qt::CaseInsensitive))
            captions << part.fileName;
    }
    clearListII();
    // Page 1 is only made visible here; fillListII then brings page 2 forward if the decode gave
    // files.
    showPage(c.attachmentPage1, false);
    setEnabled(c.SavetoDisk, false);
    setEnabled(c.OpenWith, false);
    const TnefDecodeResult result = decodeTnefAttachments(*reader, captions, work);
    if (result.oldFolderLeft) prompt().error(c.window, kFolderLeftBehind);
    // Must follow clearListII, which sets the flag to false. It stays true even when no file came
    // out, and the list is then empty.
    m_tnef = true;
    m_tnefFiles = result.files;
    QList<Entry> entries;
    for (const QString& name : result.files)
        entries.append({name, iconExtensionOf(name)});
    fillListII(entries);
    // A damaged stream says what went wrong; the others have been decoded all the same.
    if (!result.errors.isEmpty()) prompt().error(c.window, result.errors.join(QLatin1Char('\n')));
}

} // namespace pv::attachments
