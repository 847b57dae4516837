/*
 * Translates property types and identifiers between enum members and raw stream values by linear
 * search of two constant tables. The type table also holds the width of each value, which tells a
 * reader how far to advance, so a wrong width there would misplace everything read after it.
 */
#include "core/tnef/TnefPropertyConsts.h"

namespace pv::tnef {

namespace {

using P = TTnefPropertyType;
using I = TTnefPropertyId;

// One row ties a type to its raw value and its size in the stream, which can exceed the size of
// the value itself: ptI2 takes 4 bytes.
struct TypeEntry {
    P member;
    quint16 raw;
    int length; // bytes per value; -1 = 4-byte length, then the data padded to 4
};

constexpr TypeEntry kTypes[] = {
    {P::ptUnspecified, 0x0000, 0}, {P::ptNull, 0x0001, 0},     {P::ptI2, 0x0002, 4},
    {P::ptLong, 0x0003, 4},        {P::ptR4, 0x0004, 4},       {P::ptDouble, 0x0005, 8},
    {P::ptCurrency, 0x0006, 8},    {P::ptAppTime, 0x0007, 8},  {P::ptError, 0x000A, 4},
    {P::ptBoolean, 0x000B, 4},     {P::ptObject, 0x000D, -1},  {P::ptI8, 0x0014, 8},
    {P::ptString8, 0x001E, -1},    {P::ptUnicode, 0x001F, -1}, {P::ptSysTime, 0x0040, 8},
    {P::ptClassId, 0x0048, 16},    {P::ptBinary, 0x0102, -1},  {P::ptMultiValued, 0x1000, 0},
};

struct IdEntry {
    I member;
    quint16 raw;
};

// In member order, so the first match wins.
constexpr IdEntry kIds[] = {
    {I::piAttachContentBase, 0x3711},
    {I::piAttachContentId, 0x3712},
    {I::piAttachContentLocation, 0x3713},
    {I::piAttachData, 0x3701},
    {I::piAttachDisposition, 0x3716},
    {I::piAttachFilename, 0x3704},
    {I::piAttachLongFilename, 0x3707},
    {I::piAttachMimeTag, 0x370E},
    {I::piBody, 0x1000},
    {I::piBodyHtml, 0x1013},
    {I::piDisplayName, 0x3001},
    {I::piNull, 0x0000},
    {I::piRtfCompressed, 0x1009},
};

const TypeEntry* typeEntry(P type) {
    for (const auto& e : kTypes) {
        if (e.member == type) return &e;
    }
    return nullptr;
}

} // namespace

quint16 rawPropertyType(TTnefPropertyType type) {
    const TypeEntry* e = typeEntry(type);
    return e ? e->raw : 0;
}

// The flag is masked off before the search, so 0x101F becomes 0x001F and gives ptUnicode. The
// caller must test kMultiValuedBit on the raw value itself.
TTnefPropertyType propertyTypeFromRaw(quint16 raw) {
    const quint16 plain = raw & quint16(~kMultiValuedBit);
    for (const auto& e : kTypes) {
        if (e.raw == plain) return e.member;
    }
    return P::ptUnspecified;
}

// A member without a row gives 0, the same value that piNull has.
quint16 rawPropertyId(TTnefPropertyId id) {
    for (const auto& e : kIds) {
        if (e.member == id) return e.raw;
    }
    return 0;
}

TTnefPropertyId propertyIdFromRaw(quint16 raw) {
    for (const auto& e : kIds) {
        if (e.raw == raw) return e.member;
    }
    return I::piNull;
}

// A result of 0 means that the value takes no bytes in the stream, as for ptNull and
// ptUnspecified.
int fixedValueLength(TTnefPropertyType type) {
    const TypeEntry* e = typeEntry(type);
    return e ? e->length : 0;
}

bool isVariableLength(TTnefPropertyType type) {
    return fixedValueLength(type) < 0;
}

} // namespace pv::tnef
