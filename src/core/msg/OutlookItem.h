#pragma once
// The stand-in for the Outlook object model calls made when importing a .msg file:
// OpenSharedItem, the item's PropertyAccessor.GetProperty by schema name, ReceivedTime,
// Subject, body, htmlbody and Attachments (Count, Item, SaveAsFile), answered from the file.

#include "core/base/Result.h"
#include "core/msg/MsgProperties.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace pv::msg {

// The namespace of property tags in schema names: this + "0x" + 8 lower-case hex digits.
inline const QString kPropTagNamespace =
    QStringLiteral("http://schemas.microsoft.com/mapi/proptag/");

// Reads one object's properties by schema name, as Outlook's PropertyAccessor does.
class OlPropertyAccessor {
public:
    OlPropertyAccessor(std::shared_ptr<const MsgMessage> message, const PropertyBag* bag)
        : m_message(std::move(message)), m_bag(bag) {}

    // schemaName: ".../mapi/proptag/0xIIIITTTT", ".../mapi/id/{GUID}/IIIITTTT" or
    // ".../mapi/string/{GUID}/name". Strings come as QString, binaries as QByteArray,
    // times as UTC QDateTime, integers, doubles and booleans as such. A property the
    // object does not hold is an error, worded as Outlook words it.
    Result<QVariant> GetProperty(const QString& schemaName) const;

private:
    std::shared_ptr<const MsgMessage> m_message;
    const PropertyBag* m_bag;
};

class OlAttachment {
public:
    OlAttachment(std::shared_ptr<const MsgMessage> message, int index)
        : m_message(std::move(message)), m_index(index) {}

    // The default value: PidTagDisplayName, else the long file name, else the file name
    // (for an embedded message without any of them, its subject).
    QString DisplayName() const;
    OlPropertyAccessor PropertyAccessor() const;
    // Writes the attachment's content to path: the data of a file attachment, or a
    // complete .msg file for an embedded message.
    Result<void> SaveAsFile(const QString& path) const;
    // The content SaveAsFile writes.
    Result<QByteArray> content() const;
    // The embedded message of an attachment of that kind, else null.
    std::shared_ptr<const MsgMessage> embeddedMessage() const;

private:
    const MsgAttachment& attachment() const { return m_message->attachments()[size_t(m_index)]; }
    std::shared_ptr<const MsgMessage> m_message;
    int m_index;
};

class OlAttachments {
public:
    explicit OlAttachments(std::shared_ptr<const MsgMessage> message)
        : m_message(std::move(message)) {}
    int Count() const { return int(m_message->attachments().size()); }
    // index counts from 1, as in Outlook; out of range is an error.
    Result<OlAttachment> Item(int index) const;

private:
    std::shared_ptr<const MsgMessage> m_message;
};

class OlMailItem {
public:
    explicit OlMailItem(std::shared_ptr<const MsgMessage> message)
        : m_message(std::move(message)) {}

    OlPropertyAccessor PropertyAccessor() const { return {m_message, &m_message->props()}; }
    // PidTagMessageDeliveryTime as local time; an error when the file holds none.
    Result<QDateTime> ReceivedTime() const;
    // The time a message is dated by, as local time: delivered (received mail), else submitted
    // (sent items), else created (drafts, notes, contacts); nothing when none is held.
    std::optional<QDateTime> messageTime() const;
    QString Subject() const;
    // PidTagBody; without it, the text of the RTF body, else the text of the HTML body.
    QString body() const;
    // PidTagHtml (bytes decoded with the message's code page, or Unicode); without it, the
    // HTML encapsulated in the RTF body; empty for a message that has no HTML.
    QString htmlbody() const;
    OlAttachments Attachments() const { return OlAttachments(m_message); }

    const MsgMessage& message() const { return *m_message; }
    std::shared_ptr<const MsgMessage> messagePtr() const { return m_message; }

private:
    std::shared_ptr<const MsgMessage> m_message;
};

// Opens a .msg file as Outlook's OpenSharedItem does. Fails when the file cannot be read,
// is not a compound file or holds no message properties.
Result<OlMailItem> OpenSharedItem(const QString& path);
Result<OlMailItem> openSharedItemFromBytes(QByteArray bytes);

// The decompressed RTF body (PidTagRtfCompressed) of a message; empty when it has none or
// it is damaged.
QByteArray rtfBody(const MsgMessage& message);

} // namespace pv::msg
