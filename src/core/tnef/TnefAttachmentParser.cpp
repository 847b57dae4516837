#include "core/tnef/TnefAttachmentParser.h"

#include "core/base/FileNames.h"
#include "core/tnef/TnefAttribute.h"
#include "core/tnef/TnefError.h"
#include "core/tnef/TnefProperty.h"
#include "core/tnef/TnefPropertyReader.h"
#include "core/tnef/TnefReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace pv::tnef {

namespace {

// Any directory entry counts, a dangling symbolic link included, so nothing is ever written
// through a link. A name that cannot be looked up (the folder is missing or is a file) is an
// error: counting on to the next number would never end.
bool entryExists(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) return true;
    if (errno == ENOENT) return false;
    raise(QStringLiteral("ファイルを作成できません: %1 (%2)")
              .arg(QDir::toNativeSeparators(path), qt_error_string(errno)));
}

// Attachment data up to this size waits in memory for its final name.
constexpr qint64 kHoldBytes = 256 * 1024;

// Creates path holding data, never over an existing entry (a dangling link included):
// false when the name is taken. Checking the name and creating the file are one step, so
// a small attachment costs three system calls (open, write, close).
bool writeNewFile(const QString& path, const QByteArray& data) {
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        raise(QStringLiteral("ファイルを作成できません: %1 (%2)")
                  .arg(QDir::toNativeSeparators(path), qt_error_string(errno)));
    }
    const char* next = data.constData();
    qsizetype left = data.size();
    int error = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, next, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        next += n;
        left -= n;
    }
    if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
    if (error)
        raise(QStringLiteral("ファイルに書き込めません: %1 (%2)")
                  .arg(QDir::toNativeSeparators(path), qt_error_string(error)));
    return true;
}

// Holds the data of an attachment until it is complete; a large one goes to its temporary
// file as soon as it passes kHoldBytes.
class HeldOutputStream final : public OutputStream {
public:
    explicit HeldOutputStream(TAttachmentInfo& info) : m_info(info) {}
    // Decoding stopped inside the data: what was read stays on disk under the temporary
    // name, as a file written from the start would.
    ~HeldOutputStream() override {
        if (m_closed || m_file) return;
        try {
            const QString path = m_info.ResolvedSaveToFileName();
            QFile partial(path);
            if (!path.isEmpty() && partial.open(QIODevice::WriteOnly | QIODevice::Truncate))
                partial.write(m_held);
        } catch (const ETnefError&) {
            // No name to keep it under; the error that stopped the decoding is the one told.
        }
    }
    void write(const char* data, qint64 size) override {
        if (size <= 0) return;
        if (!m_file && m_held.size() + size > kHoldBytes) {
            m_file.emplace(m_info.ResolvedSaveToFileName());
            m_file->write(m_held.constData(), m_held.size());
            m_held.clear();
        }
        if (m_file)
            m_file->write(data, size);
        else
            m_held.append(data, size);
    }
    void close() {
        m_closed = true;
        if (m_file)
            m_file->close();
        else
            m_info.HoldSavedData(std::move(m_held));
    }

private:
    TAttachmentInfo& m_info;
    QByteArray m_held;
    std::optional<FileOutputStream> m_file;
    bool m_closed = false;
};

} // namespace

QString tnefPlainName(const QString& name) {
    const qsizetype cut =
        std::max({name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')),
                  name.lastIndexOf(QLatin1Char(':'))});
    return pv::base::plainFileName(cut >= 0 ? name.mid(cut + 1) : name, QString());
}

TAttachmentInfo::TAttachmentInfo(const QString& ABaseFolder) : FBaseFolder(ABaseFolder) {
    if (!FBaseFolder.endsWith(QLatin1Char('/'))) FBaseFolder += QLatin1Char('/');
    Reset();
}

