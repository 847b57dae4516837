/*
 * Steps through a counted property list on a shared TTnefReader, which alone holds the stream
 * position. NextProperty reads a tag and an optional name, NextValue then finds the start and
 * length of a value, and the read methods consume it. Both steps first skip what the caller left
 * unread, by comparing the stream position with the recorded start and length. NextValue must
 * therefore come before a typed read, which takes its size from that length.
 */
#include "core/tnef/TnefPropertyReader.h"

#include "core/tnef/TnefError.h"
#include "core/tnef/TnefReader.h"

namespace pv::tnef {

namespace {
// Adding 3 and clearing the low two bits gives 8 for 5 and leaves 8 at 8.
qint64 roundUp4(qint64 n) {
    return (n + 3) & ~qint64(3);
}
} // namespace

// An odd last byte is ignored. The bytes 41 00 42 00 00 00 lose their final pair and give "AB";
// zero pairs inside the text stay.
QString decodeUtf16Le(QByteArrayView bytes) {
    qsizetype n = bytes.size() & ~qsizetype(1);
    while (n >= 2 && bytes[n - 1] == '\0' && bytes[n - 2] == '\0')
        n -= 2;
    QString text(n / 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < n; i += 2)
        out[i / 2] = QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8)));
    return text;
}

TTnefPropertyReader::TTnefPropertyReader(TTnefReader& AReader) : FReader(AReader) {}

TTnefPropertyReader::~TTnefPropertyReader() = default;

// The property count is read on the first call, so constructing the reader consumes nothing. Once
// the end is reached, m_finished keeps later calls from touching the stream, which by then may
// stand past the checksum.
bool TTnefPropertyReader::NextProperty() {
    if (m_finished) return false;
    // This must run before the new tag is read, since the skipping relies on the old tag and value
    // state.
    if (FPropertyIndex > 0) skipRestOfProperty();
    if (FPropertyCount < 0) {
        FPropertyCount = FReader.ReadInt32();
        if (FPropertyCount < 0) raise(msg::kInvalidPropertyCount);
    }
    if (FPropertyIndex >= FPropertyCount) {
        m_finished = true;
        FReader.ValidateChecksum();
        return false;
    }
    FValueCount = -1;
    m_valueCountKnown = false;
    FValueIndex = 0;
    FValueLength = 0;
    m_storedValueLength = 0;

    const qint16 rawType = FReader.ReadInt16();
    const qint16 rawId = FReader.ReadInt16();
    FPropertyTag = std::make_unique<TTnefPropertyTag>(rawType, rawId);
    FPropertyName.reset();
    // The name lies between the tag and the values, so it has to be consumed here even if nobody
    // asks for it.
    if (FPropertyTag->IsNamed()) readName();

    FPropertyValueStart = FReader.RawReadPosition();
    ++FPropertyIndex;
    return true;
}

// After the GUID comes a kind: 1 is followed by a byte length and padded UTF-16 text, 0 by a
// numeric identifier.
void TTnefPropertyReader::readName() {
    const QUuid guid = guidFromBytes(FReader.ReadBytes(16));
    const qint32 kind = FReader.ReadInt32();
    if (kind == 1) {
        // Read as unsigned, a length with its top bit set becomes a large positive number, which
        // ReadBytes checks against the stream.
        const qint64 length = qint64(quint32(FReader.ReadInt32()));
        const QByteArray bytes = readPadded(length);
        FPropertyName = std::make_unique<TTnefPropertyName>(TTnefNameIdKind::ikName,
                                                            decodeUtf16Le(bytes), guid, 0);
    } else if (kind == 0) {
        const qint32 id = FReader.ReadInt32();
        FPropertyName =
            std::make_unique<TTnefPropertyName>(TTnefNameIdKind::ikId, QString(), guid, id);
    } else {
        raise(msg::kInvalidNameId);
    }
}

QByteArray TTnefPropertyReader::readPadded(qint64 n) {
    QByteArray bytes = FReader.ReadBytes(n);
    // Six bytes are followed by two of padding; a multiple of 4 has none.
    if (n % 4 != 0) FReader.SkipBytes(4 - n % 4);
    return bytes;
}

