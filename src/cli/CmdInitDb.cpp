// postvault-cli init-db PATH: a new, empty message database with the shipped schema.
#include "cli/CommandRegistry.h"
#include "core/store/Schema.h"

namespace {

int runInitDb(const QStringList& args) {
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        pv::cli::printError(QStringLiteral("usage: postvault-cli init-db PATH"));
        return 2;
    }
    auto r = pv::store::createDatabaseFile(args.first());
    if (!r) {
        pv::cli::printError(r.error());
        return 1;
    }
    pv::cli::printLine(QStringLiteral("created: %1").arg(args.first()));
    return 0;
}

} // namespace

PV_CLI_COMMAND("init-db", "init-db PATH   create an empty message database (never overwrites)",
               runInitDb)
