/*
 * Reads a signature and key, then steps through attributes made of level, tag, length, value and a
 * 2-byte checksum. Nearly all input goes through readExact, which adds each byte to a running sum;
 * NextAttribute clears that sum at the start of a value and ValidateChecksum compares it at the
 * end. Moving on from a value seeks past the unread rest, so a value that was not read to its end
 * is not verified.
 */
#include "core/tnef/TnefReader.h"

#include "core/tnef/TnefAttribute.h"
#include "core/tnef/TnefError.h"

#include <algorithm>

namespace pv::tnef {

namespace {
constexpr qint64 kCopyChunk = 4096;
constexpr quint32 kTypeMask = 0x000F0000;
} // namespace

TTnefReader::TTnefReader(InputStream& AInputStream) : FInputStream(AInputStream) {
    if (quint32(ReadInt32()) != kTnefSignature) raise(msg::kInvalidFormat);
    FAttachmentKey = ReadInt16();
}

// The sum of unsigned bytes wraps at 65536, so 0xFFFF plus 2 gives 1. The cast to quint8 keeps
// bytes from 0x80 up from being subtracted where char is signed.
void TTnefReader::addToChecksum(const char* data, qint64 length) {
    quint16 sum = quint16(FChecksum);
    for (qint64 i = 0; i < length; ++i)
        sum = quint16(sum + quint8(data[i]));
    FChecksum = qint16(sum);
}

// A short read raises before anything is added to the sum, and a zero length does not touch the
// stream.
void TTnefReader::readExact(char* data, qint64 length) {
    if (length < 0) raise(msg::kShortRead);
    if (length == 0) return;
    if (FInputStream.read(data, length) != length) raise(msg::kShortRead);
    addToChecksum(data, length);
}

quint8 TTnefReader::ReadByte() {
    char b = 0;
    readExact(&b, 1);
    return quint8(b);
}

qint16 TTnefReader::ReadInt16() {
    unsigned char b[2];
    readExact(reinterpret_cast<char*>(b), 2);
    return qint16(quint16(b[0] | (b[1] << 8)));
}

// Little-endian: 78 56 34 12 gives 0x12345678. Each byte is widened to unsigned first, so the
// shift by 24 cannot reach a sign bit.
qint32 TTnefReader::ReadInt32() {
    unsigned char b[4];
    readExact(reinterpret_cast<char*>(b), 4);
    return qint32(quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) |
                  (quint32(b[3]) << 24));
}

QByteArray TTnefReader::ReadBytes(qint64 ALength) {
    // A length the stream cannot hold fails before any memory is set aside for it.
    if (ALength < 0 || ALength > FInputStream.size() - FInputStream.position())
        raise(msg::kShortRead);
    QByteArray bytes(ALength, Qt::Uninitialized);
    readExact(bytes.data(), ALength);
    return bytes;
}

// Chunks are written as they arrive, so a stream that ends early raises with the destination
// already partly filled.
void TTnefReader::ReadBytes(OutputStream& ADestination, qint64 ALength) {
    if (ALength < 0) raise(msg::kShortRead);
    char chunk[kCopyChunk];
    qint64 left = ALength;
    while (left > 0) {
        const qint64 n = std::min(left, kCopyChunk);
        readExact(chunk, n);
        ADestination.write(chunk, n);
        left -= n;
    }
}

// Reads instead of seeking because skipped bytes still count in the checksum that ValidateChecksum
// compares.
void TTnefReader::SkipBytes(qint64 ALength) {
    if (ALength < 0) raise(msg::kShortRead);
    char chunk[kCopyChunk];
    qint64 left = ALength;
    while (left > 0) {
        const qint64 n = std::min(left, kCopyChunk);
        readExact(chunk, n);
        left -= n;
    }
}

bool TTnefReader::NextAttribute() {
    // Zero means that no attribute has been read yet; the header comes first, so a real value
    // cannot start there.
    if (FAttributeValueStart != 0) {
        // The 2 is the stored checksum. For a value at 100 with length 10 the target is 112: a
        // caller that validated is already there, one that only read the value stands at 110.
        const qint64 target = FAttributeValueStart + qint64(FAttributeLength) + 2;
        const qint64 position = FInputStream.position();
        if (position < target) {
            if (!FInputStream.seek(target) || FInputStream.size() < FInputStream.position())
                raise(msg::kSkipPastEnd);
        } else if (position > target) {
            raise(msg::kAttributeOverread);
        }
    }
    if (FInputStream.position() >= FInputStream.size()) return false;

    TTnefAttributeLevel level;
    if (!attributeLevelFromRaw(ReadByte(), level)) raise(msg::kInvalidLevel);
    FAttributeLevel = level;
    FAttributeTag = attributeTagFromRaw(quint32(ReadInt32()));
    FAttributeLength = ReadInt32();
    FAttributeValueStart = FInputStream.position();
    // Level, tag and length have gone through the sum too, and must be cleared out of it because
    // the checksum covers the value alone.
    FChecksum = 0;

    // These two are loaded before the caller sees the attribute, so the code page is known when
    // later text is decoded.
    if (FAttributeLevel == TTnefAttributeLevel::alMessage) {
        if (FAttributeTag == TTnefAttributeTag::agTnefVersion) {
            TTnefVersionAttribute attribute(*this);
            attribute.Load();
            FTnefVersion = attribute.TnefVersion();
        } else if (FAttributeTag == TTnefAttributeTag::agOemCodepage) {
            TTnefOemCodePageAttribute attribute(*this);
            attribute.Load();
            FOemCodePage = attribute.OemCodePage();
        }
    }
    return true;
}

void TTnefReader::ValidateChecksum() {
    if (FInputStream.position() != FAttributeValueStart + qint64(FAttributeLength)) return;
    // Taken before the stored checksum is read, since ReadInt16 adds those two bytes to FChecksum
    // as well.
    const quint16 computed = quint16(FChecksum);
    const quint16 stored = quint16(ReadInt16());
    if (computed != stored) raise(msg::kInvalidChecksum);
}

// Call this at the start of the value, as it reads the full attribute length from the current
// position.
QString TTnefReader::ReadString() {
    QByteArray bytes = ReadBytes(FAttributeLength);
    if (!bytes.isEmpty() && bytes.back() == '\0') bytes.chop(1);
    return GetEncoding().decode(bytes);
}

TTnefEncoding TTnefReader::GetEncoding() const {
    return TTnefEncoding(FOemCodePage);
}

TTnefAttributeType TTnefReader::AttributeType() const {
    TTnefAttributeType type;
    // The type sits in bits 16 to 19 of the raw tag, so 0x00069003 gives 0x00060000.
    if (!attributeTypeFromRaw(rawAttributeTag(FAttributeTag) & kTypeMask, type))
        raise(msg::kInvalidType);
    return type;
}

} // namespace pv::tnef
