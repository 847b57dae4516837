/*
 * Lets the user change the database host, file and user, and register the server's service. The
 * constructor fills the boxes from the settings, each showing reads the services file, OK passes
 * the boxes to switchTo, and Cancel puts the opening values back. While the dialog is open, the
 * items of ComboBox1 are the path history itself: a change takes them out with history(), alters
 * the list and fills the box again. Accepting and rejecting both end in done, which writes that
 * list to the data folder.
 */
#include "app/dbsettings/DatabaseSettingsDialog.h"

#include "app/session/Session.h"

#include "app/prompt/Prompt.h"
#include "core/dbsettings/PathHistory.h"
#include "core/dbsettings/ServerPassword.h"
#include "core/dbsettings/ServicesFile.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pv::dbsettings_ui {

using namespace pv::dbsettings;

// The index lives in a function static, so it outlasts a single dialog and is shared by all of
// them. historyEnter uses it to know which entry to remove.
int& lastChosenHistoryIndex() {
    static int index = 0;
    return index;
}

namespace {

// The label is created without a parent; it gets one when the constructor adds it to the grid.
QLabel* navyLabel(const char* name, const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    l->setStyleSheet(QStringLiteral("color: navy; font-weight: bold;"));
    return l;
}

} // namespace

TDBSetFrm::TDBSetFrm(QWidget* parent, pv::ui::PartContext& context, DatabaseHooks hooks)
    : QDialog(parent), m_ctx(context), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("DBSetFrm"));
    setWindowTitle(kDialogCaption);
    QFont f(QStringLiteral("Meiryo UI"));
    f.setPixelSize(13);
    setFont(f);
    setMinimumWidth(400);

    Label3 = navyLabel("Label3", QStringLiteral("サービス・ポート："));
    Label4 = new QLabel;
    Label4->setObjectName(QStringLiteral("Label4"));
    Button1 = new QPushButton(QStringLiteral("登録"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton;
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->hide();
    Label5 = new QLabel(QStringLiteral("組込版DBのときは、サービスポートの登録は必要ありません"));
    Label5->setObjectName(QStringLiteral("Label5"));
    Label1 = navyLabel("Label1", QStringLiteral("ホスト名："));
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Label2 = navyLabel("Label2", QStringLiteral("Postvault LDB："));
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMinimumContentsLength(30);
    SpeedButton1 = new QPushButton(QStringLiteral("…"));
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    Label6 =
        new QLabel(QStringLiteral("組込版DBのときは、ホスト名はブランクにする(Localhost は不可)"));
    Label6->setObjectName(QStringLiteral("Label6"));
    LabelUser = navyLabel("LabelUser", QStringLiteral("ユーザー名："));
    EditUser = new QLineEdit;
    EditUser->setObjectName(QStringLiteral("EditUser"));
    LabelPassword = navyLabel("LabelPassword", QStringLiteral("パスワード："));
    EditPassword = new QLineEdit;
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setPlaceholderText(QStringLiteral("変更するときだけ入力"));
    BitBtn3 = new QPushButton(QStringLiteral("OK"));
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn2 = new QPushButton(QStringLiteral("キャンセル"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn1 = new QPushButton(QStringLiteral("閉じる"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // In a QDialog push buttons are auto-default, so Enter in a box could press one of them. With
    // that off, the returnPressed handlers decide themselves and name BitBtn3 as the default.
    for (QPushButton* b : {BitBtn3, BitBtn2, BitBtn1, Button1, SpeedButton1})
        b->setAutoDefault(false);
    for (QLabel* l : {Label5, Label6}) {
        QFont small = l->font();
        small.setPixelSize(11);
        l->setFont(small);
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(Label4, 0, 1);
    grid->addWidget(Button1, 0, 2);
    grid->addWidget(Label5, 1, 1, 1, 2);
    grid->addWidget(Label1, 2, 0);
    grid->addWidget(Edit1, 2, 1, 1, 2);
    grid->addWidget(Label2, 3, 0);
    grid->addWidget(ComboBox1, 3, 1);
    grid->addWidget(SpeedButton1, 3, 2);
    grid->addWidget(Label6, 4, 1, 1, 2);
    grid->addWidget(LabelUser, 5, 0);
    grid->addWidget(EditUser, 5, 1, 1, 2);
    grid->addWidget(LabelPassword, 6, 0);
    grid->addWidget(EditPassword, 6, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {BitBtn3, BitBtn2, BitBtn1})
        buttons->addWidget(b);
    grid->addLayout(buttons, 7, 0, 1, 3);

    // Creation: the values at opening, the boxes, the history.
    const pv::settings::Settings& v = m_ctx.settings();
    // Taken once, before anything can change the settings from here; cancelClicked restores
    // exactly these two values.
    m_atOpening = {v.Ldb_Host1, v.Ldb_Path1};
    Edit1->setText(v.Ldb_Host1);
    EditUser->setText(v.Ldb_User1);
    // The database in use belongs to the history too (the first one, made at the first
    // start, was never chosen here).
    QStringList known = loadPathHistory(m_ctx.dataFolder());
    if (!m_atOpening.path.trimmed().isEmpty() && !known.contains(m_atOpening.path))
        addPathToHistory(known, m_atOpening.path);
    ComboBox1->addItems(known);
    if (ComboBox1->count() > 0) ComboBox1->setCurrentIndex(0);
    // The first history entry need not be the database in use. okClicked reads the text of the
    // box, so without this line an unchanged OK could switch to another database.
    if (ComboBox1->currentText() != m_atOpening.path) ComboBox1->setEditText(m_atOpening.path);
    colourNotes();

    connect(Button1, &QPushButton::clicked, this, [this] { registerService(); });
    connect(Button2, &QPushButton::clicked, this, [this] { readServices(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { chooseFile(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { cancelClicked(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { reject(); });
    connect(ComboBox1->lineEdit(), &QLineEdit::returnPressed, this, [this] { historyEnter(); });
    // editingFinished also comes when the box loses the focus, so a typed path enters the history
    // without Enter. The text is saved first and put back last, because clear() wipes it and
    // filling an empty combo box selects its first entry.
    connect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!ComboBox1->currentText().isEmpty()) {
            QStringList h = history();
            addPathToHistory(h, ComboBox1->currentText());
            const QString text = ComboBox1->currentText();
            ComboBox1->clear();
            ComboBox1->addItems(h);
            ComboBox1->setEditText(text);
        }
    });
    // activated is emitted only for a choice by the user, so refilling the box in code leaves the
    // remembered index alone.
    connect(ComboBox1, &QComboBox::activated, this,
            [](int index) { lastChosenHistoryIndex() = index; });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { BitBtn3->setDefault(true); });
}

// Red is the fallback. Styles 1 to 4 take a colour from the dialog's palette instead: 2 the
// highlight colour, 1, 3 and 4 the link colour.
void TDBSetFrm::colourNotes() {
    const int style = m_ctx.settings().StyleNum;
    QColor c = Qt::red;
    if (style == 1 || style == 3 || style == 4) c = palette().color(QPalette::Link);
    if (style == 2) c = palette().color(QPalette::Highlight);
    for (QLabel* l : {Label5, Label6}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, c);
        l->setPalette(p);
    }
}

// Reads the items and not the edit text, so a path that was typed but not yet added is missing
// from the result.
QStringList TDBSetFrm::history() const {
    QStringList out;
    for (int i = 0; i < ComboBox1->count(); ++i)
        out << ComboBox1->itemText(i);
    return out;
}

// Enter on a filled box adds its path; Enter on an emptied box removes the entry chosen last. With
// three entries and a remembered index of 1, the second one goes. The range check is needed
// because the index may stem from an earlier dialog or a longer list.
void TDBSetFrm::historyEnter() {
    const QString text = ComboBox1->currentText();
    QStringList h = history();
    if (text.isEmpty()) {
        const int i = lastChosenHistoryIndex();
        if (i >= 0 && i < h.size()) h.removeAt(i);
    } else {
        addPathToHistory(h, text);
    }
    ComboBox1->clear();
    ComboBox1->addItems(h);
    ComboBox1->setEditText(text);
    BitBtn3->setDefault(true); // the next Enter applies
}

void TDBSetFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Repeated at each showing, so the label follows changes made to the services file in the
    // meantime. It also sets m_servicesPath, which registerService depends on.
    readServices();
}

void TDBSetFrm::readServices() {
    m_servicesPath = m_hooks.servicesPath ? m_hooks.servicesPath() : defaultServicesPath();
    switch (checkServices(m_servicesPath)) {
    // Without a services file the label and the button stay as they were.
    case ServicesState::Missing:
        break;
    case ServicesState::Registered:
        Label4->setText(kServiceRegistered);
        Button1->hide();
        break;
    case ServicesState::NotRegistered:
        Label4->setText(kServiceClickToRegister);
        Button1->show();
        break;
    }
}

void TDBSetFrm::registerService() {
    // Uses the path found by the last readServices, so the file that was checked is also the one
    // written.
    switch (RegisterServerService(m_servicesPath)) {
    case RegisterOutcome::Missing:
        break;
    case RegisterOutcome::AlreadyRegistered:
        Label4->setText(kServiceRegisteredNow);
        break;
    case RegisterOutcome::Registered:
        Label4->setText(kServiceRegisteredNow);
        Button1->hide();
        break;
    case RegisterOutcome::NotWritable:
        m_ctx.prompt().error(this, kServicesNeedAdmin);
        break;
    }
}

void TDBSetFrm::chooseFile() {
    int filterIndex = 0;
    const QString chosen = m_ctx.prompt().openFileName(
        this, QString(), QFileInfo(ComboBox1->currentText()).absolutePath(),
        QStringLiteral(
            "Firebird DBファイル (*.fdb);;InterBase DBファイル (*.gdb);;全てのファイル (*)"),
        &filterIndex);
    // Only the text changes. Setting it in code raises neither returnPressed nor editingFinished,
    // so the path enters the history later, at the latest when OK has switched to it.
    if (!chosen.isEmpty()) ComboBox1->setEditText(chosen);
}

void TDBSetFrm::okClicked() {
    const DatabaseChoice chosen{Edit1->text(), ComboBox1->currentText()};
    const QString user = EditUser->text().trimmed();
    const QString password = EditPassword->text();
    // Needed only for its embedded flag, which decides below whether a password is kept at all.
    const auto target = pv::store::ApplyConnectionSettings(chosen.host, chosen.path);
    // The typed password is already in a local variable, so the box need not hold it during the
    // switch.
    EditPassword->clear();
    // Blocks the whole dialog during the switch, so neither OK nor Cancel can be clicked in the
    // middle of it.
    setEnabled(false);
    const SwitchOutcome out = switchTo(this, m_ctx, m_hooks, chosen, user, password);
    setEnabled(true);
    m_lastOutcome = out.kind;
    if (!password.isEmpty() && !target.embedded && out.kind == SwitchKind::Switched) {
        // Kept for later starts in the Secret Service, once the server has taken it.
        if (auto r = storeServerPassword(user, chosen.host, password); !r)
            m_ctx.prompt().error(
                this, pv::app::withDetail(QStringLiteral("パスワードを保存できませんでした"),
                                          pv::fullErrorText(r.errorValue())));
    }
    // The choice was turned down, so the boxes take the settings that switchTo reports back.
    if (out.kind == SwitchKind::LockRefused) {
        Edit1->setText(out.settings.host);
        ComboBox1->setEditText(out.settings.path);
    }
    // The path is added here only after a successful switch.
    if (out.kind == SwitchKind::Switched) {
        QStringList h = history();
        addPathToHistory(h, chosen.path);
        ComboBox1->clear();
        ComboBox1->addItems(h);
        ComboBox1->setEditText(chosen.path);
    }
    // The dialog closes whatever the outcome was; m_lastOutcome keeps the kind of result.
    accept();
}

// Does more than BitBtn1, which merely rejects: the opening host and path go back into the
// settings, and an existing connection that is closed is opened again. Whether that worked decides
// if the database connection is offered as enabled, and a failure is shown before the dialog
// closes.
void TDBSetFrm::cancelClicked() {
    Edit1->setText(m_atOpening.host);
    ComboBox1->setEditText(m_atOpening.path);
    pv::settings::Settings& v = m_ctx.settings();
    v.setDatabase(m_atOpening.host, m_atOpening.path);
    pv::store::Connection* conn = m_ctx.session().connection();
    if (conn && !conn->isOpen()) {
        Result<void> opened;
        runOffTheGuiThread([&] { opened = conn->open(); });
        m_hooks.setDbConnectEnabled(opened.ok());
        if (!opened) m_ctx.prompt().error(this, kCannotConnectServer);
    }
    reject();
}

// accept() and reject() both arrive here, so the history is saved after OK, Cancel, Close and Esc
// alike. The flag is set before the write, which limits it to one attempt per dialog object; a
// failed write is reported but does not keep the dialog open.
void TDBSetFrm::done(int result) {
    if (!m_historySaved) {
        m_historySaved = true;
        if (!savePathHistory(m_ctx.dataFolder(), history()))
            m_ctx.prompt().error(this, kPathHistoryWriteFailed);
    }
    QDialog::done(result);
}

} // namespace pv::dbsettings_ui
