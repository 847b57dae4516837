#pragma once
// The one optional command-line argument of the desktop program: a mail file, a style
// number, or a text containing "help".

#include <QString>

namespace pv::shell {

inline const QString kCommandLineHelpText =
    QStringLiteral("コマンドライン引数\r\n0:Win/1:ライト/2:ダーク/3:Win10");
// A mail file named on the command line that is not there.
inline const QString kStartFileMissingText =
    QStringLiteral("コマンドラインで指定されたメールファイルが見つかりません:\r\n%1");

struct StartArgument {
    enum class Kind { None, Help, Style, File, MissingFile };
    Kind kind = Kind::None;
    int style = 0; // Kind::Style: 0..3 (out of range numbers become 0)
    QString file;  // Kind::File: the existing file, absolute; Kind::MissingFile: as given
};

// Reads the first argument (empty when there is none). An existing file is a mail file,
// whatever its name ("/home/u/Helpdesk/inquiry.eml" is not a help request); then a whole
// number is a style; then an argument with "help" in any letter case asks for the help text
// unless it names a mail file (.eml, .msg); a mail name or a path that is not there is a
// missing file; anything else counts as none.
StartArgument parseStartArgument(const QString& argument);

} // namespace pv::shell
