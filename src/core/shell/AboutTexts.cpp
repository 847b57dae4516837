#include "core/shell/AboutTexts.h"

#include <QSysInfo>

namespace pv::shell {

QString versionLabelText(const QString& dottedVersion) {
    const QStringList parts = dottedVersion.split(QLatin1Char('.'));
    int n[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        n[i] = parts[i].toInt();
    return QString::asprintf("バージョン: %d.%d.%d.%d", n[0], n[1], n[2], n[3]);
}

QString operatingSystemText() {
    return QSysInfo::prettyProductName() + QLatin1Char('\n') + QStringLiteral("Build ") +
           QSysInfo::kernelVersion();
}

QStringList aboutNoteLines() {
    // What this program really needs: no mail program and no Windows, a Firebird engine
    // for the archive and GnuPG for encrypted mail.
    return {QStringLiteral("本プログラムはメールファイル(.eml, .msg)を"),
            QStringLiteral("Firebirdデータベースに保管します。"),
            QStringLiteral("暗号化メールの復号にはGnuPGを使います。")};
}

} // namespace pv::shell
