#pragma once
// Whether a message file is already stored with the same bytes: the stored file of a key
// pair is streamed from the engine and compared with the file on disk segment by segment,
// so neither side is held in memory whole. A bulk import uses it to leave messages it has
// already stored untouched.

#include "core/base/Result.h"
#include "core/store/Connection.h"
#include "core/store/Statement.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace pv::store {

enum class StoredMatch {
    NotStored, // no file row for the key pair
    Same,      // stored with exactly these bytes
    Different, // stored with other bytes
};

// Compares on a transaction (rows written earlier in it are seen); the statement is prepared
// once and kept across transactions of the same connection, as MessageWriter does.
class StoredFileComparer {
public:
    explicit StoredFileComparer(Transaction& tx) : m_tx(&tx) {}
    void setTransaction(Transaction& tx);
    Result<StoredMatch> compare(const QString& messageId, const QDateTime& messageDate,
                                const QString& path);

private:
    Transaction* m_tx;
    std::optional<Statement> m_select;
};

} // namespace pv::store
