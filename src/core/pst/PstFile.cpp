/*
 * Reads an Outlook data file through libpff and turns its messages into .msg bytes, one at a time.
 * PstFile::open checks and opens the file; next() walks the folder tree and hands each message to
 * readItem, which has draftOf collect properties, recipients and attachments into a MsgDraft and
 * msg::writeMsgFile write it out. The reading helpers throw Failure, which readItem catches, so a
 * damaged message is reported as passed over and the walk goes on. The walk runs once, its
 * position is kept in Impl, and forEachItem shares it with next().
 */
#include "core/pst/PstFile.h"

#include "core/base/FileNames.h"
#include "core/base/TextCodec.h"
#include "core/msg/CompoundFile.h"
#include "core/msg/MsgBuild.h"

#include <QFile>
#include <QtEndian>

#include <libpff.h>

#include <vector>

namespace pv::pst {

using msg::DraftAttachment;
using msg::DraftProperty;
using msg::MsgDraft;

namespace {

constexpr std::uint16_t kSubject = 0x0037;
constexpr std::uint16_t kMessageClass = 0x001A;
constexpr std::uint16_t kSearchKey = 0x300B;
constexpr std::uint16_t kInternetMessageId = 0x1035;
constexpr std::uint16_t kAttachDataObject = 0x3701;
// How many levels of messages attached to messages are followed. It bounds the recursion between
// draftOf and attachmentOf; an attachment beyond it is kept without its embedded draft.
constexpr int kMaxDepth = 32;

// libpff's error text, and the error freed.
QString takeError(libpff_error_t*& error) {
    // The pointer comes in by reference and is null again afterwards, so the same variable can go
    // into the next libpff call. Some callers use this only to drop an error they tolerate.
    if (!error) return {};
    char text[1024] = {};
    libpff_error_sprint(error, text, sizeof text);
    libpff_error_free(&error);
    return QString::fromUtf8(text).trimmed();
}

// Owns one libpff item.
struct Item {
    // libpff fills p through its address. Copying is forbidden because two owners would free the
    // same item twice.
    libpff_item_t* p = nullptr;
    Item() = default;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
    ~Item() {
        if (p) libpff_item_free(&p, nullptr);
    }
};

// Thrown by the reading helpers and caught in readItem, where detail becomes the item's detail
// text.
struct Failure {
    QString detail;
};

// Takes the length from the bytes, so an odd last byte is ignored. Trailing NULs are removed
// because a stored terminator would otherwise become part of the text.
QString utf16Text(const QByteArray& b) {
    QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), b.size() / 2);
    while (s.endsWith(QChar(0)))
        s.chop(1);
    return s;
}

