#include "app/MainWindow.h"
#include "app/fit/WindowFit.h"

#include "app/sending/SendingPage.h"

#include "app/attachments/AttachmentsPane.h"
#include "app/intake/IntakeController.h"
#include "app/msgview/MsgMessageView.h"
#include "app/parameters/ParameterGrid.h"
#include "app/pgp/PgpPresenter.h"
#include "app/storedlist/StoredListPresenter.h"
#include "app/view/BibliographicFields.h"
#include "app/view/MessageViewPresenter.h"
#include "core/search/SearchIndex.h"
#include "core/shell/AppPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QFontComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace pv::app {

namespace {
// Returns its argument with its own type, so a control can be created, named and assigned in one
// expression. The name must be Latin-1 text.
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The name given here is the key page() searches for; the caption is only what the user reads.
// addTab hands the page to the tab widget, which then owns it.
QWidget* makePage(QTabWidget* tabs, const char* name, const QString& caption) {
    auto* page = named(new QWidget, name);
    tabs->addTab(page, caption);
    return page;
}
} // namespace

TFrmPostvault::TFrmPostvault(const Options& options, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FrmPostvault"));
    setWindowTitle(pv::shell::kApplicationTitle);
    setMinimumSize(404, 480);
    setWindowIcon(QApplication::windowIcon());
    QFont f(QStringLiteral("Meiryo UI"));
    f.setPixelSize(12);
    setFont(f);
    makePartContext();
    buildActions();
    buildRegions();
    buildMenus();
    buildBars();
    // The bars wrap and the lower pane keeps its share at any window size.
    new WindowFit({this, ControlBar1, FontBar, Splitter1, Panel2, PageControl1, ListView1}, this);
    buildContextMenus();
    buildMessageView();
    buildMsgView();
    buildAttachmentsPane();
    buildStoredList();
    buildSearch();
    buildIntake();
    buildBackup();
    buildDatabaseSettings(); // its check panel goes below the backup view on "DB File処理"
    buildBulkImport();
    prepare(options);
    buildSendingPage();
}

// Defaulted here because the header only forward-declares the types held by unique_ptr, and
// deleting them needs their full definitions. Members go in reverse order of declaration, so
// m_msgView is destroyed before the m_messageView it uses. Child widgets go later still, in the
// QWidget base destructor, so the controls outlive these parts.
TFrmPostvault::~TFrmPostvault() = default;

// Outlook .msg files, shown through the same controls and message view as an .eml.
void TFrmPostvault::buildMsgView() {
    pv::view::MessageViewControls c = viewControls();
    pv::msgview::MsgViewHooks h;
    h.clearMessageView = [this] { ClearMessageView(); };
    h.shown = [this] { m_state.OlkFlg = true; };
    m_msgView =
        std::make_unique<pv::msgview::MsgMessageView>(c, m_messageView.get(), partContext(), h);
}

// Opening, dropping, storing and saving messages.
void TFrmPostvault::buildIntake() {
    IntakeControls c;
    c.window = this;
    c.dropPanel = Panel1;
    c.upperPanel = Panel1Stack;
    c.dropHint = Label9;
    c.editor = Editor;
    c.pageControl = PageControl1;
    c.attachmentPage1 = TabSheet2;
    c.attachmentPage2 = TabSheet5;
    c.listView1 = ListView1;
    c.listView2 = ListView2;
    c.edits = Edits;
    c.statusPanel = StatusPanels.last();
    c.messageOpen = action(QStringLiteral("MessageOpen"));
    c.messageSave = action(QStringLiteral("MessageSave"));
    c.dbUpdate = action(QStringLiteral("DBUpdate"));
    c.record = &m_record;

    IntakeHooks h;
    h.clearMessageView = [this] { ClearMessageView(); };
    h.showEml = [this](const QString& path) { return ShowEmlMessage(path); };
    h.showMsg = [this](const QString& path) { return ShowMsgMessage(path); };
    h.resetMsgReadCounter = [this] { resetMsgReadCounter(); };
    h.storedListOpen = [this] { return m_storedList->listOpen(); };
    h.exportStored = [this] { m_storedList->ExprtMsgFileExecute(); };
    h.connectList = [this] { m_storedList->DBConnectExecute(); };
    h.reloadList = [this] { m_storedList->reloadList(); };
    h.rawLines = [this] { return m_messageView->rawLines(); };
    m_intake = new IntakeController(c, partContext(), h, this);
    m_intake->attach();
}

// The .msg view shares m_messageView, so that view's web storage folder is set before the message
// is shown. With no data folder the setting is left as it was.
bool TFrmPostvault::ShowMsgMessage(const QString& path) {
    if (!store().MyAppDataPath.isEmpty())
        m_messageView->htmlView().setStorageFolder(
            pv::view::webViewStorageFolder(store().MyAppDataPath));
    return m_msgView->ShowMsgMessage(path);
}

