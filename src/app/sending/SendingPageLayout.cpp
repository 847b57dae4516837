// The page's controls and their layout: list panel, sender fields, template, attachments
// on the right; the two ways of sending on the left-hand tab control.
#include "app/sending/SendingPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace pv::sending {
namespace {

// Sets the object name and returns the same pointer with its own type, so a control can be
// created, named and assigned to its member in one expression. The name goes through
// QLatin1String, so plain ASCII literals are expected. For controls kept in a member, the text
// must match the member's name, as the header promises.
template <typename T> T* named(T* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// The button starts without a parent; it gets one when the layout holding it is attached to a
// widget.
QPushButton* button(const char* name, const QString& caption) {
    return named(new QPushButton(caption), name);
}

} // namespace

// Needs c.page and c.editor to be set, since both are used unchecked. The control members are null
// until this has run. Most controls are created without a parent and pass to a panel through its
// layout, so one left out of every layout would never be shown or deleted with the page. No
// signals are connected and no settings are read here.
void SendingPage::build() {
    QWidget* page = c.page;
    // A widget holds only one layout, and a second would not be installed, so an existing one has
    // to go first. Deleting null is harmless. Only the layout is removed: widgets it managed stay
    // children of the page.
    delete page->layout();
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* splitter = new QSplitter(Qt::Horizontal);
    outer->addWidget(splitter);

    // Left: the ways of sending.
    TabControl = named(new QTabWidget, "TabControl");
    auto* mailer = new QWidget;
    {
        auto* v = new QVBoxLayout(mailer);
        v->addWidget(new QLabel(QStringLiteral("【メーラー送信】")));
        // Radio buttons exclude each other among siblings, so the group box is what makes these
        // two a pair. Neither is checked at this point.
        auto* group = named(new QGroupBox(QStringLiteral("送信メーラー")), "RadioGroup1");
        group->setToolTip(QStringLiteral("環境で動作している送信メーラーを選択してください。"));
        auto* gv = new QVBoxLayout(group);
        RadioGroup1Item0 =
            named(new QRadioButton(QStringLiteral("sendmail 互換プログラム (msmtp など)")),
                  "RadioGroup1Item0");
        RadioGroup1Item1 =
            named(new QRadioButton(QStringLiteral("Thunderbird")), "RadioGroup1Item1");
        gv->addWidget(RadioGroup1Item0);
        gv->addWidget(RadioGroup1Item1);
        v->addWidget(group);
        auto* form = new QFormLayout;
        Label25 = named(new QLabel(QStringLiteral("Exchanger Account Name:")), "Label25");
        Edit16 = named(new QLineEdit, "Edit16");
        Edit16->setToolTip(QStringLiteral("msmtp のアカウント名 (msmtp -a)"));
        form->addRow(Label25, Edit16);
        SendmailPath = named(new QLineEdit, "SendmailPath");
        // A placeholder is only a hint: text() stays empty until something is entered, so this
        // path is not a default value.
        SendmailPath->setPlaceholderText(QStringLiteral("/usr/sbin/sendmail"));
        form->addRow(new QLabel(QStringLiteral("送信プログラム:")), SendmailPath);
        v->addLayout(form);
        OpenOnlyCheck =
            named(new QCheckBox(QStringLiteral("作成画面を開くだけ (送信は各画面で行う)")),
                  "OpenOnlyCheck");
        v->addWidget(OpenOnlyCheck);
        Button9 = button("Button9", QStringLiteral("メーラーから送信 "));
        v->addWidget(Button9);
        v->addStretch();
    }
    auto* direct = new QWidget;
    {
        auto* v = new QVBoxLayout(direct);
        v->addWidget(new QLabel(QStringLiteral("【SMTP送信】")));
        auto* form = new QFormLayout;
        Edit17 = named(new QLineEdit, "Edit17");
        Edit18 = named(new QLineEdit, "Edit18");
        Edit19 = named(new QLineEdit, "Edit19");
        Edit20 = named(new QLineEdit, "Edit20");
        // Masks only what is drawn; text() still returns the password as typed.
        Edit20->setEchoMode(QLineEdit::Password);
        BitBtn1 = button("BitBtn1", QStringLiteral("表示"));
        Button10 = button("Button10", QStringLiteral("保存"));
        auto* pw = new QHBoxLayout;
        pw->addWidget(Edit20);
        pw->addWidget(BitBtn1);
        pw->addWidget(Button10);
        form->addRow(QStringLiteral("SMTP Host :"), Edit17);
        form->addRow(QStringLiteral("SMTP Port :"), Edit18);
        form->addRow(QStringLiteral("User Account :"), Edit19);
        form->addRow(QStringLiteral("Password："), pw);
        v->addLayout(form);
        // A group box of its own keeps this pair independent: picking an encoding does not uncheck
        // the mailer chosen in RadioGroup1.
        auto* group = named(new QGroupBox(QStringLiteral("Encoding")), "RadioGroup2");
        auto* gv = new QVBoxLayout(group);
        RadioGroup2Item0 =
            named(new QRadioButton(QStringLiteral("iso 2022 jp")), "RadioGroup2Item0");
        RadioGroup2Item1 = named(new QRadioButton(QStringLiteral("utf 8")), "RadioGroup2Item1");
        gv->addWidget(RadioGroup2Item0);
        gv->addWidget(RadioGroup2Item1);
        v->addWidget(group);
        Button11 = button("Button11", QStringLiteral("SMTP 送信"));
        v->addWidget(Button11);
        v->addStretch();
    }
    // The order of these two calls fixes the tab indexes, 0 for the mailer and 1 for SMTP, which
    // the header documents.
    TabControl->addTab(mailer, QStringLiteral("メーラー送信"));
    TabControl->addTab(direct, QStringLiteral("ダイレクト送信"));
    auto* left = new QWidget;
    {
        auto* v = new QVBoxLayout(left);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(TabControl);
        auto* row = new QHBoxLayout;
        PreviewButton = button("PreviewButton", QStringLiteral("プレビュー"));
        DryRunButton = button("DryRunButton", QStringLiteral("テスト出力 (.eml)"));
        ResumeButton = button("ResumeButton", QStringLiteral("続きから送信"));
        CancelSendButton = button("CancelSendButton", QStringLiteral("中止"));
        // No run exists while the page is being built, so there is nothing to cancel or pause yet.
        CancelSendButton->setEnabled(false);
        PauseSendButton = button("PauseSendButton", QStringLiteral("一時停止"));
        PauseSendButton->setEnabled(false);
        for (QPushButton* b :
             {PreviewButton, DryRunButton, ResumeButton, PauseSendButton, CancelSendButton})
            row->addWidget(b);
        v->addLayout(row);
        SendLogView = named(new QPlainTextEdit, "SendLogView");
        SendLogView->setReadOnly(true);
        SendLogView->setPlaceholderText(QStringLiteral("送信ログ"));
        v->addWidget(SendLogView);
    }
    splitter->addWidget(left);

    // Right: list, sender, template, attachments.
    auto* right = new QWidget;
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    Edit12 = named(new QLineEdit, "Edit12");
    Edit12->setPlaceholderText(
        QStringLiteral("”宛先名\" <メールアドレス>\n(オプションのシンボル)　\n  >J : "
                       "ISO-2022-JP　Encode\n  >U : UTF-8 Encode"));
    // A line edit shows a single line, so the tooltip gives the multi-line hint in full. Reading
    // it back from the placeholder keeps the two texts identical.
    Edit12->setToolTip(Edit12->placeholderText());
    Button18 = button("Button18", QStringLiteral("追加"));
    Button18->setEnabled(false);
    Button17 = button("Button17", QStringLiteral("全選択"));
    Button27 = button("Button27", QStringLiteral("規定のアプリで編集"));
    auto* entryRow = new QHBoxLayout;
    entryRow->addWidget(Edit12, 1);
    entryRow->addWidget(Button18);
    entryRow->addWidget(Button17);
    entryRow->addWidget(Button27);
    ListPanel = named(new QWidget, "ListPanel");
    auto* lv = new QVBoxLayout(ListPanel);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addLayout(entryRow);
    CheckListBox1 = named(new QListWidget, "CheckListBox1");
    lv->addWidget(CheckListBox1, 1);
    auto* listRow = new QHBoxLayout;
    Button4 = button("Button4", QStringLiteral("Del"));
    Button6 = button("Button6", QStringLiteral("Up"));
    Button8 = button("Button8", QStringLiteral("Down"));
    Button14 = button("Button14", QStringLiteral("読込"));
    Button15 = button("Button15", QStringLiteral("保存"));
    Button3 = button("Button3", QStringLiteral("クリア"));
    // These act on a selected entry, and the new list has none.
    for (QPushButton* b : {Button4, Button6, Button8})
        b->setEnabled(false);
    for (QPushButton* b : {Button4, Button6, Button8, Button14, Button15, Button3})
        listRow->addWidget(b);
    lv->addLayout(listRow);
    // The stretch of 2 works against the 3 of TemplatePanel: of 500 pixels shared by the two, the
    // list gets about 200 and the template 300, as far as their minimum sizes allow.
    rv->addWidget(ListPanel, 2);

    auto* sender = new QFormLayout;
    Edit13 = named(new QLineEdit, "Edit13");
    Edit15 = named(new QLineEdit, "Edit15");
    Edit14 = named(new QLineEdit, "Edit14");
    sender->addRow(QStringLiteral("送信元アドレス："), Edit13);
    sender->addRow(QStringLiteral("送信者名 :"), Edit15);
    sender->addRow(QStringLiteral("件名："), Edit14);
    rv->addLayout(sender);

    auto* templRow = new QHBoxLayout;
    templRow->addWidget(new QLabel(QStringLiteral("メッセージ：")));
    templRow->addStretch();
    Button22 = button("Button22", QStringLiteral("読込"));
    Button23 = button("Button23", QStringLiteral("保存"));
    Button24 = button("Button24", QStringLiteral("クリア"));
    Button26 = button("Button26", QStringLiteral("規定のアプリで編集"));
    for (QPushButton* b : {Button22, Button23, Button24, Button26})
        templRow->addWidget(b);
    TemplatePanel = named(new QWidget, "TemplatePanel");
    auto* tv = new QVBoxLayout(TemplatePanel);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->addLayout(templRow);
    // The editor comes from the window with its own parent. It is detached here and adopted by
    // TemplatePanel on the next line, so from then on it is deleted along with that panel. Its
    // content and the c.editor pointer stay as they were.
    c.editor->setParent(nullptr);
    tv->addWidget(c.editor, 1);
    rv->addWidget(TemplatePanel, 3);

    AttachPanel = named(new QWidget, "AttachPanel");
    auto* attachRow = new QHBoxLayout(AttachPanel);
    attachRow->setContentsMargins(0, 0, 0, 0);
    ListView3 = named(new QListWidget, "ListView3");
    ListView3->setViewMode(QListView::IconMode);
    // Lets several attachments be selected and removed in one go.
    ListView3->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView3->setMaximumHeight(110);
    ListView3->setAcceptDrops(true);
    // In an item view the viewport covers the content area and is what receives the drag and drop
    // events, so it must accept drops too.
    ListView3->viewport()->setAcceptDrops(true);
    // Has to come after setViewMode: IconMode switches on free movement and dragging of items, and
    // DropOnly turns dragging off again while still accepting drops.
    ListView3->setDragDropMode(QAbstractItemView::DropOnly);
    attachRow->addWidget(ListView3, 1);
    auto* attachButtons = new QVBoxLayout;
    Button21 = button("Button21", QStringLiteral("添付読込"));
    Button25 = button("Button25", QStringLiteral("Del"));
    attachButtons->addWidget(Button21);
    attachButtons->addWidget(Button25);
    attachButtons->addStretch();
    attachRow->addLayout(attachButtons);
    rv->addWidget(AttachPanel);
    // Installed only once the buttons of all three panels exist, because from here on panel
    // events, such as the resizes that follow, reach eventFilter.
    for (QWidget* panel : {ListPanel, TemplatePanel, AttachPanel})
        panel->installEventFilter(this);
    splitter->addWidget(right);
    // Index 1 is the right side; the left keeps the default factor 0. When the window grows by 100
    // pixels, the right side takes them and the left keeps its width.
    splitter->setStretchFactor(1, 2);
}

} // namespace pv::sending