// One record entry as a draft property; nullopt for one that cannot be kept (a named
// property whose name the file does not hold).
std::optional<DraftProperty> propertyOf(libpff_record_entry_t* entry, libpff_error_t*& error) {
    uint32_t id = 0, type = 0;
    if (libpff_record_entry_get_entry_type(entry, &id, &error) != 1 ||
        libpff_record_entry_get_value_type(entry, &type, &error) != 1)
        throw Failure{takeError(error)};
    DraftProperty p;
    p.tag = msg::propTag(std::uint16_t(id), std::uint16_t(type));
    // Ids from 0x8000 on are assigned separately in each file, so the GUID and the string or
    // number behind the id are kept with the property.
    if (id >= 0x8000) {
        libpff_name_to_id_map_entry_t* name = nullptr;
        if (libpff_record_entry_get_name_to_id_map_entry(entry, &name, &error) != 1) {
            takeError(error);
            return std::nullopt; // an id without its name means nothing outside this file
        }
        uint8_t kind = 0;
        uint8_t guid[16] = {};
        if (libpff_name_to_id_map_entry_get_type(name, &kind, &error) != 1 ||
            libpff_name_to_id_map_entry_get_guid(name, guid, 16, &error) != 1)
            throw Failure{takeError(error)};
        msg::NamedProperty np;
        // The first three GUID fields are stored little-endian and the last eight bytes in plain
        // order: 29 03 02 00 at the start gives 00020329.
        np.guid = QUuid(qFromLittleEndian<quint32>(guid), qFromLittleEndian<quint16>(guid + 4),
                        qFromLittleEndian<quint16>(guid + 6), guid[8], guid[9], guid[10], guid[11],
                        guid[12], guid[13], guid[14], guid[15]);
        if (kind == LIBPFF_NAME_TO_ID_MAP_ENTRY_TYPE_STRING) {
            size_t size = 0;
            if (libpff_name_to_id_map_entry_get_utf16_string_size(name, &size, &error) != 1)
                throw Failure{takeError(error)};
            // One zero unit more than the stored size, because fromUtf16 gets no length below and
            // reads up to the terminator.
            std::vector<uint16_t> text(size + 1, 0);
            if (size &&
                libpff_name_to_id_map_entry_get_utf16_string(name, text.data(), size, &error) != 1)
                throw Failure{takeError(error)};
            np.isString = true;
            np.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data()));
        } else {
            uint32_t lid = 0;
            if (libpff_name_to_id_map_entry_get_number(name, &lid, &error) != 1)
                throw Failure{takeError(error)};
            np.lid = lid;
        }
        p.name = np;
    }
    size_t size = 0;
    if (libpff_record_entry_get_data_size(entry, &size, &error) != 1)
        throw Failure{takeError(error)};
    // The buffer starts uninitialized, so a failed read must throw rather than return it. A size
    // of 0 skips the read and leaves an empty value.
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    if (size && libpff_record_entry_get_data(entry, reinterpret_cast<uint8_t*>(data.data()), size,
                                             &error) != 1)
        throw Failure{takeError(error)};
    const std::uint16_t t = std::uint16_t(type);
    if (t & msg::PtMultiFlag) {
        // Only strings and binaries vary in length and need splitting into elements. Multi-valued
        // properties of other types fall through and stay one packed block in p.value.
        const std::uint16_t elem = t & ~msg::PtMultiFlag;
        if (elem == msg::PtUnicode || elem == msg::PtString8 || elem == msg::PtBinary) {
            auto elements = msg::splitCountedElements(data);
            if (!elements) throw Failure{QStringLiteral("複数値のプロパティが壊れています")};
            p.elements = std::move(*elements);
            return p;
        }
    }
    if (id == kSubject && (t == msg::PtUnicode || t == msg::PtString8)) {
        // A stored subject may begin with 0x01 and the length of its prefix ("RE: ").
        const int unit = t == msg::PtUnicode ? 2 : 1;
        // The marker and the length are one character each, so 4 bytes go in Unicode and 2 in
        // 8-bit text: 01 05 "RE: x" becomes "RE: x". In Unicode the second byte must be zero too,
        // or a subject starting with U+3001 (bytes 01 30) would lose its first two characters.
        if (data.size() >= 2 * unit && data[0] == '\x01' && (unit == 1 || data[1] == '\0'))
            data.remove(0, 2 * unit);
    }
    p.value = std::move(data);
    return p;
}

// The properties of every record set of item (a message or attachment has one; recipients
// have one set per recipient).
std::vector<std::vector<DraftProperty>> recordSets(libpff_item_t* item, libpff_error_t*& error) {
    // Gives one property list per record set, in file order. An entry without a usable name is
    // left out, while any other read error throws and gives up the whole item.
    int sets = 0;
    if (libpff_item_get_number_of_record_sets(item, &sets, &error) != 1)
        throw Failure{takeError(error)};
    std::vector<std::vector<DraftProperty>> out;
    for (int s = 0; s < sets; ++s) {
        libpff_record_set_t* set = nullptr;
        if (libpff_item_get_record_set_by_index(item, s, &set, &error) != 1)
            throw Failure{takeError(error)};
        std::vector<DraftProperty> props;
        int entries = 0;
        if (libpff_record_set_get_number_of_entries(set, &entries, &error) != 1) {
            libpff_record_set_free(&set, nullptr);
            throw Failure{takeError(error)};
        }
        for (int e = 0; e < entries; ++e) {
            libpff_record_entry_t* entry = nullptr;
            if (libpff_record_set_get_entry_by_index(set, e, &entry, &error) != 1) {
                libpff_record_set_free(&set, nullptr);
                throw Failure{takeError(error)};
            }
            // The set and the entry are raw libpff handles, so whatever propertyOf throws, a
            // bad_alloc included, must free both before it travels on.
            try {
                if (auto p = propertyOf(entry, error)) props.push_back(std::move(*p));
            } catch (...) {
                libpff_record_entry_free(&entry, nullptr);
                libpff_record_set_free(&set, nullptr);
                throw;
            }
            libpff_record_entry_free(&entry, nullptr);
        }
        libpff_record_set_free(&set, nullptr);
        out.push_back(std::move(props));
    }
    return out;
}

