#include "core/store/Schema.h"

#include "core/store/SchemaScript.h" // generated from sql/schema.sql

#include <QFile>
#include <QFileInfo>

namespace pv::store {

QString schemaScript() {
    return QString::fromUtf8(kSchemaScript);
}

QStringList splitScript(const QString& script) {
    QStringList out;
    QString current;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (QString line : lines) {
        const qsizetype comment = line.indexOf(QLatin1String("--"));
        if (comment >= 0) line.truncate(comment);
        current += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            QString stmt = current.trimmed();
            stmt.chop(1);
            if (!stmt.trimmed().isEmpty()) out << stmt.trimmed();
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty()) out << current.trimmed();
    return out;
}

namespace {
Result<void> applySchema(Connection& conn) {
    for (const QString& stmt : splitScript(schemaScript())) {
        auto tx = conn.begin();
        if (!tx) return makeError(tx.error());
        if (auto r = tx->execute(stmt); !r) return r;
        if (auto r = tx->commit(); !r) return r;
    }
    return {};
}
} // namespace

Result<void> createDatabase(Connection& conn) {
    if (auto r = conn.create(); !r) return r;
    return applySchema(conn);
}

Result<void> createDatabaseFile(const QString& path) {
    if (QFileInfo::exists(path))
        return makeError(QStringLiteral("データベースファイルが既にあります: %1").arg(path));
    ConnectionParams p;
    p.path = path;
    Connection conn(p);
    if (auto r = conn.create(); !r) return r;
    auto r = applySchema(conn);
    conn.close();
    if (!r) {
        QFile::remove(path); // ours: created just now, and unusable without its schema
        return r;
    }
    // The archive of one user's mail: readable by that user only.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return r;
}

} // namespace pv::store
