/*
 * Sets the close-on-exec flag on open descriptors, then starts the program, so the flags are in
 * place when the child executes it.
 */
#include "core/shell/CleanLaunch.h"

#include <QProcess>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace pv::shell {

void closeDescriptorsOnExec() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) {
        // No /proc: every descriptor number up to the limit.
        const long max = ::sysconf(_SC_OPEN_MAX);
        // When sysconf gives no limit, 1024 is used; F_GETFD fails for numbers that are not open,
        // and those are passed over.
        for (int fd = 3; fd < (max > 0 ? max : 1024); ++fd)
            if (const int flags = ::fcntl(fd, F_GETFD); flags >= 0)
                ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        return;
    }
    const int own = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = ::strtol(e->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, the standard streams, and the descriptor of
        // this listing, which closedir ends.
        if (end == e->d_name || *end != '\0' || fd <= 2 || fd == own) continue;
        if (const int flags = ::fcntl(int(fd), F_GETFD); flags >= 0)
            ::fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    ::closedir(dir);
}

qint64 startCleanCopy(const QString& program, const QStringList& arguments) {
    closeDescriptorsOnExec();
    qint64 pid = -1;
    if (!QProcess::startDetached(program, arguments, QString(), &pid)) return -1;
    return pid;
}

} // namespace pv::shell
