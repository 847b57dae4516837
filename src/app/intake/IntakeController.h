#pragma once
// The open flow MessageOpenExecute, the drop flow on Panel1, the store action
// DBUpdateExecute and the save action MessageSaveExecute on the main window: the window
// half of core/intake, which decides the order of questions, loads and stores.

#include "core/intake/IntakeFlow.h"
#include "core/message/MessageRecord.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

namespace pv::app {

class TFrmPostvault;
class DropTarget;

// Calls into features that live elsewhere in the window; any may be left empty.
struct IntakeHooks {
    std::function<bool(const QString& path)> showEml; // ShowEmlMessage; false: not shown
    std::function<bool(const QString& path)> showMsg; // ShowMsgMessage; false: not shown
    std::function<void()> resetMsgReadCounter;        // MsgReadCounter := 0
    std::function<bool()> storedListOpen;             // the stored-message list table is open
    std::function<void()> leaveListMode;              // CloseStoredList
    std::function<void()> leaveBackupMode;            // backup view off, its panels hidden
    std::function<void()> exportStored;               // ExprtMsgFile (pmode bit 1 set)
    std::function<void()> connectList;                // DBConnect after a store (Reconnect)
};

class IntakeController : public QObject {
    Q_OBJECT
public:
    explicit IntakeController(TFrmPostvault* window, IntakeHooks hooks = {});
    ~IntakeController() override;

    IntakeHooks& hooks() { return m_hooks; }

    // Connects MessageOpen, MessageSave and DBUpdate and makes Panel1 the drop target.
    void attach();

    void MessageOpenExecute();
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class WindowHost;
    void leaveOtherModes(bool openFlow);
    void runGuarded(const std::function<void()>& flow);

    TFrmPostvault* m_w;
    IntakeHooks m_hooks;
    DropTarget* m_drop = nullptr;
    bool m_busy = false;
    bool m_closeRequested = false;
    pv::intake::FlowSummary m_last;
};

} // namespace pv::app
