/*
 * Turns the storages of a compound file into property bags and decodes single values on demand.
 * Reading a message loads the named-property map once from the root, then the message's own
 * properties, settles the code page for its 8-bit strings, and goes on to recipients and
 * attachments, recursing into embedded messages. The code page has to be settled before the
 * attachments because an embedded message can inherit it. A bag holds only the 8 raw bytes of a
 * fixed-size value or the directory ids of a larger one, so decoding goes back to the shared file,
 * which each message keeps alive.
 */
#include "core/msg/MsgProperties.h"

#include "core/base/TextCodec.h"

#include <QTimeZone>

#include <algorithm>
#include <cstring>

namespace pv::msg {

namespace {

// Bounds the recursion of readAt. The root message has depth 0, so messages down to depth 32 are
// read; below that the attachment is kept but its embedded pointer stays null.
constexpr int kMaxEmbeddingDepth = 32;
constexpr std::uint16_t kPidTagAttachMethod = 0x3705;
constexpr std::uint16_t kPidTagAttachDataObject = 0x3701;
constexpr std::uint16_t kPidTagMessageCodepage = 0x3FFD;
constexpr std::uint16_t kPidTagMessageLocaleId = 0x3FF1;
constexpr std::uint16_t kPidTagInternetCodepage = 0x3FDE;
constexpr int kAttachEmbeddedMsg = 5;

const QString kPropertiesStream = QStringLiteral("__properties_version1.0");
const QString kNameIdStorage = QStringLiteral("__nameid_version1.0");
const QString kSubstgPrefix = QStringLiteral("__substg1.0_");
const QString kRecipPrefix = QStringLiteral("__recip_version1.0_#");
const QString kAttachPrefix = QStringLiteral("__attach_version1.0_#");

// Builds the value byte by byte, so neither host byte order nor alignment matters: 1F 00 37 00
// gives 0x0037001F. There is no bounds check; the caller must make sure that off + 4 lies within
// b.
quint32 le32(const QByteArray& b, qsizetype off) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + off;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The low half comes first. Needs 8 readable bytes from off.
quint64 le64(const QByteArray& b, qsizetype off) {
    return quint64(le32(b, off)) | quint64(le32(b, off + 4)) << 32;
}

// The first three GUID fields are little-endian numbers and the last eight bytes are taken in
// order. Needs 16 readable bytes from off.
QUuid guidAt(const QByteArray& b, qsizetype off) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + off;
    return QUuid(le32(b, off), ushort(p[4] | p[5] << 8), ushort(p[6] | p[7] << 8), p[8], p[9],
                 p[10], p[11], p[12], p[13], p[14], p[15]);
}

// Width of one element in the packed stream of a multi-valued property, which can be narrower than
// the 8-byte slot of a single value: a PtI2 takes 2 bytes here. 0 means the type has no fixed
// width.
int fixedElementSize(std::uint16_t type) {
    switch (type) {
    case PtI2:
        return 2;
    case PtLong:
    case PtFloat:
    case PtError:
    case PtBoolean:
        return 4;
    case PtDouble:
    case PtCurrency:
    case PtAppTime:
    case PtI8:
    case PtSysTime:
        return 8;
    case PtClsid:
        return 16;
    default:
        return 0;
    }
}

// The tag is padded to eight digits, and toUpper touches only those digits, not the lower-case
// prefix: 0x0037001F gives "__substg1.0_0037001F".
QString substgName(std::uint32_t tag) {
    return kSubstgPrefix + QStringLiteral("%1").arg(tag, 8, 16, QLatin1Char('0')).toUpper();
}

// The tag in a "__substg1.0_TTTTTTTT" name; nullopt for other names and indexed elements.
std::optional<std::uint32_t> tagOfSubstg(const QString& name) {
    // The exact length is what shuts out element streams: "__substg1.0_1234101F-00000000" is nine
    // characters too long.
    if (!name.startsWith(kSubstgPrefix, Qt::CaseInsensitive) ||
        name.size() != kSubstgPrefix.size() + 8)
        return std::nullopt;
    bool ok = false;
    const std::uint32_t tag = name.mid(kSubstgPrefix.size()).toUInt(&ok, 16);
    return ok ? std::optional(tag) : std::nullopt;
}

// The byte count is halved to get UTF-16 units, so an odd last byte is dropped. All trailing nulls
// go, while nulls inside the text stay.
QString unicodeText(const QByteArray& b) {
    QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), b.size() / 2);
    while (s.endsWith(QChar(0)))
        s.chop(1);
    return s;
}

