#pragma once
// Message-IDs for mail that has none (drafts, old mailers, notifications, Outlook items):
// the bulk import stores such a message under an id derived from what it is, the same on
// every import, so importing it again finds it stored. The ids end in a reserved domain
// and never pass for a real one.

#include "core/base/Result.h"
#include "core/message/MessageRecord.h"

#include <QByteArray>
#include <QString>

namespace pv::message {

inline const QString kDerivedIdDomain = QStringLiteral("no-message-id.invalid");

// "<H@no-message-id.invalid>", H the first 32 hexadecimal digits of the SHA-256 of the
// file's bytes. Fails when the file cannot be read.
Result<QString> derivedMessageIdForFile(const QString& path);
QString derivedMessageIdForBytes(const QByteArray& bytes);

// For an item of an Outlook data file: from its search key and its number inside the file,
// so two copies of one message in two folders stay two messages. With no search key the
// item's .msg bytes stand in for it.
QString derivedMessageIdForPstItem(const QByteArray& searchKey, quint32 identifier,
                                   const QByteArray& msgBytes);

bool isDerivedMessageId(const QString& id);

// Gives record a derived id when its Message_ID is blank: preset when one is given, else the
// id of the bytes of record.SourceFile. True when the id was derived; false when the record
// has an id of its own, or its file cannot be read (the id then stays blank).
bool giveDerivedMessageId(MessageRecord& record, const QString& preset = {});

} // namespace pv::message
