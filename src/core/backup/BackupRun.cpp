/*
 * Plans and carries out single backup entries and words their outcome. planEntry only inspects the
 * file system and returns a step with its paths; the caller settles any overwrite question and
 * then hands the plan to copyPlannedEntry, which picks the copying method by file content. Skipped
 * entries get their text from skipReason.
 */
#include "core/backup/BackupRun.h"

#include "core/backup/FirebirdFile.h"

#include <QDir>
#include <QFileInfo>

namespace pv::backup {

Result<void> checkBackupFolder(const QString& folder) {
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        return makeError(kBackupFolderMissing);
    return {};
}

// The first rule that applies decides the step. Target and destination stay empty for the three
// steps returned before the name is built.
EntryPlan planEntry(const QString& sourcePath, const BatchSettings& settings) {
    EntryPlan plan;
    plan.source = sourcePath;
    const QFileInfo source(sourcePath);
    const QString name = source.fileName().trimmed();
    if (!source.isFile()) {
        plan.step = PlanStep::SourceMissing;
        return plan;
    }
    const NamingOptions& naming = settings.naming;
    if (naming.header && !isPlainIdentifier(naming.identifier)) {
        plan.step = PlanStep::NotPlain;
        return plan;
    }
    // This test does not depend on the header switch: a name that begins with a non-empty
    // identifier is skipped even when no header would be added.
    if (bearsIdentifier(name, naming.identifier)) {
        plan.step = PlanStep::BearsIdentifier;
        return plan;
    }
    plan.target = backupTargetName(name, naming);
    plan.destination = QDir(settings.backupFolder).filePath(plan.target);
    const QFileInfo destination(plan.destination);
    // Canonical paths resolve symbolic links, so a destination that reaches the source through a
    // link is recognised too. Existence is tested first because a missing file has an empty
    // canonical path.
    if (destination.exists() && destination.canonicalFilePath() == source.canonicalFilePath()) {
        plan.step = PlanStep::SameAsSource;
        return plan;
    }
    plan.step = destination.exists() ? PlanStep::AskOverwrite : PlanStep::Copy;
    return plan;
}

Result<void> copyPlannedEntry(const EntryPlan& plan, const DatabaseAccess& access,
                              const QString& nbackupTool, const CopyHooks& hooks) {
    if (isFirebirdDatabaseFile(plan.source))
        return copyDatabase(plan.source, plan.destination, access, nbackupTool, hooks);
    return copyThroughTemporary(plan.source, plan.destination, hooks);
}

QString skipReason(PlanStep step) {
    switch (step) {
    case PlanStep::SourceMissing:
        return QStringLiteral("元のファイルがありません");
    case PlanStep::BearsIdentifier:
        return QStringLiteral("すでに識別文字がついています");
    case PlanStep::SameAsSource:
        return QStringLiteral("コピー先が元のファイルと同じです");
    case PlanStep::NotPlain:
        return kIdentifierNotPlain;
    // Reached when the user declined, since a confirmed overwrite is copied instead of skipped.
    case PlanStep::AskOverwrite:
        return kOverwriteDeclined;
    case PlanStep::Copy:
        break;
    }
    return {};
}

QString BatchSummary::text() const {
    return QStringLiteral("バックアップ: %1件コピー、%2件スキップ、%3件失敗")
        .arg(copied.size())
        .arg(skipped.size())
        .arg(failed.size());
}

QString progressText(int pos, int count) {
    return QStringLiteral("【%1/%2件】　処理しました").arg(pos + 1).arg(count);
}

} // namespace pv::backup
