/*
 * Copies a file in chunks to a hidden temporary beside its destination, then renames it into
 * place. For a database, copyDatabase wraps that same path: EngineFreeze puts the engine in backup
 * mode, the bytes are copied, the engine is released, and runFixup repairs the temporary before
 * the rename. The order matters, because the main file must not change during the copy and the
 * destination must receive only a repaired one. Failures travel back as Result errors, and the
 * temporary is removed on the way.
 */
#include "core/backup/BackupCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cstdio>
#include <fcntl.h>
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

Result<void> copyBytes(QFile& in, QFile& out, const CopyHooks& hooks) {
    const qint64 total = in.size();
    qint64 done = 0;
    QByteArray buffer;
    buffer.resize(kChunk);
    if (hooks.progress) hooks.progress(0, total);
    for (;;) {
        // Cancelling is checked before each read, so it takes effect after at most one more chunk
        // and leaves the partial file to the caller's clean-up.
        if (hooks.cancelled && hooks.cancelled()) return makeError(kCopyCancelled);
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) return makeError(in.errorString());
        if (n == 0) break;
        if (out.write(buffer.constData(), n) != n) return makeError(out.errorString());
        done += n;
        if (hooks.progress) hooks.progress(done, total);
    }
    // flush hands Qt's buffered bytes to the system, and fsync then waits for the system to store
    // them. Both come before the rename, so a crash should not leave a complete name on incomplete
    // data.
    if (!out.flush()) return makeError(out.errorString());
    if (::fsync(out.handle()) != 0) return makeError(QStringLiteral("fsync に失敗しました"));
    return {};
}

// Attaches the database, asks the engine to leave the main file alone, and releases it again
// when dropped (END BACKUP), so the copy of the main file is consistent.
class EngineFreeze {
public:
    static Result<std::unique_ptr<EngineFreeze>> begin(const QString& path,
                                                       const DatabaseAccess& access) {
        store::ConnectionParams params;
        params.host = access.host;
        params.path = path;
        params.user = access.user.isEmpty() ? QStringLiteral("SYSDBA") : access.user;
        params.password = access.password;
        auto freeze = std::unique_ptr<EngineFreeze>(new EngineFreeze(std::move(params)));
        if (auto r = freeze->m_conn.open(); !r) {
            const QString detail = r.error();
            // The cause is recognised by words in the engine's message, and the original detail is
            // kept in the text.
            const bool held =
                detail.contains(QStringLiteral("lock"), Qt::CaseInsensitive) ||
                detail.contains(QStringLiteral("in use"), Qt::CaseInsensitive) ||
                detail.contains(QStringLiteral("already opened"), Qt::CaseInsensitive);
            return makeError(held
                                 ? kDatabaseInUse + QStringLiteral(" (") + detail + QLatin1Char(')')
                                 : QStringLiteral("データベースに接続できません: ") + detail);
        }
        // In this state Firebird writes changed pages to a separate difference file, so the main
        // file can be read while other attachments keep working.
        if (auto r = freeze->run(QStringLiteral("ALTER DATABASE BEGIN BACKUP")); !r)
            return makeError(r.error());
        // Set only after the statement succeeded, so dropping an object whose BEGIN BACKUP failed
        // does not send END BACKUP.
        freeze->m_frozen = true;
        return freeze;
    }
    ~EngineFreeze() { (void)end(); }
    // Sends END BACKUP at most once, because the flag is cleared before the statement runs. Later
    // calls, the destructor's included, return success even if the first one failed, so the first
    // result has to be kept by whoever needs it.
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
    const QString temporary = temporaryNameBeside(destination);
    QFile out(temporary);
    // NewOnly makes the open fail if the name already exists, so a random clash cannot overwrite
    // another file.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return makeError(out.errorString());
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    auto fail = [&](const QString& why) {
        out.close();
        QFile::remove(temporary);
        return makeError(why);
    };
    if (auto r = copyBytes(in, out, hooks); !r) return fail(r.error());
    out.close();
    if (afterCopy)
        if (auto r = afterCopy(temporary); !r) return fail(r.error());
    // std::rename replaces an existing destination in one step, whereas QFile::rename refuses when
    // the target exists.
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(destination).constData()) != 0)
        return fail(QStringLiteral("コピーを置き換えられませんでした"));
    return {};
}

Result<void> copyDatabase(const QString& source, const QString& destination,
                          const DatabaseAccess& access, const QString& nbackupTool,
                          const CopyHooks& hooks) {
    // Checked before the engine is frozen, since a copy without the fixup could not be finished.
    if (nbackupTool.isEmpty()) return makeError(QStringLiteral("nbackup が見つかりません"));
    auto freeze = EngineFreeze::begin(QFileInfo(source).absoluteFilePath(), access);
    if (!freeze) return makeError(freeze.error());
    // The copy is fixed up before it takes the target's place; the engine is released as
    // soon as the bytes are copied, whatever the copy's outcome.
    std::unique_ptr<EngineFreeze> held = std::move(freeze.value());
    // Keeps the outcome of END BACKUP from inside the callback, because a second end() would
    // report success.
    Result<void> released;
    auto copied = copyThroughTemporary(source, destination, hooks, [&](const QString& temp) {
        released = held->end();
        return runFixup(nbackupTool, temp);
    });
    // The callback does not run when the byte copy fails, so this call releases the engine then.
    // After a successful copy it does nothing, and a copy error takes precedence over a release
    // error.
    if (held) {
        const auto r = held->end();
        if (copied && !r) return r;
    }
    if (copied && !released) return released;
    return copied;
}

} // namespace pv::backup
