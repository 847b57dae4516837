#pragma once
// TFrmPostvault: the main window. Its regions, tabs, actions, menus and bars, the
// preparation run while it is created, the close steps, and the shell's own behaviours
// (styles, zoom, font boxes, caret panel, bars, tabs, resolution, help, version dialog).
// The window parts (message view, .msg view, intake, parameter grid, ...) live in folders
// of their own; the window owns the controls, hands each part the controls it drives and
// hooks back into the window, and keeps its controls to itself.

#include "app/session/PartContext.h"
#include "app/session/Session.h"
#include "app/session/ViewMode.h"
#include "core/message/MessageRecord.h"
#include "core/settings/ParameterList.h"
#include "core/settings/Settings.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QFontComboBox;
class QLabel;
class QListWidget;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTextEdit;
class QTimer;
class QUrl;
class QToolBar;
class QWebEngineView;

namespace pv::view {
class MessageViewPresenter;
struct MessageViewControls;
} // namespace pv::view

namespace pv::msgview {
class MsgMessageView;
}

namespace pv::attachments {
class AttachmentsPane;
}

namespace pv::pgpview {
class PgpPresenter;
}

namespace pv::storedlist {
class StoredListPresenter;
}

namespace pv::dbsettings_ui {
struct DatabaseHooks;
class DatabaseCheckPanel;
} // namespace pv::dbsettings_ui

namespace pv::parameters {
class ParameterGrid;
}

namespace pv::sending {
class SendingPage;
}
namespace pv::backup {
class BackupView;
}
namespace pv::browser {
class FolderBrowser;
}
namespace pv::bulkimport {
class BulkImportDialog;
}

namespace pv::search {
class SearchStatements;
}

namespace pv::app {
struct SearchDialogHooks;

class IntakeController;

// The live state of the main window.
struct WindowState {
    int StartDocNum = 0;
    bool OlkFlg = false; // an Outlook item was shown
    bool EditorEnterOn = false;
    bool TerminateState = true;
    bool FUpdating = false;
    bool commandLineStyle = false; // a style number came from the command line
    int CDpi = 96;
    double CFunc = 1.0;
    QString CompiledHelpFile;
    QString WorkFolder;
    bool preparationSkipped = false;
    // Side-file contents held until the close: identifier history, mask lines, bulk body.
    QStringList rnkNames;
    QStringList maskLines;
    std::optional<QByteArray> mailBodyRtf;
    QByteArray smtpPassCode;
    int browserImageSize = 24;
};

class TFrmPostvault : public QMainWindow {
    Q_OBJECT
public:
    // How the window is created: the first command-line argument.
    struct Options {
        QString argument;
    };

    explicit TFrmPostvault(const Options& options = {}, QWidget* parent = nullptr);
    ~TFrmPostvault() override;

    // The named actions (objectName = action name); nullptr for an unknown name.
    QAction* action(const QString& name) const;

    // Status bar panels 0 (caret), 1 (empty), 2 (messages of all features).
    void setStatusText(int panel, const QString& text);
    QString statusText(int panel) const;

    // Pages of PageControl1 by objectName ("TabSheet1", ...).
    QWidget* page(const QString& name) const;
    bool pageVisible(const QString& name) const;
    void setPageVisible(const QString& name, bool visible);

    // Pages of PageControl1 and the text pane, for parts composed outside this class.
    QTabWidget* pageControl() const { return PageControl1; }
    QTextEdit* textPane() const { return Editor; }

    // The parameter list the "パラメータ設定" grid shows (the settings' own list). What is
    // written through it shows in the grid.
    pv::settings::ParameterList& parameters();

    // ClearMessageView: empties the record and every view of it.
    void ClearMessageView();
    // ShowEmlMessage: reads an .eml into the record and shows it (text pane, HTML view,
    // attachment list I, bibliographic tab, status "メッセージを表示しました").
    bool ShowEmlMessage(const QString& path); // false: not readable as a mail, not shown
    // The message view that does the drawing (its HTML view, icons and list I) and holds
    // the shown message's state (MDatType, TnefFlg, JISFlg, ZoomFixedFlg).
    pv::view::MessageViewPresenter& messageView() { return *m_messageView; }
    // ShowMsgMessage: reads an Outlook .msg working copy and shows it (see MsgMessageView).
    bool ShowMsgMessage(const QString& path); // false: not readable as a mail, not shown
    void resetMsgReadCounter();
    pv::msgview::MsgMessageView& msgView() { return *m_msgView; }
    // The stored-message list part (list mode, display, export and delete of stored messages).
    pv::storedlist::StoredListPresenter& storedList() { return *m_storedList; }
    // What the database settings dialog and the connection check reach of this window.
    pv::dbsettings_ui::DatabaseHooks databaseHooks();
    // The connection check at the bottom of the page "DB File処理".
    pv::dbsettings_ui::DatabaseCheckPanel* databaseCheckPanel() const { return m_checkPanel; }
    // The open, drop, store and save actions.
    IntakeController& intake() { return *m_intake; }
    pv::backup::BackupView& backupView() { return *m_backupView; }
    pv::browser::FolderBrowser& folderBrowser() { return *m_folderBrowser; }