void TFrmPostvault::resetMsgReadCounter() {
    m_msgView->resetMsgReadCounter();
}

// Creates the controls that the later build steps and event handlers rely on. Widgets made without
// a parent get one when they are added to a layout, stack, splitter or tab widget, which then
// takes care of deleting them.
void TFrmPostvault::buildRegions() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);

    Splitter1 = named(new QSplitter(Qt::Vertical, central), "Splitter1");
    // Neither region can be dragged shut: the handle stops at their minimum heights, 20 for Panel1
    // and 40 for Panel2.
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1);

    // Upper region: one of the drop hint, the text pane and the two list panels at a time.
    Panel1 = named(new QWidget, "Panel1");
    Panel1->setMinimumHeight(20);
    auto* p1 = new QVBoxLayout(Panel1);
    p1->setContentsMargins(0, 0, 0, 0);
    Panel1Stack = named(new QStackedWidget(Panel1), "Panel1Stack");
    p1->addWidget(Panel1Stack);

    Label9 = named(new QLabel, "Label9");
    Label9->setAlignment(Qt::AlignCenter);
    Label9->setWordWrap(true);
    // A label does not paint its own background by default; without this the tooltip colour below
    // would not show.
    Label9->setAutoFillBackground(true);
    Label9->setBackgroundRole(QPalette::ToolTipBase);
    Label9->setForegroundRole(QPalette::ToolTipText);
    QFont hint = Label9->font();
    hint.setPixelSize(24);
    Label9->setFont(hint);
    Panel1Stack->addWidget(Label9);

    Editor = named(new QTextEdit, "Editor");
    Editor->setReadOnly(true);
    Editor->setAcceptRichText(false);
    Editor->setLineWrapMode(QTextEdit::NoWrap);
    Editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Panel1Stack->addWidget(Editor);

    Panel15 = named(new QWidget, "Panel15");
    Panel1Stack->addWidget(Panel15);
    Panel17 = named(new QWidget, "Panel17");
    Panel1Stack->addWidget(Panel17);
    Panel1Stack->setCurrentWidget(Label9);
    Splitter1->addWidget(Panel1);

    // Lower region: the page control.
    Panel2 = named(new QWidget, "Panel2");
    auto* p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    PageControl1 = named(new QTabWidget(Panel2), "PageControl1");
    Panel2->setMinimumHeight(40);
    p2->addWidget(PageControl1);
    Splitter1->addWidget(Panel2);
    // With factors 0 and 1, added window height goes to the lower region and the upper one keeps
    // its size.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);

    // The order of the makePage calls is the order of the tabs and does not follow the numbers in
    // the names: TabSheet4 is at index 0 and TabSheet1 at index 3. Address pages by name, not by
    // index.
    TabSheet4 = makePage(PageControl1, "TabSheet4", QStringLiteral("HTML"));
    new QVBoxLayout(TabSheet4);
    TabSheet4->layout()->setContentsMargins(0, 0, 0, 0);

    TabSheet2 = makePage(PageControl1, "TabSheet2", QStringLiteral("添付ファイルⅠ"));
    ListView1 = named(new QListWidget, "ListView1");
    ListView1->setViewMode(QListView::IconMode);
    auto* sheet2 = new QVBoxLayout(TabSheet2);
    sheet2->setContentsMargins(2, 2, 2, 2); // room for the icons at the smallest sizes
    sheet2->addWidget(ListView1);

    TabSheet5 = makePage(PageControl1, "TabSheet5", QStringLiteral("添付ファイルⅡ"));
    ListView2 = named(new QListWidget, "ListView2");
    ListView2->setViewMode(QListView::IconMode);
    (new QVBoxLayout(TabSheet5))->addWidget(ListView2);

    TabSheet1 = makePage(PageControl1, "TabSheet1", QStringLiteral("書誌情報"));
    // The fields scroll, so the page control can be made as low as the user likes.
    auto* scroll = new QScrollArea;
    // The area fits the fields to its own width and height, and scrolls only once they have
    // reached their minimum size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* fields = new QWidget;
    scroll->setWidget(fields);
    auto* sheet1 = new QVBoxLayout(TabSheet1);
    sheet1->setContentsMargins(0, 0, 0, 0);
    sheet1->addWidget(scroll);
    Edits = pv::view::buildBibliographicPage(fields);

    TabSheet3 = makePage(PageControl1, "TabSheet3", QStringLiteral("パラメータ設定"));
    // Must run before the next line, which puts the ValueListEditor1 created here into the page.
    buildParameterGrid();
    (new QVBoxLayout(TabSheet3))->addWidget(ValueListEditor1);

    TabSheet6 = makePage(PageControl1, "TabSheet6", QStringLiteral("Data"));
    Memo1 = named(new QPlainTextEdit, "Memo1");
    Memo2 = named(new QPlainTextEdit, "Memo2");
    auto* data = new QVBoxLayout(TabSheet6);
    data->addWidget(Memo1);
    data->addWidget(Memo2);

    TabSheet7 = makePage(PageControl1, "TabSheet7", QStringLiteral("DB File処理"));
    new QVBoxLayout(TabSheet7);
    TabSheet8 = makePage(PageControl1, "TabSheet8", QStringLiteral("Mail 送信"));
    MEditor = named(new QTextEdit, "MEditor");
    (new QVBoxLayout(TabSheet8))->addWidget(MEditor);

    // Pages that only their features show.
    for (QWidget* p : {TabSheet4, TabSheet2, TabSheet5, TabSheet6, TabSheet7, TabSheet8})
        setPageVisible(p->objectName(), false);

    setCentralWidget(central);

    // The font boxes and the caret panel follow the editors.
    for (QTextEdit* edit : {Editor, MEditor}) {
        edit->installEventFilter(this);
        // One handler serves both editors: a caret move in the message text refreshes the font
        // boxes, one in the bulk mail editor only the caret panel.
        connect(edit, &QTextEdit::cursorPositionChanged, this, [this, edit] {
            if (edit == Editor)
                updateFontBoxes();
            else
                updateCaretPanel();
        });
    }

    auto* bar = named(new QStatusBar(this), "StatusBar1");
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setFrameShape(QFrame::StyledPanel);
        StatusPanels << panel;
    }
    // The first two panels keep fixed widths; the third is added with stretch 1 and takes the
    // rest.
    StatusPanels[0]->setFixedWidth(140);
    StatusPanels[1]->setFixedWidth(50);
    bar->addWidget(StatusPanels[0]);
    bar->addWidget(StatusPanels[1]);
    bar->addWidget(StatusPanels[2], 1);
    setStatusBar(bar);

    Timer1 = named(new QTimer(this), "Timer1");
    // The interval is 75 seconds, and the timer repeats once running. It is only set up here, not
    // started.
    Timer1->setInterval(75000);
    connect(Timer1, &QTimer::timeout, this, &TFrmPostvault::Timer1Timer);
}