void TAttachmentInfo::Reset() {
    FHeld = false;
    FDeferred = false;
    FDeferredName.clear();
    FDeferredShortName.clear();
    FHeldData.clear();
    FSaveToFileName.clear();
    FLongFileName.clear();
    FFileName.clear();
    FTitle.clear();
}

QString TAttachmentInfo::uniquePath(const QString& name) {
    return claimPath(name, [](const QString& path) { return !entryExists(path); });
}

QString TAttachmentInfo::claimPath(const QString& name,
                                   const std::function<bool(const QString&)>& claim) {
    return claimPathNumberedAfter(name, FFileName, claim);
}

QString TAttachmentInfo::claimPathNumberedAfter(const QString& name, const QString& numberingName,
                                                const std::function<bool(const QString&)>& claim) {
    // Held data keeps its temporary name taken as if the file were there.
    auto taken = [&](const QString& path) { return (FHeld && isSaveName(path)) || !claim(path); };
    QString candidate = FBaseFolder + name;
    if (!taken(candidate)) return candidate;
    // Numbers go between the stem and the extension of the short name.
    const QString shortName = tnefPlainName(numberingName);
    const qsizetype dot = shortName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= 0 ? shortName.left(dot) : shortName;
    const QString extension = dot >= 0 ? shortName.mid(dot) : QString();
    const QString key = stem + QChar(u'\0') + extension;
    for (qint64 n = FNextNumber.value(key, 1);; ++n) {
        candidate = FBaseFolder + stem + QString::number(n) + extension;
        if (!taken(candidate)) {
            FNextNumber.insert(key, n);
            return candidate;
        }
    }
}

void TAttachmentInfo::forgetNumberOf(const QString& path) {
    if (FNextNumber.isEmpty() || !path.startsWith(FBaseFolder)) return;
    const QString name = path.mid(FBaseFolder.size());
    // Every way of reading name as stem + number + extension (the extension empty or from a
    // dot) whose key is remembered gets its count lowered to that number.
    for (qsizetype end = name.size(); end >= 0; --end) {
        if (end < name.size() && name[end] != QLatin1Char('.')) continue;
        const QString extension = name.mid(end);
        for (qsizetype start = end - 1;
             start >= 0 && name[start] >= QLatin1Char('0') && name[start] <= QLatin1Char('9');
             --start) {
            if (name[start] == QLatin1Char('0')) continue;
            const QString key = name.left(start) + QChar(u'\0') + extension;
            const auto it = FNextNumber.find(key);
            if (it == FNextNumber.end()) continue;
            bool ok = false;
            const qint64 n = name.mid(start, end - start).toLongLong(&ok);
            if (ok && n < it.value()) it.value() = n;
        }
    }
}

QString TAttachmentInfo::GenerateSaveToFileName(const QString& AFileName) {
    WriteHeldData();
    FDeferred = false;
    FSaveToFileName = uniquePath(tnefPlainName(AFileName));
    return FSaveToFileName;
}

void TAttachmentInfo::DeferSaveToFileName(const QString& AFileName) {
    WriteHeldData();
    FSaveToFileName.clear();
    FDeferredName = tnefPlainName(AFileName);
    FDeferredShortName = FFileName;
    FDeferred = true;
}

const QString& TAttachmentInfo::ResolvedSaveToFileName() {
    if (FDeferred) {
        FDeferred = false;
        // Chosen as GenerateSaveToFileName would have chosen it when the name was deferred:
        // nothing was written into the folder since, and held data counts for nothing yet.
        const bool held = std::exchange(FHeld, false);
        try {
            FSaveToFileName =
                claimPathNumberedAfter(FDeferredName, FDeferredShortName,
                                       [](const QString& path) { return !entryExists(path); });
        } catch (const ETnefError&) {
            FHeld = held;
            throw;
        }
        FHeld = held;
    }
    return FSaveToFileName;
}

bool TAttachmentInfo::isSaveName(const QString& path) {
    if (FDeferred && !couldBeDeferredName(path)) return false;
    return path == ResolvedSaveToFileName();
}

