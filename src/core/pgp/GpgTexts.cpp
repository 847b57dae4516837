#include "core/pgp/GpgTexts.h"

#include <QDir>
#include <QStandardPaths>

namespace pv::pgp {

QString gpgPathMessage(const QString& base) {
    // Where to set it: the parameter page, which the settings menu shows.
    const QString place =
        base + QStringLiteral("\r\n設定場所: メニュー「設定」→「パラメータ設定TAB」"
                              "で開く「パラメータ設定」ページの GPGPath");
    const QString found = QStandardPaths::findExecutable(QStringLiteral("gpg"));
    if (found.isEmpty()) return place;
    return place +
           QStringLiteral("\r\n（見つかった gpg: %1）").arg(QDir::toNativeSeparators(found));
}

} // namespace pv::pgp
