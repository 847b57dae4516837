#pragma once
// The record as the index row holds it. The message file goes into its blob whole, so the
// display columns of Message_IdxTbl are a derived view: a value longer than its column is
// cut at the column's length in characters (never inside a surrogate pair) instead of
// refusing the whole message, and the caller says so. The message id is a key and is never
// cut: an id longer than its column is refused with its own text.

#include "core/message/MessageRecord.h"

#include <QString>
#include <QStringList>

namespace pv::store {

// Column lengths in characters (sql/schema.sql).
inline constexpr int kMessageIdLength = 256;
inline constexpr int kSenderNameLength = 64;
inline constexpr int kRecieveNameLength = 64;
inline constexpr int kAddressLength = 256; // Sender_Address, Recieve_Address
inline constexpr int kSubjectLength = 256;
inline constexpr int kAccountKeyLength = 256;
inline constexpr int kFileNameLength = 256;

inline const QString kMessageIdTooLong = QStringLiteral(
    "メッセージIDが長すぎるため(256文字まで)、このメールデータはDB更新できません");

// Characters (code points) of text; a surrogate pair counts once, as the database counts.
qsizetype characterCount(const QString& text);
// text cut after `characters` code points; unchanged when it is not longer.
QString cutToCharacters(const QString& text, qsizetype characters);

struct IndexRow {
    pv::message::MessageRecord record; // the display fields cut to their columns
    QString fileName;                  // Message_FileName: the source file's name, cut
    QStringList cutFields;             // the labels of the fields that were cut, in order
};

// The record with every display field cut to its column (Message_ID is left alone).
IndexRow indexRowOf(const pv::message::MessageRecord& record);
bool messageIdTooLong(const QString& messageId);

// The status text after a store that cut fields: kStoreDone and which fields.
QString cutFieldsNote(const QStringList& cutFields);

} // namespace pv::store
