/*
 * Turns an in-memory message draft into a tree of StorageNode objects, which writeCompoundFile
 * then serialises. writeMessage recurses through recipients, attachments and embedded messages,
 * and calls writeProps for each property set. One NameTable is passed by reference through the
 * whole recursion, so the outer message and its embedded ones share a single numbering of named
 * properties. Its storage is therefore built last, after the final property has been written.
 * splitCountedElements stands apart: it cuts a packed multi-value into separate elements.
 */
#include "core/msg/MsgBuild.h"

#include <QtEndian>

namespace pv::msg {

namespace {

constexpr int kMaxDepth = 32; // as deep as the reader follows embedded messages
// Flags word placed in every property row, whatever the type.
constexpr quint32 kReadWrite = 0x00000006;
constexpr std::uint16_t kAttachDataObject = 0x3701;

// Names in these two sets get the fixed GUID indexes 1 and 2, so storage() leaves their GUIDs out
// of the GUID stream.
const QUuid kPsMapi(QStringLiteral("{00020328-0000-0000-C000-000000000046}"));
const QUuid kPsPublicStrings(QStringLiteral("{00020329-0000-0000-C000-000000000046}"));

void append32(QByteArray& b, quint32 v) {
    char buf[4];
    qToLittleEndian(v, buf);
    b.append(buf, 4);
}

// Eight upper-case hexadecimal digits; the names around them keep their own case, as
// readers that compare names exactly expect.
QString hex8(quint32 v) {
    return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

// Tag 0x3701000D, for example, gives "__substg1.0_3701000D".
QString streamName(std::uint32_t tag) {
    return QStringLiteral("__substg1.0_") + hex8(tag);
}

StorageNode stream(QString name, QByteArray data) {
    return StorageNode{std::move(name), false, std::move(data), {}};
}

// Bytes added to a string's recorded size for a terminator that the stream itself does not
// contain. A multi-valued type carries an extra flag bit, matches neither case and gets 0.
int terminatorSize(std::uint16_t type) {
    return type == PtUnicode ? 2 : type == PtString8 ? 1 : 0;
}

// The first three fields are little-endian and the last eight bytes keep their order, so
// {00020329-...} starts 29 03 02 00. QUuid::toRfc4122() would write those fields big-endian.
QByteArray guidBytes(const QUuid& g) {
    QByteArray b(16, '\0');
    qToLittleEndian(g.data1, b.data());
    qToLittleEndian(g.data2, b.data() + 4);
    qToLittleEndian(g.data3, b.data() + 6);
    for (int i = 0; i < 8; ++i)
        b[8 + i] = char(g.data4[i]);
    return b;
}

// The CRC of a string name as the name table's hash streams use it.
quint32 nameCrc(const QByteArray& utf16) {
    // Starts at zero and is returned without a final inversion, so the common CRC-32 routines give
    // a different value for the same bytes.
    quint32 crc = 0;
    for (char c : utf16) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// The file's named-property table, filled as the properties are written.
class NameTable {
public:
    // Returns the id of an equal name already held, or appends the name. The id is 0x8000 plus the
    // position in m_names, and storage() writes that same position into the entry, so names must
    // not be reordered or removed once an id is handed out.
    std::uint16_t idFor(const NamedProperty& np) {
        for (size_t i = 0; i < m_names.size(); ++i) {
            const NamedProperty& n = m_names[i];
            if (n.guid == np.guid && n.isString == np.isString &&
                (np.isString ? n.name == np.name : n.lid == np.lid))
                return std::uint16_t(0x8000 + i);
        }
        m_names.push_back(np);
        return std::uint16_t(0x8000 + m_names.size() - 1);
    }
    // The last name accepted has position 0x7FFD and id 0xFFFD, which keeps ids within 16 bits.
    bool full() const { return m_names.size() >= 0x7FFE; }

    StorageNode storage() const {
        QByteArray guids, entries, strings;
        std::vector<QUuid> guidList;
        // An ordered map, so the hash streams come out in the same order for the same names.
        std::map<std::uint16_t, QByteArray> hashes;
        for (size_t i = 0; i < m_names.size(); ++i) {
            const NamedProperty& n = m_names[i];
            quint32 guidIndex;
            if (n.guid == kPsMapi) {
                guidIndex = 1;
            } else if (n.guid == kPsPublicStrings) {
                guidIndex = 2;
            } else {
                auto it = std::find(guidList.begin(), guidList.end(), n.guid);
                if (it == guidList.end()) {
                    guidList.push_back(n.guid);
                    guids.append(guidBytes(n.guid));
                    it = guidList.end() - 1;
                }
                // Other GUIDs count from 3 in order of first use; the first one in the GUID stream
                // has index 3.
                guidIndex = quint32(3 + (it - guidList.begin()));
            }
            // Position in the high half, GUID index above the lowest bit, string flag in that bit.
            // The third name (i = 2), a string under GUID index 3, gives 0x00020007.
            const quint32 info = quint32(i) << 16 | guidIndex << 1 | (n.isString ? 1 : 0);
            quint32 key;
            quint32 hashKey;
            if (n.isString) {
                const QByteArray utf16(reinterpret_cast<const char*>(n.name.utf16()),
                                       n.name.size() * 2);
                // A string name's key is the offset of its length field in the string stream. The
                // length leaves out the padding: "abc" takes 4 + 6 + 2 bytes, so the next name
                // starts at 12.
                key = quint32(strings.size());
                append32(strings, quint32(utf16.size()));
                strings.append(utf16);
                while (strings.size() % 4)
                    strings.append('\0');
                hashKey = nameCrc(utf16);
            } else {
                key = n.lid;
                hashKey = n.lid;
            }
            append32(entries, key);
            append32(entries, info);
            // Spreads the names over 31 streams. Numeric name 0x8501 under GUID index 3 gives
            // 0x8501 ^ 6 = 0x8507, remainder 17, hence stream id 0x1011.
            const std::uint16_t hashStream = std::uint16_t(
                0x1000 + ((hashKey ^ (guidIndex << 1 | (n.isString ? 1 : 0))) % 0x1F));
            append32(hashes[hashStream], hashKey);
            append32(hashes[hashStream], info);
        }
        StorageNode s{QStringLiteral("__nameid_version1.0"), true, {}, {}};
        s.children.push_back(stream(streamName(0x00020102), guids));
        s.children.push_back(stream(streamName(0x00030102), entries));
        s.children.push_back(stream(streamName(0x00040102), strings));
        for (auto& [id, data] : hashes)
            s.children.push_back(stream(streamName(std::uint32_t(id) << 16 | PtBinary), data));
        return s;
    }

private:
    std::vector<NamedProperty> m_names;
};

// Writes props into storage: the property stream (header first) and a substream for each
// variable-size value. An embedded message of an attachment is written by the caller.
void writeProps(const std::vector<DraftProperty>& props, const QByteArray& header, NameTable& names,
                StorageNode& storage) {
    // After the header come rows of 16 bytes: tag, flags and eight bytes holding either the value
    // or its size.
    QByteArray table = header;
    for (const DraftProperty& p : props) {
        std::uint16_t type = p.tag & 0xFFFF;
        std::uint16_t id = p.tag >> 16;
        if (p.name) {
            if (names.full()) continue; // the table holds no more names
            id = names.idFor(*p.name);
        }
        const std::uint32_t tag = std::uint32_t(id) << 16 | type;
        append32(table, tag);
        append32(table, kReadWrite);
        if (isFixedType(type)) {
            // Cut or zero-filled to exactly eight bytes, since a row of another length would shift
            // all rows after it.
            QByteArray value = p.value.left(8);
            value.append(QByteArray(8 - value.size(), '\0'));
            table.append(value);
            continue;
        }
        if (type == PtObject) {
            append32(table, 0xFFFFFFFFu);
            append32(table, 0);
            if (p.storage) {
                // Copied because the draft is const and the node must take the name derived from
                // the tag.
                StorageNode sub = *p.storage;
                sub.name = streamName(tag);
                sub.isStorage = true;
                storage.children.push_back(std::move(sub));
            }
            continue;
        }
        if (type & PtMultiFlag) {
            const std::uint16_t elem = type & ~PtMultiFlag;
            if (elem == PtUnicode || elem == PtString8 || elem == PtBinary) {
                // The stream under the plain tag holds only lengths, four bytes per string or
                // eight per binary value; each element gets its own stream with an index suffix.
                // Unicode elements of 4 and 6 bytes record 6 and 8.
                QByteArray lengths;
                for (size_t i = 0; i < p.elements.size(); ++i) {
                    const QByteArray& e = p.elements[i];
                    append32(lengths, quint32(e.size() + terminatorSize(elem)));
                    if (elem == PtBinary) append32(lengths, 0);
                    storage.children.push_back(
                        stream(streamName(tag) + QLatin1Char('-') + hex8(quint32(i)), e));
                }
                append32(table, quint32(lengths.size()));
                append32(table, 0);
                storage.children.push_back(stream(streamName(tag), lengths));
                continue;
            }
        }
        // Also reached by multi-valued fixed-size types, whose packed elements go into one stream.
        append32(table, quint32(p.value.size() + terminatorSize(type)));
        append32(table, 0);
        storage.children.push_back(stream(streamName(tag), p.value));
    }
    storage.children.push_back(stream(QStringLiteral("__properties_version1.0"), table));
}

Result<void> writeMessage(const MsgDraft& draft, bool embedded, NameTable& names,
                          StorageNode& storage, int depth) {
    // The outer message has depth 0, so an embedded message at depth 32 is still written and one
    // at 33 fails the whole file.
    if (depth > kMaxDepth)
        return makeError(ErrorCode::BadInput,
                         QStringLiteral("埋め込まれたメッセージの階層が深すぎます"));
    QByteArray header(8, '\0');
    // Recipients and attachments are numbered from 0, so the next free id equals the count.
    append32(header, quint32(draft.recipients.size()));  // next recipient id
    append32(header, quint32(draft.attachments.size())); // next attachment id
    append32(header, quint32(draft.recipients.size()));
    append32(header, quint32(draft.attachments.size()));
    // The header is 32 bytes for the outer message and 24 for an embedded one.
    if (!embedded) header.append(QByteArray(8, '\0'));
    writeProps(draft.props, header, names, storage);
    for (size_t i = 0; i < draft.recipients.size(); ++i) {
        StorageNode r{QStringLiteral("__recip_version1.0_#") + hex8(quint32(i)), true, {}, {}};
        writeProps(draft.recipients[i], QByteArray(8, '\0'), names, r);
        storage.children.push_back(std::move(r));
    }
    for (size_t i = 0; i < draft.attachments.size(); ++i) {
        const DraftAttachment& a = draft.attachments[i];
        StorageNode s{QStringLiteral("__attach_version1.0_#") + hex8(quint32(i)), true, {}, {}};
        std::vector<DraftProperty> props = a.props;
        if (a.embedded) {
            // Removes any unnamed attachment data property, of whatever type, so that the row
            // added below is the only one. Named properties stay, because the id in their tag has
            // no meaning.
            std::erase_if(props, [](const DraftProperty& p) {
                return !p.name && (p.tag >> 16) == kAttachDataObject;
            });
            // Has no storage of its own, so writeProps writes just the row; the matching storage
            // is added below under the same tag.
            props.push_back(DraftProperty{propTag(kAttachDataObject, PtObject), {}, {}, {}, {}});
        }
        writeProps(props, QByteArray(8, '\0'), names, s);
        if (a.embedded) {
            StorageNode inner{streamName(propTag(kAttachDataObject, PtObject)), true, {}, {}};
            if (auto w = writeMessage(*a.embedded, true, names, inner, depth + 1); !w) return w;
            s.children.push_back(std::move(inner));
        }
        storage.children.push_back(std::move(s));
    }
    return {};
}

} // namespace

Result<QByteArray> writeMsgFile(const MsgDraft& draft) {
    NameTable names;
    StorageNode root{QStringLiteral("Root Entry"), true, {}, {}};
    if (auto w = writeMessage(draft, false, names, root, 0); !w) return w.errorValue();
    // Must follow writeMessage: only now does the table hold all names used at any depth.
    root.children.push_back(names.storage());
    return writeCompoundFile(root);
}

std::optional<std::vector<QByteArray>> splitCountedElements(const QByteArray& data) {
    // Empty data means no elements, not a broken layout.
    if (data.isEmpty()) return std::vector<QByteArray>{};
    if (data.size() < 4) return std::nullopt;
    const quint32 count = qFromLittleEndian<quint32>(data.constData());
    // Dividing the size avoids overflow in 4 * count. With 12 bytes, at most two offsets fit.
    if (count > quint32(data.size() - 4) / 4) return std::nullopt;
    std::vector<quint32> offsets;
    for (quint32 i = 0; i < count; ++i)
        offsets.push_back(qFromLittleEndian<quint32>(data.constData() + 4 + 4 * i));
    std::vector<QByteArray> out;
    for (quint32 i = 0; i < count; ++i) {
        const quint32 start = offsets[i];
        // An element ends where the next one starts, the last at the end of the data. In 20 bytes
        // with offsets 12 and 15, the elements have 3 and 5 bytes.
        const quint32 end = i + 1 < count ? offsets[i + 1] : quint32(data.size());
        // Offsets count from the start of the data, may not point into the offset table and may
        // not decrease. Two equal offsets give an empty element.
        if (start < 4 + 4 * count || end < start || end > quint32(data.size())) return std::nullopt;
        out.push_back(data.mid(start, end - start));
    }
    return out;
}

} // namespace pv::msg
