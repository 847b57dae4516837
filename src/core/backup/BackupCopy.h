#pragma once
// Copying one file into the backup folder: in chunks with progress and cancel, through a
// temporary file beside the target that is renamed into place only when complete, so a
// failed copy never destroys an earlier backup. A Firebird database is copied consistently:
// the engine is told to stop writing the main file (ALTER DATABASE BEGIN BACKUP) through an
// attachment of our own, the file is copied, the engine is released (END BACKUP, also after
// a failed copy), and the copy is marked a normal database again (nbackup -F).
//
// A run that is killed leaves two things behind, both repaired by the next run: the database
// still frozen (ended before the next freeze, see store/BackupState.h) and its temporary file
// (".NAME.part-XXXXXXXX"; a live run holds a lock on its own, so only dead runs' files are
// removed).

#include "core/base/Result.h"
#include "core/store/Connection.h"

#include <QString>
#include <functional>
#include <memory>

namespace pv::backup {

// The points a database copy passes, in order (reported to CopyHooks::reached).
enum class BackupStep {
    Attached,    // our attachment is open, the database not yet frozen
    BeginIssued, // BEGIN BACKUP executed, not yet committed
    Frozen,      // BEGIN BACKUP committed: the engine leaves the main file alone
    Copying,     // the first chunk of the copy is written
    Copied,      // every byte is copied, the engine not yet released
    Released,    // END BACKUP done; the copy not yet fixed up and renamed into place
};

// Hooks of a copy; each may be empty. They run on the thread of the copy.
struct CopyHooks {
    std::function<void(qint64 done, qint64 total)> progress;
    std::function<bool()> cancelled;
    std::function<void(const QString&)> note; // what the run repaired on its way
    std::function<void(BackupStep)> reached;
};

// How Firebird sources are attached for the freeze: embedded when host is empty, else through
// the server on host (a database that server has open on this machine).
struct DatabaseAccess {
    QString host;
    QString user = QStringLiteral("SYSDBA");
    std::shared_ptr<const store::PasswordSource> password;
};

// nbackup beside the executable, else on PATH; empty when neither exists.
QString findNbackupTool();

// Copies source to destination (replacing it when it exists) through a temporary file in
// the destination's folder, after removing the temporary files of dead runs there. The copy
// is readable by its owner only. afterCopy, when given,
// runs on the complete temporary file before the rename; its failure fails the copy.
Result<void>
copyThroughTemporary(const QString& source, const QString& destination, const CopyHooks& hooks,
                     const std::function<Result<void>(const QString&)>& afterCopy = {});

// The consistent copy of a Firebird database file (see the scope note). A database another
// process holds exclusively cannot be attached: that error says so (kDatabaseInUse).
Result<void> copyDatabase(const QString& source, const QString& destination,
                          const DatabaseAccess& access, const QString& nbackupTool,
                          const CopyHooks& hooks);

inline const QString kDatabaseInUse = QStringLiteral("他のプログラムが使用中のデータベースです");
inline const QString kCopyCancelled = QStringLiteral("コピーを中止しました");
inline const QString kBackupRunning =
    QStringLiteral("このデータベースは別のバックアップの実行中です");
inline const QString kStaleTemporaryRemoved =
    QStringLiteral("中断されたコピーの一時ファイルを削除しました: %1");

} // namespace pv::backup
