#pragma once
// The message record of one stored message read back from its index row (with the body
// text), as the CLI's "show" reports it.

#include "core/base/Result.h"
#include "core/message/MessageRecord.h"
#include "core/store/Connection.h"

#include <QDateTime>

namespace pv::store {

// Fields as stored; SourceFile is the stored file name (empty without a file row).
// Fails with kStoredMessageMissing when there is no such message.
Result<message::MessageRecord> readStoredRecord(Connection& conn, const QString& messageId,
                                                const QDateTime& messageDate);

} // namespace pv::store
