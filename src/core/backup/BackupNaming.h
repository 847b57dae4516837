#pragma once
// The renaming rule of the database file backup: an optional identifier in front, an
// optional date behind the name, joined by the chosen delimiter, the extension kept; and the
// rules of the identifier box (the Enter clean-up, the "安全" warning, plain identifiers only).

#include <QDate>
#include <QString>
#include <QStringList>

namespace pv::backup {

// The identifiers offered when there is no history file yet: 【完了】, 【重要】, 【保護】, "".
QStringList builtInIdentifiers();

// The delimiter choices in the order of the radio group: "アンダーバー", "ハイフン",
// "スペース", "無し". An out-of-range choice gives the first.
QString delimiterForChoice(int choice);

struct NamingOptions {
    bool header = false; // ヘッダーに識別表示をつける
    bool footer = false; // フッターに日付をつける
    QString identifier;  // trimmed text of the identifier box
    QString delimiter;   // one of delimiterForChoice
    QDate date;          // the date box (only its day counts)
};

// The target name of a copy: identifier + delimiter + name under the header switch, then
// the date (yyyymmdd) before the extension under the footer switch. "archive.tar.gz" keeps
// ".gz" as its extension; a name without a dot has none.
QString backupTargetName(const QString& name, const NamingOptions& options);

// Whether a name already bears the identifier and so is not copied again. An empty
// identifier is "no identifier in use": no name bears it.
bool bearsIdentifier(const QString& name, const QString& identifier);

// The Enter rule of the identifier box: the trimmed text without "＿", "_" and " ".
QString cleanedIdentifier(const QString& text);

// A typed identifier containing "安全" is answered with this text.
inline const QString kSafetyWordRefused = QStringLiteral("安全は使いません");
bool containsSafetyWord(const QString& text);

// The identifier becomes part of a file name: folder parts ("/", "\\"), "..", and control
// characters are refused so a copy can never leave the backup folder.
bool isPlainIdentifier(const QString& identifier);
inline const QString kIdentifierNotPlain =
    QStringLiteral("識別文字にフォルダーの区切りや制御文字は使えません");

} // namespace pv::backup
