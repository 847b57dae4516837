#pragma once
// The stored-message list part: list mode (DBConnectExecute, OpenStoredList,
// CloseStoredList), the grid over the paged list model, title-click sorting with the shared
// counter srtcnum, double click and the automatic display (one restartable timer), and the
// display, export and delete of the selected stored message. It drives the main window's
// controls and reaches the rest of the window through hooks; it never includes the main
// window.

#include "app/session/PartContext.h"
#include "app/storedlist/AutoViewTimer.h"
#include "core/search/SearchFilter.h"
#include "core/settings/Settings.h"
#include "core/store/StoredListModel.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QTabWidget;
class QWidget;

namespace pv::app {
class Prompt;
}

namespace pv::search {
class SearchStatements;
}

namespace pv::storedlist {

class TDBListFrm;

struct StoredListControls {
    QWidget* window = nullptr;          // parent of message boxes and the floating list
    QTabWidget* PageControl1 = nullptr; // the list docks here
    QMenu* PopupMenu1 = nullptr;        // the grid's context menu
    QAction* DBConnect = nullptr;
    QAction* DBSelect = nullptr;
    QAction* DispMsgDat = nullptr;
    QAction* DelMsgDat = nullptr;
    QAction* ExprtMsgFile = nullptr;
    QAction* SetListFontSize = nullptr;
    QAction* DBUpdate = nullptr;
    QAction* MessageSave = nullptr;
};

struct StoredListHooks {
    std::function<void()> clearMessageView;      // ClearMessageView
    std::function<QString()> currentMessageId;   // record.Message_ID
    std::function<void()> resetMsgReadCounter;   // MsgReadCounter := 0
    std::function<void(const QString&)> showEml; // ShowEmlMessage
    std::function<void(const QString&)> showMsg; // ShowMsgMessage
    std::function<void()> applyListMenuShortcuts;
    std::function<void()> bringMessageForward; // the same message again: its page to the front
    std::function<void()> tornOff;             // PageControl1UnDock
};

// Texts of the list part.
inline const QString kListConnected = QStringLiteral("DBと接続しました");
inline const QString kLoadingMessage = QStringLiteral("メッセージを読込中です -- お待ちください");
inline const QString kDisplayRowError = QStringLiteral("データベースデータError");
inline const QString kExportRowError = QStringLiteral("データベースデータerror");
inline const QString kNotAMailFile = QStringLiteral("メールファイルではありません");
inline const QString kSetDatabaseFile = QStringLiteral("データベースファイルを設定してください");
inline const QString kExportSaved = QStringLiteral("保存完了");
inline const QString kExportFailed = QStringLiteral("Error executing copyFile %s");
inline const QString kDeleteQuestion = QStringLiteral("このメールデータを削除しますか?");
inline const QString kDeleteCancelled = QStringLiteral("削除処理をキャンセルしました");
inline const QString kDeleted = QStringLiteral("メッセージデータを削除しました");
inline const QString kDeleteFailed = QStringLiteral("削除できませんでした。");
inline const QString kExportCaption = QStringLiteral("メッセージファイルのエクスポート");

class StoredListPresenter : public QObject {
    Q_OBJECT
public:
    StoredListPresenter(StoredListControls controls, pv::ui::PartContext& context,
                        StoredListHooks hooks, std::unique_ptr<AutoViewTimer> timer = nullptr);
    ~StoredListPresenter() override;

    // How often a column title was clicked (srtcnum): even counts sort ascending.
    int sortClicks() const { return m_sortClicks; }

    // Connects the actions and makes the list window (hidden until list mode starts).
    void attach();

    void DBConnectExecute();
    void OpenStoredList();
    void CloseStoredList();
    // The open list read again in its order and filter (rows stored meanwhile appear); the
    // current row is kept where it still is.
    void reloadList();
    bool listOpen() const { return m_model.isOpen(); }

    void DispMsgDatExecute();
    void ExprtMsgFileExecute();
    void DelMsgDatExecute();

    // Grid events.
    void titleClicked(int column);
    void doubleClicked();
    void rowChanged(); // cell click and every change of the current row

    // A new filter for the open list (the search); empty shows every row.
    pv::Result<void> applyFilter(const pv::store::ListFilter& filter);
    // The search dialog's OK: list mode on when it is off, then the list narrowed to the
    // filter's rows, the body index handing over its candidates when it can (the list's
    // query decides with the exact condition either way).
    void search(const pv::search::SearchFilter& filter);

    TDBListFrm* listWindow() const { return m_window; }
    pv::store::StoredListModel& model() { return m_model; }
    AutoViewTimer& autoViewTimer() { return *m_timer; }
    // Replaces the automatic display's timer (tests drive their own clock).
    void setAutoViewTimer(std::unique_ptr<AutoViewTimer> timer);
    // The grid's current row (-1 when none).
    int currentRow() const;
    // The current row's message, for the actions on one stored message; without a current
    // row the error box says noRowError and there is none.
    struct PickedMessage {
        int row;
        QString id;
        QDateTime date;
    };
    std::optional<PickedMessage> pickedMessage(const QString& noRowError);
    void setCurrentRow(int row);
    void setListFontSize(int pointSize);

private:
    void enableRowActions();
    void applyLayout();
    void showAutomatically();
    pv::app::Prompt& prompt() const { return m_ctx.prompt(); }
    int m_sortClicks = 0; // srtcnum: title clicks, even ones sort ascending
    void status(const QString& text) const { m_ctx.setStatus(2, text); }

    StoredListControls m_c;
    pv::ui::PartContext& m_ctx;
    StoredListHooks m_hooks;
    std::unique_ptr<AutoViewTimer> m_timer;
    std::unique_ptr<pv::search::SearchStatements> m_searchStatements; // kept between searches
    pv::store::StoredListModel m_model;
    pv::store::ListOrder m_order; // survives closing and reopening
    bool m_reloading = false;     // reloadList is reading the rows again
    TDBListFrm* m_window = nullptr;
    bool m_layoutApplied = false;
};

} // namespace pv::storedlist
