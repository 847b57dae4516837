#pragma once
// The file mask of the backup view: which files the folder browser's file list shows.
// Each line, and each ";"-separated part of a line, is a wildcard pattern ("*" any run,
// "?" one character) matched against the whole file name without regard to letter case.

#include <QString>
#include <QStringList>

namespace pv::backup {

// One pattern against one file name; "*.*" matches every name, also one without a dot.
bool maskPatternMatches(const QString& pattern, const QString& fileName);

// The list's rule: folders are always shown; with the mask off every file is shown; with it
// on a file is shown only when some pattern of some line matches (no lines: no file).
bool maskAllows(const QStringList& maskLines, bool maskEnabled, const QString& fileName,
                bool isFolder);

// Typed mask text that is empty once every ";" is removed and blanks are trimmed.
bool isBlankMaskInput(const QString& text);
inline const QString kEnterMask = QStringLiteral("マスク設定を入力してください");

} // namespace pv::backup
