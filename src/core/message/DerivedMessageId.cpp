/*
 * Hashes a message's bytes, or the key and number of an Outlook item, with SHA-256 and lets idOf
 * shape the digest, so equal input gives an equal id. giveDerivedMessageId applies this to a
 * record and needs SourceFile set unless a preset is passed.
 */
#include "core/message/DerivedMessageId.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

namespace pv::message {

namespace {

QString idOf(const QByteArray& digest) {
    return QLatin1Char('<') + QString::fromLatin1(digest.toHex().left(32)) + QLatin1Char('@') +
           kDerivedIdDomain + QLatin1Char('>');
}

} // namespace

Result<QString> derivedMessageIdForFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return makeError(ErrorCode::Io, QStringLiteral("ファイルが読めません"), file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return makeError(ErrorCode::Io, QStringLiteral("ファイルが読めません"), file.errorString());
    return idOf(hash.result());
}

QString derivedMessageIdForBytes(const QByteArray& bytes) {
    return idOf(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

QString derivedMessageIdForPstItem(const QByteArray& searchKey, quint32 identifier,
                                   const QByteArray& msgBytes) {
    if (searchKey.isEmpty()) return derivedMessageIdForBytes(msgBytes);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The tag goes in with its closing NUL, ahead of key and number, to set item input apart from
    // plain message bytes.
    hash.addData(QByteArrayLiteral("pst-item\0"));
    hash.addData(searchKey);
    char number[4];
    // A fixed byte order gives the same id on every machine: 258 is hashed as 02 01 00 00.
    qToLittleEndian(identifier, number);
    hash.addData(QByteArrayView(number, 4));
    return idOf(hash.result());
}

bool isDerivedMessageId(const QString& id) {
    // Only the frame is checked, not the digits inside it.
    return id.startsWith(QLatin1Char('<')) &&
           id.endsWith(QLatin1Char('@') + kDerivedIdDomain + QLatin1Char('>'));
}

bool giveDerivedMessageId(MessageRecord& record, const QString& preset) {
    if (!record.Message_ID.trimmed().isEmpty()) return false;
    if (!preset.isEmpty()) {
        // The preset is stored as it stands, whatever its form.
        record.Message_ID = preset;
        return true;
    }
    Result<QString> id = derivedMessageIdForFile(record.SourceFile);
    if (!id) return false;
    record.Message_ID = *id;
    return true;
}

} // namespace pv::message
