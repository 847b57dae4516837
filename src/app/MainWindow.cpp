#include "app/MainWindow.h"

#include "app/attachments/AttachmentsPane.h"
#include "app/intake/IntakeController.h"
#include "app/msgview/MsgMessageView.h"
#include "app/pgp/PgpPresenter.h"
#include "app/view/MessageViewPresenter.h"
#include "core/shell/AppPaths.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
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
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace pv::app {

namespace {
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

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
    setWindowIcon(
        QIcon::fromTheme(QStringLiteral("mail-message"), QIcon(pv::shell::splashPicturePath())));
    QFont f(QStringLiteral("Meiryo UI"));
    f.setPixelSize(12);
    setFont(f);
    buildActions();
    buildRegions();
    buildMenus();
    buildBars();
    buildContextMenus();
    buildMessageView();
    buildMsgView();
    buildAttachmentsPane();
    // Opening, dropping, storing and saving messages.
    auto* intake = new IntakeController(this);
    intake->hooks().showEml = [this](const QString& path) { ShowEmlMessage(path); };
    intake->hooks().showMsg = [this](const QString& path) { ShowMsgMessage(path); };
    intake->hooks().resetMsgReadCounter = [this] { resetMsgReadCounter(); };
    intake->attach();
    prepare(options);
}

TFrmPostvault::~TFrmPostvault() = default;

// Outlook .msg files, shown through the same controls and message view as an .eml.
void TFrmPostvault::buildMsgView() {
    pv::view::MessageViewControls c = viewControls();
    pv::msgview::MsgViewHooks h;
    h.prompt = []() -> Prompt& { return prompt(); };
    h.parameter = [this](const QString& key) { return parameter(key); };
    h.setStatus = [this](int panel, const QString& text) { setStatusText(panel, text); };
    h.pmode = [this] { return pmode; };
    h.dpi = [this] { return CDpi; };
    h.clearMessageView = [this] { ClearMessageView(); };
    h.shown = [this] { OlkFlg = true; };
    m_msgView = std::make_unique<pv::msgview::MsgMessageView>(c, m_messageView.get(), h);
}

void TFrmPostvault::ShowMsgMessage(const QString& path) {
    if (!store().MyAppDataPath.isEmpty())
        m_messageView->htmlView().setStorageFolder(
            pv::view::webViewStorageFolder(store().MyAppDataPath));
    m_msgView->ShowMsgMessage(path);
    MDatType = m_msgView->MDatType;
    ZoomFixedFlg = m_messageView->ZoomFixedFlg;
}

void TFrmPostvault::resetMsgReadCounter() { m_msgView->resetMsgReadCounter(); }

void TFrmPostvault::buildRegions() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);

    Splitter1 = named(new QSplitter(Qt::Vertical, central), "Splitter1");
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
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);

    TabSheet4 = makePage(PageControl1, "TabSheet4", QStringLiteral("HTML"));
    new QVBoxLayout(TabSheet4);
    TabSheet4->layout()->setContentsMargins(0, 0, 0, 0);

    TabSheet2 = makePage(PageControl1, "TabSheet2", QStringLiteral("添付ファイルⅠ"));
    ListView1 = named(new QListWidget, "ListView1");
    ListView1->setViewMode(QListView::IconMode);
    (new QVBoxLayout(TabSheet2))->addWidget(ListView1);

    TabSheet5 = makePage(PageControl1, "TabSheet5", QStringLiteral("添付ファイルⅡ"));
    ListView2 = named(new QListWidget, "ListView2");
    ListView2->setViewMode(QListView::IconMode);
    (new QVBoxLayout(TabSheet5))->addWidget(ListView2);

    TabSheet1 = makePage(PageControl1, "TabSheet1", QStringLiteral("書誌情報"));
    // The fields scroll, so the page control can be made as low as the user likes.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* fields = new QWidget;
    scroll->setWidget(fields);
    auto* sheet1 = new QVBoxLayout(TabSheet1);
    sheet1->setContentsMargins(0, 0, 0, 0);
    sheet1->addWidget(scroll);
    auto* form = new QFormLayout(fields);
    const QStringList labels = {
        QStringLiteral("メッセージ ID:"),        QStringLiteral("受信日時:"),
        QStringLiteral("アカウント キー:"),      QStringLiteral("送信名(差出人):"),
        QStringLiteral("送信アドレス(差出人):"), QStringLiteral("受信名(アカウント):"),
        QStringLiteral("受信アドレス(宛先):"),   QStringLiteral("題目(メール件名):")};
    for (int i = 0; i < labels.size(); ++i) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        Edits << edit;
        form->addRow(labels[i], edit);
    }

    TabSheet3 = makePage(PageControl1, "TabSheet3", QStringLiteral("パラメータ設定"));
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
    StatusPanels[0]->setFixedWidth(140);
    StatusPanels[1]->setFixedWidth(50);
    bar->addWidget(StatusPanels[0]);
    bar->addWidget(StatusPanels[1]);
    bar->addWidget(StatusPanels[2], 1);
    setStatusBar(bar);

    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(75000);
    connect(Timer1, &QTimer::timeout, this, &TFrmPostvault::Timer1Timer);
}

