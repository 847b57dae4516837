#pragma once
// The one optional command-line argument of the desktop program: a style number,
// a text containing "help", or (kept for opening a mail file at start) a file path.

#include <QString>

namespace pv::shell {

inline const QString kCommandLineHelpText =
    QStringLiteral("コマンドライン引数\r\n0:Win/1:ライト/2:ダーク/3:Win10");

struct StartArgument {
    enum class Kind { None, Help, Style, File };
    Kind kind = Kind::None;
    int style = 0; // Kind::Style: 0..3 (out of range numbers become 0)
    QString file;  // Kind::File: an existing file named on the command line
};

// Reads the first argument (empty when there is none). "help" in any letter case wins;
// then a whole number; then the name of an existing file; anything else counts as none.
StartArgument parseStartArgument(const QString& argument);

} // namespace pv::shell
