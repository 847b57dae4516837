#include "core/store/Startup.h"

#include "core/store/BackupState.h"
#include "core/store/ConnectionRules.h"
#include "core/store/FirstImportSpace.h"
#include "core/store/Schema.h"

#include <QDir>
#include <QFileInfo>

namespace pv::store {

StartupResult runStartupSequence(Connection& conn, const StartupInputs& in) {
    StartupResult res;
    QString path = in.path;
    const bool embeddedHost =
        in.host.isEmpty() || in.host.contains(QLatin1String("localhost"), Qt::CaseInsensitive);

    // A first start with nothing set up: a database of our own in the data folder.
    if (path.trimmed().isEmpty() && embeddedHost && !in.dataFolder.isEmpty()) {
        const QString fresh = QDir(in.dataFolder).filePath(kFirstDatabaseName);
        if (QFileInfo::exists(fresh)) {
            path = fresh;
            res.newPath = fresh;
        } else if (QDir().mkpath(in.dataFolder)) {
            if (auto r = createDatabaseFile(fresh); r) {
                path = fresh;
                res.newPath = fresh;
            } else {
                res.messages << kCreateFailed + QStringLiteral("\r\n") + r.error();
            }
        } else {
            res.messages << kCreateFailed + QStringLiteral("\r\n") + in.dataFolder;
        }
    }

    conn.close();
    res.dbConnectEnabled = false;
    const ConnectionTarget target = ApplyConnectionSettings(in.host, path);
    res.caption = target.caption;
    conn.setParams(connectionParamsFor(target, in.user, in.password));

    // A database found with forced writes off is put right before anything is written to it:
    // one without a message is a preparation for a first import that did not finish and is
    // made again, one with messages gets forced writes on. Failures are left to the open.
    if (target.embedded && QFileInfo::exists(path))
        (void)prepareDatabaseForImport(conn.params(), 0);

    bool ok = false;
    if (conn.open()) {
        res.dbConnectEnabled = true;
        // A backup run killed while the database was frozen leaves it so: released here.
        if (auto ended = endAbandonedBackup(conn); !ended)
            res.messages << ended.error();
        else if (ended.value())
            res.messages << kAbandonedBackupEnded;
        if (auto format = readDatabaseFormat(conn); format) {
            ok = true;
            if (CheckDatabaseFormat(format.value())) {
                res.dbConnectEnabled = false;
                const UpgradeOutcome up = upgradeDatabase(conn, in.toolPath, in.admin);
                if (up.result)
                    res.upgraded = true;
                else
                    res.messages << up.result.error();
                if (up.reopened)
                    res.dbConnectEnabled = true;
                else
                    ok = false;
            }
        }
    }
    if (!ok) res.caption = kAppTitle;
    res.connected = conn.isOpen();
    SaveFormTitle(in.dataFolder, res.caption);
    return res;
}

} // namespace pv::store
