// The main window's half of the database file backup: it builds the backup lists in the
// upper region and the "DB File処理" page (naming options, backup folder, mask, the folder
// browser, the connection check's boxes), and composes the backup view and the browser.
#include "app/MainWindow.h"

#include "app/backup/BackupView.h"
#include "app/browser/FileListView.h"
#include "app/browser/FolderBrowser.h"
#include "app/fit/DateTyping.h"
#include "app/intake/IntakeController.h"
#include "app/prompt/Prompt.h"
#include "app/storedlist/StoredListPresenter.h"
#include "core/store/Connection.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace pv::app {

namespace {
// Returns the same pointer with its own type, so a control can be created, named and stored in a
// typed field in one expression.
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
} // namespace

// Needs the actions, and TabSheet7 must already have a QVBoxLayout, because its layout is cast
// without a check. Control structs are filled while the widgets are built; the browser and the
// view are then created from them, and setupFolderBrowser starts them later.
void TFrmPostvault::buildBackup() {
    pv::backup::BackupViewControls c;
    c.window = this;
    c.dbBackup = action(QStringLiteral("DBBackup"));
    c.fileSetA = action(QStringLiteral("FileSetA"));
    c.fileSetS = action(QStringLiteral("FileSetS"));

    // Upper region: the two lists.
    auto* upper = new QHBoxLayout(Panel15);
    auto* before = new QVBoxLayout;
    before->addWidget(new QLabel(QStringLiteral("【処理前ファイル・リスト】")));
    c.jvListBox1 = named(new QListWidget, "JvListBox1");
    before->addWidget(c.jvListBox1);
    auto* beforeButtons = new QHBoxLayout;
    c.delButton = named(new QPushButton(QStringLiteral("Del")), "BackupDel");
    c.clearButton = named(new QPushButton(QStringLiteral("Clear")), "BackupClear");
    beforeButtons->addWidget(c.delButton);
    beforeButtons->addWidget(c.clearButton);
    beforeButtons->addStretch();
    before->addLayout(beforeButtons);
    auto* after = new QVBoxLayout;
    after->addWidget(new QLabel(QStringLiteral("【処理後ファイル・リスト】")));
    c.jvListBox2 = named(new QListWidget, "JvListBox2");
    after->addWidget(c.jvListBox2);
    upper->addLayout(before);
    upper->addLayout(after);
    // Each list keeps a few rows, so the upper region never squeezes them away.
    for (QListWidget* list : {c.jvListBox1, c.jvListBox2})
        list->setMinimumHeight(list->fontMetrics().height() * 3 + 8);

    // The page: options on the left (Panel5), the browser on the right (Panel16).
    auto* page = static_cast<QVBoxLayout*>(TabSheet7->layout());
    auto* split = named(new QSplitter(Qt::Horizontal), "Splitter8");
    page->addWidget(split, 1);

    auto* options = named(new QWidget, "Panel5");
    auto* form = new QVBoxLayout(options);
    c.checkBox8 = named(new QCheckBox(QStringLiteral("ヘッダーに識別表示をつける")), "CheckBox8");
    c.checkBox9 = named(new QCheckBox(QStringLiteral("フッターに日付をつける")), "CheckBox9");
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(new QLabel(QStringLiteral("識別文字：")));
    c.comboBox2 = named(new QComboBox, "ComboBox2");
    c.comboBox2->setEditable(true);
    c.comboBox2->setMinimumContentsLength(10);
    idRow->addWidget(c.comboBox2, 1);
    c.dateTimePicker1 = named(new QDateEdit(QDate::currentDate()), "DateTimePicker1");
    c.dateTimePicker1->setCalendarPopup(true);
    acceptDateTypedOverSelection(c.dateTimePicker1);
    auto* delimiters = named(new QGroupBox(QStringLiteral("区切り文字：")), "RadioGroup4");
    auto* delimiterGrid = new QGridLayout(delimiters);
    for (const char* text : {"アンダーバー", "ハイフン", "スペース", "無し"}) {
        auto* r = new QRadioButton(QString::fromUtf8(text));
        // The count before the append is the button's index, and it gives both name and place: the
        // third button has n = 2, is named "RadioGroup4_2" and sits in row 1, column 0. Reordering
        // the captions changes which delimiter an index stands for.
        const int n = int(c.radioGroup4.size());
        r->setObjectName(QStringLiteral("RadioGroup4_%1").arg(n));
        delimiterGrid->addWidget(r, n / 2, n % 2);
        c.radioGroup4 << r;
    }
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Backup先：")));
    c.edit11 = named(new QLineEdit, "Edit11");
    folderRow->addWidget(c.edit11, 1);
    c.backupFolderButton = named(new QPushButton(QStringLiteral("・・・")), "Button11");
    folderRow->addWidget(c.backupFolderButton);
    auto* runRow = new QHBoxLayout;
    c.button16 = named(new QPushButton(QStringLiteral("バックアップ実行")), "Button16");
    c.button7 = named(new QPushButton(QStringLiteral("完了")), "Button7");
    auto* chooseAll = named(new QPushButton(QStringLiteral("一括選択")), "FileSetAButton");
    auto* chooseOne = named(new QPushButton(QStringLiteral("個別選択")), "FileSetSButton");
    for (auto [button, act] :
         {std::pair{chooseAll, c.fileSetA}, std::pair{chooseOne, c.fileSetS}}) {
        // The buttons trigger the actions instead of calling the view, so a disabled action also
        // blocks its button's effect.
        connect(button, &QPushButton::clicked, act, &QAction::trigger);
        // The structured bindings are copied under new names because C++17 does not let a lambda
        // capture them directly.
        connect(act, &QAction::changed, button,
                [b = button, a = act] { b->setEnabled(a->isEnabled()); });
        // The changed signal does not report the state the action already has, so that is copied
        // once here.
        button->setEnabled(act->isEnabled());
    }
    runRow->addWidget(chooseAll);
    runRow->addWidget(chooseOne);
    runRow->addWidget(c.button16);
    runRow->addWidget(c.button7);
    auto* progressRow = new QHBoxLayout;
    c.progress = named(new QProgressBar, "BackupProgress");
    c.cancelButton = named(new QPushButton(QStringLiteral("中止")), "BackupCancel");
    progressRow->addWidget(c.progress, 1);
    progressRow->addWidget(c.cancelButton);
    c.maskPanel = named(new QWidget, "Panel6");
    auto* mask = new QVBoxLayout(c.maskPanel);
    mask->setContentsMargins(0, 0, 0, 0);
    c.checkBox1 = named(new QCheckBox(QStringLiteral("File Mask 有効")), "CheckBox1");
    c.memo3 = named(new QPlainTextEdit, "Memo3");
    // A few lines of the mask always show; a low page scrolls the options instead.
    c.memo3->setMinimumHeight(c.memo3->fontMetrics().lineSpacing() * 4 + 12);
    // The mask field takes the spare height of its panel, and the panel in turn takes that of the
    // column, so the rows above keep their natural height.
    mask->addWidget(c.checkBox1);
    mask->addWidget(c.memo3, 1);
    form->addWidget(c.checkBox8);
    form->addLayout(idRow);
    form->addWidget(c.checkBox9);
    form->addWidget(c.dateTimePicker1);
    form->addWidget(delimiters);
    form->addLayout(folderRow);
    form->addLayout(runRow);
    form->addLayout(progressRow);
    form->addWidget(c.maskPanel, 1);
    // The options scroll when the page is low, so no control is squeezed away.
    auto* optionsScroll = named(new QScrollArea, "Panel5Scroll");
    // Lets the options follow the width of the scroll area; otherwise they would keep their own
    // size when the splitter moves.
    optionsScroll->setWidgetResizable(true);
    optionsScroll->setFrameShape(QFrame::NoFrame);
    optionsScroll->setWidget(options);
    split->addWidget(optionsScroll);

    // The browser.
    pv::browser::FolderBrowserControls b;
    b.window = this;
    auto* browserPanel = named(new QWidget, "Panel16");
    auto* bl = new QVBoxLayout(browserPanel);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(new QLabel(QStringLiteral("【カレントフォルダー／ファイル・リスト】")));
    b.toolBar = named(new QToolBar, "ToolBar1");
    // Adds the action to the bar straight away, so the order of the calls below is the order of
    // the buttons. The text is empty, which leaves the icon to identify the button.
    auto tool = [&](const char* name, const char* icon, bool checkable) {
        auto* a = named(
            new QAction(QIcon::fromTheme(QString::fromLatin1(icon)), QString(), b.toolBar), name);
        a->setCheckable(checkable);
        b.toolBar->addAction(a);
        return a;
    };
    b.btnBrowse = tool("btnBrowse", "folder-open", false);
    b.toolButton22 = tool("ToolButton22", "view-list-tree", true);
    b.btnBack = tool("btnBack", "go-up", false);
    b.toolBar->addSeparator();
    // The group is exclusive by default, so choosing one of the four list styles clears the one
    // before. Its members must be checkable for that to work.
    auto* styles = new QActionGroup(b.toolBar);
    b.btnLargeIcons = tool("btnLargeIcons", "view-list-icons", true);
    b.btnSmallIcons = tool("btnSmallIcons", "view-list-details", true);
    b.btnList = tool("btnList", "view-list-text", true);
    b.btnReport = tool("btnReport", "view-list-tree", true);
    for (QAction* a : {b.btnLargeIcons, b.btnSmallIcons, b.btnList, b.btnReport})
        styles->addAction(a);
    b.toolBar->addSeparator();
    b.toolButton14 = tool("ToolButton14", "go-home", false);
    b.listOnOff = action(QStringLiteral("ListOnOff"));
    // The action table creates this one as not checkable; it becomes a toggle here. The bar
    // receives the window's action itself and not a mirror from makeItem, so there is a single
    // check state.
    b.listOnOff->setCheckable(true);
    b.listOnOff->setIcon(QIcon::fromTheme(QStringLiteral("document-open-folder")));
    b.toolBar->addAction(b.listOnOff);
    bl->addWidget(b.toolBar);
    b.scbPath = named(new QComboBox, "scbPath");
    b.scbPath->setEditable(true);
    bl->addWidget(b.scbPath);
    b.splitter9 = named(new QSplitter(Qt::Horizontal), "Splitter9");
    b.sTreeView = named(new QTreeView, "sTreeView");
    b.sListView = new pv::browser::FileListView;
    b.splitter9->addWidget(b.sTreeView);
    b.splitter9->addWidget(b.sListView);
    // Extra width goes to the file list at index 1; the tree keeps its own.
    b.splitter9->setStretchFactor(1, 1);
    bl->addWidget(b.splitter9, 1);
    split->addWidget(browserPanel);
    split->setStretchFactor(1, 1);
    // The options column starts wide enough for its rows; the browser takes the rest.
    split->setSizes(
        {options->sizeHint().width() + optionsScroll->verticalScrollBar()->sizeHint().width(),
         1000});

    // The connection check's row at the bottom of the page is the database settings' own
    // (DatabaseCheckPanel, added by buildDatabaseSettings).

    pv::browser::FolderBrowserHooks bh;
    // The browser is created before the backup view and may ask during that time; while there is
    // no view, every name is let through.
    bh.maskAllows = [this](const QString& name, bool folder) {
        return !m_backupView || m_backupView->maskAllows(name, folder);
    };
    // The call bypasses the action and so has to test its enabled state itself. The item is not
    // handed on; the true argument is what sets this path apart.
    bh.fileDoubleClicked = [this](const pv::backup::BrowserItem&) {
        if (action(QStringLiteral("FileSetS"))->isEnabled()) m_backupView->FileSetSExecute(true);
    };
    // Guarded for the same reason as maskAllows: the list can change before the view exists.
    bh.listChanged = [this] {
        if (m_backupView) m_backupView->fileListChanged();
    };
    bh.chooseFolder = [this](const QString& caption, const QString& start) {
        return prompt().existingFolder(this, caption, start);
    };
    // Created ahead of the view, whose hooks reach into it. The window is the parent and deletes
    // it.
    m_folderBrowser = new pv::browser::FolderBrowser(b, partContext(), bh, this);

    pv::backup::BackupViewHooks h;
    // The written return type matters: without it the lambda would return a copy, and changes made
    // by the view would not reach m_state. The same holds for maskLines.
    h.identifierHistory = [this]() -> QStringList& { return m_state.rnkNames; };
    h.maskLines = [this]() -> QStringList& { return m_state.maskLines; };
    // When switching on, the page is made visible before it is selected, and the upper region
    // shows the two lists. When switching off, only the upper region is set back, to the editor;
    // no other page is selected here.
    h.showRegions = [this](bool on) {
        setPageVisible(QStringLiteral("TabSheet7"), on);
        if (on) {
            Panel1Stack->setCurrentWidget(Panel15);
            PageControl1->setCurrentWidget(TabSheet7);
        } else {
            Panel1Stack->setCurrentWidget(Editor);
        }
    };
    h.sourceFolder = [this] { return m_folderBrowser->currentFolder(); };
    // The control struct is captured by value because it is local to this method and a reference
    // would dangle after the return. The copied pointers still name the same list.
    h.listItems = [b] { return b.sListView->items(); };
    h.selectedItem = [b] { return b.sListView->selectedItem(); };
    // A closed listing is left closed: the refresh runs only while one is open.
    h.refreshList = [this] {
        if (m_folderBrowser->listingOpen()) m_folderBrowser->refreshListing();
    };
    h.closeListing = [this] { m_folderBrowser->closeListing(); };
    m_backupView = new pv::backup::BackupView(c, partContext(), h, this);
}

// Call after buildBackup, since neither pointer is checked. The view goes first because the
// browser's hooks ask it for the mask and report list changes to it, so it is ready when the
// browser starts.
void TFrmPostvault::setupFolderBrowser() {
    m_backupView->setUp();
    m_folderBrowser->setUp();
}

} // namespace pv::app
