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
    const auto a = parseCommandLine(args,
                                    {{"--db"},
                                     {"--host"},
                                     {"--user"},
                                     {"--id", OptionKind::Text, true},
                                     {"--date", OptionKind::Text, true}},
                                    {});
    if (!a) return reportUsage("show", a.error());
    // ID and date together pick the message, so both options are required. The date is converted
    // before the connection is made, so a malformed one is a usage error and no database is
    // touched.
    const auto when = cliMessageDateOption(*a);
    if (!when) return reportUsage("show", when.error());
    Connection conn(cliDatabase(*a).params);
    auto record = readStoredRecord(conn, a->value(QStringLiteral("--id")), *when);
    if (!record) return reportError("show", record.errorValue());
    // recordToJson takes this wrapper, which is what gives the output the same keys as the record
    // command. Only the record member is filled; whatever else the type holds keeps its initial
    // value.
    CliMailRecord mail;
    mail.record = record.value();
    // Compact output keeps the record on one line.
    printLine(QString::fromUtf8(QJsonDocument(recordToJson(mail)).toJson(QJsonDocument::Compact)));
    return ExitOk;
}

} // namespace

PV_CLI_COMMAND("show",
               "show [--db DB] [--host HOST] [--user USER] --id ID --date \"yyyy/mm/dd hh:nn:ss\"",
               "the stored message's record as JSON", runShow)