// For items that have a single record set; one without any gives an empty list, not a failure.
std::vector<DraftProperty> firstSet(libpff_item_t* item, libpff_error_t*& error) {
    auto sets = recordSets(item, error);
    return sets.empty() ? std::vector<DraftProperty>{} : std::move(sets.front());
}

QByteArray attachmentData(libpff_item_t* att, libpff_error_t*& error) {
    size64_t size = 0;
    // An unreadable size counts as no data and does not fail the message, unlike a read error
    // further down.
    if (libpff_attachment_get_data_size(att, &size, &error) != 1) {
        takeError(error);
        return {};
    }
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    qsizetype done = 0;
    // A read may deliver less than asked, so it repeats until the buffer is full. If the data ends
    // early, truncate cuts off the part of the buffer that was never filled.
    while (done < data.size()) {
        const ssize_t n =
            libpff_attachment_data_read_buffer(att, reinterpret_cast<uint8_t*>(data.data()) + done,
                                               size_t(data.size() - done), &error);
        if (n < 0) throw Failure{takeError(error)};
        if (n == 0) break;
        done += n;
    }
    data.truncate(done);
    return data;
}

// Declared ahead because draftOf and attachmentOf call each other for messages inside messages.
MsgDraft draftOf(libpff_item_t* item, libpff_error_t*& error, int depth);

// An attached message becomes a nested draft, and other attachments keep their properties. If the
// attached message cannot be opened, the Failure ends the outer message as well.
DraftAttachment attachmentOf(libpff_item_t* att, libpff_error_t*& error, int depth) {
    DraftAttachment a;
    a.props = firstSet(att, error);
    int type = 0;
    if (libpff_attachment_get_type(att, &type, &error) != 1) throw Failure{takeError(error)};
    if (type == LIBPFF_ATTACHMENT_TYPE_ITEM && depth < kMaxDepth) {
        Item inner;
        if (libpff_attachment_get_item(att, &inner.p, &error) == 1) {
            a.embedded = std::make_shared<MsgDraft>(draftOf(inner.p, error, depth + 1));
            return a;
        }
        throw Failure{takeError(error)};
    }
    // An OLE object's data is a compound file of its own: kept as the object's storage.
    for (DraftProperty& p : a.props) {
        // Only an object-typed data property needs work here. The data of an ordinary file is
        // binary and was already read by propertyOf.
        if (p.name || (p.tag >> 16) != kAttachDataObject || (p.tag & 0xFFFF) != msg::PtObject)
            continue;
        const QByteArray data = attachmentData(att, error);
        if (auto cf = msg::CompoundFile::open(data)) {
            if (auto tree = msg::copyStorage(*cf, msg::CompoundFile::kRootId)) {
                p.storage = std::move(tree).value();
                continue;
            }
        }
        // Reached when the data does not open or copy as a compound file. It cannot be a storage
        // then, so the property is retagged as binary and keeps the raw bytes.
        p.tag = msg::propTag(kAttachDataObject, msg::PtBinary);
        p.value = data;
    }
    return a;
}

// One failure in the recipients or in an attachment throws, so a draft that is returned has all
// the attachments the file lists for it.
MsgDraft draftOf(libpff_item_t* item, libpff_error_t*& error, int depth) {
    MsgDraft d;
    d.props = firstSet(item, error);
    Item recipients;
    // 1 means a recipient table was found, 0 that the item has none, which is no error, and a
    // negative value that reading failed.
    const int hasRecipients = libpff_message_get_recipients(item, &recipients.p, &error);
    if (hasRecipients == 1)
        d.recipients = recordSets(recipients.p, error);
    else if (hasRecipients < 0)
        throw Failure{takeError(error)};
    int count = 0;
    if (libpff_message_get_number_of_attachments(item, &count, &error) != 1) {
        takeError(error); // an item without an attachment table
        count = 0;
    }
    for (int i = 0; i < count; ++i) {
        Item att;
        if (libpff_message_get_attachment(item, i, &att.p, &error) != 1)
            throw Failure{takeError(error)};
        // The depth is passed on unchanged; attachmentOf adds one when it enters an embedded
        // message.
        d.attachments.push_back(attachmentOf(att.p, error, depth));
    }
    return d;
}

