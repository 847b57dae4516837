#include "cli/CliRowJson.h"

#include "cli/CliDocs.h"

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
    // Built by hand so the keys keep the view's column order; the keys are the ones the
    // manual page documents.
    const QString values[] = {
        row.MESSAGE_ID,       row.MESSAGE_DATE.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
        row.ACCOUNT_KEY,      row.SENDER_NAME,
        row.SENDER_ADDRESS,   row.RECIEVE_NAME,
        row.RECIEVE_ADDRESS,  row.MESSAGE_SUBJECT,
        row.MESSAGE_FILENAME,
    };
    const auto& keys = mailViewJsonKeys();
    Q_ASSERT(keys.size() == std::size(values));
    QByteArray line;
    line.reserve(512);
    line += '{';
    for (size_t i = 0; i < std::size(values); ++i) {
        if (line.size() > 1) line += ',';
        line += '"';
        line += keys[i].first;
        line += "\":";
        appendJsonString(line, values[i]);
    }
    line += '}';
    return line;
}

} // namespace pv::cli
