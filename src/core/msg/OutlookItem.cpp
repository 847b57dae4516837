/*
 * Answers Outlook-style calls from a parsed message. Opening runs from bytes to CompoundFile to
 * MsgMessage, which OlMailItem then wraps. The item, its attachments and its accessors share
 * ownership of that message, so any of them may outlive the item. Values are looked up in property
 * bags by tag, and bodies, times and names fall back to other properties when the preferred one is
 * missing. Attachment content that is itself a storage is rebuilt through the compound file
 * writer.
 */
#include "core/msg/OutlookItem.h"

#include "core/base/TextCodec.h"
#include "core/msg/HtmlText.h"
#include "core/msg/MsgWriter.h"
#include "core/rtf/CompressedRtf.h"
#include "core/rtf/RtfText.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace pv::msg {

namespace {

// These are property ids, the upper 16 bits of a tag; propTag adds the value type as the lower 16,
// so 0x0E06 as a time is 0x0E060040.
constexpr std::uint16_t kPidTagSubject = 0x0037;
constexpr std::uint16_t kPidTagMessageDeliveryTime = 0x0E06;
constexpr std::uint16_t kPidTagClientSubmitTime = 0x0039;
constexpr std::uint16_t kPidTagCreationTime = 0x3007;
constexpr std::uint16_t kPidTagBody = 0x1000;
constexpr std::uint16_t kPidTagHtml = 0x1013;
constexpr std::uint16_t kPidTagRtfCompressed = 0x1009;
constexpr std::uint16_t kPidTagInternetCodepage = 0x3FDE;
constexpr std::uint16_t kPidTagDisplayName = 0x3001;
constexpr std::uint16_t kPidTagAttachDataBinary = 0x3701;
constexpr std::uint16_t kPidTagAttachFilename = 0x3704;
constexpr std::uint16_t kPidTagAttachMethod = 0x3705;
constexpr std::uint16_t kPidTagAttachLongFilename = 0x3707;

Error notFound(const QString& schemaName) {
    return makeError(
        ErrorCode::NotFound,
        QStringLiteral("プロパティ \"%1\" が不明か、見つかりません。").arg(schemaName));
}

// Pads to 8 lower-case digits: tag 0x00390040 ends in "0x00390040", keeping its leading zeros.
QString tagSchemaName(std::uint32_t tag) {
    return kPropTagNamespace + QStringLiteral("0x%1").arg(tag, 8, 16, QLatin1Char('0'));
}

// The raw property a schema name addresses in bag, or null.
const PropertyBag::Raw* lookup(const MsgMessage& msg, const PropertyBag& bag,
                               const QString& schemaName) {
    // The patterns are static so that they are compiled once, and they accept hex digits in either
    // case.
    static const QRegularExpression proptag(
        QStringLiteral("^http://schemas\\.microsoft\\.com/mapi/proptag/0x([0-9a-f]{8})$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression byId(
        QStringLiteral("^http://schemas\\.microsoft\\.com/mapi/id/(\\{[0-9a-f-]{36}\\})/"
                       "([0-9a-f]{4})([0-9a-f]{4})$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression byString(
        QStringLiteral("^http://schemas\\.microsoft\\.com/mapi/string/(\\{[0-9a-f-]{36}\\})/(.+)$"),
        QRegularExpression::CaseInsensitiveOption);

    if (const auto m = proptag.match(schemaName); m.hasMatch())
        return bag.find(m.captured(1).toUInt(nullptr, 16));
    // The first four digits are the name's number within the GUID, not the property id; the file's
    // name map gives the id, and the last four digits are the type. A suffix of 82050040 asks for
    // name 0x8205 as type 0x0040.
    if (const auto m = byId.match(schemaName); m.hasMatch()) {
        const QUuid guid(m.captured(1));
        const auto id = msg.names().idFor(guid, m.captured(2).toUInt(nullptr, 16));
        if (!id) return nullptr;
        return bag.find(propTag(*id, std::uint16_t(m.captured(3).toUInt(nullptr, 16))));
    }
    if (const auto m = byString.match(schemaName); m.hasMatch()) {
        const auto id = msg.names().idFor(QUuid(m.captured(1)), m.captured(2));
        if (!id) return nullptr;
        // A string name carries no type, so the first property with the mapped id matches,
        // whatever its type.
        for (const auto& [tag, raw] : bag.all())
            if ((tag >> 16) == *id) return &raw;
    }
    return nullptr;
}

} // namespace

Result<QVariant> OlPropertyAccessor::GetProperty(const QString& schemaName) const {
    const PropertyBag::Raw* raw = lookup(*m_message, *m_bag, schemaName);
    if (!raw) return notFound(schemaName);
    Result<QVariant> v = m_message->decode(*raw);
    // A value that is present but cannot be decoded is reported like a missing one.
    if (!v) return notFound(schemaName);
    return v;
}

QByteArray rtfBody(const MsgMessage& message) {
    const std::optional<QByteArray> compressed =
        message.binaryOf(message.props(), kPidTagRtfCompressed);
    // Missing and damaged RTF both give empty bytes, so callers need only test for emptiness.
    if (!compressed) return {};
    Result<QByteArray> rtf = rtf::decompressRtf(*compressed);
    return rtf ? std::move(rtf).value() : QByteArray();
}

// Uses the delivery time alone, so sent items and drafts without one get an error here;
// messageTime has the fallbacks.
Result<QDateTime> OlMailItem::ReceivedTime() const {
    const std::uint32_t tag = propTag(kPidTagMessageDeliveryTime, PtSysTime);
    const PropertyBag::Raw* raw = m_message->props().find(tag);
    if (!raw) return notFound(tagSchemaName(tag));
    Result<QVariant> v = m_message->decode(*raw);
    if (!v) return notFound(tagSchemaName(tag));
    return v->toDateTime().toLocalTime();
}

std::optional<QDateTime> OlMailItem::messageTime() const {
    // The order sets the priority. A time that is missing, undecodable or invalid passes the turn
    // to the next one.
    for (std::uint16_t id :
         {kPidTagMessageDeliveryTime, kPidTagClientSubmitTime, kPidTagCreationTime}) {
        const PropertyBag::Raw* raw = m_message->props().find(propTag(id, PtSysTime));
        if (!raw) continue;
        Result<QVariant> v = m_message->decode(*raw);
        if (!v) continue;
        const QDateTime t = v->toDateTime();
        if (t.isValid()) return t.toLocalTime();
    }
    return std::nullopt;
}

QString OlMailItem::Subject() const {
    return m_message->string(kPidTagSubject);
}

QString OlMailItem::body() const {
    // Presence decides, not content: a plain body that is held but empty is returned as it is,
    // without trying RTF or HTML.
    if (m_message->props().find(propTag(kPidTagBody, PtUnicode)))
        return m_message->string(kPidTagBody);
    const QByteArray rtf = rtfBody(*m_message);
    if (!rtf.isEmpty()) {
        const QString text = rtf::textFromRtf(rtf);
        // RTF that yields only white space counts as no body, so the HTML still gets its chance.
        if (!text.trimmed().isEmpty()) return text;
    }
    // A message that holds its body only as HTML: the text of the HTML.
    const QString html = htmlbody();
    return html.isEmpty() ? QString() : plainTextFromHtml(html);
}

QString OlMailItem::htmlbody() const {
    const PropertyBag& props = m_message->props();
    // HTML held as a string property needs no code page handling here, unlike the binary form
    // below.
    if (props.find(propTag(kPidTagHtml, PtUnicode))) return m_message->string(kPidTagHtml);
    if (const std::optional<QByteArray> html = m_message->binaryOf(props, kPidTagHtml)) {
        // A UTF-8 byte order mark overrides the declared code page, and its 3 bytes are dropped
        // from the text.
        if (html->startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(html->mid(3));
        int cp = int(m_message->integerOf(props, kPidTagInternetCodepage).value_or(0));
        // With no usable Internet code page, the HTML is decoded with the one for the message's
        // 8-bit strings.
        if (cp <= 0) cp = m_message->string8CodePage();
        return base::decodeCodePage(*html, cp);
    }
    const QByteArray rtf = rtfBody(*m_message);
    // Only RTF that wraps original HTML is converted; ordinary RTF gives an empty result, so the
    // message counts as having no HTML.
    if (!rtf.isEmpty() && rtf::isHtmlEncapsulated(rtf)) return rtf::htmlFromRtf(rtf);
    return {};
}

Result<OlAttachment> OlAttachments::Item(int index) const {
    // With a Count of 3, indexes 1 to 3 are accepted and stored as 0 to 2. OlAttachment does no
    // range check of its own, so this is the guard.
    if (index < 1 || index > Count())
        return makeError(ErrorCode::NotFound, QStringLiteral("配列のインデックスが範囲外です。"));
    return OlAttachment(m_message, index - 1);
}

QString OlAttachment::DisplayName() const {
    const MsgAttachment& a = attachment();
    for (std::uint16_t id :
         {kPidTagDisplayName, kPidTagAttachLongFilename, kPidTagAttachFilename}) {
        const QString s = m_message->stringOf(a.props, id);
        // An empty name counts as missing and the next one is tried.
        if (!s.isEmpty()) return s;
    }
    if (a.embedded) return a.embedded->string(kPidTagSubject);
    return {};
}

OlPropertyAccessor OlAttachment::PropertyAccessor() const {
    // The bag pointer refers into the message, which the accessor keeps alive through its shared
    // pointer.
    return {m_message, &attachment().props};
}

std::shared_ptr<const MsgMessage> OlAttachment::embeddedMessage() const {
    return attachment().embedded;
}

Result<QByteArray> OlAttachment::content() const {
    const MsgAttachment& a = attachment();
    // Embedded messages come first, since they are stored as a storage and must be rebuilt as a
    // file.
    if (a.embedded) return writeMessageAsMsg(*a.embedded);
    const std::optional<qint64> method = m_message->integerOf(a.props, kPidTagAttachMethod);
    // When the object property is absent, control falls through to the plain binary data below.
    if (method && *method == 6) // an OLE object: its storage as a compound file
        if (const PropertyBag::Raw* obj = a.props.find(propTag(kPidTagAttachDataBinary, PtObject)))
            return writeStorageAsCompoundFile(m_message->file(), obj->storageId);
    if (const std::optional<QByteArray> data =
            m_message->binaryOf(a.props, kPidTagAttachDataBinary))
        return *data;
    return makeError(ErrorCode::NotFound, QStringLiteral("添付ファイルの内容がありません"));
}

Result<void> OlAttachment::SaveAsFile(const QString& path) const {
    // The content is fetched before the file is opened, so an attachment without content leaves
    // path untouched.
    Result<QByteArray> data = content();
    if (!data) return data.errorValue();
    // QSaveFile replaces path only on commit, so a failed or short write keeps any file already
    // there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit())
        return makeError(ErrorCode::Io, QStringLiteral("ファイルに書き込めません: %1").arg(path));
    return {};
}

Result<OlMailItem> openSharedItemFromBytes(QByteArray bytes) {
    Result<CompoundFile> cfb = CompoundFile::open(std::move(bytes));
    if (!cfb) return cfb.errorValue();
    // The compound file is shared because attachments are still read from it when they are saved,
    // long after opening.
    auto file = std::make_shared<const CompoundFile>(std::move(cfb).value());
    Result<std::shared_ptr<MsgMessage>> msg = MsgMessage::read(std::move(file));
    if (!msg) return msg.errorValue();
    return OlMailItem(std::move(msg).value());
}

Result<OlMailItem> OpenSharedItem(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return makeError(ErrorCode::Io, QStringLiteral("ファイルを開けません: %1").arg(path));
    // The whole file is read into memory, so the item does not depend on path afterwards.
    return openSharedItemFromBytes(f.readAll());
}

} // namespace pv::msg
