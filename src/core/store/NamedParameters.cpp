/*
 * Rewrites SQL in one scan from left to right, replacing each ":Name" with "?" and recording the
 * name, so that names[k] belongs to the "?" at position k. Quoted text and comments are copied as
 * they stand, which keeps a colon or question mark inside them from being taken for a marker. Each
 * branch leaves i just behind what it consumed.
 */
#include "core/store/NamedParameters.h"

namespace pv::store {

namespace {
// A digit cannot start a name, so the colon in ":1" is copied as ordinary text.
bool isNameStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool isNamePart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}
} // namespace

Result<PositionalSql> translateNamedParameters(const QString& sql) {
    PositionalSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype start = i++;
            bool closed = false;
            while (i < n) {
                if (sql[i] == c) {
                    // Skipping both quotes keeps 'it''s' one literal; otherwise the first of the
                    // pair would end it.
                    if (i + 1 < n && sql[i + 1] == c) { // doubled quote inside
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                ++i;
            }
            if (!closed) return makeError(QStringLiteral("unterminated quoted text in statement"));
            out.sql += QStringView(sql).mid(start, i - start);
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const qsizetype start = i;
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
            out.sql += QStringView(sql).mid(start, i - start);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out.sql += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNamePart(sql[j]))
                ++j;
            // "a = :Id or b = :id" becomes "a = ? or b = ?" with the names ID and ID.
            out.names.push_back(sql.mid(i + 1, j - i - 1).toUpper());
            out.sql += QLatin1Char('?');
            i = j;
        } else if (c == QLatin1Char('?')) {
            return makeError(QStringLiteral("positional parameter markers are not supported"));
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

} // namespace pv::store
