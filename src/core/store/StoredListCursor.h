#pragma once
// The stored-message list's reading: one query over MAIL_VIEW (every column but MAILBODY) in
// a chosen order with an optional filter, held open in a read-only read-committed transaction
// and read a page at a time. Nothing is counted and nothing is read ahead: the list shows the
// first page at once and reads on as it is scrolled.

#include "core/base/Result.h"
#include "core/store/Connection.h"
#include "core/store/ListFilter.h"
#include "core/store/StoredMessages.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pv::store {

// The columns of MAIL_VIEW in grid order (index 9, MAILBODY, is never read by the list).
enum class ListField {
    MESSAGE_ID = 0,
    MESSAGE_DATE,
    ACCOUNT_KEY,
    SENDER_NAME,
    SENDER_ADDRESS,
    RECIEVE_NAME,
    RECIEVE_ADDRESS,
    MESSAGE_SUBJECT,
    MESSAGE_FILENAME,
    MAILBODY,
};
inline constexpr int kListFieldCount = 10;

// The column name of a field ("MESSAGE_DATE").
QString listFieldName(ListField field);
// The field of a column name, compared without regard to case.
std::optional<ListField> listFieldByName(const QString& name);

struct ListOrder {
    ListField field = ListField::MESSAGE_DATE;
    bool descending = true; // the list opens newest first

    // Text compared without regard to letter case; ties newest first. MAILBODY cannot
    // order the list and gives the default order.
    QString orderByClause() const;
    friend bool operator==(const ListOrder&, const ListOrder&) = default;
};

// The whole select of the list for an order and a filter (its values bound separately).
QString storedListQuery(const ListOrder& order, const ListFilter& filter);

// Rows read per page by the list.
inline constexpr int kListPageRows = 200;

// An open list query. Holds its own read-only transaction on conn, which must stay open
// while the cursor lives; close() (or the destructor) ends it.
class StoredListCursor {
public:
    StoredListCursor();
    StoredListCursor(StoredListCursor&&) noexcept;
    StoredListCursor& operator=(StoredListCursor&&) noexcept;
    ~StoredListCursor();

    static Result<StoredListCursor> open(Connection& conn, const ListOrder& order = {},
                                         const ListFilter& filter = {});

    // Reads up to maxRows rows, calling visit on the cursor at each; false from visit stops
    // early. Returns the number of rows read. After the last row atEnd() is true and the
    // transaction has ended.
    Result<int> fetch(int maxRows, const std::function<bool(const Cursor&)>& visit);
    Result<std::vector<MailViewRow>> fetchRows(int maxRows);
    bool atEnd() const;
    void close();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace pv::store
