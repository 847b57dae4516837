/*
 * Converts between bytes and QString by code page, charset label or text file mark. Labels are
 * first turned into code page numbers, and numbers into ICU converter names for Qt. ISO-2022-JP
 * has its own reader and writer, which go through Shift-JIS and do the row arithmetic by hand so
 * that the NEC and IBM extension rows survive. Input with no label or an unknown one ends in
 * decodeAnsi, which tries UTF-8 before code page 932. The one shared state is a lookup table built
 * on first use.
 */
#include "core/base/TextCodec.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <mutex>

namespace pv::base {

namespace {

// ICU converter names for the Windows code pages we read. Everything else falls back.
const char* icuNameForCodePage(int cp) {
    // The ISO-2022-JP pages 50220 to 50222 are left out on purpose: callers must test
    // isIso2022JpCodePage first, or those pages would look unknown. A nullptr result means there
    // is no converter name for the page.
    switch (cp) {
    case 932:
        return "windows-31j";
    case 51932:
    case 20932:
        return "EUC-JP";
    case 936:
        return "windows-936";
    case 54936:
        return "GB18030";
    case 52936:
        return "HZ-GB-2312";
    case 949:
        return "windows-949";
    case 51949:
        return "EUC-KR";
    case 50225:
        return "ISO-2022-KR";
    case 950:
        return "windows-950";
    case 874:
        return "windows-874";
    case 1250:
        return "windows-1250";
    case 1251:
        return "windows-1251";
    case 1252:
        return "windows-1252";
    case 1253:
        return "windows-1253";
    case 1254:
        return "windows-1254";
    case 1255:
        return "windows-1255";
    case 1256:
        return "windows-1256";
    case 1257:
        return "windows-1257";
    case 1258:
        return "windows-1258";
    case 437:
        return "ibm-437";
    case 737:
        return "ibm-737";
    case 775:
        return "ibm-775";
    case 850:
        return "ibm-850";
    case 852:
        return "ibm-852";
    case 855:
        return "ibm-855";
    case 857:
        return "ibm-857";
    case 858:
        return "ibm-858";
    case 860:
        return "ibm-860";
    case 861:
        return "ibm-861";
    case 862:
        return "ibm-862";
    case 863:
        return "ibm-863";
    case 864:
        return "ibm-864";
    case 865:
        return "ibm-865";
    case 866:
        return "ibm-866";
    case 869:
        return "ibm-869";
    case 20127:
        return "US-ASCII";
    case 28591:
        return "ISO-8859-1";
    case 28592:
        return "ISO-8859-2";
    case 28593:
        return "ISO-8859-3";
    case 28594:
        return "ISO-8859-4";
    case 28595:
        return "ISO-8859-5";
    case 28596:
        return "ISO-8859-6";
    case 28597:
        return "ISO-8859-7";
    case 28598:
        return "ISO-8859-8";
    case 28599:
        return "ISO-8859-9";
    case 28600:
        return "ISO-8859-10";
    case 28601:
        return "ISO-8859-11";
    case 28603:
        return "ISO-8859-13";
    case 28604:
        return "ISO-8859-14";
    case 28605:
        return "ISO-8859-15";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 10000:
        return "macintosh";
    case 65000:
        return "UTF-7";
    case 65001:
        return "UTF-8";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 12000:
        return "UTF-32LE";
    case 12001:
        return "UTF-32BE";
    default:
        return nullptr;
    }
}

// These three page numbers share one reader and one writer here, so no difference between them is
// kept.
bool isIso2022JpCodePage(int cp) {
    return cp == 50220 || cp == 50221 || cp == 50222;
}

QString decodeWith(const char* icuName, QByteArrayView bytes) {
    // Stateless makes the call treat the bytes as a complete text, with nothing carried over from
    // or to another call. Callers must therefore pass whole texts, not chunks that may split a
    // character.
    QStringDecoder decoder(icuName, QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) return decodeAnsi(bytes);
    return decoder.decode(bytes);
}

QString decodeShiftJis(QByteArrayView bytes) {
    return decodeWith("windows-31j", bytes);
}

// JIS X 0208 row/cell bytes (0x21..0x7E each) to the Shift-JIS pair.
void appendJisAsShiftJis(QByteArray& out, unsigned char j1, unsigned char j2) {
    // Two JIS rows share one lead byte, and leads 0xA0 to 0xDF are skipped because half-width
    // katakana live there. For 0x30 0x21: (0x31 >> 1) + 0x70 = 0x88, and the even row gives 0x21 +
    // 0x7E = 0x9F, so the pair is 0x88 0x9F.
    unsigned char s1 = static_cast<unsigned char>(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0));
    // Rows 89-92 (0x79..0x7C) are the NEC-selected IBM extensions (Shift-JIS 0xED, 0xEE);
    // the other rows past 84 have no CP932 code and are read as user-defined characters.
    if ((j1 >= 0x75 && j1 <= 0x78) || j1 >= 0x7D)
        s1 = static_cast<unsigned char>(s1 + 5);
    // An odd row fills trail bytes 0x40 to 0x9E and steps over 0x7F, which is no trail byte: 0x5F
    // becomes 0x7E, but 0x60 becomes 0x80. An even row fills 0x9F to 0xFC.
    unsigned char s2;
    if (j1 & 1)
        s2 = static_cast<unsigned char>(j2 + (j2 >= 0x60 ? 0x20 : 0x1F));
    else
        s2 = static_cast<unsigned char>(j2 + 0x7E);
    out.append(char(s1));
    out.append(char(s2));
}

// Unicode of the NEC-selected IBM extension rows (Shift-JIS 0xED40..0xEEFC) to their codes,
// so that encoding to ISO-2022-JP can use rows 89-92 as code page 50220 does.
const QHash<char16_t, quint16>& necSelectedIbmCodes() {
    static QHash<char16_t, quint16> map;
    static std::once_flag once;
    // call_once lets several threads ask for the table at the same time. After the first call it
    // is only read, so returning a reference needs no lock.
    std::call_once(once, [] {
        for (int lead = 0xED; lead <= 0xEE; ++lead) {
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                const char pair[2] = {char(lead), char(trail)};
                const QString s = decodeShiftJis(QByteArrayView(pair, 2));
                // Pairs with no assigned character decode to U+FFFD and are left out. If a
                // character turns up twice, the lower code is kept.
                if (s.size() == 1 && s[0] != QChar(0xFFFD) && !map.contains(s[0].unicode()))
                    map.insert(s[0].unicode(), quint16((lead << 8) | trail));
            }
        }
    });
    return map;
}

} // namespace

