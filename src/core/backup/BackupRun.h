#pragma once
// One backup batch over a list of source files: the plan of each entry (target name,
// destination, why it is skipped), the copy of one planned entry, and the closing summary of
// what was copied, skipped and failed. The window and the command line walk the same steps;
// the window asks its overwrite question between planning and copying.

#include "core/backup/BackupCopy.h"
#include "core/backup/BackupNaming.h"
#include "core/base/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace pv::backup {

struct BatchSettings {
    NamingOptions naming;
    QString backupFolder; // Backup_HolderPath
};

enum class PlanStep {
    Copy,            // copy to destination (it does not exist yet)
    AskOverwrite,    // destination exists: copy only after the user's Yes
    SourceMissing,   // the source file is gone
    BearsIdentifier, // the name already begins with the identifier
    SameAsSource,    // the destination would be the source itself
    NotPlain,        // the identifier would leave the backup folder
};

struct EntryPlan {
    PlanStep step = PlanStep::Copy;
    QString source;      // full path, as the entry holds it
    QString target;      // the new file name
    QString destination; // backup folder + target
};

// Checks done once before a run: the backup folder must exist and be a folder.
Result<void> checkBackupFolder(const QString& folder);
inline const QString kBackupFolderMissing =
    QStringLiteral("バックアップ先のフォルダーがありません");

EntryPlan planEntry(const QString& sourcePath, const BatchSettings& settings);

// Copies one entry whose plan is Copy or (confirmed) AskOverwrite. Firebird files are
// copied consistently (copyDatabase), other files through copyThroughTemporary.
Result<void> copyPlannedEntry(const EntryPlan& plan, const DatabaseAccess& access,
                              const QString& nbackupTool, const CopyHooks& hooks);

// What a run did, for the closing report.
struct BatchSummary {
    QStringList copied;                     // target names
    QList<QPair<QString, QString>> skipped; // source, reason
    QList<QPair<QString, QString>> failed;  // source, error
    QStringList notes;                      // what the run repaired (a dead run's freeze, ...)
    void skip(const EntryPlan& plan, const QString& reason) {
        skipped.append({plan.source, reason});
    }
    // One line: "バックアップ: N件コピー、N件スキップ、N件失敗".
    QString text() const;
};

// The reason texts of the skipped entries.
QString skipReason(PlanStep step);
inline const QString kOverwriteDeclined = QStringLiteral("上書きしませんでした");

// "【" + (pos + 1) + "/" + count + "件】　処理しました"
QString progressText(int pos, int count);

} // namespace pv::backup
