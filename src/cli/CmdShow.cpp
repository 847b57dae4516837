// postvault-cli show [--db DB] [--host HOST] [--user USER] --id ID --date DATE
// [--format text|json]: the stored message's record as JSON, with the keys of "record", or
// as labelled lines and the body.
#include "cli/CliArguments.h"
#include "cli/CliDatabase.h"
#include "cli/CliOutput.h"
#include "cli/CliRecord.h"
#include "cli/CommandRegistry.h"
#include "core/store/StoredRecord.h"

#include <QJsonDocument>

namespace {

using namespace pv::store;
using namespace pv::cli;

int runShow(const QStringList& args) {
    const auto a = parseCommandLine(
        args,
        databaseOptions(
            {{"--id", OptionKind::Text, true}, {"--date", OptionKind::Text, true}, formatOption()}),
        {});
    if (!a) return reportUsage("show", a.error());
    const auto format = outputFormatOf(*a);
    if (!format) return reportUsage("show", format.error());
    const auto when = cliMessageDateOption(*a);
    if (!when) return reportUsage("show", when.error());
    const auto db = cliDatabaseFor(*a, DatabaseUse::Read);
    if (!db) return reportError("show", db.errorValue());
    Connection conn(db->params);
    auto record = readStoredRecord(conn, a->value(QStringLiteral("--id")), *when);
    if (!record) return reportError("show", record.errorValue());
    CliMailRecord mail;
    mail.record = record.value();
    if (*format == OutputFormat::Text)
        printLine(recordText(mail));
    else
        printLine(
            QString::fromUtf8(QJsonDocument(recordToJson(mail)).toJson(QJsonDocument::Compact)));
    return ExitOk;
}

} // namespace

PV_CLI_COMMAND("show",
               "show " PV_CLI_DB_USAGE
               " --id ID --date \"yyyy/mm/dd hh:nn:ss\" " PV_CLI_FORMAT_USAGE,
               "the stored message's record and body (JSON, or text with --format text)", runShow)
