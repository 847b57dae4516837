#pragma once
// MAPI properties of an Outlook .msg file: the property streams of the message, its
// recipients and attachments, the substreams of variable-size values, the named-property
// map and embedded messages, read from a CompoundFile.

#include "core/base/Result.h"
#include "core/msg/CompoundFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pv::msg {

// Property types as they appear in the low 16 bits of a tag.
enum PropType : std::uint16_t {
    PtI2 = 0x0002,
    PtLong = 0x0003,
    PtFloat = 0x0004,
    PtDouble = 0x0005,
    PtCurrency = 0x0006,
    PtAppTime = 0x0007,
    PtError = 0x000A,
    PtBoolean = 0x000B,
    PtObject = 0x000D,
    PtI8 = 0x0014,
    PtString8 = 0x001E,
    PtUnicode = 0x001F,
    PtSysTime = 0x0040,
    PtClsid = 0x0048,
    PtBinary = 0x0102,
    PtMultiFlag = 0x1000,
};

// Types kept in the 8-byte value of their property stream entry (no substream of their own).
constexpr bool isFixedType(std::uint16_t type) {
    switch (type) {
    case PtI2:
    case PtLong:
    case PtFloat:
    case PtDouble:
    case PtCurrency:
    case PtAppTime:
    case PtError:
    case PtBoolean:
    case PtI8:
    case PtSysTime:
        return true;
    default:
        return false;
    }
}

constexpr std::uint32_t propTag(std::uint16_t id, std::uint16_t type) {
    return std::uint32_t(id) << 16 | type;
}

// A property name of the named range (ids 0x8000 and up).
struct NamedProperty {
    QUuid guid;
    bool isString = false;
    std::uint32_t lid = 0; // numeric names
    QString name;          // string names
};

class NamedPropertyMap {
public:
    static NamedPropertyMap read(const CompoundFile& file);
    std::optional<NamedProperty> name(std::uint16_t propId) const;
    std::optional<std::uint16_t> idFor(const QUuid& guid, std::uint32_t lid) const;
    std::optional<std::uint16_t> idFor(const QUuid& guid, const QString& name) const;

private:
    std::map<std::uint16_t, NamedProperty> m_names;
};

// The properties of one object (message, recipient or attachment).
class PropertyBag {
public:
    struct Raw {
        std::uint32_t tag = 0;
        QByteArray fixed;   // the 8 value bytes of a fixed-size property
        int streamId = -1;  // variable-size value: its substream
        int storageId = -1; // PT_OBJECT: its substorage; multi-valued: the owning storage
    };

    bool has(std::uint32_t tag) const { return m_props.count(tag) != 0; }
    // The property with this id and type. A string asked for as PT_UNICODE is also found
    // when stored as PT_STRING8 and the other way round, as MAPI converts them.
    const Raw* find(std::uint32_t tag) const;
    const std::map<std::uint32_t, Raw>& all() const { return m_props; }

    void insert(Raw raw) { m_props[raw.tag] = std::move(raw); }

private:
    std::map<std::uint32_t, Raw> m_props;
};

class MsgMessage;

struct MsgAttachment {
    PropertyBag props;
    std::shared_ptr<MsgMessage> embedded; // attach method 5: the embedded message
    int storageId = -1;
};

struct MsgRecipient {
    PropertyBag props;
};

// One message (the file itself or an embedded one) with its recipients and attachments.
class MsgMessage {
public:
    // Reads the message at the root of file. Fails when the file has no message properties.
    static Result<std::shared_ptr<MsgMessage>> read(std::shared_ptr<const CompoundFile> file);

    const PropertyBag& props() const { return m_props; }
    const std::vector<MsgRecipient>& recipients() const { return m_recipients; }
    const std::vector<MsgAttachment>& attachments() const { return m_attachments; }
    const NamedPropertyMap& names() const { return *m_names; }
    const CompoundFile& file() const { return *m_file; }
    // The storage holding this message in file(): the root, or an attachment's substorage.
    int storageId() const { return m_storageId; }
    bool isEmbedded() const { return m_storageId != CompoundFile::kRootId; }

    // The code page of this message's 8-bit strings: PidTagMessageCodepage, else the ANSI
    // code page of PidTagMessageLocaleId, else that of the language of
    // PidTagInternetCodepage, else 932.
    int string8CodePage() const { return m_codePage; }

    // The value of raw decoded: QString, QByteArray, qint32/qint64, double, bool,
    // QDateTime (UTC) or a QVariantList for multi-valued properties. Fails when a substream
    // cannot be read.
    Result<QVariant> decode(const PropertyBag::Raw& raw) const;

    // Shorthands over props(): empty / nullopt when absent or unreadable.
    QString string(std::uint16_t id) const { return stringOf(m_props, id); }
    QString stringOf(const PropertyBag& bag, std::uint16_t id) const;
    std::optional<QByteArray> binaryOf(const PropertyBag& bag, std::uint16_t id) const;
    std::optional<qint64> integerOf(const PropertyBag& bag, std::uint16_t id) const;

private:
    static Result<std::shared_ptr<MsgMessage>> readAt(std::shared_ptr<const CompoundFile> file,
                                                      std::shared_ptr<const NamedPropertyMap> names,
                                                      int storageId, bool embedded,
                                                      int parentCodePage, int depth);

    std::shared_ptr<const CompoundFile> m_file;
    std::shared_ptr<const NamedPropertyMap> m_names;
    PropertyBag m_props;
    std::vector<MsgRecipient> m_recipients;
    std::vector<MsgAttachment> m_attachments;
    int m_codePage = 932;
    int m_storageId = CompoundFile::kRootId;
};

// Code page helpers for 8-bit strings.
int ansiCodePageForLocale(std::uint32_t lcid);     // 0 when the locale is unknown
int ansiCodePageForInternet(int internetCodePage); // 0 when the language is unknown

// FILETIME (100 ns since 1601-01-01 UTC) to a UTC date-time.
QDateTime fileTimeToUtc(std::uint64_t fileTime);

} // namespace pv::msg
