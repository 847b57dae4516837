#pragma once
// The folder browser of the backup page: a folder tree, a path box and a file list that
// follow each other, with a tool bar (browse, tree on/off, up one level, four view styles,
// home folder, open/close the listing). It supplies the source folder and the file items
// for the backup, and remembers the detail view's column widths in the settings.

#include "app/session/PartContext.h"
#include "core/backup/BackupSelection.h"

#include <QObject>
#include <functional>

class QAction;
class QComboBox;
class QFileSystemModel;
class QSplitter;
class QToolBar;
class QTreeView;
class QWidget;

namespace pv::settings {
struct Settings;
}

namespace pv::browser {

class FileListView;

struct FolderBrowserControls {
    QWidget* window = nullptr;   // parent of dialogs
    QToolBar* toolBar = nullptr; // ToolBar1
    QAction* btnBrowse = nullptr;
    QAction* toolButton22 = nullptr; // folder tree on/off (checkable)
    QAction* btnBack = nullptr;
    QAction* btnLargeIcons = nullptr; // the four view styles (checkable, exclusive)
    QAction* btnSmallIcons = nullptr;
    QAction* btnList = nullptr;
    QAction* btnReport = nullptr;
    QAction* toolButton14 = nullptr; // home folder
    QAction* listOnOff = nullptr;    // ListOnOff (ToolButton9)
    QComboBox* scbPath = nullptr;
    QTreeView* sTreeView = nullptr;
    QSplitter* splitter9 = nullptr;
    FileListView* sListView = nullptr;
};

struct FolderBrowserHooks {
    std::function<bool(const QString& name, bool folder)> maskAllows;      // empty: all shown
    std::function<void(const pv::backup::BrowserItem&)> fileDoubleClicked; // 個別選択
    std::function<void()> listChanged; // the file list was filled or emptied
    // The folder dialog; empty when cancelled.
    std::function<QString(const QString& caption, const QString& start)> chooseFolder;
};

class FolderBrowser : public QObject {
    Q_OBJECT
public:
    FolderBrowser(FolderBrowserControls controls, pv::ui::PartContext& context,
                  FolderBrowserHooks hooks, QObject* parent = nullptr);

    // Start-up: the view style, the root (home folder, else the desktop, else home), widths.
    void setUp();

    // The folder the path box shows (the source folder of a backup).
    QString currentFolder() const;
    // Makes folder the current one (tree, path box and list follow).
    void setCurrentFolder(const QString& folder);
    // The path box's root.
    QString root() const { return m_root; }
    void setRoot(const QString& folder);

    // ListOnOff: empties a filled list, else fills it from the current folder.
    void toggleListing();
    void closeListing();
    void refreshListing(); // fills again when open, keeping it open
    bool listingOpen() const;

    void chooseViewStyle(int style);
    void toggleTree();
    void goUp();
    void browse();
    void setHomeFolder();

    // The remembered widths, applied and captured under their condition.
    void applyColumnWidths();
    void captureColumnWidths();

private:
    void updateListOnOff();
    void updateBackButton();
    void showFolderInPathBox(const QString& folder);
    static QString desktopOrHome();

    FolderBrowserControls c;
    pv::ui::PartContext& m_ctx;
    FolderBrowserHooks m_hooks;
    QFileSystemModel* m_tree = nullptr;
    QString m_root;
    QString m_current;
    bool FirstSearchOver = false;
};

} // namespace pv::browser
