#include "core/send/MailCharset.h"

#include "core/base/TextCodec.h"

#include <QHash>
#include <QStringEncoder>
#include <mutex>

namespace pv::send {
namespace {

// The JIS-side code points that NormaliseMailText produces, back to the ones code page 932
// (and therefore code page 50220) maps.
char16_t toCp932Side(char16_t u) {
    switch (u) {
    case 0x301C:
        return 0xFF5E;
    case 0x2016:
        return 0x2225;
    case 0x2212:
        return 0xFF0D;
    case 0x00A2:
        return 0xFFE0;
    case 0x00A3:
        return 0xFFE1;
    case 0x00AC:
        return 0xFFE2;
    default:
        return u;
    }
}

// One half-width katakana (with the voiced or semi-voiced mark that follows it, when the
// two make one letter) as the full-width letter code page 50220 writes; a mark alone becomes
// the spacing mark "゛" / "゜". Returns how many characters of text were taken (0: none).
int widenKatakanaAt(const QString& text, qsizetype i, QString* wide) {
    const char16_t u = text[i].unicode();
    if (u < 0xFF61 || u > 0xFF9F) return 0;
    if (u == 0xFF9E) {
        *wide = QString(QChar(0x309B));
        return 1;
    }
    if (u == 0xFF9F) {
        *wide = QString(QChar(0x309C));
        return 1;
    }
    if (i + 1 < text.size() &&
        (text[i + 1].unicode() == 0xFF9E || text[i + 1].unicode() == 0xFF9F)) {
        const QString combined = text.mid(i, 2).normalized(QString::NormalizationForm_KC);
        if (combined.size() == 1) {
            *wide = combined;
            return 2;
        }
    }
    *wide = text.mid(i, 1).normalized(QString::NormalizationForm_KC);
    return 1;
}

// Unicode to the IBM extension rows selected by NEC (Shift-JIS 0xED40..0xEEFC), which code
// page 50220 writes as rows 89-92; the IBM rows 0xFA..0xFC have no ISO-2022-JP form.
const QHash<char16_t, quint16>& necSelectedIbm() {
    static QHash<char16_t, quint16> map;
    static std::once_flag once;
    std::call_once(once, [] {
        QStringDecoder decoder("windows-31j");
        for (int lead = 0xED; lead <= 0xEE; ++lead)
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                const char pair[2] = {char(lead), char(trail)};
                const QString s = decoder.decode(QByteArrayView(pair, 2));
                if (s.size() == 1 && s[0] != QChar(0xFFFD) && !map.contains(s[0].unicode()))
                    map.insert(s[0].unicode(), quint16((lead << 8) | trail));
            }
    });
    return map;
}

bool isJisX0208Lead(unsigned char b) {
    return (b >= 0x81 && b <= 0x84) || (b >= 0x88 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA);
}

// One character as Shift-JIS bytes (1 or 2) in the order code page 50220 chooses: JIS X 0208
// first, then NEC row 13, then the NEC-selected IBM rows (0xED/0xEE, written as rows 89-92);
// the IBM rows 0xFA-0xFC have no ISO-2022-JP form of their own. Empty: not representable.
QByteArray shiftJisOf(QStringView ch) {
    if (ch.size() != 1) return {}; // outside the BMP: nothing in JIS X 0208 or its extensions
    const char16_t u = toCp932Side(ch[0].unicode());
    if (u < 0x80) return QByteArray(1, char(u));
    QStringEncoder encoder("windows-31j", QStringEncoder::Flag::Stateless);
    const QChar c(u);
    const QByteArray b = encoder.encode(QStringView(&c, 1));
    if (!encoder.hasError() && b.size() == 2) {
        const auto b0 = static_cast<unsigned char>(b[0]);
        if (isJisX0208Lead(b0) || b0 == 0x87 || b0 == 0xED || b0 == 0xEE) return b;
    }
    const auto& nec = necSelectedIbm();
    const auto it = nec.constFind(u);
    if (it != nec.constEnd()) {
        QByteArray out;
        out.append(char(*it >> 8));
        out.append(char(*it & 0xFF));
        return out;
    }
    return {};
}

void noteOnce(QStringList& list, const QString& item) {
    if (!list.contains(item)) list << item;
}

EncodedText encodeIso2022Jp(const QString& text) {
    EncodedText result;
    bool kanji = false;
    auto toAscii = [&] {
        if (kanji) {
            result.bytes.append("\x1B(B");
            kanji = false;
        }
    };
    auto writeJis = [&](const QByteArray& sjis) {
        if (!kanji) {
            result.bytes.append("\x1B$B");
            kanji = true;
        }
        base::appendJisPairFromShiftJis(static_cast<unsigned char>(sjis[0]),
                                        static_cast<unsigned char>(sjis[1]), result.bytes);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString wide;
        if (const int taken = widenKatakanaAt(text, i, &wide)) {
            const QByteArray sjis = shiftJisOf(wide);
            noteOnce(result.conversions, text.mid(i, taken) + QStringLiteral(" → ") + wide);
            i += taken - 1;
            if (sjis.size() == 2) {
                writeJis(sjis);
                continue;
            }
            toAscii();
            result.bytes.append('?');
            noteOnce(result.unrepresentable, wide);
            continue;
        }
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QStringView ch = QStringView(text).mid(i, pair ? 2 : 1);
        if (pair) ++i;
        if (ch[0] == QLatin1Char('\r') || ch[0] == QLatin1Char('\n')) {
            toAscii(); // every line ends in ASCII
            result.bytes.append(char(ch[0].unicode()));
            continue;
        }
        const QByteArray sjis = shiftJisOf(ch);
        if (sjis.size() == 1) {
            toAscii();
            result.bytes.append(sjis);
            continue;
        }
        if (sjis.size() == 2) {
            writeJis(sjis);
            continue;
        }
        toAscii();
        result.bytes.append('?');
        noteOnce(result.unrepresentable, ch.toString());
    }
    toAscii();
    return result;
}

} // namespace

EncodedText encodeForMail(const QString& text, const QString& charset) {
    if (charset.compare(QLatin1String(kCharsetIso2022Jp), Qt::CaseInsensitive) == 0)
        return encodeIso2022Jp(text);
    EncodedText result;
    // Unpaired surrogates cannot be written in UTF-8; they are listed and become "?".
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            clean += c;
            clean += text[++i];
        } else if (c.isSurrogate()) {
            clean += QLatin1Char('?');
            noteOnce(result.unrepresentable, QString(c));
        } else {
            clean += c;
        }
    }
    result.bytes = clean.toUtf8();
    return result;
}

QStringList unrepresentableCharacters(const QString& text, const QString& charset) {
    return encodeForMail(text, charset).unrepresentable;
}

QStringList substitutions(const QString& text, const QString& charset) {
    const EncodedText e = encodeForMail(text, charset);
    QStringList out;
    for (const QString& c : e.unrepresentable)
        out << c + QStringLiteral(" → ?");
    out << e.conversions;
    return out;
}

QString effectiveCharset(const QString& entryOption, int pageChoice) {
    if (!entryOption.isEmpty()) return entryOption;
    return QLatin1String(pageChoice == 1 ? kCharsetUtf8 : kCharsetIso2022Jp);
}

} // namespace pv::send
