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
    const auto a = parseCommandLine(args, {{"--host"}, {"--user"}}, {1, 1, "PATH"});
    if (!a) return reportUsage("init-db", a.error());
    const QString host = a->value(QStringLiteral("--host"));
    const QString user = a->value(QStringLiteral("--user"));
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

PV_CLI_COMMAND("init-db", "init-db PATH [--host HOST] [--user USER]",
               "create an empty message database (never overwrites a file)", runInitDb)
