/*
 * Translates attribute levels, types and tags between enum members and their raw stream numbers,
 * in both directions, by linear search through constant tables. Unknown raw levels and types are
 * reported as false, while an unknown raw tag becomes agNull.
 */
#include "core/tnef/TnefAttributeConsts.h"

#include <iterator>

namespace pv::tnef {

namespace {

template <typename E, typename R> struct Entry {
    E member;
    R raw;
};

using L = TTnefAttributeLevel;
using T = TTnefAttributeType;
using G = TTnefAttributeTag;

constexpr Entry<L, quint8> kLevels[] = {{L::alMessage, 1}, {L::alAttachment, 2}};

constexpr Entry<T, quint32> kTypes[] = {
    {T::atTriples, 0x00000}, {T::atString, 0x10000}, {T::atText, 0x20000}, {T::atDate, 0x30000},
    {T::atShort, 0x40000},   {T::atLong, 0x50000},   {T::atByte, 0x60000}, {T::atWord, 0x70000},
    {T::atDWord, 0x80000},   {T::atMax, 0x90000}};

// The high word of a raw tag matches a raw type from kTypes: agAttachTitle, 0x00018010, is 0x10000
// (atString) plus 0x8010.
constexpr Entry<G, quint32> kTags[] = {
    {G::agNull, 0x00000000},
    {G::agOwner, 0x00060000},
    {G::agSentFor, 0x00060001},
    {G::agDelegate, 0x00060002},
    {G::agOriginalMessageClass, 0x00070006},
    {G::agDateStart, 0x00030006},
    {G::agDateEnd, 0x00030007},
    {G::agAidOwner, 0x00050008},
    {G::agRequestResponse, 0x00040009},
    {G::agFrom, 0x00008000},
    {G::agSubject, 0x00018004},
    {G::agDateSent, 0x00038005},
    {G::agDateReceived, 0x00038006},
    {G::agMessageStatus, 0x00068007},
    {G::agMessageClass, 0x00078008},
    {G::agMessageId, 0x00018009},
    {G::agParentId, 0x0001800A},
    {G::agConversationId, 0x0001800B},
    {G::agBody, 0x0002800C},
    {G::agPriority, 0x0004800D},
    {G::agAttachData, 0x0006800F},
    {G::agAttachTitle, 0x00018010},
    {G::agAttachMetaFile, 0x00068011},
    {G::agAttachCreateDate, 0x00038012},
    {G::agAttachModifyDate, 0x00038013},
    {G::agDateModified, 0x00038020},
    {G::agAttachTransportFilename, 0x00069001},
    {G::agAttachRenderData, 0x00069002},
    {G::agMapiProperties, 0x00069003},
    {G::agRecipientTable, 0x00069004},
    {G::agAttachment, 0x00069005},
    {G::agTnefVersion, 0x00089006},
    {G::agOemCodepage, 0x00069007},
};
// Adding or dropping a row stops the build until this count is changed too.
static_assert(std::size(kTags) == 33);

template <typename E, typename R, size_t N> R rawOf(const Entry<E, R> (&table)[N], E member) {
    for (const auto& e : table) {
        if (e.member == member) return e.raw;
    }
    // A member without a row yields 0, which is also the raw value of atTriples and agNull, so
    // callers cannot tell these cases apart.
    return R{};
}

// Writes member only on a match; attributeTagFromRaw relies on this to keep its preset value.
template <typename E, typename R, size_t N>
bool memberOf(const Entry<E, R> (&table)[N], R raw, E& member) {
    for (const auto& e : table) {
        if (e.raw == raw) {
            member = e.member;
            return true;
        }
    }
    return false;
}

} // namespace

quint8 rawAttributeLevel(TTnefAttributeLevel level) {
    return rawOf(kLevels, level);
}
quint32 rawAttributeType(TTnefAttributeType type) {
    return rawOf(kTypes, type);
}
quint32 rawAttributeTag(TTnefAttributeTag tag) {
    return rawOf(kTags, tag);
}

// Raw 2 gives alAttachment and true; raw 3 gives false and leaves level as the caller set it.
bool attributeLevelFromRaw(quint8 raw, TTnefAttributeLevel& level) {
    return memberOf(kLevels, raw, level);
}

bool attributeTypeFromRaw(quint32 raw, TTnefAttributeType& type) {
    return memberOf(kTypes, raw, type);
}

TTnefAttributeTag attributeTagFromRaw(quint32 raw) {
    // Preset as the fallback, which is why the result of memberOf can be ignored. Raw 0 also gives
    // agNull, through its own row.
    TTnefAttributeTag tag = TTnefAttributeTag::agNull;
    memberOf(kTags, raw, tag);
    return tag;
}

} // namespace pv::tnef
