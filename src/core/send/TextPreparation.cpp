/*
 * Two independent text steps that take a string and return a new one, sharing no changing state.
 * PersonaliseBody copies the template piece by piece, putting in the recipient's name and leaving
 * out a doubled honorific, then replaces the sender placeholders in the result. NormaliseMailText
 * walks the UTF-16 units once, replacing some and dropping broken surrogates.
 */
#include "core/send/TextPreparation.h"

#include <QStringList>

namespace pv::send {
namespace {

const QStringList& honorifics() {
    static const QStringList list = {
        QStringLiteral("様"),   QStringLiteral("さま"),   QStringLiteral("さん"),
        QStringLiteral("殿"),   QStringLiteral("どの"),   QStringLiteral("君"),
        QStringLiteral("くん"), QStringLiteral("ちゃん"), QStringLiteral("先生")};
    return list;
}

// A plain suffix test on the trimmed name, so a trailing blank, as in "山田様 ", does not hide the
// honorific.
bool endsWithHonorific(const QString& name) {
    const QString trimmed = name.trimmed();
    for (const QString& h : honorifics())
        if (trimmed.endsWith(h)) return true;
    return false;
}

// The longest honorific that starts at pos (after blanks), with the blanks it skipped.
qsizetype honorificLengthAt(const QString& text, qsizetype pos) {
    qsizetype p = pos;
    while (p < text.size() && (text[p] == QLatin1Char(' ') || text[p] == QChar(0x3000)))
        ++p;
    // Taking the longest match keeps the result independent of the list's order, should one entry
    // ever be the beginning of another.
    qsizetype best = 0;
    for (const QString& h : honorifics())
        if (QStringView(text).mid(p).startsWith(h) && h.size() > best) best = h.size();
    // Blanks count only when an honorific follows: " 様" gives 2, while " へ" gives 0 and the caller
    // leaves the blank alone.
    return best ? (p - pos) + best : 0;
}

void replaceAll(QString& text, QLatin1String placeholder, const QString& value) {
    text.replace(placeholder, value, Qt::CaseInsensitive);
}

} // namespace

QString PersonaliseBody(const QString& templ, const QString& toName, const QString& toAddress,
                        const QString& fromName, const QString& fromAddress) {
    const QString name = toName.isEmpty() ? toAddress : toName;
    const QLatin1String toPlaceholder("[$ToName]");
    QString out;
    out.reserve(templ.size() + 64);
    // Looks at the real name only; when the address stands in for a missing name, the template's
    // honorific stays.
    const bool dropFollowing = !toName.isEmpty() && endsWithHonorific(toName);
    qsizetype pos = 0;
    while (true) {
        // The search runs over the template and not over out, so an inserted name is never
        // searched for this placeholder and the loop always moves forward.
        const qsizetype at = templ.indexOf(toPlaceholder, pos, Qt::CaseInsensitive);
        if (at < 0) {
            out += QStringView(templ).mid(pos);
            break;
        }
        out += QStringView(templ).mid(pos, at - pos);
        out += name;
        pos = at + toPlaceholder.size();
        // With 山田様 and the template "[$ToName] 様へ", pos is 9 and len is 2: the blank is copied, 様
        // is skipped, pos becomes 11 and the result is "山田様 へ".
        if (dropFollowing) {
            // Keep the blank the placeholder was inserted with; drop only the honorific.
            const qsizetype len = honorificLengthAt(templ, pos);
            if (len) {
                qsizetype p = pos;
                while (p < pos + len && (templ[p] == QLatin1Char(' ') || templ[p] == QChar(0x3000)))
                    out += templ[p++];
                pos += len;
            }
        }
    }
    replaceAll(out, QLatin1String("[$FrmName]"), fromName);
    replaceAll(out, QLatin1String("[$FrmAddress]"), fromAddress);
    return out;
}

QString NormaliseMailText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                const char32_t cp = QChar::surrogateToUcs4(c, text[i + 1]);
                ++i;
                // i already stands on the low half, so an unchanged pair is copied from i - 1.
                // This one character shrinks from two units to one.
                if (cp == 0x20B9F)
                    out += QChar(0x53F1);
                else
                    out += QStringView(text).mid(i - 1, 2);
            }
            continue; // an unpaired high surrogate is dropped
        }
        if (c.isLowSurrogate()) continue; // unpaired
        char16_t u = c.unicode();
        // Each case swaps one unit for one other, for example U+FF5E for U+301C; the last three
        // are kanji variants. No replacement is itself a case here, so normalising a text twice
        // gives the same result as once.
        switch (u) {
        case 0x2014:
            u = 0x2015;
            break;
        case 0x203E:
            u = 0xFFE3;
            break;
        case 0x2225:
            u = 0x2016;
            break;
        case 0xFF0D:
            u = 0x2212;
            break;
        case 0xFF5E:
            u = 0x301C;
            break;
        case 0xFFE0:
            u = 0x00A2;
            break;
        case 0xFFE1:
            u = 0x00A3;
            break;
        case 0xFFE2:
            u = 0x00AC;
            break;
        case 0x525D:
            u = 0x5265;
            break;
        case 0x5861:
            u = 0x586B;
            break;
        case 0x9830:
            u = 0x982C;
            break;
        default:
            break;
        }
        out += QChar(u);
    }
    return out;
}

} // namespace pv::send