bool TTnefPropertyReader::NextValue() {
    if (!FPropertyTag) return false;
    // A value left unread (or partly read) is skipped, so the next one is found intact.
    finishCurrentValue();
    const TTnefPropertyType type = FPropertyTag->PropertyType();
    const bool variable = isVariableLength(type);
    if (!m_valueCountKnown) {
        // A count is stored for multi-valued and for variable-length types, even when there is one
        // value. A single fixed-length value has no count, so 1 is assumed.
        if (FPropertyTag->IsMultiValued() || variable) {
            FValueCount = FReader.ReadInt32();
            FPropertyValueStart = FReader.RawReadPosition();
        } else {
            FValueCount = 1;
        }
        m_valueCountKnown = true;
    }
    // A count of zero or below ends the property at once.
    if (FValueIndex >= FValueCount) return false;
    if (variable) {
        const qint64 length = qint64(quint32(FReader.ReadInt32()));
        FPropertyValueStart = FReader.RawReadPosition();
        // The padded length governs skipping and the stored one tells where the content ends: 5
        // stored bytes occupy 8.
        FValueLength = roundUp4(length);
        m_storedValueLength = length;
    } else {
        FPropertyValueStart = FReader.RawReadPosition();
        FValueLength = fixedValueLength(type);
        m_storedValueLength = FValueLength;
    }
    // From here the index counts the values entered, the current one included, and
    // finishCurrentValue takes 0 to mean none.
    ++FValueIndex;
    return true;
}

void TTnefPropertyReader::finishCurrentValue() {
    if (FValueIndex == 0) return;
    const qint64 end = FPropertyValueStart + FValueLength;
    const qint64 position = FReader.RawReadPosition();
    if (position < end)
        FReader.SkipBytes(end - position);
    else if (position > end)
        raise(msg::kPropertyOverread);
}

void TTnefPropertyReader::skipRestOfProperty() {
    while (NextValue()) {
        if (!isVariableLength(FPropertyTag->PropertyType())) {
            // Fixed-length values follow one another: skip this one and all after it at once,
            // so a huge count of empty values costs nothing.
            const qint64 values = qint64(FValueCount) - FValueIndex + 1;
            FReader.SkipBytes(FValueLength * values);
            FValueIndex = FValueCount;
            FPropertyValueStart = FReader.RawReadPosition();
            // With start at the current position and length 0, a later finishCurrentValue finds
            // nothing to skip.
            FValueLength = 0;
            break;
        }
    }
}

// Reads the padded length and then strips all trailing zeros, which removes terminator and padding
// together. An empty result is a null QString, and types other than text or binary raise an error.
QString TTnefPropertyReader::ReadStringValue() {
    const TTnefPropertyType type =
        PropertyTag() ? PropertyTag()->PropertyType() : TTnefPropertyType::ptUnspecified;
    switch (type) {
    case TTnefPropertyType::ptString8:
    case TTnefPropertyType::ptBinary: {
        QByteArray bytes = FReader.ReadBytes(FValueLength);
        qsizetype n = bytes.size();
        while (n > 0 && bytes[n - 1] == '\0')
            --n;
        bytes.truncate(n);
        return bytes.isEmpty() ? QString() : FReader.GetEncoding().decode(bytes);
    }
    case TTnefPropertyType::ptUnicode:
        return decodeUtf16Le(FReader.ReadBytes(FValueLength));
    default:
        raise(msg::kInvalidPropertyValue);
    }
}

QByteArray TTnefPropertyReader::ReadBytesValue() {
    const TTnefPropertyType type =
        PropertyTag() ? PropertyTag()->PropertyType() : TTnefPropertyType::ptUnspecified;
    switch (type) {
    case TTnefPropertyType::ptObject:
    case TTnefPropertyType::ptString8:
    case TTnefPropertyType::ptUnicode:
    case TTnefPropertyType::ptBinary:
        return FReader.ReadBytes(FValueLength);
    case TTnefPropertyType::ptClassId:
        return FReader.ReadBytes(16);
    default:
        raise(msg::kInvalidPropertyValue);
    }
}

QByteArray TTnefPropertyReader::ReadBytes(qint64 ALength) {
    return FReader.ReadBytes(ALength);
}

void TTnefPropertyReader::ReadBytes(OutputStream& ADestination, qint64 ALength) {
    FReader.ReadBytes(ADestination, ALength);
}

} // namespace pv::tnef