bool TAttachmentInfo::couldBeDeferredName(const QString& path) const {
    if (!path.startsWith(FBaseFolder)) return false;
    const QString name = path.mid(FBaseFolder.size());
    if (name == FDeferredName) return true;
    const QString shortName = tnefPlainName(FDeferredShortName);
    const qsizetype dot = shortName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= 0 ? shortName.left(dot) : shortName;
    const QString extension = dot >= 0 ? shortName.mid(dot) : QString();
    const qsizetype digits = name.size() - stem.size() - extension.size();
    if (digits <= 0 || !name.startsWith(stem) || !name.endsWith(extension)) return false;
    for (qsizetype i = stem.size(); i < stem.size() + digits; ++i)
        if (name[i] < QLatin1Char('0') || name[i] > QLatin1Char('9')) return false;
    return true;
}

void TAttachmentInfo::HoldSavedData(QByteArray data) {
    FHeldData = std::move(data);
    FHeld = true;
}

void TAttachmentInfo::WriteHeldData() {
    if (!FHeld) return;
    FHeld = false;
    writeHeldUnderSaveName(std::exchange(FHeldData, QByteArray()));
}

void TAttachmentInfo::writeHeldUnderSaveName(const QByteArray& data) {
    if (writeNewFile(ResolvedSaveToFileName(), data)) return;
    // Taken since the name was chosen (not by this decoder): the next free name instead.
    FSaveToFileName = claimPath(FSaveToFileName.mid(FBaseFolder.size()),
                                [&](const QString& path) { return writeNewFile(path, data); });
}

QString TAttachmentInfo::FinalName() const {
    const QString longName = tnefPlainName(FLongFileName);
    if (!longName.isEmpty()) return longName;
    const QString shortName = tnefPlainName(FFileName);
    if (!shortName.isEmpty()) return shortName;
    const QString title = tnefPlainName(FTitle);
    if (!title.isEmpty()) return tnefPlainName(title + QStringLiteral(".dat"));
    return QString();
}

void TAttachmentInfo::RenameSavedAttachment() {
    if (FHeld) {
        // Written once, where the rename below would have put the file.
        const QString name = FinalName();
        const QByteArray data = std::exchange(FHeldData, QByteArray());
        if (!name.isEmpty() && !isSaveName(FBaseFolder + name)) {
            // The first free name is the one written: the file is created where the name
            // check finds no entry. The temporary name is looked up only if it could be
            // one of the names tried.
            (void)claimPath(name, [&](const QString& path) { return writeNewFile(path, data); });
            FHeld = false;
            forgetNumberOf(FSaveToFileName);
        } else {
            FHeld = false;
            writeHeldUnderSaveName(data);
        }
        Reset();
        return;
    }
    if (FSaveToFileName.isEmpty() || !QFileInfo::exists(FSaveToFileName)) return;
    const QString name = FinalName();
    // A file that already carries its final name keeps it.
    if (!name.isEmpty() && FBaseFolder + name != FSaveToFileName) {
        const QString target = uniquePath(name);
        // on failure the temporary name stays
        if (QFile::rename(FSaveToFileName, target)) forgetNumberOf(FSaveToFileName);
    }
    Reset();
}

