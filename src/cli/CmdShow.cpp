// postvault-cli show [--db DB] [--host HOST] --id ID --date DATE: the stored message's
// record as JSON, with the keys of "record".
#include "cli/CliArguments.h"
#include "cli/CliDatabase.h"
#include "cli/CliRecord.h"
#include "cli/CommandRegistry.h"
#include "core/store/StoredRecord.h"

#include <QJsonDocument>

namespace {

using namespace pv::store;
using namespace pv::cli;

int runShow(const QStringList& args) {
    const CliArguments a = parseArguments(args, {"--db", "--host", "--user", "--id", "--date"});
    const QString date = a.value(QStringLiteral("--date"));
    if (!a.has(QStringLiteral("--id")) || date.isEmpty() || !a.unknown.isEmpty() ||
        !a.positional.isEmpty()) {
        printError(QStringLiteral("usage: postvault-cli show [--db DB] [--host HOST] --id ID "
                                  "--date \"yyyy/mm/dd hh:nn:ss\""));
        return 2;
    }
    const auto when = cliMessageDate(date);
    if (!when) {
        printError(QStringLiteral("'%1' は正しい日付と時刻ではありません").arg(date));
        return 2;
    }
    Connection conn(cliDatabase(a).params);
    auto record = readStoredRecord(conn, a.value(QStringLiteral("--id")), *when);
    if (!record) {
        printError(record.error());
        return 1;
    }
    CliMailRecord mail;
    mail.record = record.value();
    printLine(QString::fromUtf8(QJsonDocument(recordToJson(mail)).toJson(QJsonDocument::Compact)));
    return 0;
}

} // namespace

PV_CLI_COMMAND("show", "show [--db DB] --id ID --date DATE   the stored message's record as JSON",
               runShow)