// Strict check of the whole buffer: a single bad sequence makes it false, while empty input and
// plain ASCII are valid. decodeAnsi and detectTextFileEncoding choose between UTF-8 and code page
// 932 on this answer, so loosening it would change how old files are read.
bool isValidUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned min;
        unsigned cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            min = 0x80;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            min = 0x800;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            min = 0x10000;
            cp = c & 0x07;
        } else
            return false;
        // A sequence cut off by the end of the buffer is invalid. This test must come before the
        // loop, which reads p[i + k] without checking.
        if (i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range. For example 0xC1
        // 0x81 yields 0x41, which is below the two-byte minimum 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// The UTF-8 test has to come first, as code page 932 would accept many UTF-8 texts as garbled
// characters. Very short input can be ambiguous: 0xC3 0xA9 is read as one accented letter,
// although code page 932 would see two half-width katakana.
QString decodeAnsi(QByteArrayView bytes) {
    if (isValidUtf8(bytes)) return QString::fromUtf8(bytes);
    return decodeShiftJis(bytes);
}

// Page 0 gives false, although decodeCodePage accepts it, because it stands for a guess and not
// for one converter. A listed name is still tried, since the converters on hand depend on how Qt
// was built.
bool isCodePageSupported(int codePage) {
    if (isIso2022JpCodePage(codePage)) return true;
    const char* name = icuNameForCodePage(codePage);
    return name && QStringDecoder(name).isValid();
}

QString decodeCodePage(QByteArrayView bytes, int codePage) {
    if (codePage == 0) return decodeAnsi(bytes);
    // Must come before the name lookup, which does not know these pages and would send them on to
    // decodeAnsi.
    if (isIso2022JpCodePage(codePage)) return decodeIso2022Jp(bytes);
    if (codePage == 65001) return QString::fromUtf8(bytes);
    if (const char* name = icuNameForCodePage(codePage)) return decodeWith(name, bytes);
    return decodeAnsi(bytes);
}

// Follows the escape sequences and rewrites the text as one Shift-JIS buffer, which is decoded
// once at the end. For example ESC $ B 0x30 0x21 ESC ( B puts just 0x88 0x9F into the buffer. An
// escape sequence that is not recognised is not dropped; its bytes are handled like ordinary ones.
QString decodeIso2022Jp(QByteArrayView bytes) {
    enum class Mode { Ascii, Kanji, Katakana, Jis0212 };
    Mode mode = Mode::Ascii;
    bool shiftOut = false; // SO/SI half-width katakana
    QByteArray sjis;
    sjis.reserve(bytes.size());
    const qsizetype n = bytes.size();
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = at(i);
        if (c == 0x1B && i + 2 < n) {
            const unsigned char a = at(i + 1), b = at(i + 2);
            if (a == '(' && (b == 'B' || b == 'J' || b == 'H')) {
                mode = Mode::Ascii;
                i += 2;
                continue;
            }
            if (a == '(' && b == 'I') {
                mode = Mode::Katakana;
                i += 2;
                continue;
            }
            if (a == '$' && (b == '@' || b == 'B')) {
                mode = Mode::Kanji;
                i += 2;
                continue;
            }
            // This escape has four bytes, so it needs its own length check beyond the one for
            // three.
            if (a == '$' && b == '(' && i + 3 < n) {
                const unsigned char d = at(i + 3);
                if (d == 'D') {
                    mode = Mode::Jis0212;
                    i += 3;
                    continue;
                }
                // These announce JIS X 0213 plane 1, which is read here with the JIS X 0208
                // arithmetic.
                if (d == 'Q' || d == 'O') {
                    mode = Mode::Kanji;
                    i += 3;
                    continue;
                }
            }
            // Skipped without touching the mode, because the escape that selects the set follows
            // it.
            if (a == '&' && b == '@') {
                i += 2;
                continue;
            } // JIS X 0208-1990 announcer
        }
        if (c == 0x0E) {
            shiftOut = true;
            continue;
        }
        if (c == 0x0F) {
            shiftOut = false;
            continue;
        }
        if (c == '\r' || c == '\n') {
            // A line end always returns to ASCII, so one unterminated line cannot garble the rest.
            mode = Mode::Ascii;
            shiftOut = false;
            sjis.append(char(c));
            continue;
        }
        if (c >= 0x80) {
            // Raw 8-bit bytes in a mail labelled ISO-2022-JP are nearly always Shift-JIS.
            sjis.append(char(c));
            continue;
        }
        // Control characters, the space and DEL are copied in every mode. They are never half of a
        // two-byte character, so a space between kanji does not shift the pairing of the bytes
        // after it.
        if (c < 0x21 || c == 0x7F) {
            sjis.append(char(c));
            continue;
        }
        // Shift-out wins over the mode set by an escape. The seven-bit codes 0x21 to 0x5F move up
        // to the Shift-JIS half-width range, so 0x31 becomes 0xB1.
        if (shiftOut || mode == Mode::Katakana) {
            if (c <= 0x5F)
                sjis.append(char(c + 0x80));
            else
                sjis.append(char(c));
            continue;
        }
        if (mode == Mode::Kanji || mode == Mode::Jis0212) {
            // The second byte is taken only if it can belong to a pair. Otherwise the first is
            // copied alone and the next one gets its own turn, so a line end or an escape there
            // still takes effect.
            if (i + 1 < n && at(i + 1) >= 0x21 && at(i + 1) <= 0x7E) {
                if (mode == Mode::Kanji)
                    appendJisAsShiftJis(sjis, c, at(i + 1));
                else
                    sjis.append("\x81\x48"); // JIS X 0212 has no Shift-JIS code: a full-width '?'
                ++i;
            } else {
                sjis.append(char(c));
            }
            continue;
        }
        sjis.append(char(c));
    }
    return decodeShiftJis(sjis);
}

