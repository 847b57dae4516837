/*
 * Builds the list's select from an order and a filter and keeps it open as transaction, statement
 * and cursor on the heap. Rows are then pulled in batches by fetch, which closes everything once
 * the engine reports no further row. A null m_state is the single sign of being finished, closed
 * or not yet opened.
 */
#include "core/store/StoredListCursor.h"

#include "core/store/Statement.h"

namespace pv::store {

namespace {

// Indexed by the ListField value, so the two orders must stay the same.
constexpr const char* kFieldNames[kListFieldCount] = {
    "MESSAGE_ID",   "MESSAGE_DATE",    "ACCOUNT_KEY",     "SENDER_NAME",      "SENDER_ADDRESS",
    "RECIEVE_NAME", "RECIEVE_ADDRESS", "MESSAGE_SUBJECT", "MESSAGE_FILENAME", "MAILBODY",
};

} // namespace

QString listFieldName(ListField field) {
    const int i = int(field);
    return i >= 0 && i < kListFieldCount ? QLatin1String(kFieldNames[i]) : QString();
}

std::optional<ListField> listFieldByName(const QString& name) {
    for (int i = 0; i < kListFieldCount; ++i)
        if (name.compare(QLatin1String(kFieldNames[i]), Qt::CaseInsensitive) == 0)
            return ListField(i);
    return std::nullopt;
}

QString ListOrder::orderByClause() const {
    // The descending index on (Message_Date, Message_ID) serves the newest-first order
    // without a sort; every other order is sorted by the engine.
    const QString newestFirst = QStringLiteral("MESSAGE_DATE desc, MESSAGE_ID desc");
    switch (field) {
    case ListField::MESSAGE_DATE:
        return descending ? newestFirst : QStringLiteral("MESSAGE_DATE, MESSAGE_ID");
    case ListField::MAILBODY:
        // The body is not in the select list, so descending is ignored here as well.
        return newestFirst;
    default:
        // Sender name descending gives "upper(SENDER_NAME) desc, MESSAGE_DATE desc, MESSAGE_ID
        // desc". The trailing keys put rows with equal text in a definite order.
        return QStringLiteral("upper(%1)%2, %3")
            .arg(listFieldName(field), descending ? QStringLiteral(" desc") : QString(),
                 newestFirst);
    }
}

QString storedListQuery(const ListOrder& order, const ListFilter& filter) {
    QString sql = QStringLiteral("select ") + mailViewListColumns() + QStringLiteral(" from ") +
                  filter.source();
    if (!filter.isEmpty()) sql += QStringLiteral(" where ") + filter.condition();
    return sql + QStringLiteral(" order by ") + order.orderByClause();
}

// Declared in this order so that the cursor goes before its statement and the statement
// before its transaction.
struct StoredListCursor::State {
    Transaction tx;
    Statement stmt;
    Cursor cursor;
};

// These members are defined here because unique_ptr needs the complete State to destroy it, and
// the header just declares it.
StoredListCursor::StoredListCursor() = default;
StoredListCursor::StoredListCursor(StoredListCursor&&) noexcept = default;
StoredListCursor& StoredListCursor::operator=(StoredListCursor&&) noexcept = default;
StoredListCursor::~StoredListCursor() {
    close();
}

Result<StoredListCursor> StoredListCursor::open(Connection& conn, const ListOrder& order,
                                                const ListFilter& filter) {
    if (auto v = filter.validate(); !v) return makeError(v.error());
    // The statement is prepared on the transaction in its final place inside State. Moving a
    // StoredListCursor later moves the pointer alone, so these objects keep their addresses.
    auto state = std::make_unique<State>();
    auto tx = conn.beginReadOnly();
    if (!tx) return makeError(tx.error());
    state->tx = std::move(tx.value());
    auto stmt = Statement::prepare(state->tx, storedListQuery(order, filter));
    if (!stmt) return makeError(stmt.error());
    state->stmt = std::move(stmt.value());
    // Values are bound after the prepare and before the open that runs the query.
    filter.bindTo(state->stmt);
    auto cursor = state->stmt.open();
    if (!cursor) return makeError(cursor.error());
    state->cursor = std::move(cursor.value());
    StoredListCursor c;
    c.m_state = std::move(state);
    return c;
}

bool StoredListCursor::atEnd() const {
    return !m_state;
}

Result<int> StoredListCursor::fetch(int maxRows, const std::function<bool(const Cursor&)>& visit) {
    if (atEnd()) return 0;
    int n = 0;
    while (n < maxRows) {
        auto more = m_state->cursor.next();
        if (!more) return makeError(more.error());
        // The end is noticed by asking for a row beyond the last. With exactly 200 rows, a fetch
        // of 200 returns 200 and atEnd() stays false; the next fetch returns 0 and closes.
        if (!more.value()) {
            close();
            break;
        }
        // Counted before the visit, so the row at which visit stops is included in the result.
        ++n;
        if (!visit(m_state->cursor)) break;
    }
    return n;
}

Result<std::vector<MailViewRow>> StoredListCursor::fetchRows(int maxRows) {
    std::vector<MailViewRow> rows;
    auto n = fetch(maxRows, [&](const Cursor& c) {
        rows.push_back(mailViewRowFrom(c));
        return true;
    });
    if (!n) return makeError(n.error());
    return rows;
}

void StoredListCursor::close() {
    if (!m_state) return;
    // Released in dependency order: the cursor, then its statement, then the transaction. A second
    // call returns at the check above.
    m_state->cursor = Cursor();
    m_state->stmt = Statement();
    m_state->tx.rollback(); // read-only: nothing to keep
    m_state.reset();
}

} // namespace pv::store
