/*
 * Converts between the descriptor block of a Windows drag and a list of names and sizes, reading
 * and writing little-endian fields at fixed offsets. Both directions share the offsets below, so
 * what one writes the other reads back, apart from names cut to fit.
 */
#include "core/intake/FileGroupDescriptor.h"

#include <QtEndian>
#include <limits>

namespace pv::intake {

namespace {
constexpr quint32 kFdFileSize = 0x40;
// The sum is 64, which puts the name at 72; its 260 two-byte units end at 592, the full entry
// size.
constexpr int kSizeHighOffset = 4 + 16 + 8 + 8 + 4 + 24; // dwFlags .. ftLastWriteTime
constexpr int kNameOffset = kSizeHighOffset + 8;
constexpr int kNameChars = 260;

quint32 le32(const char* p) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(p));
}
} // namespace

Result<QList<VirtualFileEntry>> parseFileGroupDescriptorW(const QByteArray& bytes) {
    if (bytes.size() < 4) return makeError(QStringLiteral("file group descriptor too short"));
    const quint32 count = le32(bytes.constData());
    // Computed in 64 bits, since a large count times 592 would overflow 32. The check comes before
    // reserve(), so a false count cannot ask for a huge list; extra bytes after the last entry are
    // accepted.
    const qint64 need = 4 + qint64(count) * kFileDescriptorWSize;
    if (need > bytes.size())
        return makeError(QStringLiteral("file group descriptor announces %1 files").arg(count));
    QList<VirtualFileEntry> out;
    out.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        const char* d = bytes.constData() + 4 + qint64(i) * kFileDescriptorWSize;
        VirtualFileEntry e;
        const quint32 flags = le32(d);
        if (flags & kFdFileSize) {
            const quint64 hi = le32(d + kSizeHighOffset);
            const quint64 lo = le32(d + kSizeHighOffset + 4);
            // A high half of 1 and a low half of 0 give 4294967296 bytes. A value too large for
            // qint64 is treated as unknown.
            const quint64 size = (hi << 32) | lo;
            e.size = size > quint64(std::numeric_limits<qint64>::max()) ? -1 : qint64(size);
        }
        const auto* name = reinterpret_cast<const uchar*>(d + kNameOffset);
        QString text;
        // A name without a terminator ends after 260 units, inside its own entry.
        for (int c = 0; c < kNameChars; ++c) {
            const char16_t ch = qFromLittleEndian<quint16>(name + 2 * c);
            if (ch == 0) break;
            text.append(QChar(ch));
        }
        e.name = text;
        out.append(e);
    }
    return out;
}

QByteArray makeFileGroupDescriptorW(const QList<VirtualFileEntry>& entries) {
    // The zero fill matters: it leaves the size flag unset for entries of unknown size and
    // terminates each name.
    QByteArray out(4 + entries.size() * kFileDescriptorWSize, '\0');
    qToLittleEndian<quint32>(quint32(entries.size()), out.data());
    for (int i = 0; i < entries.size(); ++i) {
        char* d = out.data() + 4 + i * kFileDescriptorWSize;
        const VirtualFileEntry& e = entries[i];
        if (e.size >= 0) {
            qToLittleEndian<quint32>(kFdFileSize, d);
            qToLittleEndian<quint32>(quint32(quint64(e.size) >> 32), d + kSizeHighOffset);
            qToLittleEndian<quint32>(quint32(quint64(e.size) & 0xffffffffu),
                                     d + kSizeHighOffset + 4);
        }
        // At most 259 units are written, so the last one stays zero as the terminator.
        const QString name = e.name.left(kNameChars - 1);
        for (int c = 0; c < name.size(); ++c)
            qToLittleEndian<quint16>(name[c].unicode(), d + kNameOffset + 2 * c);
    }
    return out;
}

} // namespace pv::intake
