/*
 * Derives the index row from a message record: the record is copied, the source path is reduced to
 * a trimmed file name, and text too long for its column is shortened with its label noted.
 * Counting and cutting step over surrogate pairs in the same way, so a field that was cut counts
 * as exactly its column's length.
 */
#include "core/store/IndexRow.h"

#include <QFileInfo>

namespace pv::store {

qsizetype characterCount(const QString& text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

QString cutToCharacters(const QString& text, qsizetype characters) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tested before the unit at i is consumed, so i is on a character boundary: "a", a
        // surrogate pair and "b" cut to 2 arrive here with i = 3, and left(3) keeps the pair
        // whole.
        if (n == characters) return text.left(i);
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return text;
}

IndexRow indexRowOf(const pv::message::MessageRecord& record) {
    IndexRow row{record, QFileInfo(record.SourceFile).fileName().trimmed(), {}};
    auto cut = [&](QString& field, qsizetype length, const char* label) {
        if (characterCount(field) <= length) return;
        field = cutToCharacters(field, length);
        row.cutFields << QString::fromUtf8(label);
    };
    // r refers into row, so the cuts change the copy and the caller's record stays as it was.
    pv::message::MessageRecord& r = row.record;
    cut(r.Account_Key, kAccountKeyLength, "アカウント キー");
    cut(r.Sender_Name, kSenderNameLength, "送信名");
    cut(r.Sender_Address, kAddressLength, "送信アドレス");
    cut(r.Recieve_Name, kRecieveNameLength, "受信名");
    cut(r.Recieve_Address, kAddressLength, "受信アドレス");
    cut(r.Message_Subject, kSubjectLength, "題目");
    cut(row.fileName, kFileNameLength, "ファイル名");
    return row;
}

bool messageIdTooLong(const QString& messageId) {
    return characterCount(messageId) > kMessageIdLength;
}

QString cutFieldsNote(const QStringList& cutFields) {
    return QStringLiteral("(長すぎる項目を一覧用に切り詰めました: %1)")
        .arg(cutFields.join(QStringLiteral("、")));
}

} // namespace pv::store
