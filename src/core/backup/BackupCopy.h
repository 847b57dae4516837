#pragma once
// Copying one file into the backup folder: in chunks with progress and cancel, through a
// temporary file beside the target that is renamed into place only when complete, so a
// failed copy never destroys an earlier backup. A Firebird database is copied consistently:
// the engine is told to stop writing the main file (ALTER DATABASE BEGIN BACKUP) through an
// attachment of our own, the file is copied, the engine is released (END BACKUP, also after
// a failed copy), and the copy is marked a normal database again (nbackup -F).

#include "core/base/Result.h"
#include "core/store/Connection.h"

#include <QString>
#include <functional>
#include <memory>

namespace pv::backup {

struct CopyHooks {
    std::function<void(qint64 done, qint64 total)> progress; // may be empty
    std::function<bool()> cancelled;                         // may be empty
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
// the destination's folder. The copy is readable by its owner only. afterCopy, when given,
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

} // namespace pv::backup
