#pragma once
// The lock file "Semafore" that marks an embedded database folder as in use: an
// exclusive lock (flock) another process cannot take while this one holds it.

#include <QString>
#include <utility>

namespace pv::shell {

inline const QString kLockFileName = QStringLiteral("Semafore");

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Opens (creating when missing) "Semafore" in the folder of databaseFile and takes
    // the exclusive lock. False when the file cannot be opened or another holds it.
    bool take(const QString& databaseFile);
    // Closes the handle and deletes the lock file; only a lock this object holds is
    // deleted, so a folder held by another process keeps its lock.
    void release();

    // Closes the handle but leaves the file (the close that writes nothing does so, and a
    // restarted copy must be able to lock the folder again at once).
    void abandon();

    // Exchanges the locks of two objects (a new folder's lock is taken into a second object
    // and swapped in only once the switch to it has succeeded).
    void swap(FolderLock& other) noexcept {
        std::swap(m_handle, other.m_handle);
        std::swap(m_path, other.m_path);
    }

    bool held() const { return m_handle >= 0; }
    int handle() const { return m_handle; } // -1 when not held
    QString path() const { return m_path; }

private:
    int m_handle = -1;
    QString m_path;
};

} // namespace pv::shell
