#include "app/DataModule.h"

#include "app/MainWindow.h"
#include "app/prompt/Prompt.h"
#include "core/dbsettings/ServerPassword.h"
#include "core/store/Startup.h"

#include <QAction>

namespace pv::app {

TDm_Ldb::TDm_Ldb(TFrmPostvault* window) : QObject(window) {
    setObjectName(QStringLiteral("Dm_Ldb"));
    if (window->preparationSkipped)
        return; // started with the help argument: no settings, no database
    pv::settings::Settings& v = window->values();
    pv::store::StartupInputs in;
    in.host = v.Ldb_Host1;
    in.path = v.Ldb_Path1;
    in.dataFolder = window->store().MyAppDataPath;
    in.user = v.Ldb_User1;
    in.password = std::make_shared<pv::dbsettings::ServerPasswordSource>(v.Ldb_User1, v.Ldb_Host1);
    in.admin = {QStringLiteral("SYSDBA"), in.password};
    const pv::store::StartupResult r = pv::store::runStartupSequence(m_connection, in);
    window->setWindowTitle(r.caption);
    // The bar button starts disabled while the action starts enabled: the action is set off
    // first, so the change to the start-up's answer always reaches the button.
    QAction* connect = window->action(QStringLiteral("DBConnect"));
    connect->setEnabled(false);
    connect->setEnabled(r.dbConnectEnabled);
    if (!r.newPath.isEmpty() && r.newPath != v.Ldb_Path1) {
        v.Ldb_Path1 = r.newPath;
        // The first database lies in a folder nobody locked yet.
        if (v.Ldb_Host1.isEmpty()) window->retakeDatabaseLock();
    }
    for (const QString& m : r.messages)
        prompt().error(window, m);
}

} // namespace pv::app
