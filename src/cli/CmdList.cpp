// postvault-cli list --db PATH [--host HOST] [--user USER]: one JSON object per stored
// message (the columns of MAIL_VIEW without MAILBODY), newest first.
#include "cli/CliArguments.h"
#include "cli/CommandRegistry.h"
#include "core/store/ConnectionRules.h"
#include "core/store/StoredMessages.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using namespace pv::store;
using namespace pv::cli;

int runList(const QStringList& args) {
    const auto a =
        parseCommandLine(args, {{"--db", OptionKind::Text, true}, {"--host"}, {"--user"}}, {});
    if (!a) return reportUsage("list", a.error());
    const QString db = a->value(QStringLiteral("--db")), host = a->value(QStringLiteral("--host"));
    const QString user = a->value(QStringLiteral("--user"));
    Connection conn(cliConnectionParams(host, db, user));
    auto r = forEachStoredMessage(conn, [](const MailViewRow& row) {
        // Built by hand so the keys keep the view's column order.
        const std::pair<const char*, QString> columns[] = {
            {"MESSAGE_ID", row.MESSAGE_ID},
            {"MESSAGE_DATE", row.MESSAGE_DATE.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))},
            {"ACCOUNT_KEY", row.ACCOUNT_KEY},
            {"SENDER_NAME", row.SENDER_NAME},
            {"SENDER_ADDRESS", row.SENDER_ADDRESS},
            {"RECIEVE_NAME", row.RECIEVE_NAME},
            {"RECIEVE_ADDRESS", row.RECIEVE_ADDRESS},
            {"MESSAGE_SUBJECT", row.MESSAGE_SUBJECT},
            {"MESSAGE_FILENAME", row.MESSAGE_FILENAME},
        };
        QByteArray line("{");
        for (const auto& [key, value] : columns) {
            if (line.size() > 1) line += ',';
            const QByteArray quoted =
                QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            line += '"' + QByteArray(key) + "\":" + quoted.mid(1, quoted.size() - 2);
        }
        line += '}';
        printLine(QString::fromUtf8(line));
        return true;
    });
    if (!r) return reportError("list", r.errorValue());
    return ExitOk;
}

} // namespace

PV_CLI_COMMAND("list", "list --db PATH [--host HOST] [--user USER]",
               "stored messages as JSON lines, newest first", runList)
