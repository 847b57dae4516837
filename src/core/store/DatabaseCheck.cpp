/*
 * Counts the stored messages in a short transaction that is dropped without commit, either on the
 * caller's connection or on an embedded one opened just for the count.
 */
#include "core/store/DatabaseCheck.h"

#include "core/store/Statement.h"

#include <QFileInfo>

namespace pv::store {

Result<qint64> storedMessageCount(Connection& conn) {
    auto tx = conn.begin();
    if (!tx) return Error{tx.error()};
    auto s = Statement::prepare(*tx, QStringLiteral("select count(*) from Message_IdxTbl"));
    if (!s) return Error{s.error()};
    auto c = s->open();
    if (!c) return Error{c.error()};
    auto row = c->next();
    if (!row) return Error{row.error()};
    if (!row.value()) return qint64(0);
    return c->integer(0);
}

Result<qint64> storedMessageCountAt(const QString& path) {
    // Tested first, so a missing file or a folder gets its own message instead of an engine error.
    if (!QFileInfo(path).isFile())
        return makeError(QStringLiteral("データベースファイルがありません: %1").arg(path));
    ConnectionParams p;
    p.path = path;
    Connection conn(p);
    if (auto opened = conn.open(); !opened) return Error{opened.error()};
    auto n = storedMessageCount(conn);
    conn.close();
    return n;
}

} // namespace pv::store
