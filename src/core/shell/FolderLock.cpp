/*
 * Keeps an flock lock for as long as its descriptor stays open, with m_handle at -1 meaning none
 * is held. take acquires it; release and abandon both give it up, but only release deletes the
 * file.
 */
#include "core/shell/FolderLock.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pv::shell {

FolderLock::~FolderLock() {
    if (m_handle >= 0) ::close(m_handle);
}

bool FolderLock::take(const QString& databaseFile) {
    // Any earlier lock goes first, so a failed take leaves this object holding nothing.
    release();
    m_path = QFileInfo(databaseFile).absolutePath() + QLatin1Char('/') + kLockFileName;
    const QByteArray native = QFile::encodeName(m_path);
    const bool exists = QFileInfo::exists(m_path);
    const int fd = exists ? ::open(native.constData(), O_RDONLY | O_CLOEXEC)
                          : ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // LOCK_NB makes this fail at once instead of waiting for the other holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_handle = fd;
    return true;
}

void FolderLock::release() {
    if (m_handle < 0) return;
    // Delete while still holding the lock, so no other process can slip in between.
    if (QFileInfo::exists(m_path)) QFile::remove(m_path);
    ::close(m_handle);
    m_handle = -1;
}

} // namespace pv::shell

namespace pv::shell {

void FolderLock::abandon() {
    if (m_handle < 0) return;
    ::close(m_handle);
    // Keeps the destructor from closing the same descriptor number again.
    m_handle = -1;
}

} // namespace pv::shell
