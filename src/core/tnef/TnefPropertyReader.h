#pragma once
// TTnefPropertyReader walks the MAPI property list inside an agMapiProperties or agAttachment
// attribute, property by property and value by value, on the attribute's TTnefReader (the
// bytes it reads count towards that attribute's checksum). Unread values are skipped.

#include "core/tnef/Streams.h"
#include "core/tnef/TnefPropertyTag.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace pv::tnef {

class TTnefReader;

class TTnefPropertyReader {
public:
    explicit TTnefPropertyReader(TTnefReader& AReader);
    ~TTnefPropertyReader();
    TTnefPropertyReader(const TTnefPropertyReader&) = delete;
    TTnefPropertyReader& operator=(const TTnefPropertyReader&) = delete;

    // Moves to the next property, skipping what is left of the current one. False when all
    // properties have been walked (the attribute's checksum is then validated).
    bool NextProperty();
    // Moves to the next value of the current property; false when none is left.
    bool NextValue();

    // The current value as text (ptString8, ptBinary in the stream's code page; ptUnicode).
    QString ReadStringValue();
    // The current value's bytes (padding included; 16 bytes for ptClassId).
    QByteArray ReadBytesValue();
    QByteArray ReadBytes(qint64 ALength);
    void ReadBytes(OutputStream& ADestination, qint64 ALength);

    // Tag and name are replaced at every NextProperty; do not keep them.
    const TTnefPropertyTag* PropertyTag() const { return FPropertyTag.get(); }
    const TTnefPropertyName* PropertyName() const { return FPropertyName.get(); }
    qint64 ValueLength() const { return FValueLength; }
    // The current value's length as stored, without the padding to a multiple of 4.
    qint64 StoredValueLength() const { return m_storedValueLength; }
    qint32 ValueCount() const { return FValueCount; }
    TTnefReader& Reader() const { return FReader; }

private:
    void skipRestOfProperty();
    void finishCurrentValue();
    void readName();
    // Reads n bytes, then the zero bytes that pad them to a multiple of 4.
    QByteArray readPadded(qint64 n);

    TTnefReader& FReader;
    qint32 FPropertyCount = -1;
    qint32 FPropertyIndex = 0;
    qint32 FValueIndex = 0;
    qint64 FPropertyValueStart = 0;
    qint64 FValueLength = 0;
    std::unique_ptr<TTnefPropertyName> FPropertyName;
    std::unique_ptr<TTnefPropertyTag> FPropertyTag;
    qint32 FValueCount = -1;
    qint64 m_storedValueLength = 0;
    bool m_valueCountKnown = false;
    bool m_finished = false;
};

// UTF-16LE text with its trailing zero pairs (terminator, padding) removed.
QString decodeUtf16Le(QByteArrayView bytes);

} // namespace pv::tnef
