#pragma once
// TNEF attribute levels, types and tags with their raw stream values. Each raw value is
// looked up in a constant table by linear search; an unknown tag maps to agNull.

#include <QtGlobal>

namespace pv::tnef {

enum class TTnefAttributeLevel { alMessage, alAttachment };

enum class TTnefAttributeType {
    atTriples,
    atString,
    atText,
    atDate,
    atShort,
    atLong,
    atByte,
    atWord,
    atDWord,
    atMax
};

enum class TTnefAttributeTag {
    agNull,
    agOwner,
    agSentFor,
    agDelegate,
    agOriginalMessageClass,
    agDateStart,
    agDateEnd,
    agAidOwner,
    agRequestResponse,
    agFrom,
    agSubject,
    agDateSent,
    agDateReceived,
    agMessageStatus,
    agMessageClass,
    agMessageId,
    agParentId,
    agConversationId,
    agBody,
    agPriority,
    agAttachData,
    agAttachTitle,
    agAttachMetaFile,
    agAttachCreateDate,
    agAttachModifyDate,
    agDateModified,
    agAttachTransportFilename,
    agAttachRenderData,
    agMapiProperties,
    agRecipientTable,
    agAttachment,
    agTnefVersion,
    agOemCodepage
};

// Raw values.
quint8 rawAttributeLevel(TTnefAttributeLevel level);
quint32 rawAttributeType(TTnefAttributeType type);
quint32 rawAttributeTag(TTnefAttributeTag tag);

// Lookups by raw value. Level and type report whether the value is known; a tag that is not
// in the table is agNull.
bool attributeLevelFromRaw(quint8 raw, TTnefAttributeLevel& level);
bool attributeTypeFromRaw(quint32 raw, TTnefAttributeType& type);
TTnefAttributeTag attributeTagFromRaw(quint32 raw);

} // namespace pv::tnef