    // The restart: closes this window (close steps run), ends the guard and the loop,
    // and starts the executable again without arguments. Tests replace the launcher.
    void restartProgram();
    static void setRestartLauncher(std::function<void()> launcher);

    double htmlZoomFactor() const;
    void setHtmlZoomFactor(double factor);

    // Applies the style: checks its theme action, shows the colour box only for style 0.
    void applyStyle(int n);

    // Arranges the bars, image sizes and status panels for a screen resolution.
    void adaptToResolution(int dpi);

    // The window's live state (names as the rest of the program uses them).
    WindowState& state() { return m_state; }
    // The shown message's record.
    const pv::message::MessageRecord& record() const { return m_record; }

    // The run's settings store, folder lock and connection; what every part works through.
    pv::ui::Session& session() { return m_session; }
    // The mode word (pmode) and the exclusive views.
    pv::ui::ViewMode& viewMode() { return m_viewMode; }
    pv::ui::PartContext& partContext() { return *m_context; }
    // The database start-up (the data module of the run): connection, structure check,
    // caption, DBConnect and the start-up's messages. Nothing after the help argument.
    pv::ui::Session& startSession();

    // Buttons of the bar, in order (separators excluded), for tests and later features.
    QList<QAction*> buttonBarItems() const;
    // The list menu items (PopupMenu1) by action name.
    QAction* listMenuItem(const QString& actionName) const;

    // Current attributes of the message text pane (selection, else the pane's default).
    QFont currentTextFont() const;
    // FontColor as stored: 0 whenever the colour box shows its first entry.
    int fontColorSetting() const;

    // Handlers of the shell's own actions (public so tests and later features can drive them).
    void chooseStyle(int n);
    void Timer1Timer();

    // A page was undocked from PageControl1 (the list window's tear-off calls this).
    void PageControl1UnDock(bool storedListOpen);

    void openFileFromCommandLine(const QString& path);
    // The attachments pane (lists I and II) and GnuPG decryption in the window.
    pv::attachments::AttachmentsPane& attachmentsPane() { return *m_attachments; }
    pv::pgpview::PgpPresenter& pgpPresenter() { return *m_pgp; }
    // The message shown is an Outlook .msg (its attachments come from the Outlook item).
    bool showingOutlookMessage() const;

    // Lets go of everything in the data folder before its files move (the settings switch)
    // or a new copy starts (the restart): closes the database, releases its folder lock and
    // ends the web view's profile.
    void releaseDataFolder();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // --- the window's own steps and handlers ---
    // The hooks the search dialog part (DBSelectExecute) works through.
    SearchDialogHooks searchHooks();
    // CloseStoredList: leaves list mode when it is on.
    void CloseStoredList();
    // DBFileSet: the database settings dialog "DB設定" (modal), then $FormTitle.txt.
    void DBFileSetExecute();
    // The "Mail 送信" page (bulk sending), shown by MLSender.
    pv::sending::SendingPage& sendingPage() { return *m_sending; }
    // The bulk import of folders and mbox files (its own dialog).
    pv::bulkimport::BulkImportDialog& bulkImport() { return *m_bulkImport; }
    // EditorPrint: prints the text pane (the bulk editor while the sending page is active).
    void EditorPrintExecute();
    // The HTML view made by the message view (it owns the view and its profile): the zoom
    // actions act on it while it exists.
    void attachHtmlView(QWebEngineView* view);
    // Applies the AutoView rule to the list-menu shortcuts.
    void applyListMenuShortcuts();
    QColor currentTextColor() const;
    // Shows the current attributes and the caret position in the boxes and panel 0.
    void updateFontBoxes();
    void updateCaretPanel();
    void ZoomExecute(bool zoomIn);
    void changeListFontSize(bool larger);
    void ButtonBarShowExecute();
    void FontBarShowExecute();
    void barDragEnded(QToolBar* bar);
    void showAboutBox();
    void openHelp(bool index);
    void captionDoubleClicked();
    // Hooks filled by later features; the shell calls them at their place in the order.
    void createStoredListWindow() {}
    void loadIdentifierHistory();
    void loadSmtpPassword();
    void loadMaskLinesAndBody();
    void setupFolderBrowser();
    void releaseOutlook() {}
    // The inline decryption of an armored text part; false ends the load.
    bool decryptInlineText(const QString& armoredText, bool jis);
    // The close query steps and the close itself (run by closeEvent). closeSteps returns
    // false when the settings file could not be written (reported; the window still closes).
    void closeQuery();
    bool closeSteps();

