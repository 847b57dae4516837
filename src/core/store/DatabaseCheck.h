#pragma once
// Whether a database file is the user's archive still: it opens and holds its messages.
// Used after a database file has been moved (the settings switch).

#include "core/base/Result.h"
#include "core/store/Connection.h"

#include <QString>

namespace pv::store {

// The number of stored messages (rows of Message_IdxTbl) on an open connection.
Result<qint64> storedMessageCount(Connection& conn);

// The same for the embedded database file at path, opened and closed again here.
Result<qint64> storedMessageCountAt(const QString& path);

} // namespace pv::store
