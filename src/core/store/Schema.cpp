/*
 * Creates a database and builds its tables and other objects from the schema script compiled into
 * the program. The script is split into statements, which run in script order, and the first error
 * stops the run. createDatabaseFile() adds the handling of the file itself: it refuses an existing
 * path and removes the new file when the schema cannot be applied.
 */
#include "core/store/Schema.h"

#include "core/store/SchemaScript.h" // generated from sql/schema.sql

#include <QFile>
#include <QFileInfo>

namespace pv::store {

QString schemaScript() {
    return QString::fromUtf8(kSchemaScript);
}

QStringList splitScript(const QString& script) {
    // Statements end with the terminator at a line end: ";" unless a "SET TERM" line (as isql
    // reads it) has chosen another one for procedural blocks.
    QStringList out;
    QString current;
    QString terminator = QStringLiteral(";");
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (QString line : lines) {
        const qsizetype comment = line.indexOf(QLatin1String("--"));
        // Comments go before the terminator test, so "x; -- note" still ends its statement.
        if (comment >= 0) line.truncate(comment);
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // With ";" in force, "SET TERM ^ ;" switches to "^". The line is a command of isql, not
        // SQL, so it is consumed here. It is recognised only between statements and needs the
        // space before the old terminator, as "SET TERM ^;" has three words.
        if (current.trimmed().isEmpty() && words.size() == 4 &&
            words[0].compare(QLatin1String("SET"), Qt::CaseInsensitive) == 0 &&
            words[1].compare(QLatin1String("TERM"), Qt::CaseInsensitive) == 0 &&
            words[3] == terminator) {
            terminator = words[2];
            current.clear();
            continue;
        }
        current += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(terminator)) {
            QString stmt = current.trimmed();
            stmt.chop(terminator.size());
            if (!stmt.trimmed().isEmpty()) out << stmt.trimmed();
            current.clear();
        }
    }
    // A last statement without a terminator is kept as well.
    if (!current.trimmed().isEmpty()) out << current.trimmed();
    return out;
}

QString schemaSection(const QString& name) {
    const QString script = schemaScript();
    const QString begin = QStringLiteral("-- %1: begin").arg(name);
    const QString end = QStringLiteral("-- %1: end").arg(name);
    const qsizetype from = script.indexOf(begin);
    const qsizetype to = script.indexOf(end);
    // A missing end marker gives -1, which is below from, so this covers it too. The section
    // returned begins with its begin marker and stops before the end marker.
    if (from < 0 || to < from) return {};
    return script.mid(from, to - from);
}

namespace {
Result<void> applySchema(Connection& conn) {
    for (const QString& stmt : splitScript(schemaScript())) {
        // One transaction for each statement, because Firebird carries out schema changes at
        // commit and later statements build on earlier ones. After an error the statements before
        // it stay committed.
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
    // Closed on both paths before the file is removed or its permissions change, so this
    // connection no longer holds it open.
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
