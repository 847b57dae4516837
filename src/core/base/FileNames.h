#pragma once
// File names that come from outside (a message, a TNEF stream, a drop, a database row)
// reduced to one plain name that can only land inside the folder it is joined to.

#include <QString>

namespace pv::base {

// The last path component of name (both '/' and '\\' separate), with control characters
// and characters Windows or Linux refuse (<>:"/\|?*) replaced by '_', trailing dots and
// blanks removed, "." and ".." refused, and at most 200 UTF-8 bytes kept (the extension
// preserved). An empty result becomes fallback.
QString plainFileName(const QString& name, const QString& fallback = QStringLiteral("noname.dat"));

// dir joined with plainFileName(name): never outside dir.
QString pathInside(const QString& dir, const QString& name,
                   const QString& fallback = QStringLiteral("noname.dat"));

// A path in dir for plainFileName(name) that does not exist yet: "name.ext", then
// "name(1).ext", "name(2).ext", ...
QString uniquePathInside(const QString& dir, const QString& name,
                         const QString& fallback = QStringLiteral("noname.dat"));

} // namespace pv::base
