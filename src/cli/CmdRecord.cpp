// postvault-cli record FILE [--ini FILE]: the message record of one mail file as JSON.
#include "cli/CliArguments.h"
#include "cli/CliRecord.h"
#include "cli/CommandRegistry.h"

#include <QJsonDocument>

namespace {

int runRecord(const QStringList& args) {
    const pv::cli::CliArguments a = pv::cli::parseArguments(args, {"--ini"});
    const QString file = a.positional.value(0);
    const QString ini = a.value(QStringLiteral("--ini"));
    if (file.isEmpty()) {
        pv::cli::printError(QStringLiteral("usage: postvault-cli record FILE [--ini FILE]"));
        return 2;
    }
    auto mail = pv::cli::readRecordForCli(file, ini);
    if (!mail) {
        pv::cli::printError(mail.error());
        return 1;
    }
    pv::cli::printLine(QString::fromUtf8(
        QJsonDocument(pv::cli::recordToJson(*mail)).toJson(QJsonDocument::Compact)));
    return 0;
}

} // namespace

PV_CLI_COMMAND("record", "record FILE [--ini FILE]   print the message record as JSON", runRecord)
