// postvault-cli init-db [PATH] [--host HOST] [--user USER]: a new, empty message database with
// the shipped schema; never overwrites an existing file. Without PATH the data folder's first
// database (the data folder made owner-only when missing), as the window's first start makes
// it. With a host the server creates it (password from PV_DB_PASSWORD).
#include "cli/CliArguments.h"
#include "cli/CliDatabase.h"
#include "cli/CommandRegistry.h"
#include "core/store/ConnectionRules.h"
#include "core/store/Schema.h"

#include <QFileInfo>

namespace {

using namespace pv::store;
using namespace pv::cli;

int runInitDb(const QStringList& args) {
    const auto a = parseCommandLine(args, {{"--host"}, {"--user"}}, {0, 1, "PATH"});
    if (!a) return reportUsage("init-db", a.error());
    const QString host = a->value(QStringLiteral("--host"));
    const QString user = a->value(QStringLiteral("--user"));
    if (a->positional.isEmpty()) {
        if (!host.isEmpty()) return reportUsage("init-db", QStringLiteral("--host needs a PATH"));
        // The default place: the database of the settings in force, made as a writing
        // command makes it; one that is there already is left alone.
        const CliDatabase db = cliDatabase(*a);
        if (db.params.embedded() && QFileInfo::exists(db.params.path))
            return reportError(
                "init-db",
                pv::makeError(
                    pv::ErrorCode::Exists,
                    QStringLiteral("データベースファイルが既にあります: %1").arg(db.params.path)));
        if (!db.params.embedded()) {
            Connection conn(db.params);
            if (auto r = createDatabase(conn); !r) return reportError("init-db", r.errorValue());
        } else if (!db.defaultPlace) {
            if (auto r = createDatabaseFile(db.params.path); !r)
                return reportError("init-db", r.errorValue());
        } else if (auto made = cliDatabaseFor(*a, DatabaseUse::Write); !made) {
            return reportError("init-db", made.errorValue());
        }
        printLine(QStringLiteral("created: %1").arg(db.params.path));
        return ExitOk;
    }
    const QString path = a->positional.first();
    const ConnectionTarget target = ApplyConnectionSettings(host, path);
    pv::Result<void> r;
    if (target.embedded) {
        r = createDatabaseFile(path);
    } else {
        Connection conn(
            connectionParamsFor(target, user, std::make_shared<EnvironmentPasswordSource>()));
        r = createDatabase(conn);
    }
    if (!r) return reportError("init-db", r.errorValue());
    printLine(QStringLiteral("created: %1").arg(path));
    return ExitOk;
}

} // namespace

PV_CLI_COMMAND("init-db", "init-db [PATH] [--host HOST] [--user USER]",
               "create an empty message database (never overwrites a file)", runInitDb)
