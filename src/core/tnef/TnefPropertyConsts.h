#pragma once
// MAPI property types and the property identifiers the decoder acts on, with their raw
// values. A raw identifier maps to the first member that carries it; any other maps to piNull
// (the raw identifier itself stays available on the property tag).

#include <QtGlobal>

namespace pv::tnef {

enum class TTnefPropertyType {
    ptUnspecified,
    ptNull,
    ptI2,
    ptLong,
    ptR4,
    ptDouble,
    ptCurrency,
    ptAppTime,
    ptError,
    ptBoolean,
    ptObject,
    ptI8,
    ptString8,
    ptUnicode,
    ptSysTime,
    ptClassId,
    ptBinary,
    ptMultiValued
};

inline constexpr quint16 kMultiValuedBit = 0x1000;

enum class TTnefPropertyId {
    piAttachContentBase,
    piAttachContentId,
    piAttachContentLocation,
    piAttachData,
    piAttachDisposition,
    piAttachFilename,
    piAttachLongFilename,
    piAttachMimeTag,
    piBody,
    piBodyHtml,
    piDisplayName,
    piNull,
    piRtfCompressed
};

quint16 rawPropertyType(TTnefPropertyType type);
// The raw type with its multi-valued bit cleared; an unknown one is ptUnspecified.
TTnefPropertyType propertyTypeFromRaw(quint16 raw);

quint16 rawPropertyId(TTnefPropertyId id);
TTnefPropertyId propertyIdFromRaw(quint16 raw);

// Bytes per value of a fixed-length type; -1 for the variable-length types (ptObject,
// ptString8, ptUnicode, ptBinary), whose values carry their own length.
int fixedValueLength(TTnefPropertyType type);
bool isVariableLength(TTnefPropertyType type);

} // namespace pv::tnef
