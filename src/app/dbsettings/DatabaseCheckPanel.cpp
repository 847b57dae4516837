/*
 * Tries a database on a temporary connection and, if the user agrees, hands it to switchTo.
 * Button20 only fills the file box; Button19 reads both boxes once and uses that same target for
 * the check and for the switch. The user name comes from the current settings, as the panel has no
 * box for it.
 */
#include "app/dbsettings/DatabaseCheckPanel.h"

#include "app/prompt/Prompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pv::dbsettings_ui {

using namespace pv::dbsettings;

DatabaseCheckPanel::DatabaseCheckPanel(QWidget* parent, pv::ui::PartContext& context,
                                       DatabaseHooks hooks)
    : QWidget(parent), m_ctx(context), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("DatabaseCheckPanel"));
    auto* row = new QHBoxLayout(this);
    row->addWidget(new QLabel(QStringLiteral("Host名：")));
    Edit9 = new QLineEdit;
    Edit9->setObjectName(QStringLiteral("Edit9"));
    row->addWidget(Edit9, 1);
    row->addWidget(new QLabel(QStringLiteral("DBファイル：")));
    Edit10 = new QLineEdit;
    Edit10->setObjectName(QStringLiteral("Edit10"));
    row->addWidget(Edit10, 3);
    Button20 = new QPushButton(QStringLiteral("・・・"));
    Button20->setObjectName(QStringLiteral("Button20"));
    row->addWidget(Button20);
    Button19 = new QPushButton(QStringLiteral("接続check"));
    Button19->setObjectName(QStringLiteral("Button19"));
    row->addWidget(Button19);
    connect(Button19, &QPushButton::clicked, this, [this] { Button19Click(); });
    connect(Button20, &QPushButton::clicked, this, [this] { Button20Click(); });
}

void DatabaseCheckPanel::Button20Click() {
    int filterIndex = 0;
    const QString chosen = m_ctx.prompt().openFileName(
        this, QString(), QString(),
        QStringLiteral("Firebird DBファイル (*.fdb);;Interbase DBファイル (*.gdb)"), &filterIndex);
    if (chosen.isEmpty()) return;
    // A name with neither extension gets .fdb, whichever filter was picked: "mail" becomes
    // "mail.fdb", while "MAIL.GDB" stays as it is.
    Edit10->setText(chosen.endsWith(QLatin1String(".fdb"), Qt::CaseInsensitive) ||
                            chosen.endsWith(QLatin1String(".gdb"), Qt::CaseInsensitive)
                        ? chosen
                        : chosen + QStringLiteral(".fdb"));
}

void DatabaseCheckPanel::Button19Click() {
    // Stays off until the last line, so that no second check can be started during this one and
    // its prompts.
    Button19->setEnabled(false);
    const DatabaseChoice target{Edit9->text(), Edit10->text()};
    const QString user = m_ctx.settings().Ldb_User1;
    // A temporary connection: the program's connection, settings and lock stay as they are.
    const auto params = paramsForChoice(target, user, passwordFor(user, target.host, QString()));
    Result<void> checked;
    // The lambda fills checked by reference, so the result may be read only once the call has
    // returned.
    runOffTheGuiThread([&] { checked = checkConnection(params); });
    if (!checked) {
        m_ctx.prompt().information(this, kCheckNg);
    } else if (m_ctx.prompt().question(this,
                                       kCheckOk + QStringLiteral("\r\n") + kUseCheckedDatabase,
                                       pv::app::Answer::No) == pv::app::Answer::Yes) {
        // The empty string goes where TDBSetFrm::okClicked passes the typed password; this panel
        // has no box for one.
        switchTo(this, m_ctx, m_hooks, target, user, QString());
    }
    Button19->setEnabled(true);
}

} // namespace pv::dbsettings_ui
