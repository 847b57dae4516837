// postvault-cli init-db PATH [--host HOST] [--user USER]: a new, empty message database with
// the shipped schema; never overwrites an existing file. With a host the server creates it
// (password from PV_DB_PASSWORD).
#include "cli/CommandRegistry.h"
#include "core/store/ConnectionRules.h"
#include "core/store/Schema.h"

namespace {

using namespace pv::store;

int runInitDb(const QStringList& args) {
    QString path, host, user;
    bool bad = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--host") && hasValue)
            host = args[++i];
        else if (args[i] == QLatin1String("--user") && hasValue)
            user = args[++i];
        else if (path.isEmpty() && !args[i].startsWith(QLatin1String("--")))
            path = args[i];
        else
            bad = true;
    }
    if (path.isEmpty() || bad) {
        pv::cli::printError(QStringLiteral("usage: postvault-cli init-db PATH [--host HOST]"));
        return 2;
    }
    const ConnectionTarget target = ApplyConnectionSettings(host, path);
    pv::Result<void> r;
    if (target.embedded) {
        r = createDatabaseFile(path);
    } else {
        Connection conn(
            connectionParamsFor(target, user, std::make_shared<EnvironmentPasswordSource>()));
        r = createDatabase(conn);
    }
    if (!r) {
        pv::cli::printError(r.error());
        return 1;
    }
    pv::cli::printLine(QStringLiteral("created: %1").arg(path));
    return 0;
}

} // namespace

PV_CLI_COMMAND("init-db",
               "init-db PATH [--host HOST]   create an empty message database (never overwrites)",
               runInitDb)
