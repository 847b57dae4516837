#include "core/intake/WorkCopies.h"

#include "core/base/FileNames.h"

#include <QDir>

namespace pv::intake {

QString WorkCopyNames::pathFor(const QString& name) {
    const QString plain = pv::base::plainFileName(name);
    const QString folded = plain.toCaseFolded();
    QString folder = m_workFolder;
    for (int n = 0;; ++n) {
        if (n > 0) folder = QDir(m_workFolder).filePath(QStringLiteral("same%1").arg(n));
        const QString key = QString::number(n) + QLatin1Char('/') + folded;
        if (!m_used.contains(key)) {
            m_used.insert(key);
            break;
        }
    }
    QDir().mkpath(folder);
    return QDir(folder).filePath(plain);
}

} // namespace pv::intake
