/*
 * Derives the type code from the end of the path alone, without opening the file, so "A.EML" gives
 * "1".
 */
#include "core/message/MessageRecord.h"

namespace pv::message {

QString fileTypeCode(const QString& sourceFile) {
    if (sourceFile.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive)) return QStringLiteral("1");
    if (sourceFile.endsWith(QLatin1String(".msg"), Qt::CaseInsensitive)) return QStringLiteral("2");
    return QStringLiteral("0");
}

} // namespace pv::message
