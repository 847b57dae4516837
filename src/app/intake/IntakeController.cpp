/*
 * Brings messages into the window from files or drops, and saves or stores the one shown.
 * MessageOpenExecute passes the chosen files to openFiles, while drops enter through
 * DropEmptyTarget1Drop; both leave other modes and run a flow that reaches the window through
 * WindowHost. m_busy marks a running flow: new drops and the open dialog are ignored, openFiles
 * and whenFree queue their work in m_waiting, and closing the window is postponed. attach must run
 * before the actions, drop target and close handling take effect.
 */
#include "app/intake/IntakeController.h"
#include "app/session/ViewMode.h"

#include "app/session/Session.h"

#include "app/intake/DropTarget.h"
#include "app/prompt/Prompt.h"
#include "app/view/BibliographicFields.h"
#include "core/intake/MessageSave.h"
#include "core/msg/MsgReader.h"
#include "core/settings/Settings.h"
#include "core/shell/Delay.h"
#include "core/store/MessageStore.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

namespace pv::app {

using pv::intake::MailKind;

// One is created on the stack for each flow. It holds references to the controller and its
// controls, so it must not outlive them.
class IntakeController::WindowHost : public pv::intake::IntakeHost {
public:
    explicit WindowHost(IntakeController& c) : m_c(c), m_controls(c.c) {}

    bool askYesNo(const QString& text, bool defaultYes) override {
        return prompt().question(m_controls.window, text, defaultYes ? Answer::Yes : Answer::No) ==
               Answer::Yes;
    }
    void inform(const QString& text) override { prompt().information(m_controls.window, text); }
    void prepareNextFile() override {
        m_controls.listView1->clear();
        m_controls.listView2->clear();
        m_controls.editor->clear();
        if (m_c.m_hooks.resetMsgReadCounter) m_c.m_hooks.resetMsgReadCounter();
    }
    bool loadMessage(const QString& path, MailKind kind) override {
        const auto& show = kind == MailKind::Eml ? m_c.m_hooks.showEml : m_c.m_hooks.showMsg;
        if (show) return show(path);
        // No reader wired for this kind: the file is shown as unreadable.
        m_c.m_hooks.clearMessageView();
        prompt().information(m_controls.window, pv::msg::kOpenFailedText);
        return false;
    }
    void enableStoreActions() override {
        m_controls.messageSave->setEnabled(true);
        m_controls.dbUpdate->setEnabled(true);
    }
    void disableStore() override { m_controls.dbUpdate->setEnabled(false); }
    // Read from the merged record, so an edit box mapped to Message_ID takes precedence over the
    // value that was loaded.
    QString currentMessageId() const override { return m_c.currentRecord().Message_ID; }
    void storeCurrent() override { m_c.DBUpdateExecute(); }
    void setStatus(const QString& text) override { m_c.m_ctx.setStatus(2, text); }
    void showTextView() override { m_controls.upperPanel->setCurrentWidget(m_controls.editor); }
    // A pause of zero still handles pending events once. A close arriving there sets the flag that
    // cancelled reports to the flow.
    void pause(unsigned milliseconds) override {
        if (milliseconds == 0)
            QCoreApplication::processEvents();
        else
            pv::shell::Delay(milliseconds);
    }
    bool cancelled() const override { return m_c.m_closeRequested; }

private:
    IntakeController& m_c;
    const IntakeControls& m_controls;
};

IntakeController::IntakeController(IntakeControls controls, pv::ui::PartContext& context,
                                   IntakeHooks hooks, QObject* parent)
    : QObject(parent), c(std::move(controls)), m_ctx(context), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("Intake"));
}

IntakeController::~IntakeController() = default;

void IntakeController::attach() {
    connect(c.messageOpen, &QAction::triggered, this, [this] { MessageOpenExecute(); });
    connect(c.messageSave, &QAction::triggered, this, [this] { MessageSaveExecute(); });
    connect(c.dbUpdate, &QAction::triggered, this, [this] { DBUpdateExecute(); });
    m_drop = new DropTarget(c.dropPanel, c.upperPanel, c.dropHint,
                            {c.dropHint, c.editor, c.editor->viewport()}, this);
    m_drop->busy = [this] { return m_busy; };
    m_drop->dropped = [this](const QList<pv::intake::DropItem>& items) {
        DropEmptyTarget1Drop(items);
    };
    c.window->installEventFilter(this);
}

