#pragma once
// TTnefReader walks a TNEF stream attribute by attribute, keeps the running checksum of the
// current attribute and offers the typed reads every higher layer uses. It reads only; the
// stream stays owned by the caller and must outlive the reader.

#include "core/tnef/Streams.h"
#include "core/tnef/TnefAttributeConsts.h"
#include "core/tnef/TnefEncoding.h"

#include <QByteArray>
#include <QString>

namespace pv::tnef {

inline constexpr quint32 kTnefSignature = 0x223E9F78;

class TTnefReader {
public:
    // Reads and checks the stream header; raises "Invalid TNEF format" or "Invalid Stream".
    explicit TTnefReader(InputStream& AInputStream);
    TTnefReader(const TTnefReader&) = delete;
    TTnefReader& operator=(const TTnefReader&) = delete;

    // Moves to the next attribute, skipping what is left of the current one. False at the end.
    bool NextAttribute();
    // Checks the checksum when the current value has been read exactly to its end.
    void ValidateChecksum();

    quint8 ReadByte();
    qint16 ReadInt16();
    qint32 ReadInt32();
    QByteArray ReadBytes(qint64 ALength);
    // Copies ALength bytes to ADestination in chunks of at most 4096 bytes.
    void ReadBytes(OutputStream& ADestination, qint64 ALength);
    // Reads and checksums ALength bytes without keeping them (chunked, constant memory).
    void SkipBytes(qint64 ALength);
    // The whole current value as 8-bit text, one trailing zero byte dropped.
    QString ReadString();
    TTnefEncoding GetEncoding() const;

    qint16 AttachmentKey() const { return FAttachmentKey; }
    TTnefAttributeLevel AttributeLevel() const { return FAttributeLevel; }
    TTnefAttributeTag AttributeTag() const { return FAttributeTag; }
    qint32 AttributeLength() const { return FAttributeLength; }
    qint32 TnefVersion() const { return FTnefVersion; }
    qint32 OemCodePage() const { return FOemCodePage; }
    qint64 RawReadPosition() const { return FInputStream.position(); }
    // The type part of the current tag; raises "Invalid attribute type" when unknown.
    TTnefAttributeType AttributeType() const;

private:
    void readExact(char* data, qint64 length);
    void addToChecksum(const char* data, qint64 length);

    InputStream& FInputStream;
    qint64 FAttributeValueStart = 0;
    qint16 FChecksum = 0;
    qint32 FAttributeLength = 0;
    TTnefAttributeTag FAttributeTag = TTnefAttributeTag::agNull;
    qint16 FAttachmentKey = 0;
    TTnefAttributeLevel FAttributeLevel = TTnefAttributeLevel::alMessage;
    qint32 FTnefVersion = 0;
    qint32 FOemCodePage = 0;
};

} // namespace pv::tnef
