// postvault-cli delete [--db DB] [--host HOST] --id ID --date DATE: deletes both rows of one
// stored message in one transaction.
#include "cli/CliArguments.h"
#include "cli/CliDatabase.h"
#include "cli/CommandRegistry.h"
#include "core/store/StoredMessages.h"
#include "core/store/StoredRecord.h"

namespace {

using namespace pv::store;
using namespace pv::cli;

int runDelete(const QStringList& args) {
    const CliArguments a = parseArguments(args, {"--db", "--host", "--user", "--id", "--date"});
    const QString date = a.value(QStringLiteral("--date"));
    const QString id = a.value(QStringLiteral("--id"));
    if (!a.has(QStringLiteral("--id")) || date.isEmpty() || !a.unknown.isEmpty() ||
        !a.positional.isEmpty()) {
        printError(QStringLiteral("usage: postvault-cli delete [--db DB] [--host HOST] --id ID "
                                  "--date \"yyyy/mm/dd hh:nn:ss\""));
        return 2;
    }
    const auto when = cliMessageDate(date);
    if (!when) {
        printError(QStringLiteral("'%1' は正しい日付と時刻ではありません").arg(date));
        return 2;
    }
    Connection conn(cliDatabase(a).params);
    // A message that is not there is reported, not "deleted".
    if (auto r = readStoredRecord(conn, id, *when); !r) {
        printError(r.error());
        return 1;
    }
    if (auto r = DeleteStoredMessage(conn, id, *when); !r) {
        printError(r.error() + QStringLiteral(" 削除できませんでした。"));
        return 1;
    }
    printLine(QStringLiteral("deleted: %1 %2").arg(id, date));
    return 0;
}

} // namespace

PV_CLI_COMMAND("delete", "delete [--db DB] --id ID --date DATE   delete one stored message",
               runDelete)