bool IntakeController::eventFilter(QObject* watched, QEvent* event) {
    // A close while a flow waits in a question or a pause ends the flow first; the window
    // closes when it has returned.
    if (watched == c.window && event->type() == QEvent::Close && m_busy) {
        // The close is only noted here; runGuarded repeats it once the flow has returned.
        m_closeRequested = true;
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Callers test m_busy before coming here. The flag is not a counter, so a nested run would clear
// it while the outer flow was still going.
void IntakeController::runGuarded(const std::function<void()>& flow) {
    m_busy = true;
    m_closeRequested = false;
    flow();
    m_busy = false;
    if (m_closeRequested) {
        m_closeRequested = false;
        // The window goes: what waited goes with it.
        m_waiting.clear();
        // Closing from a fresh event lets the callers of the flow return first. m_busy is false by
        // then, so eventFilter lets this close through, and the QPointer covers a window destroyed
        // in between.
        QTimer::singleShot(0, c.window, [w = QPointer<QWidget>(c.window)] {
            if (w) w->close();
        });
        return;
    }
    scheduleWaiting();
}

// Work runs at once only when no flow runs and nothing waits, so a later request cannot overtake
// an earlier one. Otherwise it goes to the end of the queue; empty work is dropped.
void IntakeController::whenFree(std::function<void()> work) {
    if (!work) return;
    if (!m_busy && m_waiting.isEmpty()) {
        work();
        return;
    }
    m_waiting.append(std::move(work));
    scheduleWaiting();
}

// The flag allows one pending timer at a time, so repeated calls are harmless. While a flow is
// busy nothing is scheduled, because runGuarded calls this again at its end.
void IntakeController::scheduleWaiting() {
    if (m_busy || m_waiting.isEmpty() || m_waitingScheduled) return;
    m_waitingScheduled = true;
    // After the flow's own caller has returned, one waiting open at a time.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work runs, or the scheduling at the end of runWaiting would be
        // refused and the rest of the queue would stall.
        m_waitingScheduled = false;
        runWaiting();
    });
}

void IntakeController::runWaiting() {
    if (m_busy || m_waiting.isEmpty()) return;
    // The entry leaves the queue before it runs, since the work may itself append entries or clear
    // the queue. With A and B waiting, A runs in this event and B in a later one.
    const std::function<void()> work = m_waiting.takeFirst();
    work();
    scheduleWaiting();
}

// A drop passes false, which leaves backup mode and the first status text alone; list mode and the
// message view are reset either way.
void IntakeController::leaveOtherModes(bool openFlow) {
    if (openFlow) m_ctx.viewMode().leave(pv::ui::ViewMode::View::Backup);
    m_ctx.viewMode().leave(pv::ui::ViewMode::View::List);
    if (openFlow) m_ctx.setStatus(0, QString());
    m_ctx.setStatus(2, QString());
    // Called without a check, unlike hooks such as connectList, so it must be set before anything
    // is opened or dropped.
    m_hooks.clearMessageView();
}

void IntakeController::MessageOpenExecute() {
    if (m_busy) return;
    pv::settings::Settings& v = m_ctx.settings();
    const QStringList entries = pv::intake::qtFilterEntries(pv::intake::kOpenFilter);
    // The stored filter number and the dialog's index are converted in both directions: here
    // before the dialog, and by mlFilterIndex after it has written the user's choice into index.
    int index = pv::intake::dialogFilterIndex(v.MLFilterIdx, int(entries.size()));
    // A remembered folder that no longer exists is passed as an empty string.
    const QString folder = QFileInfo(v.MLRead_Path).isDir() ? v.MLRead_Path : QString();
    const QStringList files =
        prompt().openFileNames(c.window, QStringLiteral("メールを開く"), folder,
                               entries.join(QStringLiteral(";;")), &index);
    // Cancel leaves the message shown as it was: the view is cleared only for chosen files.
    if (files.isEmpty()) return;
    v.MLFilterIdx = pv::intake::mlFilterIndex(index);
    v.MLRead_Path = QFileInfo(files.first()).absolutePath();
    openFiles(files);
}

