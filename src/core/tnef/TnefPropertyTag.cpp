/*
 * Splits a raw property type and identifier into the parts a property reader branches on, and
 * builds GUIDs from stream bytes.
 */
#include "core/tnef/TnefPropertyTag.h"

namespace pv::tnef {

TTnefPropertyTag::TTnefPropertyTag(qint16 APropertyType, qint16 AId)
    : FId(propertyIdFromRaw(quint16(AId))),
      FPropertyType(propertyTypeFromRaw(quint16(APropertyType))), FRawId(AId),
      FMultiValued((quint16(APropertyType) & kMultiValuedBit) != 0) {}

// Without the cast, identifiers from 0x8000 up would be negative and fail the range test.
bool TTnefPropertyTag::IsNamed() const {
    const quint16 id = quint16(FRawId);
    return id >= 0x8000 && id <= 0xFFFE;
}

// Fewer than 16 bytes give a null GUID.
QUuid guidFromBytes(QByteArrayView b) {
    if (b.size() < 16) return QUuid();
    auto u = [&](int i) { return quint32(quint8(b[i])); };
    return QUuid(u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24), ushort(u(4) | (u(5) << 8)),
                 ushort(u(6) | (u(7) << 8)), uchar(b[8]), uchar(b[9]), uchar(b[10]), uchar(b[11]),
                 uchar(b[12]), uchar(b[13]), uchar(b[14]), uchar(b[15]));
}

} // namespace pv::tnef
