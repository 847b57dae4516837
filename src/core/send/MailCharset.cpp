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

// Half-width katakana to full-width, combining a following voiced or semi-voiced mark,
// as code page 50220 does (ISO-2022-JP has no half-width katakana).
QString widenKatakana(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0xFF61 || u > 0xFF9F) {
            out += text[i];
            continue;
        }
        QString run = text[i];
        if (i + 1 < text.size() &&
            (text[i + 1].unicode() == 0xFF9E || text[i + 1].unicode() == 0xFF9F)) {
            const QString combined = (run + text[i + 1]).normalized(QString::NormalizationForm_KC);
            if (combined.size() == 1) {
                out += combined;
                ++i;
                continue;
            }
        }
        out += run.normalized(QString::NormalizationForm_KC);
    }
    return out;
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

// One character as Shift-JIS bytes (1 or 2), or empty when CP932 cannot hold it in a form
// ISO-2022-JP can carry.
QByteArray shiftJisOf(QStringView ch) {
    if (ch.size() == 1) {
        const char16_t u = toCp932Side(ch[0].unicode());
        if (u < 0x80) return QByteArray(1, char(u));
        const auto& nec = necSelectedIbm();
        const auto it = nec.constFind(u);
        if (it != nec.constEnd()) {
            QByteArray b;
            b.append(char(*it >> 8));
            b.append(char(*it & 0xFF));
            return b;
        }
        QStringEncoder encoder("windows-31j", QStringEncoder::Flag::Stateless);
        const QChar c(u);
        QByteArray b = encoder.encode(QStringView(&c, 1));
        if (encoder.hasError() || b.size() != 2) return {};
        // ICU falls back to '?' (0x3F) or a substitute for unmapped characters.
        const auto b0 = static_cast<unsigned char>(b[0]);
        if (b0 < 0x81 || b0 >= 0xF0) return {};
        if (b0 >= 0xA0 && b0 < 0xE0) return {};
        return b;
    }
    return {}; // outside the BMP: nothing in JIS X 0208 or its extensions
}

EncodedText encodeIso2022Jp(const QString& input) {
    EncodedText result;
    const QString text = widenKatakana(input);
    bool kanji = false;
    auto toAscii = [&] {
        if (kanji) {
            result.bytes.append("\x1B(B");
            kanji = false;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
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
            if (!kanji) {
                result.bytes.append("\x1B$B");
                kanji = true;
            }
            base::appendJisPairFromShiftJis(static_cast<unsigned char>(sjis[0]),
                                static_cast<unsigned char>(sjis[1]), result.bytes);
            continue;
        }
        toAscii();
        result.bytes.append('?');
        const QString c = ch.toString();
        if (!result.unrepresentable.contains(c)) result.unrepresentable << c;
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
            if (!result.unrepresentable.contains(QString(c))) result.unrepresentable << QString(c);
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

QString effectiveCharset(const QString& entryOption, int pageChoice) {
    if (!entryOption.isEmpty()) return entryOption;
    return QLatin1String(pageChoice == 1 ? kCharsetUtf8 : kCharsetIso2022Jp);
}

} // namespace pv::send
