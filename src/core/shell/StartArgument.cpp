#include "core/shell/StartArgument.h"

#include <QFileInfo>

namespace pv::shell {

StartArgument parseStartArgument(const QString& argument) {
    StartArgument a;
    if (argument.isEmpty()) return a;
    if (argument.contains(QLatin1String("help"), Qt::CaseInsensitive)) {
        a.kind = StartArgument::Kind::Help;
        return a;
    }
    bool ok = false;
    const int n = argument.trimmed().toInt(&ok);
    if (ok) {
        a.kind = StartArgument::Kind::Style;
        a.style = (n < 0 || n > 3) ? 0 : n;
        return a;
    }
    const QFileInfo fi(argument);
    if (fi.isFile()) {
        a.kind = StartArgument::Kind::File;
        a.file = fi.absoluteFilePath();
    }
    return a;
}

} // namespace pv::shell
