// postvault-cli record FILE [--ini FILE]: the message record of one mail file as JSON.
#include "cli/CliArguments.h"
#include "cli/CliRecord.h"
#include "cli/CommandRegistry.h"

#include <QJsonDocument>

namespace {

using namespace pv::cli;

// {1, 1} asks for exactly one FILE, so a missing or second name ends in the usage error before
// anything is read.
int runRecord(const QStringList& args) {
    const auto a = parseCommandLine(args, {{"--ini", OptionKind::ExistingFile}}, {1, 1, "FILE"});
    if (!a) return reportUsage("record", a.error());
    auto mail = readRecordForCli(a->positional.first(), a->value(QStringLiteral("--ini")));
    if (!mail) return reportError("record", mail.errorValue());
    // Compact JSON has no line breaks, so the whole record is one line of output.
    printLine(QString::fromUtf8(QJsonDocument(recordToJson(*mail)).toJson(QJsonDocument::Compact)));
    return ExitOk;
}

} // namespace

PV_CLI_COMMAND("record", "record FILE [--ini FILE]",
               "print the message record of a mail file as JSON", runRecord)