QByteArray encodeCodePage(QStringView text, int codePage) {
    if (codePage == 0 || codePage == 65001) return text.toUtf8();
    if (isIso2022JpCodePage(codePage)) {
        QByteArray out;
        // Holds the character set announced last in out. An escape is written just when the next
        // character needs another set, so each branch below must update mode whenever it writes
        // one.
        enum class Mode { Ascii, Kanji, Katakana } mode = Mode::Ascii;
        const auto& nec = necSelectedIbmCodes();
        QStringEncoder encoder("windows-31j", QStringEncoder::Flag::Stateless);
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A surrogate pair goes to the encoder as one character; code page 932 has none of
            // these, so it yields one '?' and not two.
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
            const QStringView ch = text.mid(i, pair ? 2 : 1);
            if (pair) ++i;
            QByteArray s = encoder.encode(ch);
            // The NEC rows replace the encoder's own choice for these characters. A code with a
            // lead such as 0xFA would be turned into '?' further down, while 0xED and 0xEE fit
            // into rows 89 to 92.
            if (ch.size() == 1 && nec.contains(ch[0].unicode())) {
                const quint16 code = nec.value(ch[0].unicode());
                s = QByteArray();
                s.append(char(code >> 8));
                s.append(char(code & 0xFF));
            }
            if (encoder.hasError() || s.isEmpty()) {
                s = "?";
                // Clears the error mark, so one character that cannot be encoded does not turn the
                // ones after it into '?' as well.
                encoder.resetState();
            }
            const auto b0 = static_cast<unsigned char>(s[0]);
            if (s.size() == 1 && b0 < 0x80) {
                if (mode != Mode::Ascii) {
                    out.append("\x1B(B");
                    mode = Mode::Ascii;
                }
                out.append(s);
            } else if (s.size() == 1 && b0 >= 0xA1 && b0 <= 0xDF) {
                if (mode != Mode::Katakana) {
                    out.append("\x1B(I");
                    mode = Mode::Katakana;
                }
                // Half-width katakana keep their width and are sent as seven-bit codes in their
                // own set: 0xB1 becomes 0x31.
                out.append(char(b0 - 0x80));
            } else if (s.size() == 2) {
                unsigned s1 = b0, s2 = static_cast<unsigned char>(s[1]);
                // Undoes the +5 of appendJisAsShiftJis, so these rows survive a round trip. Lead
                // 0xF0 becomes 0xEB, which gives JIS 0x75 or 0x76, rows 85 and 86.
                if (s1 == 0xF0 || s1 == 0xF1 || s1 == 0xF4) {
                    s1 -= 5; // user-defined characters of rows 85-88, 93-94
                } else if (s1 >= 0xF0) { // beyond what ISO-2022-JP can carry
                    if (mode != Mode::Ascii) {
                        out.append("\x1B(B");
                        mode = Mode::Ascii;
                    }
                    out.append('?');
                    continue;
                }
                if (mode != Mode::Kanji) {
                    out.append("\x1B$B");
                    mode = Mode::Kanji;
                }
                appendJisPairFromShiftJis(s1, s2, out);
            } else {
                if (mode != Mode::Ascii) {
                    out.append("\x1B(B");
                    mode = Mode::Ascii;
                }
                out.append('?');
            }
        }
        // The text must end in ASCII. Line ends inside it need no extra step, as they are single
        // bytes below 0x80 and the ASCII branch switches back before writing them.
        if (mode != Mode::Ascii) out.append("\x1B(B");
        return out;
    }
    const char* name = icuNameForCodePage(codePage);
    // A page without a converter name is written as UTF-8, so a caller that needs the exact page
    // should ask isCodePageSupported first.
    QStringEncoder encoder(name ? name : "UTF-8", QStringEncoder::Flag::Stateless);
    if (!encoder.isValid()) return text.toUtf8();
    return encoder.encode(text);
}

