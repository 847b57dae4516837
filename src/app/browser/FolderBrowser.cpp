/*
 * Keeps a folder tree, a path box and a file list on the same folder and stores their layout in
 * the settings. m_root is the top of the tree and m_current the folder shown. Most moves go
 * through setCurrentFolder to the tree's current-changed handler, which updates the path box, an
 * open listing and the buttons. The listing is filled on request and follows the folder only while
 * it is open. setUp has to run after construction to choose the root, and FirstSearchOver is false
 * during it so that the saved column widths are not overwritten.
 */
#include "app/browser/FolderBrowser.h"

#include "app/browser/FileListView.h"
#include "core/settings/Settings.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>

namespace pv::browser {

namespace {
const QString kOpenHint = QStringLiteral("フォルダーを開きます");
const QString kCloseHint = QStringLiteral("フォルダーを閉じます");
} // namespace

FolderBrowser::FolderBrowser(FolderBrowserControls controls, pv::ui::PartContext& context,
                             FolderBrowserHooks hooks, QObject* parent)
    : QObject(parent), c(std::move(controls)), m_ctx(context), m_hooks(std::move(hooks)) {
    m_tree = new QFileSystemModel(this);
    m_tree->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_tree->setRootPath(QDir::rootPath());
    // setModel gives the view a new selection model, so this has to come before the connection to
    // currentChanged below; made earlier, that connection would hear nothing.
    c.sTreeView->setModel(m_tree);
    for (int col = 1; col < m_tree->columnCount(); ++col)
        c.sTreeView->hideColumn(col);
    c.sTreeView->setHeaderHidden(true);
    c.sTreeView->setRootIsDecorated(false);

    c.btnBrowse->setToolTip(QStringLiteral("フォルダーの参照"));
    c.toolButton22->setToolTip(QStringLiteral("フォルダー・ツリー表示"));
    c.btnBack->setToolTip(QStringLiteral("上の階層へ"));
    c.btnLargeIcons->setToolTip(QStringLiteral("アイコン表示"));
    c.btnSmallIcons->setToolTip(QStringLiteral("小アイコン表示"));
    c.btnList->setToolTip(QStringLiteral("一覧表示"));
    c.btnReport->setToolTip(QStringLiteral("詳細表示"));
    c.toolButton14->setToolTip(QStringLiteral("ホームフォルダーに設定します"));

    connect(c.btnBrowse, &QAction::triggered, this, &FolderBrowser::browse);
    connect(c.toolButton22, &QAction::triggered, this, &FolderBrowser::toggleTree);
    connect(c.btnBack, &QAction::triggered, this, &FolderBrowser::goUp);
    // The position in this list is the style number, from 0 for large icons to 3 for details, so
    // the order has to match setViewStyle and the list in setUp.
    const QList<QAction*> styles{c.btnLargeIcons, c.btnSmallIcons, c.btnList, c.btnReport};
    for (int i = 0; i < styles.size(); ++i)
        connect(styles[i], &QAction::triggered, this, [this, i] { chooseViewStyle(i); });
    connect(c.toolButton14, &QAction::triggered, this, &FolderBrowser::setHomeFolder);
    connect(c.listOnOff, &QAction::triggered, this, &FolderBrowser::toggleListing);

    // Runs for the user's clicks and for setCurrentIndex alike. The column widths are captured
    // before the listing is refilled and applied again after it.
    connect(c.sTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now) {
                if (FirstSearchOver) captureColumnWidths();
                if (!now.isValid()) return;
                showFolderInPathBox(m_tree->filePath(now));
                if (listingOpen()) refreshListing();
                applyColumnWidths();
                updateBackButton();
                updateListOnOff();
            });
    connect(c.sTreeView, &QTreeView::doubleClicked, this, [this] { m_tree->setRootPath(m_root); });
    // Text that names no existing folder is dropped and the box returns to the folder shown. A
    // relative path is accepted and taken from the working directory.
    connect(c.scbPath->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        const QString typed = c.scbPath->currentText().trimmed();
        if (QFileInfo(typed).isDir())
            setCurrentFolder(typed);
        else
            showFolderInPathBox(m_current);
    });
    connect(c.sListView, &FileListView::itemsChanged, this, [this] {
        updateListOnOff();
        if (m_hooks.listChanged) m_hooks.listChanged();
    });
    connect(c.sListView, &FileListView::focusEntered, this, &FolderBrowser::applyColumnWidths);
    // Dragging a column changes only the view, so the widths are read into the settings when the
    // focus leaves.
    connect(c.sListView, &FileListView::focusLeft, this, [this] {
        if (FirstSearchOver) captureColumnWidths();
    });
    connect(c.sListView, &FileListView::clicked, this, [this](const pv::backup::BrowserItem&) {
        const bool enabled = m_current != m_root && m_current.startsWith(m_root);
        c.btnBack->setEnabled(enabled);
    });
    connect(c.sListView, &FileListView::doubleClicked, this,
            [this](const std::optional<pv::backup::BrowserItem>& item) {
                m_ctx.setStatus(2, QString());
                if (!item) {
                    if (c.sListView->viewStyle() == 3) applyColumnWidths();
                    return;
                }
                if (item->folder)
                    setCurrentFolder(item->path);
                else if (m_hooks.fileDoubleClicked)
                    m_hooks.fileDoubleClicked(*item);
            });
}

