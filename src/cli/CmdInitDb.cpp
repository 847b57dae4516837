// postvault-cli init-db PATH [--host HOST] [--user USER]: a new, empty message database with
// the shipped schema; never overwrites an existing file. With a host the server creates it
// (password from PV_DB_PASSWORD).
#include "cli/CliArguments.h"
#include "cli/CommandRegistry.h"
#include "core/store/ConnectionRules.h"
#include "core/store/Schema.h"

namespace {

using namespace pv::store;
using namespace pv::cli;

int runInitDb(const QStringList& args) {
    const CliArguments a = parseArguments(args, {"--host", "--user"});
    const QString host = a.value(QStringLiteral("--host")),
                  user = a.value(QStringLiteral("--user"));
    const QString path = a.positional.value(0);
    if (path.isEmpty() || a.positional.size() > 1 || !a.unknown.isEmpty()) {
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