void IntakeController::openFiles(const QStringList& files) {
    if (files.isEmpty()) return;
    if (m_busy) {
        // The whole call is queued with its own copy of the list, so modes and tabs are left
        // untouched until its turn comes.
        m_waiting.append([this, files] { openFiles(files); });
        return;
    }
    leaveOtherModes(true);
    c.editor->setAcceptRichText(false);
    for (QWidget* page : {c.attachmentPage1, c.attachmentPage2}) {
        const int index = c.pageControl->indexOf(page);
        // indexOf gives -1 for a page that is not in the page control, which is then skipped.
        if (index >= 0) c.pageControl->setTabVisible(index, false);
    }
    // A file from disk is the current message now: saving copies it rather than exporting
    // the stored message shown before.
    m_ctx.viewMode().clear(pv::ui::ViewMode::ShownStored);
    runGuarded([&] {
        WindowHost host(*this);
        m_last = pv::intake::runOpenFlow(host, files, m_ctx.workFolder());
    });
    // Emitted after m_busy is cleared, also when a close request cut the flow short. Queued opens
    // need a later timer event, so none has started in between.
    Q_EMIT openFlowEnded(files);
}

void IntakeController::DropEmptyTarget1Drop(const QList<pv::intake::DropItem>& items) {
    if (m_busy) return;
    leaveOtherModes(false);
    // An empty drop has already left list mode and cleared the view; it merely starts no flow.
    if (items.isEmpty()) return;
    m_ctx.viewMode().clear(pv::ui::ViewMode::ShownStored);
    runGuarded([&] {
        WindowHost host(*this);
        m_last = pv::intake::runDropFlow(host, items, m_ctx.workFolder());
    });
}

// Works on a copy, so the loaded record stays as it was. Edit box i fills the field that
// bibliographicField gives for i, and an index without a field is skipped. The body is the
// editor's plain text, including changes made there.
pv::message::MessageRecord IntakeController::currentRecord() const {
    pv::message::MessageRecord r = *c.record;
    for (int i = 0; i < c.edits.size(); ++i) {
        if (QString* field = pv::view::bibliographicField(r, i)) *field = c.edits[i]->text();
    }
    r.MailBody = c.editor->toPlainText();
    return r;
}

void IntakeController::DBUpdateExecute() {
    QAction* dbUpdate = c.dbUpdate;
    pv::store::Connection* connection = m_ctx.session().connection();
    if (!connection) {
        m_ctx.setStatus(2, pv::store::kStoreRefused);
        return;
    }
    pv::store::UpdateOptions options;
    options.reconnectFlg = m_ctx.settings().ReconnectFlg;
    // Read before storing, because the choice between connecting and reloading the list below
    // depends on this state.
    options.listOpen = m_hooks.storedListOpen && m_hooks.storedListOpen();
    const pv::store::UpdateReport rep = pv::store::DBUpdateExecute(
        *connection, currentRecord(), options, [this, dbUpdate](const QString& text) {
            m_ctx.setStatus(2, text);
            dbUpdate->setEnabled(false);
            // repaint draws the text immediately; an ordinary update would wait until control
            // returns to the event loop.
            if (c.statusPanel) c.statusPanel->repaint();
        });
    // An unset value leaves the action as it is, which means disabled if the progress callback has
    // run.
    if (rep.dbUpdateEnabled) dbUpdate->setEnabled(*rep.dbUpdateEnabled);
    if (!rep.message.isEmpty())
        prompt().error(c.window, withDetail(rep.message, rep.result.detail));
    m_ctx.setStatus(2, rep.statusText);
    // At most one of the two list hooks runs, and a requested connect comes before a reload.
    if (rep.runConnect && m_hooks.connectList)
        m_hooks.connectList();
    else if (rep.result.ok() && options.listOpen && m_hooks.reloadList)
        m_hooks.reloadList(); // the new row shows in the list that is open
}

// A message shown from the database is handed to the export hook, while one from a file or drop is
// saved as a copy. Cancelling the save dialog leaves the remembered folder unchanged.
void IntakeController::MessageSaveExecute() {
    if (m_ctx.viewMode().has(pv::ui::ViewMode::ShownStored)) {
        if (m_hooks.exportStored) m_hooks.exportStored();
        return;
    }
    pv::settings::Settings& v = m_ctx.settings();
    const QString source = c.record->SourceFile;
    const QString target =
        prompt().saveFileName(c.window, QStringLiteral("メールを保存する"),
                              pv::intake::proposedSavePath(v.MLStore_Path, source), QString());
    if (target.isEmpty()) return;
    v.MLStore_Path = QFileInfo(target).absolutePath();
    const QStringList lines = m_hooks.rawLines();
    const pv::intake::SaveResult r = pv::intake::saveMessageCopy(source, lines, target);
    // Failure is shown as an error. A success may carry a text too, shown as information, and
    // stays silent when that text is empty.
    if (r.outcome == pv::intake::SaveOutcome::Failed)
        prompt().error(c.window, r.message);
    else if (!r.message.isEmpty())
        prompt().information(c.window, r.message);
}

} // namespace pv::app
