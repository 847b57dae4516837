/*
 * Decodes header values in layers: line folding is removed from the bytes, the bytes become text
 * by charset, and encoded words are then replaced within that text. Parameters take another route,
 * being split while still bytes so that quotes, escapes and semicolons are seen before any charset
 * is applied. In both routes pieces that share a charset are joined as bytes and decoded once.
 */
#include "core/message/HeaderText.h"

#include "core/base/TextCodec.h"

#include <QList>
#include <QMap>
#include <QRegularExpression>

namespace pv::message {

namespace {

QByteArray unfold(const QByteArray& raw) {
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r' || c == '\n') {
            // A line break inside a header value is folding: drop it, keep the blank after it.
            continue;
        }
        out.append(c);
    }
    return out;
}

// Gives bytes, not text, since the charset is applied later. "a=5Fb_c" becomes "a_b c": an
// underscore stands for a blank and a real one is written as =5F. An "=" without two hex digits
// after it is kept.
QByteArray decodeQ(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out.append(' ');
        } else if (c == '=' && i + 2 < text.size()) {
            bool ok = false;
            const int v = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(v));
                // Together with the loop's own increment this passes the "=" and both digits.
                i += 2;
            } else {
                out.append(c);
            }
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray decodeB(const QByteArray& text) {
    // Lenient: missing padding and stray characters are tolerated.
    return QByteArray::fromBase64(text);
}

// A word found in the text, with its transfer encoding undone but its charset not yet applied, so
// that neighbours can still be joined as bytes.
struct EncodedWord {
    qsizetype start;
    qsizetype end; // one past the word
    QByteArray charset;
    QByteArray bytes;
};

} // namespace

QString rawHeaderToText(const QByteArray& raw) {
    const QByteArray value = unfold(raw);
    // ISO-2022-JP uses 7-bit bytes and would pass as valid UTF-8, so its escape sequences have to
    // be looked for first.
    if (value.contains("\x1B$") || value.contains("\x1B(")) return base::decodeIso2022Jp(value);
    return base::decodeAnsi(value);
}

QString decodeEncodedWords(const QString& text) {
    if (!text.contains(QLatin1String("=?"))) return text;
    // A word may hold no blank in its charset or payload, so "=?utf-8?Q?a b?=" does not match and
    // stays as written.
    static const QRegularExpression wordRe(
        QStringLiteral("=\\?([^?\\s]+)\\?([BbQq])\\?([^?\\s]*)\\?="));
    QList<EncodedWord> words;
    for (auto it = wordRe.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        QByteArray charset = m.captured(1).toLatin1();
        if (const qsizetype star = charset.indexOf('*'); star >= 0)
            charset.truncate(star); // RFC 2231 language suffix
        const QByteArray payload = m.captured(3).toLatin1();
        const bool isB = m.captured(2).compare(QLatin1String("B"), Qt::CaseInsensitive) == 0;
        words.append({m.capturedStart(), m.capturedEnd(), charset,
                      isB ? decodeB(payload) : decodeQ(payload)});
    }
    if (words.isEmpty()) return text;
    QString out;
    qsizetype pos = 0;
    // Each round copies the text before a run, decodes the run and moves past it.
    // "=?UTF-8?B?44E=?= =?UTF-8?B?gg==?=" yields the bytes E3 81 and 82, which form one character
    // only when decoded together.
    for (qsizetype i = 0; i < words.size();) {
        out += text.mid(pos, words[i].start - pos);
        // Gather a run of words of the same charset separated only by blanks.
        QByteArray bytes = words[i].bytes;
        qsizetype j = i + 1;
        while (j < words.size()) {
            const QString between = text.mid(words[j - 1].end, words[j].start - words[j - 1].end);
            if (!between.trimmed().isEmpty()) break;
            if (words[j].charset.compare(words[i].charset, Qt::CaseInsensitive) != 0) {
                break;
            }
            bytes += words[j].bytes;
            ++j;
        }
        out += base::decodeCharset(bytes, words[i].charset);
        pos = words[j - 1].end;
        // Blanks between two runs of different charsets are dropped as well.
        if (j < words.size()) {
            const QString between = text.mid(pos, words[j].start - pos);
            // Moving pos to the next word skips the blanks. If other text stands between, pos
            // stays and the next round copies that text.
            if (between.trimmed().isEmpty()) pos = words[j].start;
        }
        i = j;
    }
    out += text.mid(pos);
    return out;
}

QString decodeHeaderValue(const QByteArray& raw) {
    return decodeEncodedWords(rawHeaderToText(raw)).trimmed();
}