// The system can report a desktop path that does not exist on disk, so it is tested before use.
QString FolderBrowser::desktopOrHome() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return desktop;
    return QDir::homePath();
}

// The view style is set first, because applyColumnWidths at the end depends on it.
void FolderBrowser::setUp() {
    pv::settings::Settings& s = m_ctx.settings();
    const QList<QAction*> styles{c.btnLargeIcons, c.btnSmallIcons, c.btnList, c.btnReport};
    styles.value(qBound(0, s.vStyleNum, 3))->setChecked(true);
    c.sListView->setViewStyle(s.vStyleNum);
    FirstSearchOver = false;
    const QString home = s.Home_HolderPath.trimmed();
    setRoot(!home.isEmpty() && QFileInfo(home).isDir() ? home : desktopOrHome());
    const bool treeShown = s.treeViewSW;
    c.sTreeView->setVisible(treeShown);
    c.toolButton22->setChecked(treeShown);
    // A saved width below 10 would leave the tree hardly visible, so it is ignored.
    if (treeShown && s.treeViewWidth >= 10) c.splitter9->setSizes({s.treeViewWidth, 400});
    FirstSearchOver = true;
    applyColumnWidths();
    updateListOnOff();
}

QString FolderBrowser::currentFolder() const {
    return m_current;
}

// m_root is set before setCurrentFolder, because the path box and the up button compare the new
// folder with it. The path is made absolute and cleaned so that plain string comparison works:
// /home/a/../b is kept as /home/b. A path that is not a folder changes nothing.
void FolderBrowser::setRoot(const QString& folder) {
    if (!QFileInfo(folder).isDir()) return;
    m_root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    c.sTreeView->setRootIndex(m_tree->index(m_root));
    setCurrentFolder(m_root);
}

void FolderBrowser::setCurrentFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QModelIndex index = m_tree->index(clean);
    if (index.isValid() && c.sTreeView->currentIndex() != index) {
        c.sTreeView->setCurrentIndex(index); // the tree's change handler updates the rest
        // The handler has already run inside setCurrentIndex and set m_current, so returning here
        // saves filling the listing a second time.
        if (m_current == clean) return;
    }
    // Covers the moves the handler did not make, such as to a folder the tree has no index for.
    if (m_current != clean) {
        showFolderInPathBox(clean);
        if (listingOpen()) refreshListing();
        applyColumnWidths();
        updateBackButton();
        updateListOnOff();
    }
}

// The one place that assigns m_current, so a move that bypasses it would leave the folder and the
// box apart.
void FolderBrowser::showFolderInPathBox(const QString& folder) {
    m_current = folder;
    // The path box lists the root first, then each folder down to the current one.
    QStringList entries{m_root};
    if (folder != m_root && folder.startsWith(m_root)) {
        QString walk = folder;
        QStringList below;
        // With root /home/a and folder /home/a/x/y, the walk collects /home/a/x/y and /home/a/x
        // and stops at the root, so the box lists three entries and selects the last. The size
        // test ends the walk if it steps past the root without meeting it.
        while (walk != m_root && walk.size() > m_root.size()) {
            below.prepend(walk);
            walk = QFileInfo(walk).path();
        }
        entries += below;
    } else if (folder != m_root) {
        // A folder outside the root has no path down from it, so it stands alone.
        entries = {folder};
    }
    QSignalBlocker block(c.scbPath);
    c.scbPath->clear();
    c.scbPath->addItems(entries);
    c.scbPath->setCurrentIndex(entries.size() - 1);
}

// Open means that rows are present. A folder that yields no rows counts as closed, and a later
// move then does not fill the list.
bool FolderBrowser::listingOpen() const {
    return c.sListView->itemCount() > 0;
}

