#pragma once
// The database part of the program's start: a first database when none is set, the
// connection from the settings, the structure check with its upgrade, and the caption.
// Plain inputs in, plain results out; the window shows what comes back.

#include "core/store/Connection.h"
#include "core/store/DatabaseFormat.h"

#include <QString>
#include <QStringList>

namespace pv::store {

struct StartupInputs {
    QString host;       // Ldb_Host1
    QString path;       // Ldb_Path1
    QString dataFolder; // holds $FormTitle.txt and a first "Postvault.fdb"
    QString user;       // connection user (server connections)
    std::shared_ptr<const PasswordSource> password;
    AdminCredentials admin; // for the upgrade tool
    QString toolPath;       // the maintenance tool; empty: findMaintenanceTool()
};

struct StartupResult {
    QString caption;
    QStringList messages; // message boxes to show, in order
    bool dbConnectEnabled = false;
    bool connected = false; // the connection is open
    QString newPath;        // a database created (or found) in the data folder: store as Ldb_Path1
    bool upgraded = false;
};

inline const QString kFirstDatabaseName = QStringLiteral("Postvault.fdb");
inline const QString kCreateFailed = QStringLiteral("データベースを作成できませんでした");

// Runs the start-up steps on conn (closed first) and writes $FormTitle.txt.
StartupResult runStartupSequence(Connection& conn, const StartupInputs& in);

} // namespace pv::store
