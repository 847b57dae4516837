#pragma once
// The Windows drag format "FileGroupDescriptorW" (a count, then one 592-byte
// FILEDESCRIPTORW per virtual file): the names and sizes of files that a mail program
// offers without files on disk. Their bytes come as "FileContents", one stream per file.

#include "core/base/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace pv::intake {

struct VirtualFileEntry {
    QString name;     // cFileName as given (not yet reduced to a plain name)
    qint64 size = -1; // nFileSizeHigh/Low when FD_FILESIZE is set, else -1
};

inline constexpr int kFileDescriptorWSize = 592;

// An error for a block shorter than its count announces (the entries read so far are
// not returned: a damaged descriptor is not trusted).
Result<QList<VirtualFileEntry>> parseFileGroupDescriptorW(const QByteArray& bytes);

// The block for entries (tests, and drags started by this program).
QByteArray makeFileGroupDescriptorW(const QList<VirtualFileEntry>& entries);

} // namespace pv::intake
