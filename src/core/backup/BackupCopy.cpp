#include "core/backup/BackupCopy.h"

#include "core/store/BackupState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pv::backup {

namespace {

constexpr qint64 kChunk = 4 * 1024 * 1024;

QString temporaryNameBeside(const QString& destination) {
    const QFileInfo info(destination);
    return info.dir().filePath(
        QStringLiteral(".%1.part-%2")
            .arg(info.fileName())
            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

bool isTemporaryName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.part-[0-9a-f]{8}$"));
    return pattern.match(name).hasMatch();
}

// The lock a live copy holds on its temporary file for as long as it runs: an open file
// description lock, which the engine's own locks (flock, taken when nbackup opens the copy)
// do not meet, and which goes with the process however it ends.
bool lockOpenFile(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Removes the temporary files of dead runs in folder: those no live copy holds locked.
void removeStaleTemporaries(const QString& folder, const CopyHooks& hooks) {
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!isTemporaryName(name)) continue;
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        const int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lockOpenFile(fd);
        if (stale && ::unlink(path.constData()) == 0 && hooks.note)
            hooks.note(kStaleTemporaryRemoved.arg(name));
        ::close(fd);
    }
}

void reach(const CopyHooks& hooks, BackupStep step) {
    if (hooks.reached) hooks.reached(step);
}

Result<void> copyBytes(QFile& in, QFile& out, const CopyHooks& hooks) {
    const qint64 total = in.size();
    qint64 done = 0;
    QByteArray buffer;
    buffer.resize(kChunk);
    if (hooks.progress) hooks.progress(0, total);
    for (;;) {
        if (hooks.cancelled && hooks.cancelled()) return makeError(kCopyCancelled);
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) return makeError(in.errorString());
        if (n == 0) break;
        if (out.write(buffer.constData(), n) != n) return makeError(out.errorString());
        if (done == 0) {
            if (!out.flush()) return makeError(out.errorString());
            reach(hooks, BackupStep::Copying);
        }
        done += n;
        if (hooks.progress) hooks.progress(done, total);
    }
    if (!out.flush()) return makeError(out.errorString());
    if (::fsync(out.handle()) != 0) return makeError(QStringLiteral("fsync に失敗しました"));
    return {};
}

// Attaches the database, asks the engine to leave the main file alone, and releases it again
// when dropped (END BACKUP), so the copy of the main file is consistent.
class EngineFreeze {
public:
    static Result<std::unique_ptr<EngineFreeze>>
    begin(const QString& path, const DatabaseAccess& access, const CopyHooks& hooks) {
        store::ConnectionParams params;
        params.host = access.host;
        params.path = path;
        params.user = access.user.isEmpty() ? QStringLiteral("SYSDBA") : access.user;
        params.password = access.password;
        auto freeze = std::unique_ptr<EngineFreeze>(new EngineFreeze(std::move(params)));
        store::Connection& conn = freeze->m_conn;
        if (auto r = conn.open(); !r) {
            const QString detail = r.error();
            const bool held =
                detail.contains(QStringLiteral("lock"), Qt::CaseInsensitive) ||
                detail.contains(QStringLiteral("in use"), Qt::CaseInsensitive) ||
                detail.contains(QStringLiteral("already opened"), Qt::CaseInsensitive);
            return makeError(held
                                 ? kDatabaseInUse + QStringLiteral(" (") + detail + QLatin1Char(')')
                                 : QStringLiteral("データベースに接続できません: ") + detail);
        }
        // A freeze left by a killed run is ended first; one a live run holds is not touched.
        auto ended = store::endAbandonedBackup(conn);
        if (!ended) return ended.errorValue();
        if (ended.value() && hooks.note)
            hooks.note(store::kAbandonedBackupEnded + QStringLiteral(": ") + path);
        auto state = store::readBackupState(conn);
        if (!state) return state.errorValue();
        if (state.value() != store::BackupState::Normal)
            return makeError(ErrorCode::Database, kBackupRunning);
        // Marked before the freeze, so no other run ever takes this freeze for a dead one.
        if (auto r = store::markBackupRun(conn); !r) return r.errorValue();
        reach(hooks, BackupStep::Attached);
        auto tra = conn.begin();
        if (!tra) return tra.errorValue();
        if (auto r = tra->execute(QStringLiteral("ALTER DATABASE BEGIN BACKUP")); !r)
            return r.errorValue();
        reach(hooks, BackupStep::BeginIssued);
        if (auto r = tra->commit(); !r) return r.errorValue();
        freeze->m_frozen = true;
        reach(hooks, BackupStep::Frozen);
        return freeze;
    }
    ~EngineFreeze() { (void)end(); }
    Result<void> end() {
        if (!m_frozen) return {};
        m_frozen = false;
        auto r = run(QStringLiteral("ALTER DATABASE END BACKUP"));
        m_conn.close();
        return r;
    }

private:
    explicit EngineFreeze(store::ConnectionParams params) : m_conn(std::move(params)) {}
    Result<void> run(const QString& sql) {
        auto tra = m_conn.begin();
        if (!tra) return makeError(tra.error());
        if (auto r = tra->execute(sql); !r) return r;
        return tra->commit();
    }
    store::Connection m_conn;
    bool m_frozen = false;
};