void TFrmPostvault::buildParameterGrid() {
    static const char* const keys[] = {
        "ExpFileName",  "DLMTDStr1",    "DLMTDStr2",    "GPGPath",      "ThdrPath",
        "AutoView",     "WaitTime",     "ZOOM",         "ZoomFixed",    "Reconnect",
        "RemoveLF",     "FromDate",     "ToDate",       "Subject",      "SenderName",
        "MailAccount1", "MailAccount2", "MailAccount3", "MailAccount4", "MailAccount5",
        "MailAccount6", "MailAccount7", "MailAccount8", "MailAccount9", "MailAccount10"};
    ValueListEditor1 = named(new QTableWidget(int(std::size(keys)), 2), "ValueListEditor1");
    ValueListEditor1->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    ValueListEditor1->verticalHeader()->hide();
    ValueListEditor1->setColumnWidth(0, 150);
    ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < int(std::size(keys)); ++r) {
        auto* key = new QTableWidgetItem(QString::fromLatin1(keys[r]));
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ValueListEditor1->setItem(r, 0, key);
        ValueListEditor1->setItem(r, 1, new QTableWidgetItem(QStringLiteral("Dummy Data")));
    }
    ValueListEditor1->installEventFilter(this);
}

QString TFrmPostvault::parameter(const QString& key) const {
    for (int r = 0; r < ValueListEditor1->rowCount(); ++r) {
        if (ValueListEditor1->item(r, 0)->text().compare(key, Qt::CaseInsensitive) == 0)
            return ValueListEditor1->item(r, 1)->text();
    }
    return QString();
}

void TFrmPostvault::setParameter(const QString& key, const QString& value) {
    for (int r = 0; r < ValueListEditor1->rowCount(); ++r) {
        if (ValueListEditor1->item(r, 0)->text().compare(key, Qt::CaseInsensitive) == 0) {
            ValueListEditor1->item(r, 1)->setText(value);
            return;
        }
    }
}

void TFrmPostvault::setStatusText(int panel, const QString& text) {
    if (panel >= 0 && panel < StatusPanels.size()) StatusPanels[panel]->setText(text);
}

QString TFrmPostvault::statusText(int panel) const {
    return panel >= 0 && panel < StatusPanels.size() ? StatusPanels[panel]->text() : QString();
}

QWidget* TFrmPostvault::page(const QString& name) const {
    for (int i = 0; i < PageControl1->count(); ++i) {
        if (PageControl1->widget(i)->objectName() == name) return PageControl1->widget(i);
    }
    return nullptr;
}

bool TFrmPostvault::pageVisible(const QString& name) const {
    QWidget* p = page(name);
    return p && PageControl1->isTabVisible(PageControl1->indexOf(p));
}

void TFrmPostvault::setPageVisible(const QString& name, bool visible) {
    if (QWidget* p = page(name)) PageControl1->setTabVisible(PageControl1->indexOf(p), visible);
}

} // namespace pv::app