// Blanks around the label, upper case and one pair of surrounding quotes are ignored, so
// "Shift_JIS" in quotes still gives 932. Table keys must therefore be in lower case.
int codePageForCharset(QByteArrayView charset) {
    QByteArray c = charset.toByteArray().trimmed().toLower();
    if (c.startsWith('"') && c.endsWith('"') && c.size() >= 2) c = c.mid(1, c.size() - 2);
    // Several labels map to a wider Windows page on purpose: iso-8859-1 gives 1252, so bytes 0x80
    // to 0x9F can become printable characters such as curly quotes, and gb2312 gives 936. Plain
    // utf-16 is taken as little-endian.
    static const QHash<QByteArray, int> table = {
        {"shift_jis", 932},
        {"shift-jis", 932},
        {"sjis", 932},
        {"x-sjis", 932},
        {"ms_kanji", 932},
        {"csshiftjis", 932},
        {"windows-31j", 932},
        {"cp932", 932},
        {"ms932", 932},
        {"x-ms-cp932", 932},
        {"windows-932", 932},
        {"shift_jisx0213", 932},
        {"iso-2022-jp", 50220},
        {"iso-2022-jp-1", 50220},
        {"iso-2022-jp-2", 50220},
        {"iso-2022-jp-3", 50220},
        {"iso-2022-jp-ms", 50220},
        {"csiso2022jp", 50220},
        {"jis", 50220},
        {"iso2022jp", 50220},
        {"euc-jp", 51932},
        {"x-euc-jp", 51932},
        {"eucjp", 51932},
        {"eucjp-ms", 51932},
        {"cseucpkdfmtjapanese", 51932},
        {"utf-8", 65001},
        {"utf8", 65001},
        {"utf-7", 65000},
        {"unicode-1-1-utf-7", 65000},
        {"utf-16le", 1200},
        {"utf-16be", 1201},
        {"utf-16", 1200},
        {"us-ascii", 20127},
        {"ascii", 20127},
        {"ansi_x3.4-1968", 20127},
        {"iso-8859-1", 1252},
        {"iso8859-1", 1252},
        {"latin1", 1252},
        {"latin-1", 1252},
        {"iso_8859-1", 1252},
        {"l1", 1252},
        {"iso-8859-2", 28592},
        {"iso-8859-3", 28593},
        {"iso-8859-4", 28594},
        {"iso-8859-5", 28595},
        {"iso-8859-6", 28596},
        {"iso-8859-7", 28597},
        {"iso-8859-8", 28598},
        {"iso-8859-8-i", 28598},
        {"iso-8859-9", 28599},
        {"iso-8859-10", 28600},
        {"iso-8859-11", 28601},
        {"iso-8859-13", 28603},
        {"iso-8859-14", 28604},
        {"iso-8859-15", 28605},
        {"gb2312", 936},
        {"gbk", 936},
        {"cp936", 936},
        {"x-gbk", 936},
        {"gb18030", 54936},
        {"hz-gb-2312", 52936},
        {"euc-cn", 936},
        {"ks_c_5601-1987", 949},
        {"euc-kr", 949},
        {"cp949", 949},
        {"ks_c_5601", 949},
        {"iso-2022-kr", 50225},
        {"big5", 950},
        {"big5-hkscs", 950},
        {"cp950", 950},
        {"koi8-r", 20866},
        {"koi8-u", 21866},
        {"tis-620", 874},
        {"windows-874", 874},
        {"macintosh", 10000},
        {"mac", 10000},
    };
    if (auto it = table.constFind(c); it != table.constEnd()) return it.value();
    // The last character supplies the final digit: in "windows-1251" it is '1', which gives 1250 +
    // 1.
    if (c.startsWith("windows-125") && c.size() == 12) return 1250 + (c.at(11) - '0');
    if (c.startsWith("cp125") && c.size() == 6) return 1250 + (c.at(5) - '0');
    if (c.startsWith("ibm") || c.startsWith("cp")) {
        bool ok = false;
        // The prefix is 4, 3 or 2 characters long, so "ibm-850", "ibm850" and "cp850" all give
        // 850. The number counts only if icuNameForCodePage lists it.
        const int n = c.mid(c.startsWith("ibm") ? (c.startsWith("ibm-") ? 4 : 3) : 2).toInt(&ok);
        if (ok && icuNameForCodePage(n)) return n;
    }
    return 0;
}