// The copied header still says the database is in backup mode, and nbackup -F clears that in the
// copy. Starting is limited to 30 seconds but the run itself is not. Merged channels put the
// tool's error output into the returned message.
Result<void> runFixup(const QString& tool, const QString& copyPath) {
    if (tool.isEmpty()) return makeError(QStringLiteral("nbackup が見つかりません"));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, {QStringLiteral("-F"), copyPath});
    if (!p.waitForStarted(30000)) return makeError(QStringLiteral("nbackup を起動できません"));
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return makeError(QStringLiteral("nbackup -F が失敗しました: ") +
                         QString::fromLocal8Bit(p.readAll()).trimmed());
    return {};
}

} // namespace

QString findNbackupTool() {
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("nbackup"));
    // A folder can carry the executable bit too, hence the extra isFile test.
    if (QFileInfo(beside).isExecutable() && QFileInfo(beside).isFile()) return beside;
    return QStandardPaths::findExecutable(QStringLiteral("nbackup"));
}

Result<void> copyThroughTemporary(const QString& source, const QString& destination,
                                  const CopyHooks& hooks,
                                  const std::function<Result<void>(const QString&)>& afterCopy) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return makeError(in.errorString());
    removeStaleTemporaries(QFileInfo(destination).absolutePath(), hooks);
    const QString temporary = temporaryNameBeside(destination);
    const int fd = ::open(QFile::encodeName(temporary).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return makeError(
            ErrorCode::Io,
            QStringLiteral("%1: %2").arg(temporary, QString::fromLocal8Bit(std::strerror(errno))));
    // Where the file system has no such locks the copy goes on unlocked: there no other run
    // can lock the file either, so none takes it for a dead run's.
    (void)lockOpenFile(fd);
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        QFile::remove(temporary);
        return makeError(ErrorCode::Io, QStringLiteral("%1: %2").arg(temporary, out.errorString()));
    }
    auto fail = [&](const Error& why) {
        QFile::remove(temporary);
        out.close();
        return why;
    };
    if (auto r = copyBytes(in, out, hooks); !r) return fail(r.errorValue());
    // The lock stays while the copy is fixed up and renamed: a file another run removed
    // under a live copy would fail it.
    if (afterCopy)
        if (auto r = afterCopy(temporary); !r) return fail(r.errorValue());
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(destination).constData()) != 0)
        return fail(makeError(ErrorCode::Io, QStringLiteral("コピーを置き換えられませんでした")));
    out.close();
    return {};
}

Result<void> copyDatabase(const QString& source, const QString& destination,
                          const DatabaseAccess& access, const QString& nbackupTool,
                          const CopyHooks& hooks) {
    if (nbackupTool.isEmpty()) return makeError(QStringLiteral("nbackup が見つかりません"));
    auto freeze = EngineFreeze::begin(QFileInfo(source).absoluteFilePath(), access, hooks);
    if (!freeze) return freeze.errorValue();
    // The copy is fixed up before it takes the target's place; the engine is released as
    // soon as the bytes are copied, whatever the copy's outcome.
    std::unique_ptr<EngineFreeze> held = std::move(freeze.value());
    Result<void> released;
    auto copied = copyThroughTemporary(source, destination, hooks, [&](const QString& temp) {
        reach(hooks, BackupStep::Copied);
        released = held->end();
        if (released) reach(hooks, BackupStep::Released);
        return runFixup(nbackupTool, temp);
    });
    if (held) {
        const auto r = held->end();
        if (copied && !r) return r;
    }
    if (copied && !released) return released;
    return copied;
}

} // namespace pv::backup
