#pragma once
// The file name the export proposes for a stored message: the "ExpFileName" template with
// its placeholders filled in, then made a plain file name that fits the file system.

#include <QDateTime>
#include <QString>

namespace pv::store {

// The template used when "ExpFileName" is unset.
inline const QString kDefaultExportTemplate = QStringLiteral("[Subject]_[DateTime]");

// Fills the template in one pass from left to right: "[Subject]" (any letter case) becomes
// the subject as it stands, "[Date]" (any letter case) the date as yyyyMMdd, "[DateTime]"
// written exactly so the date and time as yyyyMMddHHmm; any other text, a "[datetime]" in
// another letter case and placeholder-like text inside the subject stay as they are.
QString ExpandExportName(const QString& exportTemplate, const QString& subject,
                         const QDateTime& messageDate);

// The proposed name: ExpandExportName of the template plus the extension of the stored file
// name, or the stored file name when the template is empty; reduced to one plain file name
// (separators and characters file systems refuse become '_', at most 200 UTF-8 bytes with
// the extension kept), so a subject cannot point the save dialog into another folder.
QString proposedExportName(const QString& exportTemplate, const QString& subject,
                           const QDateTime& messageDate, const QString& storedFileName);

} // namespace pv::store
