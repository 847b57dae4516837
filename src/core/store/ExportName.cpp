/*
 * Builds the export file name in two stages: ExpandExportName fills the placeholders without
 * regard to file system rules, then proposedExportName adds the stored extension, turns separators
 * into '_' and passes the result through plainFileName.
 */
#include "core/store/ExportName.h"

#include "core/base/FileNames.h"

namespace pv::store {

QString ExpandExportName(const QString& exportTemplate, const QString& subject,
                         const QDateTime& messageDate) {
    static const QString subjectTag = QStringLiteral("[Subject]");
    static const QString dateTag = QStringLiteral("[Date]");
    static const QString dateTimeTag = QStringLiteral("[DateTime]");
    QString out;
    const QStringView t(exportTemplate);
    qsizetype i = 0;
    while (i < t.size()) {
        const QStringView rest = t.mid(i);
        if (rest.startsWith(subjectTag, Qt::CaseInsensitive)) {
            // Goes straight to the output and is not scanned again, so a subject "[Date] plan"
            // keeps its bracket text.
            out += subject;
            i += subjectTag.size();
        } else if (rest.startsWith(dateTag, Qt::CaseInsensitive)) {
            // The closing bracket is part of the tag, so "[DateTime]" does not match this branch
            // and reaches the next one.
            out += messageDate.toString(QStringLiteral("yyyyMMdd"));
            i += dateTag.size();
        } else if (rest.startsWith(dateTimeTag, Qt::CaseSensitive)) {
            out += messageDate.toString(QStringLiteral("yyyyMMddHHmm"));
            i += dateTimeTag.size();
        } else {
            out += t[i];
            ++i;
        }
    }
    return out;
}

QString proposedExportName(const QString& exportTemplate, const QString& subject,
                           const QDateTime& messageDate, const QString& storedFileName) {
    const QString stored = pv::base::plainFileName(storedFileName, QStringLiteral("message.eml"));
    if (exportTemplate.isEmpty()) return stored;
    const qsizetype dot = stored.lastIndexOf(QLatin1Char('.'));
    // Only the last dot counts, and not at position 0: "a.b.eml" gives ".eml", while ".eml" gives
    // no extension.
    const QString ext = dot > 0 ? stored.mid(dot) : QString();
    QString name = ExpandExportName(exportTemplate, subject, messageDate) + ext;
    // Separators inside the subject are text, not folders.
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return pv::base::plainFileName(name, stored);
}

} // namespace pv::store