void TTnefAttachmentParser::handleMessageProperty(TTnefPropertyReader& reader,
                                                  TAttachmentInfo& info) {
    const TTnefPropertyTag* tag = reader.PropertyTag();
    QString name;
    switch (tag->Id()) {
    case TTnefPropertyId::piBody:
        name = QStringLiteral("Body.txt");
        break;
    case TTnefPropertyId::piBodyHtml:
        name = QStringLiteral("Body.html");
        break;
    case TTnefPropertyId::piRtfCompressed:
        name = QStringLiteral("RtfCompressed.dat");
        break;
    default:
        return;
    }
    switch (tag->PropertyType()) {
    case TTnefPropertyType::ptString8:
    case TTnefPropertyType::ptUnicode:
    case TTnefPropertyType::ptBinary:
        break;
    default:
        raise(msg::kInvalidBody);
    }
    FileOutputStream out(info.GenerateSaveToFileName(name));
    if (tag->Id() == TTnefPropertyId::piRtfCompressed) {
        TMapiRtfCompressedProperty loader(reader, out);
        loader.Load();
    } else {
        TAttachStreamProperty loader(reader, out);
        loader.Load();
    }
    out.close();
}

void TTnefAttachmentParser::handleAttachmentProperty(TTnefPropertyReader& reader,
                                                     TAttachmentInfo& info) {
    switch (reader.PropertyTag()->Id()) {
    case TTnefPropertyId::piAttachFilename: {
        TAttachStringProperty loader(reader);
        loader.Load();
        info.SetFileName(loader.Value());
        break;
    }
    case TTnefPropertyId::piAttachLongFilename: {
        TAttachStringProperty loader(reader);
        loader.Load();
        info.SetLongFileName(loader.Value());
        break;
    }
    case TTnefPropertyId::piAttachData: {
        info.DeferSaveToFileName(QStringLiteral("Untitled.dat"));
        HeldOutputStream out(info);
        TAttachDataProperty loader(reader, out);
        loader.Load();
        out.close();
        break;
    }
    case TTnefPropertyId::piAttachContentBase:
    case TTnefPropertyId::piAttachContentId:
    case TTnefPropertyId::piAttachContentLocation:
    case TTnefPropertyId::piAttachDisposition:
    case TTnefPropertyId::piAttachMimeTag:
    case TTnefPropertyId::piDisplayName: {
        TAttachStringProperty loader(reader);
        loader.Load();
        break;
    }
    default:
        break;
    }
}

void TTnefAttachmentParser::Parse(InputStream& ASource, const QString& ADestinationFolder) {
    TAttachmentInfo info(ADestinationFolder);
    try {
        parseInto(ASource, info);
    } catch (...) {
        // What was decoded before the error stays on disk, under its temporary name; when
        // that fails too, the first error is the one reported.
        try {
            info.WriteHeldData();
        } catch (const ETnefError&) {
        }
        throw;
    }
}

void TTnefAttachmentParser::parseInto(InputStream& ASource, TAttachmentInfo& info) {
    TTnefReader reader(ASource);
    while (reader.NextAttribute()) {
        if (reader.AttributeLevel() == TTnefAttributeLevel::alMessage) {
            if (reader.AttributeTag() == TTnefAttributeTag::agMapiProperties) {
                TMapiPropertiesAttribute attribute(reader);
                attribute.Load();
                while (attribute.PropertyReader().NextProperty())
                    handleMessageProperty(attribute.PropertyReader(), info);
            }
            continue;
        }
        switch (reader.AttributeTag()) {
        case TTnefAttributeTag::agAttachRenderData:
            info.RenameSavedAttachment();
            break;
        case TTnefAttributeTag::agAttachData: {
            info.DeferSaveToFileName(QStringLiteral("Untitled.dat"));
            HeldOutputStream out(info);
            TAttachDataAttribute attribute(reader, out);
            attribute.Load();
            out.close();
            break;
        }
        case TTnefAttributeTag::agAttachTitle: {
            TAttachTitleAttribute attribute(reader);
            attribute.Load();
            info.SetTitle(attribute.Title());
            break;
        }
        case TTnefAttributeTag::agAttachment: {
            TAttachmentAttribute attribute(reader);
            attribute.Load();
            while (attribute.PropertyReader().NextProperty())
                handleAttachmentProperty(attribute.PropertyReader(), info);
            break;
        }
        default:
            break;
        }
    }
    info.RenameSavedAttachment();
}

} // namespace pv::tnef