QString decodeCharset(QByteArrayView bytes, QByteArrayView charset) {
    const int cp = codePageForCharset(charset);
    if (cp == 20127) {
        // Mail labelled US-ASCII often carries UTF-8 or Windows-1252 bytes.
        if (isValidUtf8(bytes)) return QString::fromUtf8(bytes);
        return decodeWith("windows-1252", bytes);
    }
    // From here on the label falls through three stages: our own table, then decodeAnsi for an
    // empty label, then Qt's converters under the label as given. decodeAnsi is also the last
    // resort.
    if (cp != 0) return decodeCodePage(bytes, cp);
    if (charset.trimmed().isEmpty()) return decodeAnsi(bytes);
    QStringDecoder decoder(charset.toByteArray().trimmed().constData(),
                           QStringDecoder::Flag::Stateless);
    if (decoder.isValid()) return decoder.decode(bytes);
    return decodeAnsi(bytes);
}

TextFileEncoding detectTextFileEncoding(QByteArrayView bytes) {
    // The UTF-8 mark is itself valid UTF-8, so it must be tested before isValidUtf8 or the file
    // would be reported as having no mark.
    if (bytes.startsWith("\xEF\xBB\xBF")) return TextFileEncoding::Utf8WithBom;
    if (bytes.startsWith("\xFF\xFE")) return TextFileEncoding::Utf16Le;
    if (bytes.startsWith("\xFE\xFF")) return TextFileEncoding::Utf16Be;
    return isValidUtf8(bytes) ? TextFileEncoding::Utf8 : TextFileEncoding::Ansi932;
}

