#include "cli/CliRowJson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace pv::cli {

namespace {

// Appends value as a JSON string. Text without control characters, surrogates or DEL is
// written directly (quote and backslash escaped, everything else as UTF-8), which is what
// QJsonDocument writes for it; other text goes through QJsonDocument, so the output is the
// same either way. Building a document per value costs more than the query per row.
void appendJsonString(QByteArray& out, const QString& value) {
    bool plain = true;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || QChar::isSurrogate(u)) {
            plain = false;
            break;
        }
    }
    if (!plain) {
        const QByteArray quoted = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        out += quoted.mid(1, quoted.size() - 2);
        return;
    }
    const QByteArray utf8 = value.toUtf8();
    out += '"';
    for (const char b : utf8) {
        if (b == '"' || b == '\\') out += '\\';
        out += b;
    }
    out += '"';
}

} // namespace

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
    QByteArray line;
    line.reserve(512);
    line += '{';
    for (const auto& [key, value] : columns) {
        if (line.size() > 1) line += ',';
        line += '"';
        line += key;
        line += "\":";
        appendJsonString(line, value);
    }
    line += '}';
    return line;
}

} // namespace pv::cli
