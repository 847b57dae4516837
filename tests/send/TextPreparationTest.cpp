// Address entries, personalisation, normalisation and the mail charsets, as tables.
#include "core/send/TextPreparation.h"
#include "core/base/TextCodec.h"
#include "core/send/AddressEntry.h"
#include "core/send/MailCharset.h"
#include "core/send/PageLayout.h"

#include <gtest/gtest.h>

#include <array>

using namespace pv::send;

namespace {
// Checks the steps that turn a list entry and a template into mail text: splitting the entry,
// checking the address, filling in the names, normalising characters and encoding for the charset.
// Most of it is tables of input and expected output, and a failing row prints its input. The
// functions are called directly and the tests share no state, so they can run in any order. Where
// text is encoded to ISO-2022-JP bytes it goes through NormaliseMailText first. The last test
// covers the rules by which panel buttons hide, which depend only on width and dpi.
QString u(const char* s) {
    return QString::fromUtf8(s);
}
} // namespace

// Double quotes protect a name: "A, B" keeps its comma and blank, while Taro Yamada without quotes
// becomes TaroYamada. The mark after the address sets the charset, >u works like >U, and without a
// mark the charset is empty, which leaves the choice to the caller. Full-width brackets and curly
// quotes count like the ASCII ones, and stray punctuation is removed from an address.
TEST(SplitAddressEntry, Table) {
    struct Case {
        const char* entry;
        const char* address;
        const char* name;
        const char* charset;
    } cases[] = {
        {"\"山田 太郎\" <taro@example.jp> >U", "taro@example.jp", "山田 太郎", "UTF-8"},
        {"taro@example.jp", "taro@example.jp", "", ""},
        {"＜taro@example.jp＞", "taro@example.jp", "", ""},
        {"”山田”<yamada@example.jp>>J", "yamada@example.jp", "山田", "ISO-2022-JP"},
        {"Taro Yamada <t@example.com>", "t@example.com", "TaroYamada", ""},
        {"'O'Neil' <o@example.com> >u", "o@example.com", "ONeil", "UTF-8"},
        {"\"A, B\" <ab@example.com>", "ab@example.com", "A, B", ""},
        {"(info)[x]@ex;ample.jp", "infox@example.jp", "", ""},
    };
    for (const Case& c : cases) {
        const AddressParts p = SplitAddressEntry(u(c.entry));
        EXPECT_EQ(p.address, u(c.address)) << c.entry;
        EXPECT_EQ(p.name, u(c.name)) << c.entry;
        EXPECT_EQ(p.charset, u(c.charset)) << c.entry;
    }
}

// An empty result means the address is usable; otherwise it holds the text of the problem.
TEST(AddressProblem, OnlyPlainAddressesPass) {
    EXPECT_TRUE(addressProblem(u("taro@example.jp")).isEmpty());
    // Nothing is repaired at this stage: even an address still in its angle brackets is refused,
    // because SplitAddressEntry should have removed them. A line break must be refused since it
    // would end the SMTP command and begin another.
    const char* bad[] = {"",
                         "taro",
                         "a@b@c",
                         "@example.jp",
                         "taro@",
                         "ta ro@example.jp",
                         "taro@example.jp\r\nRCPT TO:<x@y>",
                         "<taro@example.jp>",
                         "ta\"ro@x.jp",
                         "a,b@x.jp",
                         "taro@exa\tmple.jp"};
    for (const char* b : bad)
        EXPECT_FALSE(addressProblem(u(b)).isEmpty()) << b;
}

