#pragma once
// The record of an Outlook .msg file for callers that want only the record and attachment
// names (postvault-cli "record" and "store"): readMsgMessage with the MailAccount values.

#include "core/base/Result.h"
#include "core/msg/MsgReader.h"

#include <QString>
#include <QStringList>

namespace pv::msg {

// An error (kOpenFailedText) only when the file does not open as a message. A load that
// an unguarded read ended early is returned with its error in MsgReadResult::error.
Result<MsgReadResult> readMsgRecord(const QString& path, const QStringList& mailAccounts);

} // namespace pv::msg
