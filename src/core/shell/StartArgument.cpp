/*
 * Classifies the argument by a chain of tests in which the first match wins, so an existing file
 * named "2" is a file and not a style.
 */
#include "core/shell/StartArgument.h"

#include <QFileInfo>

namespace pv::shell {

StartArgument parseStartArgument(const QString& argument) {
    StartArgument a;
    if (argument.isEmpty()) return a;
    const QFileInfo fi(argument);
    if (fi.isFile()) {
        a.kind = StartArgument::Kind::File;
        a.file = fi.absoluteFilePath();
        return a;
    }
    bool ok = false;
    // Spaces around the number are allowed; one too large for int fails here and goes on to the
    // later tests.
    const int n = argument.trimmed().toInt(&ok);
    if (ok) {
        a.kind = StartArgument::Kind::Style;
        a.style = (n < 0 || n > 3) ? 0 : n;
        return a;
    }
    const QString suffix = fi.suffix();
    const bool mailName = suffix.compare(QLatin1String("eml"), Qt::CaseInsensitive) == 0 ||
                          suffix.compare(QLatin1String("msg"), Qt::CaseInsensitive) == 0;
    if (!mailName && argument.contains(QLatin1String("help"), Qt::CaseInsensitive)) {
        a.kind = StartArgument::Kind::Help;
        return a;
    }
    // A missing "lost.eml" or "a/b" ends up here, while a plain "abc" keeps the kind None.
    if (mailName || argument.contains(QLatin1Char('/'))) {
        a.kind = StartArgument::Kind::MissingFile;
        a.file = argument;
    }
    return a;
}

} // namespace pv::shell
