#pragma once
// Opening a file with the user's default program for its type, the way a desktop does it:
// GIO finds the program (GDesktopAppInfo, mimeapps.list) and starts it without a shell, and
// the started process's id is handed back so the caller can wait for it without freezing.
// Executable content (programs, scripts, .desktop files, Windows executables, Java archives)
// is never opened this way.

#include "core/base/Result.h"

#include <QString>

namespace pv::launch {

// Texts shown when a file is not opened.
inline const QString kNoProgramForType =
    QStringLiteral("このファイルは起動できる規定のプログラムがありません");
inline const QString kProgramDidNotStart = QStringLiteral("プログラムが起動できませんでした");

struct LaunchedProgram {
    qint64 pid = -1;     // the started process, or -1 when the desktop started it for us
                         // (a D-Bus activated program): then there is nothing to wait for
    QString contentType; // the file's type as GIO guessed it
    QString programId;   // the .desktop id of the program ("org.gnome.Evince.desktop")
};

// The file's content type as GIO guesses it from its name and first bytes.
QString contentTypeOf(const QString& path);

// True when the file is a program or would run as one: its type by name or by content is an
// executable, a script, a .desktop entry, a Windows executable or installer, or a Java
// archive, or its extension is one Windows runs.
bool isExecutableContent(const QString& path);

// Starts the default program of path's type with path as its one argument. Errors:
// kNoProgramForType for executable content, kProgramDidNotStart when no program is
// associated with the type or it cannot be started (GIO's reason follows on a second line).
Result<LaunchedProgram> openWithDefaultProgram(const QString& path);

} // namespace pv::launch
