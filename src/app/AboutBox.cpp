#include "app/AboutBox.h"

#include "app/MainWindow.h"
#include "app/prompt/Prompt.h"
#include "core/send/PasswordFile.h"
#include "core/settings/SettingsSwitch.h"
#include "core/shell/AboutTexts.h"
#include "core/store/DatabaseCheck.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <optional>

#ifndef PV_PROJECT_VERSION
#define PV_PROJECT_VERSION "0.0.0"
#endif

namespace pv::app {
namespace {

// The SMTP password file's key in the Secret Service follows the file to its new folder.
pv::settings::FileSecretHooks passwordKeyHooks() {
    pv::settings::FileSecretHooks h;
    h.copy = pv::send::copyFileKey;
    h.drop = pv::send::dropFileKey;
    return h;
}

} // namespace

TAboutBox::TAboutBox(TFrmPostvault* window) : QDialog(window), m_window(window) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("製品バージョン"));
    setModal(true);
    auto* grid = new QGridLayout(this);

    Label1 = new QLabel(QStringLiteral("Postvault"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont big = Label1->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    Label1->setFont(big);
    Label2 = new QLabel(pv::shell::versionLabelText(QStringLiteral(PV_PROJECT_VERSION)), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    stxWindowsVersion = new QLabel(pv::shell::operatingSystemText(), this);
    stxWindowsVersion->setObjectName(QStringLiteral("stxWindowsVersion"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(pv::shell::aboutNoteLines().join(QLatin1Char('\n')));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setFixedHeight(Memo1->fontMetrics().lineSpacing() * 3 + 16);
    Memo1->setMinimumWidth(
        Memo1->fontMetrics().horizontalAdvance(pv::shell::aboutNoteLines().at(0)) + 40);
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);

    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(Label2, 1, 0, 1, 2);
    grid->addWidget(stxWindowsVersion, 2, 0, 1, 2);
    grid->addWidget(Memo1, 3, 0, 1, 2);
    grid->addWidget(Button1, 4, 0);
    grid->addWidget(OKButton, 4, 1);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button1, &QPushButton::clicked, this, &TAboutBox::Button1Click);
    updateSwitchCaption();
}

void TAboutBox::updateSwitchCaption() {
    Button1->setText(pv::settings::switchButtonCaption(m_window->session().store().locations()));
}

void TAboutBox::Button1Click() {
    using namespace pv::settings;
    pv::settings::SettingsStore& store = m_window->session().store();
    const AskFunction ask = [this](const Question& q) {
        switch (prompt().question(this, q.text,
                                  q.defaultYes ? pv::app::Answer::Yes : pv::app::Answer::No)) {
        case pv::app::Answer::Yes:
            return pv::settings::Answer::Yes;
        case pv::app::Answer::No:
            return pv::settings::Answer::No;
        default:
            return pv::settings::Answer::Cancel;
        }
    };
    SwitchResult r;
    if (individualSettingsInUse(store.locations())) {
        // A moved database must still hold what it held: count before, check after.
        const pv::settings::DatabaseTarget db = m_window->session().settings().databaseTarget();
        const QString dbPath = db.path;
        const bool embedded = db.embedded();
        std::optional<qint64> before;
        if (embedded && !dbPath.isEmpty())
            if (auto n = m_window->session().storedMessageCount()) before = *n;
        SwitchHooks hooks;
        hooks.ask = ask;
        hooks.releaseDataFolder = [w = m_window] { w->releaseDataFolder(); };
        hooks.databaseUsable = [before](const QString& path) {
            const auto n = pv::store::storedMessageCountAt(path);
            return n && (!before || *n == *before);
        };
        hooks.secrets = passwordKeyHooks();
        r = switchToCommon(store.locations(), store.MyAppDataPath, embedded ? dbPath : QString(),
                           store.common_ConfigFlg, hooks);
        if (embedded && r.databasePath != dbPath)
            m_window->session().settings().setDatabase(db.host, r.databasePath);
    } else {
        r = switchToIndividual(store.locations(), store.MyAppDataPath, ask, passwordKeyHooks());
    }
    for (const QString& e : r.errors)
        prompt().error(this, e);
    for (const QString& n : r.notes)
        prompt().information(this, n);
    if (r.dataFolderChanged) store.setDataFolder(r.dataFolder);
    updateSwitchCaption();
    if (r.restartRequired) {
        prompt().information(this, kRestartText);
        accept();
        QTimer::singleShot(0, m_window, [w = m_window] { w->restartProgram(); });
    }
}

} // namespace pv::app