    // --- controls (objectName = member name) ---
    QToolBar* ControlBar1 = nullptr; // the band's first bar, carrying the menu bar
    QMenuBar* ActionMainMenuBar1 = nullptr;
    QToolBar* ButtonBar = nullptr;
    QToolBar* FontBar = nullptr;
    QFontComboBox* JvComboFnt = nullptr;
    QComboBox* JvComboFntSize = nullptr;
    QComboBox* ColorBox1 = nullptr;
    QWidget* Panel1 = nullptr;
    QStackedWidget* Panel1Stack = nullptr;
    QLabel* Label9 = nullptr;
    QTextEdit* Editor = nullptr;
    QWidget* Panel15 = nullptr;
    QWidget* Panel17 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* Panel2 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet4 = nullptr;
    QPointer<QWebEngineView> EdgeBrowser1; // while an HTML body is shown
    QWidget* TabSheet2 = nullptr;
    QListWidget* ListView1 = nullptr;
    QWidget* TabSheet5 = nullptr;
    QListWidget* ListView2 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QList<QLineEdit*> Edits; // Edit1 ... Edit8
    QWidget* TabSheet3 = nullptr;
    QTableView* ValueListEditor1 = nullptr;
    QWidget* TabSheet6 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QWidget* TabSheet7 = nullptr;
    QWidget* TabSheet8 = nullptr;
    QTextEdit* MEditor = nullptr;
    QList<QLabel*> StatusPanels;
    QTimer* Timer1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QMenu* pmAttachments1 = nullptr;
    QMenu* pmAttachments2 = nullptr;
    QMenu* PopupActionBar2 = nullptr;

    void buildRegions();
    void buildActions();
    void buildMenus();
    void buildBars();
    void buildContextMenus();
    void buildParameterGrid();
    pv::view::MessageViewControls viewControls();
    void buildMessageView();
    void buildMsgView();
    void buildAttachmentsPane();
    // Opened copies deleted, list II emptied, runs of gpg for the old message disowned.
    void clearAttachmentState();
    void buildStoredList();
    void buildDatabaseSettings();
    void buildSearch();
    void buildIntake();
    void buildSendingPage();
    void switchSendingView(bool on);
    void buildBackup();
    void buildBulkImport();
    void prepare(const Options& options);
    void applyFontToTarget(const QFont* font, const QColor* color);
    void fillColorBox();
    QAction* makeItem(QMenu* menu, QAction* target, const QString& caption);

    QHash<QString, QAction*> m_actions;
    QHash<QString, QAction*> m_listMenuItems;
    QList<QAction*> m_buttonItems;
    void loadSettings();
    void applyLoadedSettings();
    void collectSettings();
    WindowState m_state;
    pv::message::MessageRecord m_record;
    QWidget* DBListFrm = nullptr; // the stored-message list window, once created
    QWidget* DBSetFrm = nullptr;  // the database settings dialog, once created
    // The settings store (data folder, settings file) and its live values, the session's.
    pv::settings::SettingsStore& store() { return m_session.store(); }
    pv::settings::Settings& values() { return m_session.settings(); }
    class Context;
    void makePartContext();
    pv::ui::Session m_session;
    pv::ui::ViewMode m_viewMode;
    std::unique_ptr<pv::ui::PartContext> m_context; // a Context
    QString m_startFile;
    int m_panel1Height = 300;
    int upperRegionHeight() const; // Panel1's height, or the one remembered while hidden
    std::unique_ptr<pv::view::MessageViewPresenter> m_messageView;
    std::unique_ptr<pv::msgview::MsgMessageView> m_msgView; // uses m_messageView
    std::unique_ptr<pv::attachments::AttachmentsPane> m_attachments;
    std::unique_ptr<pv::pgpview::PgpPresenter> m_pgp; // uses m_attachments
    std::unique_ptr<pv::storedlist::StoredListPresenter> m_storedList;
    pv::dbsettings_ui::DatabaseCheckPanel* m_checkPanel = nullptr;
    pv::parameters::ParameterGrid* m_parameterGrid = nullptr;
    IntakeController* m_intake = nullptr;
    std::unique_ptr<pv::sending::SendingPage> m_sending;
    pv::backup::BackupView* m_backupView = nullptr;
    pv::browser::FolderBrowser* m_folderBrowser = nullptr;
    pv::bulkimport::BulkImportDialog* m_bulkImport = nullptr; // a child of the window
    QFont m_fontDialogFont;
    bool m_firstShown = false;
    bool m_closed = false;
};

} // namespace pv::app
