/*
 * Builds the target name of a backup copy and applies the rules for the identifier placed in front
 * of it. backupTargetName does the joining, and the remaining functions supply delimiters or test
 * and tidy identifier text without keeping any state.
 */
#include "core/backup/BackupNaming.h"

namespace pv::backup {

QStringList builtInIdentifiers() {
    return {QStringLiteral("【完了】"), QStringLiteral("【重要】"), QStringLiteral("【保護】"), QString()};
}

QString delimiterForChoice(int choice) {
    switch (choice) {
    case 1:
        return QStringLiteral("-");
    case 2:
        return QStringLiteral(" ");
    case 3:
        return QString();
    default:
        return QStringLiteral("_");
    }
}

QString backupTargetName(const QString& name, const NamingOptions& options) {
    QString target = options.header ? options.identifier + options.delimiter + name : name;
    if (options.footer) {
        // The last dot is searched after the header is added. With 【完了】, "_" and 2024-03-05,
        // a.tar.gz becomes 【完了】_a.tar_20240305.gz.
        const qsizetype dot = target.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot < 0 ? target : target.left(dot);
        const QString extension = dot < 0 ? QString() : target.mid(dot);
        target = stem + options.delimiter + options.date.toString(QStringLiteral("yyyyMMdd")) +
                 extension;
    }
    return target;
}

// Only the prefix counts, not the delimiter, so 【完了】a.db matches whichever delimiter is chosen
// now.
bool bearsIdentifier(const QString& name, const QString& identifier) {
    return !identifier.isEmpty() && name.startsWith(identifier);
}

QString cleanedIdentifier(const QString& text) {
    QString s = text.trimmed();
    // U+FF3F is the full-width underscore. Removal also affects the inside of the text, so "A _B"
    // becomes "AB".
    s.remove(QChar(0xFF3F));
    s.remove(QLatin1Char('_'));
    s.remove(QLatin1Char(' '));
    return s;
}

bool containsSafetyWord(const QString& text) {
    return text.contains(QStringLiteral("安全"));
}

bool isPlainIdentifier(const QString& identifier) {
    if (identifier.contains(QLatin1Char('/')) || identifier.contains(QLatin1Char('\\')) ||
        identifier.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : identifier)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}

} // namespace pv::backup