// Reads the value as signed, so callers must expect negative numbers. A property that is absent or
// shorter than 4 bytes gives nullopt.
std::optional<qint64> longOf(const std::vector<DraftProperty>& props, std::uint16_t id) {
    for (const DraftProperty& p : props)
        if (!p.name && p.tag == msg::propTag(id, msg::PtLong) && p.value.size() >= 4)
            return qFromLittleEndian<qint32>(p.value.constData());
    return std::nullopt;
}

// The code page of an item's 8-bit strings, by the rules the .msg reader applies.
int string8CodePage(const std::vector<DraftProperty>& props) {
    // The sources are tried in order, and one that gives no usable page passes on to the next.
    // 1252 here is taken at once; 1200 is UTF-16, which cannot be the page of 8-bit strings, so
    // the locale is asked instead. Shift_JIS is the last resort.
    if (auto cp = longOf(props, 0x3FFD); cp && *cp > 0 && *cp != 1200) return int(*cp);
    if (auto lcid = longOf(props, 0x3FF1))
        if (const int cp = msg::ansiCodePageForLocale(std::uint32_t(*lcid))) return cp;
    if (auto internet = longOf(props, 0x3FDE))
        if (const int cp = msg::ansiCodePageForInternet(int(*internet))) return cp;
    return base::kCodePageShiftJis;
}

// Takes the first Unicode or 8-bit property with this id and skips other types. The code page
// comes from the same list, so props must be the item's full list, not an extract. No match gives
// a null string.
QString textOf(const std::vector<DraftProperty>& props, std::uint16_t id) {
    for (const DraftProperty& p : props) {
        if (p.name || (p.tag >> 16) != id) continue;
        if ((p.tag & 0xFFFF) == msg::PtUnicode) return utf16Text(p.value);
        if ((p.tag & 0xFFFF) == msg::PtString8) {
            QByteArray bytes = p.value;
            while (bytes.endsWith('\0'))
                bytes.chop(1);
            return base::decodeCodePage(bytes, string8CodePage(props));
        }
    }
    return {};
}

QByteArray binaryOf(const std::vector<DraftProperty>& props, std::uint16_t id) {
    for (const DraftProperty& p : props)
        if (!p.name && p.tag == msg::propTag(id, msg::PtBinary)) return p.value;
    return {};
}

quint64 timeOf(const std::vector<DraftProperty>& props) {
    // The ids form the outer loop, so their order here decides which time wins, not the order of
    // the properties in the file. Returns the raw 64-bit value, or 0 when none of them is present.
    for (std::uint16_t id : {0x0E06, 0x0039, 0x3007})
        for (const DraftProperty& p : props)
            if (!p.name && p.tag == msg::propTag(id, msg::PtSysTime) && p.value.size() == 8)
                return qFromLittleEndian<quint64>(p.value.constData());
    return 0;
}

// Classes of Outlook's own bookkeeping (free/busy data, views, rules), not the user's items.
bool isInternalClass(const QString& messageClass) {
    // The final dot belongs to the prefix: "IPM.Note" is not matched, while anything below
    // "IPM.Microsoft." is.
    return messageClass.startsWith(QLatin1String("IPM.Microsoft."), Qt::CaseInsensitive) ||
           messageClass.startsWith(QLatin1String("IPM.Configuration."), Qt::CaseInsensitive);
}

QString folderName(libpff_item_t* folder) {
    size_t size = 0;
    if (libpff_folder_get_utf8_name_size(folder, &size, nullptr) != 1 || size == 0) return {};
    QByteArray name(qsizetype(size), '\0');
    if (libpff_folder_get_utf8_name(folder, reinterpret_cast<uint8_t*>(name.data()), size,
                                    nullptr) != 1)
        return {};
    // Reads up to the first NUL, so the terminator counted in size does not get into the folder
    // path. An unreadable name comes back empty, and the folder is still walked.
    return QString::fromUtf8(name.constData());
}

} // namespace

// The open file and the position of the walk through it. file stays null until libpff has created
// the handle, and the destructor relies on that.
struct PstFile::Impl {
    libpff_file_t* file = nullptr;
    int number = 0;

    ~Impl() {
        if (file) {
            libpff_file_close(file, nullptr);
            libpff_file_free(&file, nullptr);
        }
    }

