/*
 * Adds to a gpg path message the location found by the executable search, or returns it unchanged
 * when none turns up.
 */
#include "core/pgp/GpgTexts.h"

#include <QDir>
#include <QStandardPaths>

namespace pv::pgp {

QString gpgPathMessage(const QString& base) {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("gpg"));
    if (found.isEmpty()) return base;
    return base + QStringLiteral("\r\n（見つかった gpg: %1）").arg(QDir::toNativeSeparators(found));
}

} // namespace pv::pgp
