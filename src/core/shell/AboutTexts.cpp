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
    return {QStringLiteral("本プログラムはE-Mailメーラー,"),
            QStringLiteral("Outlook365,GPG4Winなど"), QStringLiteral("Windows環境に依存します。")};
}

} // namespace pv::shell