// The grid shows the settings' parameter list itself; until the settings are loaded it
// has no rows.
void TFrmPostvault::buildParameterGrid() {
    ValueListEditor1 = named(new QTableView, "ValueListEditor1");
    pv::parameters::ParameterGridHooks h;
    h.list = [this]() -> pv::settings::ParameterList* {
        return m_session.hasSettings() ? &m_session.settings().parameters : nullptr;
    };
    m_parameterGrid = new pv::parameters::ParameterGrid({ValueListEditor1}, h, this);
    ValueListEditor1->installEventFilter(this);
}

// Needs a loaded store, because values() dereferences m_store without the test the grid's hook
// makes.
pv::settings::ParameterList& TFrmPostvault::parameters() {
    // The caller may write rows (a fallback written back, a zoom step): the grid shows them
    // once control is back in the event loop.
    m_parameterGrid->model().refreshSoon();
    return values().parameters;
}

// Numbers outside the list are ignored: with three panels, 0 to 2 set a text, while -1 or 3 does
// nothing.
void TFrmPostvault::setStatusText(int panel, const QString& text) {
    if (panel >= 0 && panel < StatusPanels.size()) StatusPanels[panel]->setText(text);
}

// An unknown panel gives an empty string, which looks the same as a panel without text.
QString TFrmPostvault::statusText(int panel) const {
    return panel >= 0 && panel < StatusPanels.size() ? StatusPanels[panel]->text() : QString();
}

// Hidden pages are found too, since hiding a tab does not remove it. The comparison is
// case-sensitive.
QWidget* TFrmPostvault::page(const QString& name) const {
    for (int i = 0; i < PageControl1->count(); ++i) {
        if (PageControl1->widget(i)->objectName() == name) return PageControl1->widget(i);
    }
    return nullptr;
}

// False means either that the tab is hidden or that there is no such page.
bool TFrmPostvault::pageVisible(const QString& name) const {
    QWidget* p = page(name);
    return p && PageControl1->isTabVisible(PageControl1->indexOf(p));
}

// Hiding keeps the page, its contents and its index, so it reappears in the same place. An unknown
// name is ignored.
void TFrmPostvault::setPageVisible(const QString& name, bool visible) {
    if (QWidget* p = page(name)) PageControl1->setTabVisible(PageControl1->indexOf(p), visible);
}

} // namespace pv::app
