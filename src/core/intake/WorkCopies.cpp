#include "core/intake/WorkCopies.h"

#include "core/base/FileNames.h"

#include <QDir>

namespace pv::intake {

QString WorkCopyNames::pathFor(const QString& name) {
    // Without a working folder there is no place for a copy (never the current folder).
    if (m_workFolder.isEmpty()) return {};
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
    if (!QDir().mkpath(folder)) return {};
    return QDir(folder).filePath(plain);
}

} // namespace pv::intake