    // Adds the messages of this folder to those of its subfolders. What cannot be read counts as
    // 0, and the depth limit stops folders that lead back to themselves. Messages that next()
    // later reports as passed over are counted as well.
    int count(libpff_item_t* folder, int depth) {
        if (depth > 64) return 0;
        int n = 0;
        if (libpff_folder_get_number_of_sub_messages(folder, &n, nullptr) != 1) n = 0;
        int folders = 0;
        if (libpff_folder_get_number_of_sub_folders(folder, &folders, nullptr) != 1) folders = 0;
        for (int i = 0; i < folders; ++i) {
            Item sub;
            if (libpff_folder_get_sub_folder(folder, i, &sub.p, nullptr) == 1)
                n += count(sub.p, depth + 1);
        }
        return n;
    }

    // Fills out with either the .msg bytes or a passedOver text with no bytes. The caller has
    // already set the folder path and the number.
    void readItem(libpff_item_t* message, PstItem& out) {
        libpff_error_t* error = nullptr;
        uint32_t id = 0;
        // An item without an identifier is still read. The error must be cleared, because the same
        // variable goes into the calls below.
        if (libpff_item_get_identifier(message, &id, &error) != 1) takeError(error);
        out.identifier = id;
        try {
            const MsgDraft draft = draftOf(message, error, 0);
            // These fields are set before the checks that follow, so an internal item, or one that
            // cannot be written, still carries its subject and class. When draftOf throws, they
            // stay empty.
            out.messageClass = textOf(draft.props, kMessageClass);
            out.subject = textOf(draft.props, kSubject);
            out.searchKey = binaryOf(draft.props, kSearchKey);
            out.internetMessageId = textOf(draft.props, kInternetMessageId);
            out.messageTime = timeOf(draft.props);
            if (isInternalClass(out.messageClass)) {
                out.passedOver = kPstInternalItemText;
                return;
            }
            auto bytes = msg::writeMsgFile(draft);
            if (!bytes) {
                out.passedOver = kPstItemDamagedText;
                out.detail = bytes.error();
                return;
            }
            out.msg = std::move(bytes).value();
        } catch (const Failure& f) {
            out.msg.clear();
            out.passedOver = kPstItemDamagedText;
            out.detail = f.detail;
        } catch (const std::bad_alloc&) {
            // One message too large for memory is passed over like a damaged one, and the walk
            // continues with the next.
            out.msg.clear();
            out.passedOver = kPstItemDamagedText;
            out.detail = QStringLiteral("メモリが足りません");
        }
    }

    // The walk in progress: the folders from the root down to the current one.
    struct Level {
        // Held by pointer because an Item can be neither copied nor moved, while the vector has to
        // move its levels when it grows.
        std::unique_ptr<Item> folder;
        QString path;
        int messages = 0, nextMessage = 0;
        int folders = 0, nextFolder = 0;
    };
    std::vector<Level> stack;
    // An empty stack could mean not begun or finished. This flag tells them apart, so next() after
    // the end returns nullopt again and does not start over.
    bool started = false;

    // Reads both counts once, while folder still owns the item. A count that cannot be read
    // becomes 0, so that part of the folder is skipped without an error.
    void push(std::unique_ptr<Item> folder, QString path) {
        Level l;
        if (libpff_folder_get_number_of_sub_messages(folder->p, &l.messages, nullptr) != 1)
            l.messages = 0;
        if (libpff_folder_get_number_of_sub_folders(folder->p, &l.folders, nullptr) != 1)
            l.folders = 0;
        l.folder = std::move(folder);
        l.path = std::move(path);
        stack.push_back(std::move(l));
    }

