/*
 * Builds TNEF byte streams in memory, piece by piece, for tests that need exact control over what
 * the decoder reads. Property values are collected in a PropertyList, whose value() puts the count
 * in front; that result becomes the value of an attribute in a StreamBuilder, which adds level,
 * ID, length and checksum. Both builders append in call order and return themselves for chaining,
 * so the order of calls is the order in the stream. Nothing is validated: wrong checksums, counts
 * and layouts can be written on purpose.
 */
#pragma once
// Writes TNEF streams for the tests: attributes with right or wrong checksums and MAPI
// property lists with plain, named and multi-valued properties.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace pv::tnef::test {

inline void putU8(QByteArray& b, uint8_t v) {
    b.append(char(v));
}
// Low byte first, as in the whole format: 0x1234 is stored as 34 12.
inline void putU16(QByteArray& b, uint16_t v) {
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}
inline void putU32(QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}
// n is the length of the value just written, not of the buffer, whose own size may not be a
// multiple of 4. A length of 6 adds 2 zero bytes, one of 8 adds none.
inline void pad4(QByteArray& b, qsizetype n) {
    while (n % 4 != 0) {
        b.append('\0');
        ++n;
    }
}
// The sum of the bytes modulo 65536. The cast to uint8_t matters where char is signed: 0x8C would
// otherwise count as -116 instead of 140.
inline uint16_t checksumOf(const QByteArray& b) {
    uint16_t sum = 0;
    for (char c : b)
        sum = uint16_t(sum + uint8_t(c));
    return sum;
}
// Writes UTF-16 code units without a terminator, so "<p>" gives 6 bytes; callers that need a
// terminator add two zero bytes.
inline QByteArray utf16(const QString& s) {
    QByteArray b;
    for (QChar c : s)
        putU16(b, c.unicode());
    return b;
}

constexpr uint8_t kMessage = 1;
constexpr uint8_t kAttachment = 2;

// Attribute IDs used by the tests.
constexpr uint32_t kTnefVersion = 0x00089006;
constexpr uint32_t kOemCodepage = 0x00069007;
constexpr uint32_t kSubject = 0x00018004;
constexpr uint32_t kMapiProperties = 0x00069003;
constexpr uint32_t kAttachRenderData = 0x00069002;
constexpr uint32_t kAttachData = 0x0006800F;
constexpr uint32_t kAttachTitle = 0x00018010;
constexpr uint32_t kAttachmentProps = 0x00069005;

class StreamBuilder {
public:
    // Passing false leaves out the 6 header bytes, for a stream that starts in some other way.
    explicit StreamBuilder(bool header = true) {
        if (header) {
            putU32(m_bytes, 0x223E9F78);
            putU16(m_bytes, 0x1234);
        }
    }
    // checksum: the stored value, or the right one when not given.
    StreamBuilder& attribute(uint8_t level, uint32_t id, const QByteArray& value,
                             std::optional<uint16_t> checksum = std::nullopt) {
        // An attribute takes 11 bytes besides its value: 1 for the level, 4 each for ID and
        // length, and 2 for the checksum, which covers the value alone.
        putU8(m_bytes, level);
        putU32(m_bytes, id);
        putU32(m_bytes, uint32_t(value.size()));
        m_bytes.append(value);
        putU16(m_bytes, checksum.value_or(checksumOf(value)));
        return *this;
    }
    // Appends bytes with no level, length or checksum around them, for input that is not a
    // well-formed attribute.
    StreamBuilder& raw(const QByteArray& bytes) {
        m_bytes.append(bytes);
        return *this;
    }
    StreamBuilder& codePage(uint32_t cp) {
        QByteArray v;
        putU32(v, cp);
        putU32(v, 0);
        return attribute(kMessage, kOemCodepage, v);
    }
    StreamBuilder& version() {
        QByteArray v;
        putU32(v, 0x00010000);
        return attribute(kMessage, kTnefVersion, v);
    }
    StreamBuilder& renderData() {
        return attribute(kAttachment, kAttachRenderData, QByteArray(14, '\1'));
    }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// A MAPI property list, the value of agMapiProperties or agAttachment.
class PropertyList {
public:
    // A property with the given raw type and identifier; values are appended after it with
    // the helpers below, exactly as they should appear in the stream.
    PropertyList& tag(uint16_t type, uint16_t id) {
        // Counts properties, not values: a property with several values still adds one.
        ++m_count;
        putU16(m_body, type);
        putU16(m_body, id);
        return *this;
    }
    PropertyList& namedById(uint16_t type, uint16_t id, uint32_t nameId) {
        tag(type, id);
        // A named property carries a 16-byte set identifier, the kind (0 for a number) and the
        // number itself, all ahead of its value.
        m_body.append(QByteArray(16, '\x11'));
        putU32(m_body, 0);
        putU32(m_body, nameId);
        return *this;
    }
    PropertyList& namedByString(uint16_t type, uint16_t id, const QByteArray& nameUtf16,
                                uint32_t kind = 1) {
        tag(type, id);
        m_body.append(QByteArray(16, '\x22'));
        putU32(m_body, kind);
        // The length leaves out the padding that follows the name.
        putU32(m_body, uint32_t(nameUtf16.size()));
        m_body.append(nameUtf16);
        pad4(m_body, nameUtf16.size());
        return *this;
    }
    PropertyList& u32(uint32_t v) {
        putU32(m_body, v);
        return *this;
    }
    // One variable-length value: length, data, zero padding.
    PropertyList& data(const QByteArray& d) {
        // The length is that of the data before padding: "Hi" with its terminator stores 3, then 3
        // bytes and 1 of padding, 8 bytes in all.
        putU32(m_body, uint32_t(d.size()));
        m_body.append(d);
        pad4(m_body, d.size());
        return *this;
    }
    // Adds neither length nor padding, so the caller is responsible for alignment.
    PropertyList& bytes(const QByteArray& d) {
        m_body.append(d);
        return *this;
    }
    // Shorthands for whole properties.
    PropertyList& longValue(uint16_t id, uint32_t v) { return tag(0x0003, id).u32(v); }
    PropertyList& string8(uint16_t id, const QByteArray& s) {
        // The 1 is the number of values; the terminator is part of the value and counts in its
        // length.
        return tag(0x001E, id).u32(1).data(s + '\0');
    }
    PropertyList& unicode(uint16_t id, const QString& s) {
        return tag(0x001F, id).u32(1).data(utf16(s) + QByteArray(2, '\0'));
    }
    PropertyList& binary(uint16_t id, const QByteArray& d) {
        return tag(0x0102, id).u32(1).data(d);
    }
    // A given count replaces the real one, so a list can claim more or fewer properties than it
    // holds.
    QByteArray value(std::optional<uint32_t> count = std::nullopt) const {
        QByteArray v;
        putU32(v, count.value_or(m_count));
        v.append(m_body);
        return v;
    }

private:
    uint32_t m_count = 0;
    QByteArray m_body;
};

// MAPI identifiers the decoder acts on.
constexpr uint16_t kPidBody = 0x1000;
constexpr uint16_t kPidRtfCompressed = 0x1009;
constexpr uint16_t kPidBodyHtml = 0x1013;
constexpr uint16_t kPidDisplayName = 0x3001;
constexpr uint16_t kPidAttachData = 0x3701;
constexpr uint16_t kPidAttachFilename = 0x3704;
constexpr uint16_t kPidAttachLongFilename = 0x3707;
constexpr uint16_t kPidAttachMimeTag = 0x370E;

} // namespace pv::tnef::test
