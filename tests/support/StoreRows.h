#pragma once
// Row counts of a database table for tests that check what a step stored or deleted.

#include "core/store/Connection.h"
#include "core/store/Statement.h"

#include <QString>

namespace pvtest {

// The rows of table (matching where, when given); -1 where the query cannot run.
inline qint64 countRows(pv::store::Connection& conn, const QString& table,
                        const QString& where = {}) {
    auto tx = conn.begin();
    if (!tx) return -1;
    auto s = pv::store::Statement::prepare(
        *tx, QStringLiteral("select count(*) from ") + table +
                 (where.isEmpty() ? QString() : QStringLiteral(" where ") + where));
    if (!s) return -1;
    auto c = s->open();
    if (!c || !c->next().value()) return -1;
    return c->integer(0);
}

} // namespace pvtest
