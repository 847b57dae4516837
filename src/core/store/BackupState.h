#pragma once
// The engine's physical backup state of a database (MON$DATABASE.MON$BACKUP_STATE). A
// backup run freezes the main file with ALTER DATABASE BEGIN BACKUP and releases it with END
// BACKUP; a run that is killed in between leaves the database frozen: every change goes to
// the ".delta" file beside it, which grows for ever, and every later BEGIN BACKUP fails. A
// live run marks its own attachment (a session variable, visible in MON$CONTEXT_VARIABLES),
// so a frozen database that no live run holds is told apart and released.

#include "core/base/Result.h"
#include "core/store/Connection.h"

#include <QString>

namespace pv::store {

enum class BackupState { Normal = 0, Stalled = 1, Merge = 2 };

Result<BackupState> readBackupState(Connection& conn);

// Marks conn as the attachment of a live backup run (for as long as it stays attached).
Result<void> markBackupRun(Connection& conn);

// True when another attachment of the database is marked as a live backup run.
Result<bool> backupRunAttached(Connection& conn);

// Ends a backup state that no live run holds (END BACKUP, which merges the delta file into
// the database). Returns true when it ended one; false when the state is normal, or when a
// live run holds it (then it is left alone).
Result<bool> endAbandonedBackup(Connection& conn);

inline const QString kAbandonedBackupEnded =
    QStringLiteral("中断されたバックアップのためデータベースがバックアップ状態のままでした。"
                   "バックアップ状態を解除しました");
inline const QString kBackupStateNotEnded =
    QStringLiteral("データベースのバックアップ状態を解除できませんでした");

} // namespace pv::store