void FolderBrowser::toggleListing() {
    if (listingOpen()) {
        c.sListView->clearItems();
    } else {
        c.sListView->fill(m_current, m_hooks.maskAllows);
        applyColumnWidths();
    }
    updateListOnOff();
}

void FolderBrowser::closeListing() {
    c.sListView->clearItems();
    updateListOnOff();
}

void FolderBrowser::refreshListing() {
    c.sListView->fill(m_current, m_hooks.maskAllows);
    applyColumnWidths();
}

// Sets the button from the real row count, whatever state the click left it in.
void FolderBrowser::updateListOnOff() {
    c.listOnOff->setToolTip(listingOpen() ? kCloseHint : kOpenHint);
    c.listOnOff->setChecked(listingOpen());
}

void FolderBrowser::updateBackButton() {
    c.btnBack->setEnabled(m_current != m_root);
}

// The widths are captured before the style changes, because columnWidthsApply judges by the style
// now in force.
void FolderBrowser::chooseViewStyle(int style) {
    pv::settings::Settings& s = m_ctx.settings();
    if (FirstSearchOver) captureColumnWidths();
    s.vStyleNum = qBound(0, style, 3);
    c.sListView->setViewStyle(s.vStyleNum);
    if (s.vStyleNum == 3) applyColumnWidths();
}

// Without Home_ShowFlg, showing the tree also moves the root back to the desktop or home folder.
void FolderBrowser::toggleTree() {
    pv::settings::Settings& s = m_ctx.settings();
    if (!c.sTreeView->isVisible()) {
        if (!s.Home_ShowFlg) setRoot(desktopOrHome());
        int width = c.splitter9->sizes().value(0);
        if (width < 10) width = 100;
        c.sTreeView->setVisible(true);
        // The 4 leaves room for the splitter handle: 600 wide with a tree of 100 gives the other
        // side 496. That side is asked for at least 100.
        c.splitter9->setSizes({width, qMax(100, c.splitter9->width() - width - 4)});
        c.toolButton22->setChecked(true);
        s.treeViewSW = true;
        s.treeViewWidth = width;
    } else {
        // Read before the tree is hidden, because the splitter gives a hidden pane's room to the
        // others.
        s.treeViewWidth = c.splitter9->sizes().value(0);
        c.sTreeView->setVisible(false);
        c.toolButton22->setChecked(false);
        s.treeViewSW = false;
    }
}

// The root is the upper limit; from there the button is only updated.
void FolderBrowser::goUp() {
    if (m_current.isEmpty()) return;
    if (m_current == m_root) {
        updateBackButton();
        return;
    }
    setCurrentFolder(QFileInfo(m_current).path());
}

// The chosen folder becomes the new root, but the stored home folder stays as it was. An empty
// answer changes nothing.
void FolderBrowser::browse() {
    if (!m_hooks.chooseFolder) return;
    const QString chosen =
        m_hooks.chooseFolder(QStringLiteral("【フォルダーを選択します】"), m_current);
    if (!chosen.isEmpty()) setRoot(chosen);
}

// Stores m_root after setRoot, so the setting gets the absolute, cleaned path.
void FolderBrowser::setHomeFolder() {
    if (m_current.isEmpty() || !QFileInfo(m_current).isDir()) return;
    setRoot(m_current);
    m_ctx.settings().Home_HolderPath = m_root;
}

// Columns with no stored width, or one of 0 or less, keep the width they have.
void FolderBrowser::applyColumnWidths() {
    const pv::settings::Settings& s = m_ctx.settings();
    FileListView* list = c.sListView;
    if (!pv::backup::columnWidthsApply(list->viewStyle(), list->columnCount(), s.sColumnNum))
        return;
    for (int i = 0; i < list->columnCount(); ++i)
        if (i < s.sColumnWidth.size() && s.sColumnWidth[i] > 0)
            list->setColumnWidth(i, s.sColumnWidth[i]);
}

void FolderBrowser::captureColumnWidths() {
    pv::settings::Settings& s = m_ctx.settings();
    FileListView* list = c.sListView;
    if (!pv::backup::columnWidthsApply(list->viewStyle(), list->columnCount(), s.sColumnNum))
        return;
    // Pads the stored list so that each column has a slot for the loop below. Surplus entries from
    // a wider table are kept.
    while (s.sColumnWidth.size() < list->columnCount())
        s.sColumnWidth.append(80);
    for (int i = 0; i < list->columnCount(); ++i)
        s.sColumnWidth[i] = list->columnWidth(i);
}

} // namespace pv::browser
