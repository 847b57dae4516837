#pragma once
// The on-disk structure check of the connected database (MON$Database) and its in-place
// upgrade by the engine's maintenance tool (gfix -upgrade), run as a child process.
// The administrator's name and password reach the tool through its environment only.

#include "core/base/Result.h"
#include "core/store/Connection.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace pv::store {

struct DatabaseFormat {
    int odsMajor = 0;
    int odsMinor = 0;
    QString databaseName; // MON$DATABASE_NAME, trimmed
};

// Reads MON$ODS_MAJOR, MON$ODS_MINOR and MON$DATABASE_NAME of the open connection.
Result<DatabaseFormat> readDatabaseFormat(Connection& conn);

// True for the structure the upgrade is meant for (13.0).
bool CheckDatabaseFormat(const DatabaseFormat& format);

struct AdminCredentials {
    QString user;                                   // ISC_USER
    std::shared_ptr<const PasswordSource> password; // ISC_PASSWORD
};

struct UpgradeCommand {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
};

// gfix beside the executable, else on PATH; empty when neither exists.
QString findMaintenanceTool();

// The tool's command line: program "-upgrade" database. Fails when no tool is known.
Result<UpgradeCommand> buildUpgradeCommand(const QString& toolPath, const QString& database,
                                           const AdminCredentials& admin);

// Runs the upgrade and waits for its end while events keep being processed. A tool that
// cannot start or ends with a non-zero exit code is a failure carrying its own output.
Result<void> ConvertFB5(const UpgradeCommand& command);

// The whole upgrade on a connection: closes it, runs the tool (toolPath empty: found by
// findMaintenanceTool) on the connection's database and opens the connection again.
// The result is the tool's; reopened tells whether the connection is open afterwards.
struct UpgradeOutcome {
    Result<void> result;
    bool reopened = false;
};
UpgradeOutcome upgradeDatabase(Connection& conn, const QString& toolPath,
                               const AdminCredentials& admin);

inline const QString kUpgradeFailed = QStringLiteral("データベースの構造を更新できませんでした");

} // namespace pv::store
