#pragma once
// Texts of the version dialog: the version compiled into the program and the
// operating system it runs on.

#include <QString>
#include <QStringList>

namespace pv::shell {

// "バージョン: a.b.c.d" from a dotted version such as "0.1.0" (missing parts are 0).
QString versionLabelText(const QString& dottedVersion);
// Product name, a line break and "Build " with the kernel version, from QSysInfo.
QString operatingSystemText();
// The three lines of the dialog's note.
QStringList aboutNoteLines();

} // namespace pv::shell
