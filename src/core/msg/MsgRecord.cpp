/*
 * Wraps readMsgMessage in a Result: an unopened file becomes an error, anything else the loaded
 * record.
 */
#include "core/msg/MsgRecord.h"

namespace pv::msg {

Result<MsgReadResult> readMsgRecord(const QString& path, const QStringList& mailAccounts) {
    MsgReadResult r = readMsgMessage(path, MsgReadOptions{mailAccounts, false});
    if (!r.opened) return makeError(r.errorCode, r.error);
    return r;
}

} // namespace pv::msg
