/*
 * Proposes where to save the current mail and writes it there, as a byte copy of its source file
 * or, when that is not a regular file, from the raw lines. Both ways share one helper that creates
 * the target, lets a callback fill it and turns the result into an outcome with its text. A target
 * that could not be filled or flushed is removed again.
 */
#include "core/intake/MessageSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pv::intake {

QString proposedSavePath(const QString& mlStorePath, const QString& sourceFile) {
    const QString name = sourceFile.isEmpty() ? QString() : QFileInfo(sourceFile).fileName();
    if (mlStorePath.isEmpty()) return name;
    return name.isEmpty() ? mlStorePath : QDir(mlStorePath).filePath(name);
}

namespace {

// Call this only for a file the current save created itself, because the file is deleted.
SaveResult failed(QFile& out) {
    out.close();
    out.remove();
    return {SaveOutcome::Failed, kSaveFailed};
}

// Writes chunks into a file that must not exist yet (created exclusively, so a file that
// appears meanwhile is not replaced either).
template <typename Fill> SaveResult writeNew(const QString& target, SaveOutcome done, Fill fill) {
    if (QFileInfo::exists(target)) return {SaveOutcome::TargetExists, kSaveTargetExists};
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // The target may have appeared since the check above; asking again tells that case from a
        // real open error.
        if (QFileInfo::exists(target)) return {SaveOutcome::TargetExists, kSaveTargetExists};
        return {SaveOutcome::Failed, kSaveFailed};
    }
    if (!fill(out)) return failed(out);
    // Buffered bytes can fail as late as here, for instance on a full disk, so success waits for
    // the flush.
    if (!out.flush()) return failed(out);
    out.close();
    return {done, QString()};
}

} // namespace

SaveResult saveMessageCopy(const QString& sourceFile, const QStringList& rawLines,
                           const QString& target) {
    if (target.isEmpty()) return {};
    if (!sourceFile.isEmpty() && QFileInfo(sourceFile).isFile()) {
        if (QFileInfo(sourceFile).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
            return {SaveOutcome::TargetExists, kSaveTargetExists};
        QFile in(sourceFile);
        if (!in.open(QIODevice::ReadOnly)) return {SaveOutcome::Failed, kSaveFailed};
        return writeNew(target, SaveOutcome::Copied, [&in](QFile& out) {
            while (!in.atEnd()) {
                const QByteArray block = in.read(131072);
                // An empty block ends the copy; it counts as complete only when no read error was
                // recorded.
                if (block.isEmpty()) return in.error() == QFileDevice::NoError;
                if (out.write(block) != block.size()) return false;
            }
            return true;
        });
    }
    if (rawLines.isEmpty()) return {};
    return writeNew(target, SaveOutcome::WroteRawText, [&rawLines](QFile& out) {
        // The last line gets a line break too: "a" and "b" become "a\r\nb\r\n".
        const QByteArray text =
            (rawLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
        return out.write(text) == text.size();
    });
}

} // namespace pv::intake
