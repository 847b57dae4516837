// postvault-cli delete [--db DB] [--host HOST] [--user USER] --id ID --date DATE: deletes both rows
// of one stored message in one transaction.
#include "cli/CliArguments.h"
#include "cli/CliDatabase.h"
#include "cli/CommandRegistry.h"
#include "core/store/StoredMessages.h"
#include "core/store/StoredRecord.h"

namespace {

using namespace pv::store;
using namespace pv::cli;

int runDelete(const QStringList& args) {
    const auto a = parseCommandLine(
        args,
        databaseOptions({{"--id", OptionKind::Text, true}, {"--date", OptionKind::Text, true}}),
        {});
    if (!a) return reportUsage("delete", a.error());
    const QString date = a->value(QStringLiteral("--date"));
    const QString id = a->value(QStringLiteral("--id"));
    const auto when = cliMessageDateOption(*a);
    if (!when) return reportUsage("delete", when.error());
    const auto db = cliDatabaseFor(*a, DatabaseUse::Read);
    if (!db) return reportError("delete", db.errorValue());
    Connection conn(db->params);
    // A message that is not there is reported, not "deleted".
    if (auto r = readStoredRecord(conn, id, *when); !r)
        return reportError("delete", r.errorValue());
    if (auto r = DeleteStoredMessage(conn, id, *when); !r) {
        pv::Error e = r.errorValue();
        e.message += QStringLiteral(" 削除できませんでした。");
        return reportError("delete", e);
    }
    printLine(QStringLiteral("deleted: %1 %2").arg(id, date));
    return ExitOk;
}

} // namespace

PV_CLI_COMMAND("delete", "delete " PV_CLI_DB_USAGE " --id ID --date \"yyyy/mm/dd hh:nn:ss\"",
               "delete one stored message", runDelete)
