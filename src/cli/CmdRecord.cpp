// postvault-cli record FILE [--ini FILE]: the message record of one mail file as JSON.
#include "cli/CliRecord.h"
#include "cli/CommandRegistry.h"

#include <QJsonDocument>

namespace {

int runRecord(const QStringList& args) {
    QString file;
    QString ini;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--ini") && i + 1 < args.size())
            ini = args[++i];
        else if (file.isEmpty())
            file = args[i];
    }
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
