/*
 * Decides whether a file name passes a list of wildcard masks. maskAllows splits the lines at
 * semicolons and stops at the first part that maskPatternMatches accepts, which in turn leaves the
 * real comparison to wildcardMatch.
 */
#include "core/backup/FileMask.h"

#include <QRegularExpression>

namespace pv::backup {

namespace {

// Iterative wildcard match with backtracking to the last "*"; case-insensitive.
bool wildcardMatch(const QString& pattern, const QString& text) {
    qsizetype p = 0, t = 0, star = -1, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') ||
                                   (pattern[p] != QLatin1Char('*') &&
                                    pattern[p].toCaseFolded() == text[t].toCaseFolded()))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            mark = t;
        } else if (star >= 0) {
            // On a mismatch the last star takes one more character and matching restarts behind
            // it. For "*ab" against "aab", the first try fails at the second "a", mark becomes 1,
            // and "ab" then matches.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Stars left at the end may stand for nothing, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace

bool maskPatternMatches(const QString& pattern, const QString& fileName) {
    const QString p = pattern.trimmed();
    // Blank parts, as after a trailing semicolon, match nothing.
    if (p.isEmpty()) return false;
    if (p == QStringLiteral("*.*")) return true;
    return wildcardMatch(p, fileName.trimmed());
}

bool maskAllows(const QStringList& maskLines, bool maskEnabled, const QString& fileName,
                bool isFolder) {
    if (isFolder || !maskEnabled) return true;
    for (const QString& line : maskLines)
        for (const QString& part : line.split(QLatin1Char(';')))
            if (maskPatternMatches(part, fileName)) return true;
    return false;
}

bool isBlankMaskInput(const QString& text) {
    QString s = text;
    s.remove(QLatin1Char(';'));
    return s.trimmed().isEmpty();
}

} // namespace pv::backup
