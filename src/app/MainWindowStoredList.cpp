// The main window's stored-message list part: the presenter over the window's page
// control, list actions and context menu, with the window's state reached through hooks.
#include "app/MainWindow.h"
#include "app/prompt/Prompt.h"
#include "app/storedlist/StoredListPresenter.h"
#include "app/storedlist/StoredListWindow.h"

#include <QAction>
#include <QTabWidget>

namespace pv::app {

// Wires the stored-message list to the window: controls and actions go into one struct, callbacks
// into another, and the presenter built from both is attached. The callbacks capture this and read
// the window when they run, so currentMessageId gives the record shown at that moment.
// buildStoredList must run before CloseStoredList, which uses m_storedList unchecked.
void TFrmPostvault::buildStoredList() {
    pv::storedlist::StoredListControls c;
    c.window = this;
    c.PageControl1 = PageControl1;
    c.PopupMenu1 = PopupMenu1;
    c.DBConnect = action(QStringLiteral("DBConnect"));
    c.DBSelect = action(QStringLiteral("DBSelect"));
    c.DispMsgDat = action(QStringLiteral("DispMsgDat"));
    c.DelMsgDat = action(QStringLiteral("DelMsgDat"));
    c.ExprtMsgFile = action(QStringLiteral("ExprtMsgFile"));
    c.SetListFontSize = action(QStringLiteral("SetListFontSize"));
    c.DBUpdate = action(QStringLiteral("DBUpdate"));
    c.MessageSave = action(QStringLiteral("MessageSave"));

    pv::storedlist::StoredListHooks h;
    h.clearMessageView = [this] { ClearMessageView(); };
    h.currentMessageId = [this] { return m_record.Message_ID; };
    h.resetMsgReadCounter = [this] { resetMsgReadCounter(); };
    h.showEml = [this](const QString& path) { ShowEmlMessage(path); };
    h.showMsg = [this](const QString& path) { ShowMsgMessage(path); };
    h.applyListMenuShortcuts = [this] { applyListMenuShortcuts(); };
    h.bringMessageForward = [this] {
        // The first visible page in this order wins: with TabSheet4 hidden and TabSheet2 visible,
        // TabSheet2 comes forward. With none visible the current page stays.
        for (const char* name : {"TabSheet4", "TabSheet2", "TabSheet1"}) {
            if (pageVisible(QLatin1String(name))) {
                PageControl1->setCurrentWidget(page(QLatin1String(name)));
                return;
            }
        }
    };
    h.tornOff = [this] { PageControl1UnDock(m_storedList->listOpen()); };
    m_storedList =
        std::make_unique<pv::storedlist::StoredListPresenter>(c, partContext(), std::move(h));
    // Attached only after m_storedList is assigned, since the tornOff hook dereferences it.
    m_storedList->attach();
    DBListFrm = m_storedList->listWindow();
}

void TFrmPostvault::CloseStoredList() {
    m_storedList->CloseStoredList();
}

} // namespace pv::app