    // Returns a folder's messages first, then goes into its subfolders one after another. With two
    // messages in the root and one in its subfolder A, the numbers 1 and 2 have an empty path and
    // number 3 has the path "A".
    std::optional<PstItem> next() {
        if (!started) {
            started = true;
            auto root = std::make_unique<Item>();
            if (libpff_file_get_root_folder(file, &root->p, nullptr) != 1) return std::nullopt;
            push(std::move(root), QStringLiteral("")); // not null: the root is a place too
        }
        while (!stack.empty()) {
            // push may move the vector's contents and leave this reference dangling, so l must not
            // be used after push; the loop continues and fetches it anew.
            Level& l = stack.back();
            if (l.nextMessage < l.messages) {
                PstItem item;
                item.folderPath = l.path;
                // Damaged and internal items use up a number too, so numbers run from 1 without
                // gaps.
                item.number = ++number;
                item.identifier = 0;
                libpff_error_t* error = nullptr;
                Item message;
                // The index moves on whether or not the call succeeds; otherwise a damaged message
                // would be returned again and again.
                if (libpff_folder_get_sub_message(l.folder->p, l.nextMessage++, &message.p,
                                                  &error) != 1) {
                    item.passedOver = kPstItemDamagedText;
                    item.detail = takeError(error);
                } else {
                    readItem(message.p, item);
                }
                return item;
            }
            // Keeps at most 64 folders open at once. At that depth the subfolders are left out and
            // the folder is popped once its messages are done.
            if (l.nextFolder < l.folders && stack.size() < 64) {
                auto sub = std::make_unique<Item>();
                // The index has already moved on, so a subfolder that does not open is skipped and
                // the next one tried.
                if (libpff_folder_get_sub_folder(l.folder->p, l.nextFolder++, &sub->p, nullptr) !=
                    1)
                    continue;
                const QString name = folderName(sub->p);
                QString path = l.path.isEmpty() ? name : l.path + QLatin1Char('/') + name;
                push(std::move(sub), std::move(path));
                continue;
            }
            stack.pop_back();
        }
        return std::nullopt;
    }
};

PstFile::PstFile(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to destroy it.
PstFile::~PstFile() = default;

// Looks at the name only; whether the content fits is checked by the signature test in open.
bool isPstFileName(const QString& fileName) {
    return fileName.endsWith(QLatin1String(".pst"), Qt::CaseInsensitive) ||
           fileName.endsWith(QLatin1String(".ost"), Qt::CaseInsensitive);
}

Result<std::unique_ptr<PstFile>> PstFile::open(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    libpff_error_t* error = nullptr;
    // 1 means the signature fits, 0 that the file is of another kind, and a negative value that it
    // could not be read. The last two become NotAMail and Io below.
    const int signature = libpff_check_file_signature(name.constData(), &error);
    if (signature != 1) {
        const QString detail = takeError(error);
        return makeError(signature == 0 ? ErrorCode::NotAMail : ErrorCode::Io, kPstOpenFailedText,
                         detail);
    }
    auto impl = std::make_unique<Impl>();
    if (libpff_file_initialize(&impl->file, &error) != 1)
        return makeError(ErrorCode::Failed, kPstOpenFailedText, takeError(error));
    if (libpff_file_open(impl->file, name.constData(), libpff_get_access_flags_read(), &error) !=
        1) {
        const QString detail = takeError(error);
        // Freeing also sets impl->file to null, so ~Impl does not try to close a file that was
        // never opened.
        libpff_file_free(&impl->file, nullptr);
        return makeError(ErrorCode::BadInput, kPstOpenFailedText, detail);
    }
    // Opened only as a test: a file without a readable root is refused here, while next() could
    // only report it as having no items. The walk opens its own root later.
    Item root;
    if (libpff_file_get_root_folder(impl->file, &root.p, &error) != 1)
        return makeError(ErrorCode::BadInput, kPstOpenFailedText, takeError(error));
    return std::unique_ptr<PstFile>(new PstFile(std::move(impl)));
}

// Goes through the folders on its own and leaves the position of next() alone. An unreadable root
// gives 0.
int PstFile::itemCount() {
    Item root;
    if (libpff_file_get_root_folder(m_impl->file, &root.p, nullptr) != 1) return 0;
    return m_impl->count(root.p, 0);
}

std::optional<PstItem> PstFile::next() {
    return m_impl->next();
}

// Starts where next() stands, not at the beginning. The item on which visit returned false is used
// up, so a later call goes on with the one after it. True means the end was reached.
bool PstFile::forEachItem(const std::function<bool(PstItem&)>& visit) {
    while (std::optional<PstItem> item = next())
        if (!visit(*item)) return false;
    return true;
}

// simplified() turns line breaks and runs of spaces into single spaces. An empty subject falls
// back to the second part of the class, so "IPM.Note" gives "Note", and then to "item".
QString pstItemFileName(const PstItem& item) {
    QString base = item.subject.simplified();
    if (base.isEmpty()) base = item.messageClass.section(QLatin1Char('.'), 1, 1);
    if (base.isEmpty()) base = QStringLiteral("item");
    // Cut before the extension is added, so a long subject cannot push ".msg" off the end.
    base = base.left(100);
    return base::plainFileName(base + QLatin1String(".msg"), QStringLiteral("item.msg"));
}

} // namespace pv::pst
