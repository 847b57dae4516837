#pragma once
// Moving the program from one database to another (the settings dialog's OK, the connection
// check's confirmed result), without a window. The order keeps the caption, the settings and
// the database that receives stores in step:
//   1. an embedded target's folder lock is taken first (another process holding it refuses
//      the switch, and nothing has changed yet);
//   2. the target is opened on a connection of its own (a server with a connect timeout; this
//      step may run on a worker thread, so the window stays responsive);
//   3. on the GUI thread: the structure check with its upgrade question, then the program's
//      connection is moved to the target, and only then is the old folder's lock released.
// "localhost" as host counts as embedded (as the connection rules say) and takes the lock.

#include "core/base/Result.h"
#include "core/shell/FolderLock.h"
#include "core/store/Connection.h"
#include "core/store/ConnectionRules.h"
#include "core/store/DatabaseFormat.h"

#include <QString>
#include <functional>
#include <memory>

namespace pv::dbsettings {

inline const QString kLockRefused = QStringLiteral("他のアクセスがあります、設定をもどします");
inline const QString kCannotConnect = QStringLiteral("Mail LDBに接続できません");
inline const QString kCannotConnectServer =
    QStringLiteral("ＤＢサーバーに接続できません。ＤＢサーバーが停止している可能性があります");
inline const QString kUpgradeDone = QStringLiteral("更新完了しました");
inline const QString kCheckOk = QStringLiteral("Data Base 接続OK!!");
inline const QString kCheckNg = QStringLiteral("Data Base 接続NG!!");
inline const QString kNoConnectionCaption = QStringLiteral("Mail DB");
// Seconds a server connection may take to answer before it counts as unreachable.
inline constexpr int kServerConnectTimeout = store::kServerConnectTimeoutSeconds;

struct DatabaseChoice {
    QString host; // Ldb_Host1
    QString path; // Ldb_Path1
    friend bool operator==(const DatabaseChoice&, const DatabaseChoice&) = default;
};

struct SwitchInputs {
    DatabaseChoice before; // the settings in force
    DatabaseChoice chosen; // the dialog's boxes
    QString user;          // server connections
    std::shared_ptr<const store::PasswordSource> password;
    int connectTimeoutSeconds = kServerConnectTimeout;
};

// The connection parameters of a choice (server connections with the connect timeout).
store::ConnectionParams paramsForChoice(const DatabaseChoice& choice, const QString& user,
                                        std::shared_ptr<const store::PasswordSource> password,
                                        int connectTimeoutSeconds = kServerConnectTimeout);

// Steps 1 and 2. Holds the target's lock (when embedded and not the folder already held) and
// the opened target until finishSwitch or until dropped (dropping releases both).
struct PreparedSwitch {
    SwitchInputs inputs;
    store::ConnectionTarget target;
    std::unique_ptr<store::Connection> probe; // open on the target when prepared
    shell::FolderLock newLock;
    bool keepOldLock = false; // same folder as the lock already held
    bool lockRefused = false;
    QString connectError; // the engine's text when the target could not be opened
};

// currentLockPath: the lock file the program holds now (FolderLock::path(), empty if none).
std::unique_ptr<PreparedSwitch> prepareSwitch(const SwitchInputs& in,
                                              const QString& currentLockPath);

enum class SwitchKind {
    Unchanged,     // same settings: nothing was touched
    Switched,      // the program now works on the chosen database
    LockRefused,   // another process holds the target folder: everything put back
    ConnectFailed, // the target could not be opened: settings point to it, no connection
};

struct SwitchOutcome {
    SwitchKind kind = SwitchKind::Unchanged;
    DatabaseChoice settings; // what Ldb_Host1 / Ldb_Path1 hold now
    QString caption;         // the main window caption (also for $FormTitle.txt)
    bool dbConnectEnabled = true;
    QStringList messages; // boxes to show, in order
    bool upgraded = false;
};

struct UpgradeHooks {
    // The upgrade question; true for Yes.
    std::function<bool(const QString& question)> askUpgrade;
    // Whether a structure asks for the upgrade (default: CheckDatabaseFormat, 13.0).
    std::function<bool(const store::DatabaseFormat&)> needsUpgrade;
    QString toolPath; // empty: findMaintenanceTool()
    store::AdminCredentials admin;
};

// Step 3 on the GUI thread. conn is the program's connection, lock its folder lock.
SwitchOutcome finishSwitch(store::Connection& conn, shell::FolderLock& lock,
                           std::unique_ptr<PreparedSwitch> prepared, const UpgradeHooks& upgrade);

// All three steps in one call (tests, the CLI).
SwitchOutcome switchDatabase(store::Connection& conn, shell::FolderLock& lock,
                             const SwitchInputs& in, const UpgradeHooks& upgrade);

// The connection check: opens the target on a temporary connection and closes it again.
// Nothing of the program's connection, settings or lock changes.
Result<void> checkConnection(const store::ConnectionParams& params);

// The upgrade question for a database name.
QString upgradeQuestion(const QString& databaseName);

} // namespace pv::dbsettings