// When the name already ends in an honorific, the one right after the placeholder is dropped, but
// the blanks around it stay: "[$ToName] 様 各位様" with 山田様 gives two blanks in a row. The two
// honorifics need not match, as 田中さん also drops 様. Placeholders are found in either letter case.
TEST(PersonaliseBody, Table) {
    struct Case {
        const char* templ;
        const char* name;
        const char* result;
    } cases[] = {
        // The placeholder as the editor inserts it, with its blanks, and 様 after it.
        {"[$ToName] 様", "山田様", "山田様 "},
        {"[$ToName] 様", "山田", "山田 様"},
        {"[$ToName]様\nいつもお世話になります", "田中さん", "田中さん\nいつもお世話になります"},
        {"[$toname] さま", "鈴木先生", "鈴木先生 "},
        // Text that is not right after a placeholder is never touched (the old rule cut
        // さん from みなさん and 様 from 各位様).
        {"みなさん、こんにちは。", "山田様", "みなさん、こんにちは。"},
        {"関係者各位様", "山田様", "関係者各位様"},
        {"[$ToName] 様 各位様", "山田様", "山田様  各位様"},
        {"[$ToName]、[$FrmName]です([$FrmAddress])", "山田", "山田、差出人です(me@example.jp)"},
        // A name that only contains an honorific in the middle keeps the template's.
        {"[$ToName] 様", "様子見", "様子見 様"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PersonaliseBody(u(c.templ), u(c.name), u("to@example.jp"), u("差出人"),
                                  u("me@example.jp")),
                  u(c.result))
            << c.templ << " / " << c.name;
    // No name: the address stands in, and no honorific is dropped.
    EXPECT_EQ(PersonaliseBody(u("[$ToName] 様"), QString(), u("to@example.jp"), {}, {}),
              u("to@example.jp 様"));
}

// Look-alike characters are mapped to one form, for example the full-width tilde U+FF5E to the
// wave dash U+301C. The rows give code points because the glyphs can hardly be told apart in
// source. The unpaired surrogates cover a high one before a letter, a low one after a letter, and
// a high one at the very end, where there is no next unit to look at.
TEST(NormaliseMailText, Table) {
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {QString(QChar(0xFF5E)), QString(QChar(0x301C))},
        {QString(QChar(0x2014)), QString(QChar(0x2015))},
        {QString(QChar(0x203E)), QString(QChar(0xFFE3))},
        {QString(QChar(0x2225)), QString(QChar(0x2016))},
        {QString(QChar(0xFF0D)), QString(QChar(0x2212))},
        {QString(QChar(0xFFE0)) + QChar(0xFFE1) + QChar(0xFFE2),
         QString(QChar(0x00A2)) + QChar(0x00A3) + QChar(0x00AC)},
        {QString(QChar(0x525D)) + QChar(0x5861) + QChar(0x9830),
         QString(QChar(0x5265)) + QChar(0x586B) + QChar(0x982C)},
        // U+20B9F as a surrogate pair becomes 叱; other pairs stay.
        {u("\xF0\xA0\xAE\x9F"), QString(QChar(0x53F1))},
        {u("a\xF0\x9F\x98\x80z"), u("a\xF0\x9F\x98\x80z")},
        // Unpaired surrogates are dropped.
        {QString(QChar(0xD842)) + u("x"), u("x")},
        {u("x") + QChar(0xDFB7), u("x")},
        {u("x") + QChar(0xD842), u("x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormaliseMailText(c.in), c.out) << c.in.toStdString();
}

TEST(MailCharset, Iso2022JpKeepsTheWindowsExtensionsAndEndsLinesInAscii) {
    const QString text = NormaliseMailText(u("①髙～﨑 ㈱ ｶﾞｷﾞ abc\n二行目"));
    const EncodedText e = encodeForMail(text, QStringLiteral("ISO-2022-JP"));
    // An empty list shows that ①, 髙, 﨑 and ㈱ were really encoded and not replaced.
    EXPECT_TRUE(e.unrepresentable.isEmpty()) << e.unrepresentable.join(',').toStdString();
    // Decoded the way Windows reads code page 50220, the text comes back (katakana widened).
    // (The wave dash of the normalised text reads back as CP932's full-width tilde.)
    EXPECT_EQ(pv::base::decodeIso2022Jp(e.bytes), u("①髙～﨑 ㈱ ガギ abc\n二行目"));
    // Every line returns to ASCII before its break; no half-width katakana escape.
    for (const QByteArray& line : e.bytes.split('\n')) {
        // A line may switch character sets several times, so only its last escape tells the state
        // at the break. A line without an escape is ASCII throughout.
        const qsizetype lastEsc = line.lastIndexOf('\x1B');
        if (lastEsc >= 0) {
            EXPECT_EQ(line.mid(lastEsc, 3), QByteArray("\x1B(B")) << line.toStdString();
        }
    }
    EXPECT_FALSE(e.bytes.contains("\x1B(I"));
    // ISO-2022-JP is a seven-bit encoding, so the top bit must be clear in every byte.
    for (const char c : e.bytes)
        EXPECT_EQ(static_cast<unsigned char>(c) & 0x80, 0);
}

TEST(MailCharset, CharactersTheSetCannotHoldAreListed) {
    const QString text = u("日本語 😀 한국어 é");
    const QStringList lost = unrepresentableCharacters(text, QStringLiteral("ISO-2022-JP"));
    EXPECT_TRUE(lost.contains(u("😀")));
    EXPECT_TRUE(lost.contains(u("한")));
    EXPECT_TRUE(lost.contains(u("é")));
    EXPECT_FALSE(lost.contains(u("日")));
    EXPECT_TRUE(unrepresentableCharacters(text, QStringLiteral("UTF-8")).isEmpty());
    // The charset of the entry wins; the number decides only when that is empty, 0 for ISO-2022-JP
    // and 1 for UTF-8.
    EXPECT_EQ(effectiveCharset(QString(), 0), QStringLiteral("ISO-2022-JP"));
    EXPECT_EQ(effectiveCharset(QString(), 1), QStringLiteral("UTF-8"));
    EXPECT_EQ(effectiveCharset(QStringLiteral("ISO-2022-JP"), 1), QStringLiteral("ISO-2022-JP"));
}

TEST(PageLayout, ButtonsHideByWidthScaledByDpi) {
    // Most rows lie one pixel below a limit, where one more button goes: 560 shows all, 559 loses
    // del, 529 also up. At 192 dpi the limits double, so 1119 is one below 2 x 560 and loses only
    // del.
    struct Case {
        int width, dpi;
        bool del, up, down, load, save, clear;
    } cases[] = {
        {560, 96, true, true, true, true, true, true},
        {559, 96, false, true, true, true, true, true},
        {529, 96, false, false, true, true, true, true},
        {459, 96, false, false, false, true, true, true},
        {399, 96, false, false, false, false, true, true},
        {349, 96, false, false, false, false, false, true},
        {299, 96, false, false, false, false, false, false},
        {1119, 192, false, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        const ListPanelButtons b = listPanelButtons(c.width, c.dpi);
        EXPECT_EQ((std::array{b.del, b.up, b.down, b.load, b.save, b.clear}),
                  (std::array{c.del, c.up, c.down, c.load, c.save, c.clear}))
            << c.width << "@" << c.dpi;
    }
    EXPECT_TRUE(attachmentPanelButtons(190, 96).add);
    EXPECT_FALSE(attachmentPanelButtons(189, 96).add);
    EXPECT_TRUE(attachmentPanelButtons(189, 96).del);
    EXPECT_FALSE(attachmentPanelButtons(139, 96).del);
    // The result is an optional, so it may be dereferenced only at widths that decide something.
    // Going down, 259 hides load, 219 also save, and 139 all three.
    auto t = [](int w) { return templateButtons(w, 96); };
    EXPECT_TRUE(t(260)->load && t(260)->save && t(260)->clear);
    EXPECT_TRUE(!t(259)->load && t(259)->save && t(259)->clear);
    EXPECT_TRUE(!t(219)->load && !t(219)->save && t(219)->clear);
    EXPECT_FALSE(t(179).has_value()) << "140-179 leaves the buttons as they were";
    EXPECT_FALSE(t(140).has_value());
    EXPECT_TRUE(!t(139)->load && !t(139)->save && !t(139)->clear);
}

// Each character as code page 50220 writes it: JIS X 0208 first (¬ and ￢ as 0x224C, not
// the IBM duplicate), NEC row 13 (①), the NEC-selected IBM rows 89-92 (髙, 﨑), half-width
// katakana widened with its voicing mark, a mark alone as the spacing mark; what the set
// cannot carry becomes "?" and is listed, every widening is listed as a conversion.
TEST(MailCharset, Cp50220CodesTable) {
    struct Row {
        const char* text;
        const char* jis;    // the two-byte codes between ESC $ B and ESC ( B; empty: "?"
        const char* listed; // the substitution line, or empty
    } rows[] = {
        {"¬", "\x22\x4C", ""},       {"￢", "\x22\x4C", ""},        {"ﾞ", "\x21\x2B", "ﾞ → ゛"},
        {"ﾟ", "\x21\x2C", "ﾟ → ゜"}, {"ｶﾞ", "\x25\x2C", "ｶﾞ → ガ"}, {"🎅", "", "🎅 → ?"},
        {"①", "\x2D\x21", ""},       {"髙", "\x7C\x62", ""},        {"﨑", "\x79\x75", ""},
        {"～", "\x21\x41", ""},      {"∵", "\x22\x68", ""},
    };
    for (const Row& r : rows) {
        const QString text = u(r.text);
        const EncodedText e = encodeForMail(text, QStringLiteral("ISO-2022-JP"));
        const QByteArray expected = *r.jis ? QByteArray("\x1B$B") + r.jis + "\x1B(B" : "?";
        EXPECT_EQ(e.bytes, expected) << r.text;
        const QStringList subs = substitutions(text, QStringLiteral("ISO-2022-JP"));
        if (*r.listed)
            EXPECT_EQ(subs, QStringList{u(r.listed)}) << r.text;
        else
            EXPECT_TRUE(subs.isEmpty()) << r.text << ": " << subs.join(',').toStdString();
        // UTF-8 carries every one of them as it is.
        EXPECT_TRUE(substitutions(text, QStringLiteral("UTF-8")).isEmpty()) << r.text;
    }
}