QString decodeTextFile(QByteArrayView bytes) {
    switch (detectTextFileEncoding(bytes)) {
    case TextFileEncoding::Utf8WithBom:
        // Detection has just matched the mark, so at least 3 bytes are there to cut; the UTF-16
        // cases likewise have their 2.
        return QString::fromUtf8(bytes.sliced(3));
    case TextFileEncoding::Utf16Le:
        return decodeWith("UTF-16LE", bytes.sliced(2));
    case TextFileEncoding::Utf16Be:
        return decodeWith("UTF-16BE", bytes.sliced(2));
    case TextFileEncoding::Utf8:
        return QString::fromUtf8(bytes);
    case TextFileEncoding::Ansi932:
        return decodeShiftJis(bytes);
    }
    return QString();
}

// Takes the same values that detectTextFileEncoding returns, so a file can be saved in the form it
// was loaded in.
QByteArray encodeTextFile(QStringView text, TextFileEncoding encoding) {
    switch (encoding) {
    case TextFileEncoding::Utf8WithBom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextFileEncoding::Utf16Le:
        // The mark is added by hand because encodeCodePage does not ask its encoder for one.
        return QByteArray("\xFF\xFE") + encodeCodePage(text, 1200);
    case TextFileEncoding::Utf16Be:
        return QByteArray("\xFE\xFF") + encodeCodePage(text, 1201);
    case TextFileEncoding::Utf8:
        return text.toUtf8();
    case TextFileEncoding::Ansi932:
        return encodeCodePage(text, 932);
    }
    return QByteArray();
}

// The inverse of appendJisAsShiftJis for leads up to 0xEF. For 0x88 0x9F: (0x88 - 0x81) * 2 + 0x21
// = 0x2F, the high trail adds 1 to make 0x30, and 0x9F - 0x7E = 0x21. Nothing is range-checked, so
// the caller must move or reject higher leads first.
void appendJisPairFromShiftJis(unsigned lead, unsigned trail, QByteArray& out) {
    if (lead >= 0xE0) lead -= 0x40;
    unsigned j1 = (lead - 0x81) * 2 + 0x21;
    unsigned j2;
    if (trail >= 0x9F) {
        j1 += 1;
        j2 = trail - 0x7E;
    } else {
        j2 = trail - (trail >= 0x80 ? 0x20 : 0x1F);
    }
    out.append(char(j1));
    out.append(char(j2));
}

} // namespace pv::base
