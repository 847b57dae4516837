#pragma once
// Collecting the files of a backup batch: which files can be chosen (the attribute classes),
// choosing one or all, the 1000-entry limit, and the enabling rules of the backup view's
// controls and of the folder browser's remembered column widths.

#include <QString>
#include <QStringList>

namespace pv::backup {

// Why a file cannot be chosen. System files here are what is not a regular file (devices,
// pipes, sockets); hidden files are those whose name begins with ".".
enum class FileClass { Normal, Unreadable, System, Hidden };
FileClass classifyFile(const QString& path);
// "アトリビュートエラー", "システムファイル", "非表示ファイル"; empty for Normal.
QString fileClassText(FileClass c);

inline constexpr int kMaxSingleChoices = 1000;
inline const QString kLimitReached =
    QStringLiteral("選択ファイル数が1000になりました\r\nこれ以上選択できません");
inline const QString kAlreadyChosen = QStringLiteral("すでに選択されています");
inline const QString kChosen = QStringLiteral("選択されました");
inline const QString kNothingToChoose = QStringLiteral("選択対象ファイルはありません");

// One item of the browser's file list.
struct BrowserItem {
    QString path; // full path
    bool folder = false;
};

// 個別選択: adds the file's full path to entries unless a rule stops it. The result is the
// text for status panel 2 (empty when nothing applies, such as a folder or a vanished file);
// added tells whether the list grew. A message box text comes back in limitMessage.
struct SingleChoice {
    bool added = false;
    QString panelText;
    QString limitMessage;
};
SingleChoice chooseOne(QStringList& entries, const BrowserItem& item);

// 一括選択: the full paths of every item that is an existing, normal file.
QStringList chooseAll(const QList<BrowserItem>& items);

// Enabling of the naming controls by the header and footer switches.
struct NamingControls {
    bool identifier = false;
    bool delimiter = false;
    bool date = false;
};
NamingControls namingControls(bool header, bool footer);

// 一括選択 and 個別選択 are available with items in the file list and no finished copies.
bool choosingEnabled(int listItems, int afterEntries);

// The remembered column widths are applied or captured only in the detail view (style 3)
// with at least 3 columns and no more than ColumnNum.
bool columnWidthsApply(int viewStyle, int columnCount, int columnNum);

// The mask memo shows only when its panel is at least 348 x dpi / 96 pixels high.
bool maskMemoVisible(int panelHeight, int dpi);

} // namespace pv::backup
