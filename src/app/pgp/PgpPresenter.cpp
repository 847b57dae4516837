/*
 * Decrypts the shown message or a listed attachment with gpg and puts the result in the text pane,
 * list II or a saved file. A flow prepares its input in the gpg folder, gets a run from newRun and
 * waits for it in a nested event loop, so the window stays alive and m_busy has to keep a second
 * run out. Since another message can be shown during the wait, m_generation is compared before a
 * result is applied. A run that outlasts the watchdog is handed to keepLateRun, which applies its
 * result when it ends, provided no newer run was started.
 */
#include "app/pgp/PgpPresenter.h"
#include "core/shell/LogCategories.h"

#include "core/settings/ParameterList.h"

#include "app/attachments/AttachmentsPane.h"
#include "app/prompt/Prompt.h"
#include "core/attachments/AttachmentFiles.h"
#include "core/attachments/AttachmentRules.h"
#include "core/attachments/TnefDecode.h"
#include "core/base/FileNames.h"
#include "core/message/BodySelection.h"
#include "core/pgp/DecryptedMessage.h"
#include "core/pgp/GpgTexts.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>

namespace pv::pgpview {

using pgp::GpgRun;

namespace {

const QString kSaveCaption = QStringLiteral("名前をつけて保存");
const QString kSaved = QStringLiteral("保存完了");

// A parameter-list value, "Dummy Data" when the row is not there.
QString parameterOrDummy(pv::ui::PartContext& context, const QString& key) {
    return context.parameters().value(key).value_or(pv::settings::kDummyData);
}

} // namespace

PgpPresenter::PgpPresenter(PgpControls controls, pv::ui::PartContext& context, PgpHooks hooks,
                           attachments::AttachmentsPane* pane, QObject* parent)
    : QObject(parent), c(std::move(controls)), m_ctx(context), m_hooks(std::move(hooks)),
      m_pane(pane) {
    const auto bind = [this](QAction* action, void (PgpPresenter::*handler)()) {
        // Actions are optional: one left null is simply not connected.
        if (action)
            connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    bind(c.DecryptGpg, &PgpPresenter::DecryptGpgExecute);
    bind(c.DecryptGpgA1, &PgpPresenter::DecryptGpgA1Execute);
    bind(c.SaveToDiskDGpg, &PgpPresenter::SaveToDiskDGpgExecute);
    bind(c.SaveToDiskD1Gpg, &PgpPresenter::SaveToDiskD1GpgExecute);
    bind(c.SaveToDiskD2Gpg, &PgpPresenter::SaveToDiskD2GpgExecute);
}

PgpPresenter::~PgpPresenter() = default;

app::Prompt& PgpPresenter::prompt() {
    return m_ctx.prompt();
}

void PgpPresenter::status(const QString& text) {
    m_ctx.setStatus(2, text);
}

void PgpPresenter::showTextPane() {
    if (c.upperPanel && c.editor) c.upperPanel->setCurrentWidget(c.editor);
}

void PgpPresenter::setEnabled(QAction* a, bool on) {
    if (a) a->setEnabled(on);
}

// An empty result stands for no list, no rows or no selection alike; the callers then start no
// run. With several rows selected only the first reported one counts.
QString PgpPresenter::selected(QListWidget* list) const {
    if (!list || list->count() == 0) return QString();
    const auto items = list->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

QString PgpPresenter::gpgFolder() const {
    const QString work = m_ctx.workFolder();
    // The empty work folder is passed on as an empty string because QDir would take it for the
    // current directory. Callers test for it before they create the folder.
    return work.isEmpty() ? QString() : QDir(work).filePath(QStringLiteral("gpg"));
}

pgp::ExtractParams PgpPresenter::extractParams() const {
    const auto p = [this](const char* key) {
        return parameterOrDummy(m_ctx, QString::fromLatin1(key));
    };
    return pgp::extractParamsFrom(p("DLMTDStr1"), p("RemoveLF"));
}

void PgpPresenter::messageCleared() {
    // A flow that noted 4 before its wait and finds 5 afterwards knows its message is gone and
    // leaves the screen alone.
    ++m_generation;
}

// Returns null, after telling the user, when no gpg program can be resolved from the GPGPath
// parameter. The caller then just stops.
std::unique_ptr<GpgRun> PgpPresenter::newRun(const QString& pathMessage,
                                             const pgp::GpgFiles& files) {
    const QString parameter = parameterOrDummy(m_ctx, QStringLiteral("GPGPath"));
    const auto gpg = pgp::resolveGpgPath(parameter, pathMessage);
    if (!gpg.ok()) {
        // The list flows have already written the encrypted input here, and no run will exist to
        // clean it up. decryptInline calls this before writing its own input, so the file may be
        // missing, and remove then only returns false.
        QFile::remove(files.input);
        prompt().information(c.window, gpg.error());
        return nullptr;
    }
    return std::make_unique<GpgRun>(*gpg, files);
}

// Takes over the run. One that ends in time is applied and destroyed on return; one that hits the
// watchdog passes to keepLateRun together with apply. For that reason apply must not refer to
// locals of the caller.
void PgpPresenter::runThenApply(std::unique_ptr<GpgRun> run, const QString& waitText,
                                std::function<void(GpgRun&)> apply) {
    // Noted before the wait, since the events handled during it can bring up another message.
    const quint64 generation = m_generation;
    const Wait wait = runAndWait(*run, waitText);
    if (wait == Wait::Watchdog) {
        keepLateRun(std::move(run), std::move(apply));
        return;
    }
    // Another message is shown now, or the run never started: nothing to apply.
    if (wait != Wait::Ended || generation != m_generation) return;
    apply(*run);
}

PgpPresenter::Wait PgpPresenter::runAndWait(GpgRun& run, const QString& waitText) {
    // Refused without a prompt: the flows test m_busy themselves and tell the user before they
    // prepare files.
    if (m_busy) return Wait::Refused;
    status(waitText);
    QEventLoop loop;
    Wait result = Wait::Ended;
    connect(&run, &GpgRun::finished, &loop, &QEventLoop::quit);
    connect(&run, &GpgRun::watchdogExpired, &loop, [&] {
        result = Wait::Watchdog;
        loop.quit();
    });
    run.setWatchdogInterval(m_watchdogMs);
    // Remembers the newest run. If run A goes past the watchdog and run B starts meanwhile, A's
    // token no longer matches and its late result is dropped.
    m_lastRunToken = run.token();
    // The loop below lets clicks on the actions through, so the flag must be up before it starts.
    // It goes down even after a watchdog, so a new run may begin while the late one is still
    // working.
    m_busy = true;
    run.start();
    loop.exec();
    m_busy = false;
    // The run may live on as a late run, while the watchdog handler refers to locals of this
    // function. The links are cut before the prompt below, which handles events again.
    disconnect(&run, nullptr, &loop, nullptr);
    status(QString());
    if (result == Wait::Watchdog) prompt().information(c.window, pgp::kGpgNotWorking);
    return result;
}

void PgpPresenter::keepLateRun(std::unique_ptr<GpgRun> run, std::function<void(GpgRun&)> apply) {
    GpgRun* raw = run.release();
    // The unique_ptr has let go, so the presenter becomes the owner: the run is deleted after it
    // finishes or, failing that, together with the presenter.
    raw->setParent(this);
    const quint64 generation = m_generation;
    connect(raw, &GpgRun::finished, this, [this, raw, generation, apply] {
        // Only the last run for the message still shown may change the screen.
        const bool counts = generation == m_generation && raw->token() == m_lastRunToken;
        if (counts) apply(*raw);
        // Done whether or not the result counted; showDecrypted and the save flows may have
        // removed the files earlier.
        raw->removeFiles();
        // The run is still emitting its own signal here, so it can't be deleted directly.
        raw->deleteLater();
        Q_EMIT lateRunEnded(counts);
    });
}

void PgpPresenter::reportOutcome(const pgp::GpgOutcome& outcome) {
    qCDebug(pv::log::pgp) << "gpg ended:" << int(outcome.end) << "exit code" << outcome.exitCode;
    if (!outcome.succeeded()) {
        prompt().error(c.window, outcome.failureText());
        return;
    }
    // Decryption counts as done whatever the signature check says; the signature state appears
    // only in the status text.
    status(pgp::signatureStatusText(outcome.report));
    prompt().information(c.window, pgp::kDecryptDone);
}

// ---- the inline flows of a load ----

bool PgpPresenter::decryptInline(const QString& armoredText, bool jis) {
    // Decrypts armored text found in the message body and replaces the text pane with the result.
    // True means the message is still the shown one and its run has ended, even with a gpg
    // failure, or goes on past the watchdog. False means no run was made or another message has
    // taken the view.
    const auto reader = m_hooks.shownMessage ? m_hooks.shownMessage() : nullptr;
    // For a message without parts the armor is rebuilt from the reader; the text passed in serves
    // when that gives nothing.
    const bool headerArmor = reader && !reader->hasParts();
    QString text = headerArmor ? pgp::rebuildHeaderArmor(*reader) : armoredText;
    if (text.isEmpty()) text = armoredText;
    if (m_busy) {
        prompt().information(c.window, pgp::kGpgBusy);
        return false;
    }
    const QString folder = gpgFolder();
    if (folder.isEmpty() || !attachments::makePrivateFolder(folder)) return false;
    const pgp::GpgFiles files = pgp::gpgFilesForMessage(
        folder, m_hooks.messageFile ? m_hooks.messageFile() : QStringLiteral("message"));
    auto run = newRun(headerArmor ? pgp::kGpgPathMissing : pgp::kGpg2PathMissing, files);
    if (!run) return false;
    if (!pgp::writePrivateText(files.input, text).ok()) return false;
    const quint64 generation = m_generation;
    // Captures jis by value because a late run calls this after decryptInline has returned.
    const auto apply = [this, jis](GpgRun& r) {
        if (r.outcome().succeeded() && c.editor) {
            c.editor->setPlainText(pgp::decodeInlineOutput(r.takeOutput(), jis));
            showTextPane();
        }
        reportOutcome(r.outcome());
    };
    const Wait wait = runAndWait(*run, pgp::kWaitText);
    if (wait == Wait::Watchdog) {
        keepLateRun(std::move(run), apply);
        // The late run can still fill the pane, so the flow counts as handled as long as the same
        // message is shown.
        return generation == m_generation;
    }
    if (generation != m_generation) return false; // another message is shown now
    apply(*run);
    return true;
}

// ---- list I ----

void PgpPresenter::DecryptGpgExecute() {
    // Does nothing on any page other than attachment page I.
    if (c.pageControl && c.pageControl->currentWidget() == c.attachmentPage1) DecryptGpgA1Execute();
}

void PgpPresenter::SaveToDiskDGpgExecute() {
    if (!c.pageControl) return;
    if (c.pageControl->currentWidget() == c.attachmentPage1)
        SaveToDiskD1GpgExecute();
    else if (c.pageControl->currentWidget() == c.attachmentPage2)
        SaveToDiskD2GpgExecute();
}

void PgpPresenter::showDecrypted(GpgRun& run) {
    if (!run.outcome().succeeded()) {
        reportOutcome(run.outcome());
        return;
    }
    // Read before removeFiles deletes the output, because the detached signature check further
    // down needs the exact bytes.
    QByteArray decrypted;
    {
        QFile output(run.files().output);
        if (output.open(QIODevice::ReadOnly)) decrypted = output.readAll();
    }
    auto view =
        pgp::readDecryptedMessage(run.files().output, pgp::DecryptFlow::Show, extractParams());
    // Comes ahead of the error check, so the decrypted file is removed even when its content could
    // not be read as a message.
    run.removeFiles();
    if (!view.ok()) {
        prompt().error(c.window, pv::app::errorText(view.errorValue()));
        return;
    }
    if (m_pane) {
        QList<attachments::AttachmentsPane::Entry> entries;
        for (const auto& e : view->entries)
            entries.append(attachments::AttachmentsPane::Entry{e.name, e.iconExtension});
        m_pane->showDecryptedEntries(entries, view->reader);
    }
    // HTML wins when there is both a body and a hook to show it; otherwise the text is shown,
    // empty if the message has none.
    if (view->html && m_hooks.showHtml) {
        m_hooks.showHtml(*view->html, view->reader);
    } else if (c.editor) {
        c.editor->setPlainText(view->text.value_or(QString()));
        // The outer message may have had no text of its own: the drop hint is still up.
        showTextPane();
    }
    setEnabled(c.SavetoDisk, true);
    setEnabled(c.OpenWith, true);
    // A copy, so that signature details found below can be added for the report.
    pgp::GpgOutcome outcome = run.outcome();
    // A signed message inside the encryption: its detached signature is checked on its own.
    if (outcome.report.signature == pgp::SignatureState::None && !m_busy) {
        // A late run can arrive here while another run is waiting; the check is then skipped, as
        // clearing the flag afterwards would open the gate during that wait.
        m_busy = true;
        const auto verified =
            pgp::verifyDetachedSignature(run.program(), gpgFolder(), decrypted, m_watchdogMs);
        m_busy = false;
        // Without a result the report keeps saying that there is no signature.
        if (verified) {
            outcome.report.signature = verified->signature;
            outcome.report.signer = verified->signer;
            outcome.report.keyId = verified->keyId;
        }
    }
    // Overwritten before reportOutcome, whose prompt can stay open for as long as the user likes.
    decrypted.fill('\0');
    reportOutcome(outcome);
}

void PgpPresenter::DecryptGpgA1Execute() {
    // Both early returns below come before anything is cleared, so an entry already decrypted or a
    // busy gpg leaves the view as it is.
    const QString caption = selected(c.listView1);
    if (caption.contains(pgp::kUntitledAttachment)) {
        status(pgp::kAlreadyDecrypted);
        return;
    }
    if (m_busy) {
        prompt().information(c.window, pgp::kGpgBusy);
        return;
    }
    if (c.editor) c.editor->clear();
    if (m_pane) m_pane->clearListII();
    if (c.pageControl && c.attachmentPage1)
        c.pageControl->setTabVisible(c.pageControl->indexOf(c.attachmentPage1), true);
    // These stay off until showDecrypted has a readable message and turns them on again.
    setEnabled(c.SavetoDisk, false);
    setEnabled(c.OpenWith, false);
    if (caption.isEmpty()) return;
    auto run = prepareListIRun(caption);
    if (!run) return;
    runThenApply(std::move(run), pgp::kWaitTextAscii, [this](GpgRun& r) { showDecrypted(r); });
}

std::unique_ptr<GpgRun> PgpPresenter::prepareListIRun(const QString& caption) {
    const auto reader = m_hooks.shownMessage ? m_hooks.shownMessage() : nullptr;
    const QString folder = gpgFolder();
    if (!reader || folder.isEmpty() || !attachments::makePrivateFolder(folder)) return nullptr;
    const auto source = attachments::AttachmentSource::mimeMessage(reader);
    if (!source.contains(caption)) return nullptr;
    const pgp::GpgFiles files = pgp::gpgFilesForEntry(folder, caption);
    const Result<void> written = source.writeTo(caption, files.input, true);
    if (!written.ok()) {
        prompt().error(c.window, pv::app::errorText(written.errorValue()));
        return nullptr;
    }
    // Checked on the written file. Data without armor never reaches gpg: the user sees what stands
    // at its head, then the notice, and the input is removed.
    const pgp::ArmorCheck armor = pgp::checkArmor(files.input);
    if (!armor.armored) {
        prompt().information(c.window, armor.headerBlock);
        prompt().information(c.window, pgp::kNotGpgData);
        QFile::remove(files.input);
        return nullptr;
    }
    return newRun(pgp::kGpgPathMissing, files);
}

// Asks for a file name and writes the lines there as UTF-8. False when the user cancels or writing
// fails, the latter after an error prompt.
bool PgpPresenter::saveText(const QStringList& lines, const QString& proposed) {
    // A plain name inside the folder the attachments were last saved to.
    const QString folder = m_pane ? m_pane->saveFolder() : QDir::homePath();
    QString path = prompt().saveFileName(c.window, kSaveCaption,
                                         QDir(folder).filePath(base::plainFileName(proposed)),
                                         QStringLiteral("テキスト ファイル (*.txt)"));
    if (path.isEmpty()) return false;
    if (m_pane) m_pane->savedTo(path);
    // "note" becomes "note.txt", while "note.log" keeps its own extension.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt"); // default extension
    // The break stands between lines only: "a" and "b" give four bytes, with none after the last
    // line.
    const QByteArray bytes = lines.join(QStringLiteral("\r\n")).toUtf8();
    const Result<void> saved =
        attachments::writeReplacing(path, [&](const QString& tmp) -> Result<void> {
            QFile f(tmp);
            // A write of fewer bytes than asked fails like a file that can't be opened, and the
            // error goes back through writeReplacing.
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                f.write(bytes) != bytes.size())
                return makeError(f.errorString());
            return {};
        });
    if (!saved.ok()) {
        prompt().error(c.window, pv::app::errorText(saved.errorValue()));
        return false;
    }
    status(kSaved);
    return true;
}

void PgpPresenter::SaveToDiskD1GpgExecute() {
    setEnabled(c.SavetoDisk, false);
    setEnabled(c.SaveToDiskA2, false);
    setEnabled(c.OpenWith, false);
    setEnabled(c.OpenWithA2, false);
    const QString caption = selected(c.listView1);
    if (caption.isEmpty()) return;
    if (m_busy) {
        prompt().information(c.window, pgp::kGpgBusy);
        return;
    }
    auto run = prepareListIRun(caption);
    if (!run) return;
    // Keeps its own copy of caption, since a late run may call it long after this method has
    // returned.
    const auto apply = [this, caption](GpgRun& r) {
        // No dialog and no file after a failed decryption.
        if (!r.outcome().succeeded()) {
            reportOutcome(r.outcome());
            return;
        }
        auto view = pgp::readDecryptedMessage(r.files().output, pgp::DecryptFlow::SaveListI,
                                              extractParams());
        // The text to save is already in view, so the decrypted file is gone before any dialog
        // opens.
        r.removeFiles();
        if (!view.ok()) {
            prompt().error(c.window, pv::app::errorText(view.errorValue()));
            return;
        }
        // Only a message with parts replaces what list II shows; a plain one is just saved.
        if (m_pane && view->hasParts) {
            QList<attachments::AttachmentsPane::Entry> entries;
            for (const auto& e : view->entries)
                entries.append(attachments::AttachmentsPane::Entry{e.name, e.iconExtension});
            m_pane->showDecryptedEntries(entries, view->reader);
        }
        // Reported before saving, so the signature status comes first and is replaced by the saved
        // notice once the file is written.
        reportOutcome(r.outcome());
        saveText(view->saveLines, message::SafeAttachmentName(pgp::withTxtExtension(caption)));
    };
    runThenApply(std::move(run), pgp::kWaitText, apply);
}

void PgpPresenter::SaveToDiskD2GpgExecute() {
    setEnabled(c.SavetoDisk, false);
    setEnabled(c.OpenWith, false);
    setEnabled(c.OpenWithA1, false);
    const QString caption = selected(c.listView2);
    if (caption.isEmpty()) return;
    if (!attachments::isEncryptedListIIEntry(caption)) {
        prompt().information(c.window, pgp::kNotEncryptedFile);
        return;
    }
    if (m_busy) {
        prompt().information(c.window, pgp::kGpgBusy);
        return;
    }
    const QString folder = gpgFolder();
    if (folder.isEmpty() || !attachments::makePrivateFolder(folder) || !m_pane) return;
    // The entry is a part of the decrypted message, or a file of the TNEF output.
    attachments::AttachmentSource source =
        attachments::AttachmentSource::mimeMessage(m_pane->decryptedMessage());
    // The decrypted message is tried first; if there is none or it lacks the entry, the TNEF
    // folder is used. An entry found in neither ends the flow silently.
    if (source.isNull() || !source.contains(caption))
        source = attachments::AttachmentSource::folder(m_pane->tnefOutputFolder());
    if (!source.contains(caption)) return;
    const pgp::GpgFiles files = pgp::gpgFilesForEntry(folder, caption);
    const Result<void> written = source.writeTo(caption, files.input, true);
    if (!written.ok()) {
        prompt().error(c.window, pv::app::errorText(written.errorValue()));
        return;
    }
    auto run = newRun(pgp::kGpgPathMissing, files);
    if (!run) return;
    const auto apply = [this, caption](GpgRun& r) {
        if (!r.outcome().succeeded()) {
            reportOutcome(r.outcome());
            return;
        }
        // Read on its own: list II keeps the decrypted message it shows.
        auto view = pgp::readDecryptedMessage(r.files().output, pgp::DecryptFlow::SaveListII,
                                              extractParams());
        r.removeFiles();
        if (!view.ok()) {
            prompt().error(c.window, pv::app::errorText(view.errorValue()));
            return;
        }
        reportOutcome(r.outcome());
        saveText(view->saveLines, message::SafeAttachmentName(pgp::withTxtExtension(caption)));
    };
    runThenApply(std::move(run), pgp::kWaitText, apply);
}

} // namespace pv::pgpview
