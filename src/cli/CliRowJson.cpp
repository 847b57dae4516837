/*
 * Formats one row as a single line of JSON, taking the key order from a fixed table.
 */
#include "cli/CliRowJson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace pv::cli {

QByteArray mailViewRowJson(const store::MailViewRow& row) {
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
        // The line holds just the opening brace before the first column, so a size above 1 means a
        // comma is due.
        if (line.size() > 1) line += ',';
        // QJsonDocument takes an array or object at the top, so the value is wrapped in an array
        // to get Qt's escaping and the brackets are cut off again: ["a\"b"] becomes "a\"b". The
        // keys are not escaped, so they must stay plain names.
        const QByteArray quoted = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        line += '"' + QByteArray(key) + "\":" + quoted.mid(1, quoted.size() - 2);
    }
    line += '}';
    return line;
}

} // namespace pv::cli
