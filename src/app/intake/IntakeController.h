#pragma once
// The open flow MessageOpenExecute, the drop flow on Panel1, the store action
// DBUpdateExecute and the save action MessageSaveExecute: the window half of core/intake,
// which decides the order of questions, loads and stores. It works on the controls it is
// given and reaches the rest of the window through its hooks.

#include "app/session/PartContext.h"
#include "core/intake/IntakeFlow.h"
#include "core/message/MessageRecord.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QTabWidget;
class QTextEdit;
class QWidget;

namespace pv::settings {
struct Settings;
}
namespace pv::store {
class Connection;
}

namespace pv::app {

class DropTarget;

// The main window's controls the intake works on (not owned); all are required except
// statusPanel.
struct IntakeControls {
    QWidget* window = nullptr;            // parent of prompts; its close waits for a flow
    QWidget* dropPanel = nullptr;         // Panel1, the drop target
    QStackedWidget* upperPanel = nullptr; // Panel1's stack: the drop hint or the editor
    QWidget* dropHint = nullptr;          // Label9
    QTextEdit* editor = nullptr;          // the text pane
    QTabWidget* pageControl = nullptr;    // PageControl1
    QWidget* attachmentPage1 = nullptr;   // TabSheet2 "添付ファイルⅠ"
    QWidget* attachmentPage2 = nullptr;   // TabSheet5 "添付ファイルⅡ"
    QListWidget* listView1 = nullptr;
    QListWidget* listView2 = nullptr;
    QList<QLineEdit*> edits;        // Edit1 .. Edit8
    QWidget* statusPanel = nullptr; // the status panel that shows store progress
    QAction* messageOpen = nullptr;
    QAction* messageSave = nullptr;
    QAction* dbUpdate = nullptr;
    pv::message::MessageRecord* record = nullptr; // the window's current record
};

// The rest of the window. Those marked required must be set; the others may stay empty.
struct IntakeHooks {
    std::function<void()> clearMessageView;           // required
    std::function<bool(const QString& path)> showEml; // ShowEmlMessage; false: not shown
    std::function<bool(const QString& path)> showMsg; // ShowMsgMessage; false: not shown
    std::function<void()> resetMsgReadCounter;        // MsgReadCounter := 0
    std::function<bool()> storedListOpen;             // the stored-message list table is open
    std::function<void()> exportStored;               // ExprtMsgFile (a stored message shown)
    std::function<void()> connectList;                // DBConnect after a store (Reconnect)
    std::function<void()> reloadList; // the open list read again after a store into it
    // The shown message's raw lines (Memo1), which saving writes when its file is gone.
    std::function<QStringList()> rawLines; // required
};

class IntakeController : public QObject {
    Q_OBJECT
public:
    IntakeController(IntakeControls controls, pv::ui::PartContext& context, IntakeHooks hooks,
                     QObject* parent = nullptr);
    ~IntakeController() override;

    IntakeHooks& hooks() { return m_hooks; }

    // Connects MessageOpen, MessageSave and DBUpdate and makes the drop panel the target.
    void attach();

    void MessageOpenExecute();
    // The open flow on files chosen elsewhere (named on the command line, handed over by a
    // second copy): as after the open dialog, without touching its remembered folder. While
    // a flow runs (a question of it is up) the files wait and are opened, in the order they
    // came, once the window is free.
    void openFiles(const QStringList& files);
    // Runs work now, or, while a flow runs, queued behind the files waiting for openFiles.
    void whenFree(std::function<void()> work);
    int waitingOpens() const { return int(m_waiting.size()); }
    // The drop flow on items already taken out of a drop.
    void DropEmptyTarget1Drop(const QList<pv::intake::DropItem>& items);
    void DBUpdateExecute();
    void MessageSaveExecute();

    // The record as storing reads it: the eight boxes as they stand, the text view's text.
    pv::message::MessageRecord currentRecord() const;

    bool busy() const { return m_busy; }
    DropTarget* dropTarget() const { return m_drop; }
    // What the last open or drop did (tests, status).
    const pv::intake::FlowSummary& lastFlow() const { return m_last; }

Q_SIGNALS:
    // An open flow (the dialog's, or on handed-over files) has ended.
    void openFlowEnded(const QStringList& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class WindowHost;
    void leaveOtherModes(bool openFlow);
    void runGuarded(const std::function<void()>& flow);
    void scheduleWaiting();
    void runWaiting();

    IntakeControls c;
    pv::ui::PartContext& m_ctx;
    IntakeHooks m_hooks;
    DropTarget* m_drop = nullptr;
    bool m_busy = false;
    bool m_closeRequested = false;
    pv::intake::FlowSummary m_last;
    QList<std::function<void()>> m_waiting; // opens handed over while a flow ran
    bool m_waitingScheduled = false;
};

} // namespace pv::app