// Takes its own copy because terminators are cut off before the bytes are decoded.
QString string8Text(QByteArray b, int codePage) {
    while (b.endsWith('\0'))
        b.chop(1);
    return base::decodeCodePage(b, codePage);
}

// p must point to 8 readable bytes even for narrower types, since all 8 are copied first. Types
// without a fixed-size value give an invalid QVariant.
QVariant fixedValue(std::uint16_t type, const char* p) {
    QByteArray b(p, 8);
    switch (type) {
    case PtI2:
        // Only the low 16 bits count, and the cast restores the sign: 0xFFFF becomes -1.
        return int(qint16(le32(b, 0) & 0xFFFF));
    case PtLong:
    case PtError:
        return qint32(le32(b, 0));
    case PtBoolean:
        // Only the low 16 bits decide; the other bytes of the slot are ignored.
        return (le32(b, 0) & 0xFFFF) != 0;
    case PtFloat: {
        const quint32 bits = le32(b, 0);
        float f;
        // Copying the bits avoids the aliasing trouble of a pointer cast.
        std::memcpy(&f, &bits, 4);
        return double(f);
    }
    case PtDouble:
    case PtAppTime: {
        const quint64 bits = le64(b, 0);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // Currency comes back as the raw integer. MAPI counts it in ten-thousandths, so 12345 means
    // 1.2345 and scaling is left to the caller.
    case PtCurrency:
    case PtI8:
        return qint64(le64(b, 0));
    case PtSysTime:
        return fileTimeToUtc(le64(b, 0));
    default:
        return {};
    }
}

// A missing entry, or one that is not a stream, counts as success with empty data; only a failed
// read is an error. The named-property map relies on this to treat an absent stream as having no
// entries.
Result<QByteArray> readNamedStream(const CompoundFile& file, int storage, const QString& name) {
    const std::optional<int> id = file.child(storage, name);
    if (!id || file.entry(*id).type != EntryType::Stream) return QByteArray();
    return file.readStream(*id);
}

// Children of storage whose names start with prefix, ordered by their hex suffix.
std::vector<int> numberedStorages(const CompoundFile& file, int storage, const QString& prefix) {
    std::vector<std::pair<quint32, int>> found;
    for (int id : file.entry(storage).children) {
        const DirectoryEntry& e = file.entry(id);
        if (e.type != EntryType::Storage || !e.name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const quint32 n = e.name.mid(prefix.size()).toUInt(&ok, 16);
        if (ok) found.emplace_back(n, id);
    }
    // Pairs compare by number and then by directory id, so storages with the same suffix are all
    // kept, in a stable order.
    std::sort(found.begin(), found.end());
    std::vector<int> out;
    for (const auto& f : found)
        out.push_back(f.second);
    return out;
}

// Reads the property stream of one storage (header of headerSize bytes, then 16-byte
// entries) and adds the substreams, including ones a writer forgot to list.
Result<PropertyBag> readBag(const CompoundFile& file, int storage, int headerSize, bool required) {
    PropertyBag bag;
    const std::optional<int> streamId = file.child(storage, kPropertiesStream);
    // Without the required flag a missing stream is no error, and the substreams are still
    // collected further down.
    if (!streamId || file.entry(*streamId).type != EntryType::Stream) {
        if (required)
            return makeError(ErrorCode::BadInput,
                             QStringLiteral("メッセージのプロパティがありません"));
    } else {
        Result<QByteArray> stream = file.readStream(*streamId);
        if (!stream) return stream.errorValue();
        const QByteArray& s = *stream;
        // An entry holds its tag at offset 0 and its value at offset 8. With a 24-byte header the
        // first entry covers bytes 24 to 39 and its value starts at 32. A tail shorter than 16
        // bytes is ignored, and a stream no longer than its header yields nothing.
        for (qsizetype off = headerSize; off + 16 <= s.size(); off += 16) {
            PropertyBag::Raw raw;
            raw.tag = le32(s, off);
            const std::uint16_t type = raw.tag & 0xFFFF;
            if (isFixedType(type)) {
                raw.fixed = s.mid(off + 8, 8);
                bag.insert(std::move(raw));
                continue;
            }
            const std::optional<int> sub = file.child(storage, substgName(raw.tag));
            // A listed property whose substream is absent is left out, so a lookup reports it as
            // missing instead of returning something unreadable.
            if (!sub) continue;
            if (file.entry(*sub).type == EntryType::Storage)
                raw.storageId = *sub;
            else
                raw.streamId = *sub;
            // The element streams of a multi-valued property lie beside its length stream, so
            // decode needs the owning storage as well as streamId.
            if (type & PtMultiFlag) raw.storageId = storage;
            bag.insert(std::move(raw));
        }
    }
    for (int id : file.entry(storage).children) {
        const std::optional<std::uint32_t> tag = tagOfSubstg(file.entry(id).name);
        // The test is for the exact tag, unlike find, so an 8-bit string is still added when only
        // its Unicode twin is listed. Fixed-size types are skipped because their value lives in
        // the stream entry, not in a substream.
        if (!tag || bag.has(*tag) || isFixedType(*tag & 0xFFFF)) continue;
        PropertyBag::Raw raw;
        raw.tag = *tag;
        if (file.entry(id).type == EntryType::Storage)
            raw.storageId = id;
        else
            raw.streamId = id;
        if (*tag & PtMultiFlag) raw.storageId = storage;
        bag.insert(std::move(raw));
    }
    return bag;
}

// Accepts an integer stored in any of three widths; the first type present with a full 8-byte slot
// wins, in the order PtLong, PtI2, PtI8.
std::optional<qint64> fixedInteger(const PropertyBag& bag, std::uint16_t id) {
    for (std::uint16_t type : {PtLong, PtI2, PtI8}) {
        if (const PropertyBag::Raw* r = bag.find(propTag(id, type)); r && r->fixed.size() == 8)
            return fixedValue(type, r->fixed.constData()).toLongLong();
    }
    return std::nullopt;
}

} // namespace

// The exact tag is tried first, so when both string forms exist the requested one wins. The
// pointer refers into the bag's map and is good only while that entry exists.
const PropertyBag::Raw* PropertyBag::find(std::uint32_t tag) const {
    auto it = m_props.find(tag);
    if (it != m_props.end()) return &it->second;
    const std::uint16_t type = tag & 0xFFFF;
    if (type == PtUnicode || type == PtString8 || type == (PtUnicode | PtMultiFlag) ||
        type == (PtString8 | PtMultiFlag)) {
        // The two string types differ only in the lowest bit, so the XOR flips between them:
        // 0x0037001F becomes 0x0037001E, and the multi-valued 0x101F becomes 0x101E. The entry
        // found keeps its stored tag, which lets decode choose the right text decoder.
        const std::uint32_t other = tag ^ (PtUnicode ^ PtString8);
        it = m_props.find(other);
        if (it != m_props.end()) return &it->second;
    }
    return nullptr;
}

// Any failure gives an empty map instead of an error, so a message still opens when its names
// cannot be resolved.
NamedPropertyMap NamedPropertyMap::read(const CompoundFile& file) {
    NamedPropertyMap map;
    const std::optional<int> storage = file.child(CompoundFile::kRootId, kNameIdStorage);
    if (!storage || file.entry(*storage).type != EntryType::Storage) return map;
    // Three parallel streams: the GUIDs at 16 bytes each, the 8-byte entries, and the string names
    // that entries refer to by offset.
    const Result<QByteArray> guids = readNamedStream(file, *storage, substgName(0x00020102));
    const Result<QByteArray> entries = readNamedStream(file, *storage, substgName(0x00030102));
    const Result<QByteArray> strings = readNamedStream(file, *storage, substgName(0x00040102));
    if (!guids || !entries || !strings) return map;
    static const QUuid psMapi(QStringLiteral("{00020328-0000-0000-C000-000000000046}"));
    static const QUuid psPublicStrings(QStringLiteral("{00020329-0000-0000-C000-000000000046}"));
    const QByteArray& e = *entries;
    const QByteArray& g = *guids;
    const QByteArray& str = *strings;
    for (qsizetype off = 0; off + 8 <= e.size(); off += 8) {
        const quint32 nameOrOffset = le32(e, off);
        const quint32 info = le32(e, off + 4);
        const quint32 propIndex = info >> 16;
        // Bit 0 of info marks a string name, bits 1 to 15 hold the GUID index and the high half
        // the property index. For 0x00050008 that is a numeric name, GUID index 4 and property
        // index 5, thus id 0x8005.
        const quint32 guidIndex = (info >> 1) & 0x7FFF;
        NamedProperty np;
        // Indexes 1 and 2 stand for two predefined sets that are not in the GUID stream, so the
        // stored GUIDs start at index 3: index 4 is read at offset 16. Index 0 and indexes past
        // the end skip the entry.
        if (guidIndex == 1)
            np.guid = psMapi;
        else if (guidIndex == 2)
            np.guid = psPublicStrings;
        else if (guidIndex >= 3 && qsizetype(guidIndex - 3) * 16 + 16 <= g.size())
            np.guid = guidAt(g, qsizetype(guidIndex - 3) * 16);
        else
            continue;
        np.isString = info & 1;
        if (np.isString) {
            // First the 4-byte length and then the text itself must fit in the stream. The length
            // counts bytes, not characters.
            if (qsizetype(nameOrOffset) + 4 > str.size()) continue;
            const quint32 len = le32(str, nameOrOffset);
            if (qsizetype(nameOrOffset) + 4 + qsizetype(len) > str.size()) continue;
            np.name = unicodeText(str.mid(nameOrOffset + 4, len));
        } else {
            np.lid = nameOrOffset;
        }
        // Ids must stay within 16 bits: index 0x7FFF gives 0xFFFF, while 0x8000 would wrap round
        // to id 0 in the cast below.
        if (propIndex + 0x8000 > 0xFFFF) continue;
        // When two entries share an index, the later one replaces the earlier.
        map.m_names[std::uint16_t(0x8000 + propIndex)] = np;
    }
    return map;
}

std::optional<NamedProperty> NamedPropertyMap::name(std::uint16_t propId) const {
    auto it = m_names.find(propId);
    return it == m_names.end() ? std::nullopt : std::optional(it->second);
}

// Scans in id order, so the lowest id wins when a name occurs twice. The isString test is needed
// because string names leave lid at 0 and would otherwise match a search for 0.
std::optional<std::uint16_t> NamedPropertyMap::idFor(const QUuid& guid, std::uint32_t lid) const {
    for (const auto& [id, np] : m_names)
        if (!np.isString && np.lid == lid && np.guid == guid) return id;
    return std::nullopt;
}

// The name comparison is case-sensitive.
std::optional<std::uint16_t> NamedPropertyMap::idFor(const QUuid& guid, const QString& name) const {
    for (const auto& [id, np] : m_names)
        if (np.isString && np.guid == guid && np.name == name) return id;
    return std::nullopt;
}

Result<std::shared_ptr<MsgMessage>> MsgMessage::read(std::shared_ptr<const CompoundFile> file) {
    // Must run before file is moved away in the next statement. The one map serves the root and
    // all embedded messages, which get the same pointer.
    auto names = std::make_shared<const NamedPropertyMap>(NamedPropertyMap::read(*file));
    return readAt(std::move(file), std::move(names), CompoundFile::kRootId, false, 0, 0);
}

// Only a failure to read this storage's own properties fails the message; unreadable recipients,
// attachments and embedded messages are left out or left null. A parentCodePage of 0 means there
// is no parent to inherit from.
Result<std::shared_ptr<MsgMessage>>
MsgMessage::readAt(std::shared_ptr<const CompoundFile> file,
                   std::shared_ptr<const NamedPropertyMap> names, int storageId, bool embedded,
                   int parentCodePage, int depth) {
    auto msg = std::shared_ptr<MsgMessage>(new MsgMessage());
    msg->m_file = file;
    msg->m_names = names;
    msg->m_storageId = storageId;
    // The header length depends on the kind of storage: 32 bytes at the root, 24 in an embedded
    // message, 8 for recipients and attachments. A wrong length would shift every entry read after
    // it.
    Result<PropertyBag> props = readBag(*file, storageId, embedded ? 24 : 32, true);
    if (!props) return props.errorValue();
    msg->m_props = std::move(props).value();

    int cp = 0;
    // 1200 is UTF-16, which says nothing about 8-bit strings, so it counts as not set and the next
    // source is tried.
    if (auto v = fixedInteger(msg->m_props, kPidTagMessageCodepage); v && *v > 0 && *v != 1200)
        cp = int(*v);
    if (cp == 0)
        if (auto v = fixedInteger(msg->m_props, kPidTagMessageLocaleId))
            cp = ansiCodePageForLocale(std::uint32_t(*v));
    if (cp == 0)
        if (auto v = fixedInteger(msg->m_props, kPidTagInternetCodepage))
            cp = ansiCodePageForInternet(int(*v));
    // An embedded message without a usable code page of its own takes its parent's before the
    // default. For example, an internet code page of 65001 maps to 0 and so ends up here.
    if (cp == 0) cp = parentCodePage != 0 ? parentCodePage : base::kCodePageShiftJis;
    msg->m_codePage = cp;

    for (int id : numberedStorages(*file, storageId, kRecipPrefix)) {
        Result<PropertyBag> bag = readBag(*file, id, 8, false);
        if (bag) msg->m_recipients.push_back(MsgRecipient{std::move(bag).value()});
    }
    for (int id : numberedStorages(*file, storageId, kAttachPrefix)) {
        Result<PropertyBag> bag = readBag(*file, id, 8, false);
        if (!bag) continue; // one unreadable attachment does not lose the message
        MsgAttachment att;
        att.storageId = id;
        att.props = std::move(bag).value();
        const auto method = fixedInteger(att.props, kPidTagAttachMethod);
        const PropertyBag::Raw* obj = att.props.find(propTag(kPidTagAttachDataObject, PtObject));
        // The data object must be a storage; one kept as a stream has storageId -1 and is not
        // followed. If the inner read fails, the attachment still stays in the list with a null
        // embedded pointer.
        if (method && *method == kAttachEmbeddedMsg && obj && obj->storageId >= 0 &&
            depth < kMaxEmbeddingDepth) {
            auto inner = readAt(file, names, obj->storageId, true, cp, depth + 1);
            if (inner) att.embedded = std::move(inner).value();
        }
        msg->m_attachments.push_back(std::move(att));
    }
    return msg;
}

// raw should come from this message or from its recipients or attachments: its directory ids refer
// to this file, and 8-bit strings are decoded with this message's code page.
Result<QVariant> MsgMessage::decode(const PropertyBag::Raw& raw) const {
    const std::uint16_t type = raw.tag & 0xFFFF;
    if (isFixedType(type)) {
        if (raw.fixed.size() != 8)
            return makeError(ErrorCode::BadInput, QStringLiteral("プロパティの値が壊れています"));
        return fixedValue(type, raw.fixed.constData());
    }
    // An object is a storage, and a bag entry backed by a storage has no stream id, so neither has
    // bytes to return.
    if (type == PtObject || raw.streamId < 0)
        return makeError(ErrorCode::BadInput, QStringLiteral("このプロパティは値として読めません"));
    Result<QByteArray> data = m_file->readStream(raw.streamId);
    if (!data) return data.errorValue();
    const QByteArray& b = *data;
    switch (type) {
    case PtUnicode:
        return QVariant(unicodeText(b));
    case PtString8:
        return QVariant(string8Text(b, m_codePage));
    case PtBinary:
        return QVariant(b);
    case PtClsid:
        // A class id shorter than 16 bytes is handed back as plain bytes instead of failing.
        return b.size() >= 16 ? QVariant(guidAt(b, 0)) : QVariant(b);
    default:
        break;
    }
    if (!(type & PtMultiFlag))
        return QVariant(b); // unknown variable-size type: the bytes as they are
    // Clearing the flag leaves the element type: 0x101F becomes PtUnicode.
    const std::uint16_t elem = type & ~PtMultiFlag;
    QVariantList list;
    if (const int size = fixedElementSize(elem); size > 0 && elem != PtClsid) {
        // Fixed-size elements lie packed in the one stream, so 12 bytes of PtLong give three
        // values; a partial last element is ignored. Each is copied into a zeroed 8-byte buffer
        // because fixedValue reads 8 bytes.
        for (qsizetype off = 0; off + size <= b.size(); off += size) {
            char buf[8] = {};
            std::memcpy(buf, b.constData() + off, size_t(size));
            list.append(fixedValue(elem, buf));
        }
        return QVariant(list);
    }
    // Variable-size elements: the length stream gives the count, each element has its own
    // "-NNNNNNNN" stream.
    const int step = (elem == PtBinary) ? 8 : 4;
    // Each element has a length record of 4 bytes, or 8 for binary. An 8-byte length stream of a
    // string list therefore means two elements, "-00000000" and "-00000001"; the suffix is
    // hexadecimal, so the eleventh is "-0000000A".
    const qsizetype count = b.size() / step;
    for (qsizetype i = 0; i < count && raw.storageId >= 0; ++i) {
        const QString name =
            substgName(raw.tag) +
            QStringLiteral("-%1").arg(quint32(i), 8, 16, QLatin1Char('0')).toUpper();
        const std::optional<int> partId = m_file->child(raw.storageId, name);
        if (!partId) break; // fewer element streams than the length stream promises
        Result<QByteArray> part = m_file->readStream(*partId);
        // An element that exists but cannot be read fails the whole value, whereas a missing one
        // just ends the list.
        if (!part) return part.errorValue();
        switch (elem) {
        case PtUnicode:
            list.append(unicodeText(*part));
            break;
        case PtString8:
            list.append(string8Text(*part, m_codePage));
            break;
        case PtClsid:
            list.append(part->size() >= 16 ? QVariant(guidAt(*part, 0)) : QVariant(*part));
            break;
        default:
            list.append(*part);
            break;
        }
    }
    return QVariant(list);
}

// Asking for the Unicode tag is enough, as find falls back to the 8-bit form. An absent,
// unreadable or empty string all give the same result.
QString MsgMessage::stringOf(const PropertyBag& bag, std::uint16_t id) const {
    const PropertyBag::Raw* raw = bag.find(propTag(id, PtUnicode));
    if (!raw) return {};
    Result<QVariant> v = decode(*raw);
    return v ? v->toString() : QString();
}

// Unlike strings, binary values have no second type to fall back on, so the tag must match
// exactly.
std::optional<QByteArray> MsgMessage::binaryOf(const PropertyBag& bag, std::uint16_t id) const {
    const PropertyBag::Raw* raw = bag.find(propTag(id, PtBinary));
    if (!raw) return std::nullopt;
    Result<QVariant> v = decode(*raw);
    return v ? std::optional(v->toByteArray()) : std::nullopt;
}

std::optional<qint64> MsgMessage::integerOf(const PropertyBag& bag, std::uint16_t id) const {
    return fixedInteger(bag, id);
}

QDateTime fileTimeToUtc(std::uint64_t fileTime) {
    // 100 ns ticks from 1601-01-01 to 1970-01-01.
    constexpr qint64 kEpochDiff = 116444736000000000LL;
    // Dividing before subtracting brings the unsigned tick count into signed range and drops
    // fractions of a millisecond. 116444736010000000 gives 11644473601000 - 11644473600000 = 1000,
    // one second past the epoch. Zero gives the valid date 1601-01-01, not a null one.
    const qint64 msecs = (qint64(fileTime / 10000) - kEpochDiff / 10000);
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// The low 10 bits are the primary language and the low 16 add the regional variant; higher bits,
// such as the sort order, are ignored. 0x0411 has language 0x11 and gives 932.
int ansiCodePageForLocale(std::uint32_t lcid) {
    const std::uint32_t lang = lcid & 0x3FF;
    const std::uint32_t full = lcid & 0xFFFF;
    switch (lang) {
    case 0x00:
        // A neutral locale names no language; 0 sends readAt on to its next source.
        return 0;
    case 0x11:
        return 932;
    case 0x04:
        // China and Singapore write Simplified Chinese; other Chinese locales get the Traditional
        // page.
        return (full == 0x0804 || full == 0x1004) ? 936 : 950;
    case 0x12:
        return 949;
    case 0x1E:
        return 874;
    case 0x2A:
        return 1258;
    case 0x19:
    case 0x22:
    case 0x23:
    case 0x02:
    case 0x2F:
    case 0x3F:
    case 0x44:
    case 0x50:
    case 0x40:
    case 0x28:
    case 0x6D:
    case 0x85:
        return 1251;
    case 0x1A: // Croatian, Serbian, Bosnian: Cyrillic variants use 1251
        return (full == 0x0C1A || full == 0x1C1A || full == 0x201A || full == 0x281A ||
                full == 0x301A)
                   ? 1251
                   : 1250;
    case 0x05:
    case 0x0E:
    case 0x15:
    case 0x18:
    case 0x1B:
    case 0x24:
    case 0x1C:
        return 1250;
    case 0x08:
        return 1253;
    case 0x1F:
    case 0x2C:
    case 0x43:
        // Azerbaijani in Cyrillic script (0x082C) needs 1251, while its Latin form shares the
        // Turkish page.
        return (lang == 0x2C && full == 0x082C) ? 1251 : 1254;
    case 0x0D:
        return 1255;
    case 0x01:
    case 0x29:
    case 0x20:
    case 0x8C:
        return 1256;
    case 0x25:
    case 0x26:
    case 0x27:
        return 1257;
    default:
        // Unlisted languages count as Western European, so 0 comes back for language 0 alone.
        return 1252;
    }
}

// Maps a mail encoding to the Windows ANSI page of the same language, since that is how 8-bit
// properties are stored: ISO-2022-JP (50220) gives 932.
int ansiCodePageForInternet(int cp) {
    switch (cp) {
    case 932:
    case 50220:
    case 50221:
    case 50222:
    case 51932:
    case 20932:
        return 932;
    case 936:
    case 54936:
    case 52936:
    case 20936:
    case 50227:
        return 936;
    case 949:
    case 51949:
    case 50225:
        return 949;
    case 950:
    case 20000:
    case 20002:
        return 950;
    // KOI8-R, KOI8-U, ISO 8859-5 and Mac Cyrillic all lead to the Windows Cyrillic page.
    case 20866:
    case 21866:
    case 28595:
    case 10007:
        return 1251;
    case 28592:
        return 1250;
    case 28597:
        return 1253;
    case 28599:
    case 28593:
        return 1254;
    case 28598:
    case 38598:
        return 1255;
    case 28596:
        return 1256;
    case 28594:
    case 28603:
        return 1257;
    case 874:
    case 28601:
        return 874;
    case 28591:
    case 28605:
    case 20127:
    case 1252:
        return 1252;
    default:
        // Windows pages without a case of their own pass through unchanged. Encodings that cover
        // many languages, such as UTF-8 (65001), reveal no language and give 0.
        if (cp >= 1250 && cp <= 1258) return cp;
        return 0;
    }
}

} // namespace pv::msg
