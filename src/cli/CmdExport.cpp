// postvault-cli export --db PATH [--host HOST] --id ID --date "yyyy/mm/dd hh:nn:ss" OUT:
// writes one stored message file, bytes unchanged.
#include "cli/CliArguments.h"
#include "cli/CommandRegistry.h"
#include "core/message/MessageDate.h"
#include "core/store/ConnectionRules.h"
#include "core/store/StoredMessages.h"

namespace {

using namespace pv::store;
using namespace pv::cli;

int runExport(const QStringList& args) {
    const CliArguments a = parseArguments(args, {"--db", "--host", "--user", "--id", "--date"});
    const QString db = a.value(QStringLiteral("--db")), host = a.value(QStringLiteral("--host"));
    const QString user = a.value(QStringLiteral("--user")), id = a.value(QStringLiteral("--id"));
    const QString date = a.value(QStringLiteral("--date"));
    const bool haveId = a.has(QStringLiteral("--id"));
    const QString out = a.positional.value(0);
    if (db.isEmpty() || !haveId || date.isEmpty() || out.isEmpty()) {
        pv::cli::printError(QStringLiteral("usage: postvault-cli export --db PATH [--host HOST] "
                                           "--id ID --date \"yyyy/mm/dd hh:nn:ss\" OUT"));
        return 2;
    }
    const auto when = pv::message::parseMessageDate(date);
    if (!when) {
        pv::cli::printError(QStringLiteral("'%1' は正しい日付と時刻ではありません").arg(date));
        return 2;
    }
    Connection conn(cliConnectionParams(host, db, user));
    auto r = exportStoredFile(conn, id, *when, out);
    if (!r) {
        pv::cli::printError(r.error());
        return 1;
    }
    pv::cli::printLine(QStringLiteral("exported: %1 (%2 bytes)").arg(out).arg(r->size));
    return 0;
}

} // namespace

PV_CLI_COMMAND("export",
               "export --db PATH --id ID --date \"yyyy/mm/dd hh:nn:ss\" OUT   write a stored "
               "message file",
               runExport)
