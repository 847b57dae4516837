#include "cli/CliRowJson.h"

#include "cli/CliDocs.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace pv::cli {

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
    QByteArray line("{");
    for (size_t i = 0; i < std::size(values); ++i) {
        if (line.size() > 1) line += ',';
        const QByteArray quoted =
            QJsonDocument(QJsonArray{values[i]}).toJson(QJsonDocument::Compact);
        line += '"' + QByteArray(keys[i].first) + "\":" + quoted.mid(1, quoted.size() - 2);
    }
    line += '}';
    return line;
}

} // namespace pv::cli
