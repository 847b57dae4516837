#pragma once
// Building an Outlook .msg file from properties held in memory: a message with its
// recipients, attachments and embedded messages, named properties mapped into the file's
// own name table. Used where messages come from elsewhere (an Outlook data file) and must
// be kept as .msg files that the .msg reader opens like a saved one.

#include "core/base/Result.h"
#include "core/msg/MsgProperties.h"
#include "core/msg/MsgWriter.h"

#include <QByteArray>
#include <memory>
#include <optional>
#include <vector>

namespace pv::msg {

struct DraftProperty {
    // id << 16 | type. For a named property the id is ignored: the file's name table gives it.
    std::uint32_t tag = 0;
    std::optional<NamedProperty> name;
    // Fixed-size types: the value's little-endian bytes (at most 8). Variable-size types: the
    // bytes of the value (strings without their terminator). Multi-valued fixed-size types:
    // the elements one after another.
    QByteArray value;
    std::vector<QByteArray> elements;   // multi-valued variable-size types
    std::optional<StorageNode> storage; // PT_OBJECT other than an embedded message
};

struct MsgDraft;

struct DraftAttachment {
    std::vector<DraftProperty> props;
    std::shared_ptr<MsgDraft> embedded; // attach method 5: written as its object storage
};

struct MsgDraft {
    std::vector<DraftProperty> props;
    std::vector<std::vector<DraftProperty>> recipients;
    std::vector<DraftAttachment> attachments;
};

// The .msg file of draft (compound file version 3). The same draft always gives the same
// bytes. Fails only when the draft nests embedded messages deeper than a reader follows.
Result<QByteArray> writeMsgFile(const MsgDraft& draft);

// Splits a multi-valued variable-size value in the layout of Outlook data files (count,
// offsets, then the elements) into its elements; nullopt when the layout does not hold.
std::optional<std::vector<QByteArray>> splitCountedElements(const QByteArray& data);

} // namespace pv::msg
