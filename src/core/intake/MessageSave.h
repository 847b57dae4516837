#pragma once
// Saving the current message elsewhere: the path the save dialog proposes, and the copy of
// the source file (or, without one, the raw text) that never replaces an existing file.

#include <QString>
#include <QStringList>

namespace pv::intake {

inline const QString kSaveTargetExists =
    QStringLiteral("同じ名前のファイルがあるため保存しませんでした");
inline const QString kSaveFailed = QStringLiteral("メールファイルを保存できませんでした");

// MLStore_Path joined with the file name of sourceFile (just the name when the folder is
// not set, just the folder when there is no source file).
QString proposedSavePath(const QString& mlStorePath, const QString& sourceFile);

enum class SaveOutcome {
    Copied,       // the source file was copied to the target
    WroteRawText, // no source file: the raw text lines were written as UTF-8
    TargetExists, // the target exists and was left unchanged
    NothingToSave,
    Failed,
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::NothingToSave;
    QString message; // the text to show the user, empty for none
};

// Copies sourceFile to target when it exists; otherwise writes rawLines (CR LF line breaks,
// UTF-8 without byte order mark) when there are any. An existing target is never replaced.
SaveResult saveMessageCopy(const QString& sourceFile, const QStringList& rawLines,
                           const QString& target);

} // namespace pv::intake