// Matches anywhere in the text, so "3-Jun" gives "06" too. The names are tried in calendar order
// and the first hit wins.
QString MonthNumber(const QString& m) {
    const auto has = [&](const char* s) {
        return m.contains(QLatin1String(s), Qt::CaseInsensitive);
    };
    if (has("January") || has("Jan")) return QStringLiteral("01");
    if (has("February") || has("Feb")) return QStringLiteral("02");
    if (has("March") || has("Mar")) return QStringLiteral("03");
    if (has("April") || has("Apr")) return QStringLiteral("04");
    if (has("May")) return QStringLiteral("05");
    if (has("June") || has("Jun")) return QStringLiteral("06");
    if (has("July") || has("Jul")) return QStringLiteral("07");
    if (has("August") || has("Aug")) return QStringLiteral("08");
    if (has("September") || has("Sep")) return QStringLiteral("09");
    if (has("October") || has("Oct")) return QStringLiteral("10");
    if (has("November") || has("Nov")) return QStringLiteral("11");
    if (has("December") || has("Dec")) return QStringLiteral("12");
    return QStringLiteral("0");
}

QString IsoJisToText(const QByteArray& bytes) {
    return base::decodeIso2022Jp(bytes);
}

namespace {

// Splits a raw parameter list "type; a=b; c*=x''y" into (name, value) pairs, honouring quotes.
QList<QPair<QByteArray, QByteArray>> splitParameters(const QByteArray& raw) {
    QList<QPair<QByteArray, QByteArray>> out;
    const QByteArray value = unfold(raw);
    // Whatever stands before the first ";" is the type and is skipped; without a ";" the list is
    // empty. The value 'attachment; filename="a;b.txt"; size=3' gives (filename, a;b.txt) and
    // (size, 3), because a quoted ";" does not end the value.
    qsizetype i = value.indexOf(';');
    while (i >= 0 && i < value.size()) {
        ++i; // past ';'
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        const qsizetype eq = value.indexOf('=', i);
        if (eq < 0) break;
        const QByteArray name = value.mid(i, eq - i).trimmed().toLower();
        qsizetype j = eq + 1;
        while (j < value.size() && (value[j] == ' ' || value[j] == '\t'))
            ++j;
        QByteArray v;
        if (j < value.size() && value[j] == '"') {
            ++j;
            while (j < value.size() && value[j] != '"') {
                // A backslash is dropped and the character after it taken literally, so an escaped
                // quote does not close the string.
                if (value[j] == '\\' && j + 1 < value.size()) ++j;
                v.append(value[j]);
                ++j;
            }
            if (j < value.size()) ++j; // closing quote
            i = value.indexOf(';', j);
        } else {
            const qsizetype semi = value.indexOf(';', j);
            v = value.mid(j, semi < 0 ? -1 : semi - j).trimmed();
            // Becomes -1 after the last parameter, which ends the outer loop.
            i = semi;
        }
        out.append({name, v});
    }
    return out;
}

QByteArray percentDecode(const QByteArray& text) {
    return QByteArray::fromPercentEncoding(text);
}

} // namespace

// Extended forms of the parameter win over a plain one, wherever each stands in the header.
// Parameter names compare without regard to case, as both sides are lower-cased.
QString headerParameter(const QByteArray& rawValue, const QByteArray& wanted) {
    const QByteArray key = wanted.toLower();
    const auto params = splitParameters(rawValue);
    // RFC 2231: name*=charset'lang'value, or continuations name*0*=..., name*1=...
    QMap<int, QPair<bool, QByteArray>> pieces; // index -> (encoded, value)
    for (const auto& [name, value] : params) {
        if (name == key + "*") {
            pieces.insert(0, {true, value});
        } else if (name.startsWith(key + "*")) {
            // For "filename*1*" the rest is "1*": the star marks the value as percent-encoded and
            // 1 is its place. The map sorts by place, so pieces may stand in any order in the
            // header; a repeated place keeps the later value.
            QByteArray rest = name.mid(key.size() + 1);
            const bool encoded = rest.endsWith('*');
            if (encoded) rest.chop(1);
            bool ok = false;
            const int index = rest.toInt(&ok);
            if (ok && index >= 0 && index < 1000) pieces.insert(index, {encoded, value});
        }
    }
    if (!pieces.isEmpty()) {
        QByteArray charset;
        QByteArray bytes;
        bool first = true;
        for (const auto& [encoded, value] : pieces) {
            QByteArray v = value;
            // The charset prefix is looked for in the first piece alone. "UTF-8'ja'%E3%81%82" has
            // its quotes at 5 and 8, giving the charset "UTF-8" and the value "%E3%81%82".
            if (first && encoded) {
                const qsizetype q1 = v.indexOf('\'');
                const qsizetype q2 = q1 >= 0 ? v.indexOf('\'', q1 + 1) : -1;
                if (q2 >= 0) {
                    charset = v.left(q1);
                    v = v.mid(q2 + 1);
                }
            }
            // Pieces are joined as bytes, so a character split between two of them is still
            // decoded whole. The encoded mark belongs to the piece, and plain and encoded ones can
            // be mixed.
            bytes += encoded ? percentDecode(v) : v;
            first = false;
        }
        if (charset.isEmpty()) return decodeEncodedWords(base::decodeAnsi(bytes));
        return base::decodeCharset(bytes, charset);
    }
    for (const auto& [name, value] : params) {
        if (name == key) {
            // Japanese mailers commonly put RFC 2047 words (or raw 8-bit text) in a quoted value.
            return decodeEncodedWords(rawHeaderToText(value));
        }
    }
    return QString();
}

} // namespace pv::message
