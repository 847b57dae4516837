// postvault-cli export --db PATH [--host HOST] --id ID --date "yyyy/mm/dd hh:nn:ss" OUT:
// writes one stored message file, bytes unchanged.
#include "cli/CommandRegistry.h"
#include "core/message/MessageDate.h"
#include "core/store/ConnectionRules.h"
#include "core/store/StoredMessages.h"

namespace {

using namespace pv::store;

int runExport(const QStringList& args) {
    QString db, host, user, id, date, out;
    bool haveId = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--db") && hasValue)
            db = args[++i];
        else if (a == QLatin1String("--host") && hasValue)
            host = args[++i];
        else if (a == QLatin1String("--user") && hasValue)
            user = args[++i];
        else if (a == QLatin1String("--id") && hasValue) {
            id = args[++i];
            haveId = true;
        } else if (a == QLatin1String("--date") && hasValue)
            date = args[++i];
        else if (out.isEmpty())
            out = a;
    }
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
    Connection conn(connectionParamsFor(ApplyConnectionSettings(host, db), user,
                                        std::make_shared<EnvironmentPasswordSource>()));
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
