#include "core/base/TextCodec.h"

#include <gtest/gtest.h>

using namespace pv::base;

namespace {
QByteArray bytes(std::initializer_list<int> list) {
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}
} // namespace

// The Windows extensions that glibc iconv silently drops: NEC row 13, NEC-selected IBM rows,
// IBM rows, and the CP932 reading of 0x8160 as FULLWIDTH TILDE.
TEST(TextCodec, Cp932KeepsWindowsExtensions) {
    const QByteArray sjis =
        bytes({0x87, 0x40, 0x87, 0x8A, 0xFB, 0xFC, 0xFA, 0xB1, 0x81, 0x60, 0x93, 0xFA, 0x96, 0x7B});
    EXPECT_EQ(decodeCodePage(sjis, 932), QStringLiteral("①㈱髙﨑～日本"));
    EXPECT_EQ(decodeCharset(sjis, "Shift_JIS"), QStringLiteral("①㈱髙﨑～日本"));
    EXPECT_EQ(decodeCharset(sjis, "x-sjis"), QStringLiteral("①㈱髙﨑～日本"));
}

TEST(TextCodec, Iso2022JpReadsAsCp50220) {
    // ESC $ B, row 13 "①㈱", rows 89-92 "髙" (0x7A 0x42 -> Shift-JIS 0xEE 0xE0 area), ESC ( B.
    QByteArray jis = "\x1B$B";
    jis += bytes({0x2D, 0x21, 0x2D, 0x6A, 0x46, 0x7C, 0x4B, 0x5C});
    jis += "\x1B(Babc";
    EXPECT_EQ(decodeIso2022Jp(jis), QStringLiteral("①㈱日本abc"));
    // Round trip of the extension characters through our own encoder.
    const QString ext = QStringLiteral("髙﨑①㈱ テスト ｶﾀｶﾅ");
    const QByteArray enc = encodeCodePage(ext, 50220);
    EXPECT_FALSE(enc.contains('\x80'));
    EXPECT_EQ(decodeCodePage(enc, 50220), ext);
    EXPECT_EQ(decodeCharset(enc, "ISO-2022-JP"), ext);
}

TEST(TextCodec, Iso2022JpIsLenientWithBrokenInput) {
    // An unterminated line does not garble the next; raw Shift-JIS bytes are read as such.
    QByteArray jis = "\x1B$B";
    jis += bytes({0x46, 0x7C});
    jis += "\r\nabc ";
    jis += bytes({0x93, 0xFA});
    EXPECT_EQ(decodeIso2022Jp(jis), QStringLiteral("日\r\nabc 日"));
    EXPECT_EQ(decodeIso2022Jp(QByteArray("\x1B$")), QStringLiteral("\x1B$"));
}

TEST(TextCodec, CodePagesByNumber) {
    struct Row {
        int cp;
        QByteArray in;
        QString out;
    };
    const Row rows[] = {
        {1252, bytes({0x80, 0xE9}), QStringLiteral("€é")},
        {1251, bytes({0xCF, 0xF0}), QStringLiteral("Пр")},
        {1250, bytes({0x8A}), QStringLiteral("Š")},
        {28591, bytes({0xE9}), QStringLiteral("é")},
        {28605, bytes({0xA4}), QStringLiteral("€")},
        {20127, QByteArray("abc"), QStringLiteral("abc")},
        {936, bytes({0xD6, 0xD0}), QStringLiteral("中")},
        {949, bytes({0xC7, 0xD1}), QStringLiteral("한")},
        {950, bytes({0xA4, 0xA4}), QStringLiteral("中")},
        {65001, QByteArray("\xE6\x97\xA5"), QStringLiteral("日")},
    };
    for (const auto& r : rows) {
        EXPECT_TRUE(isCodePageSupported(r.cp)) << r.cp;
        EXPECT_EQ(decodeCodePage(r.in, r.cp), r.out) << r.cp;
    }
}

TEST(TextCodec, UnknownCodePageFallsBackToAnsi) {
    EXPECT_FALSE(isCodePageSupported(12345));
    EXPECT_EQ(decodeCodePage(QByteArray("\xE6\x97\xA5"), 12345), QStringLiteral("日"));
    EXPECT_EQ(decodeCodePage(bytes({0x93, 0xFA}), 0), QStringLiteral("日"));
    EXPECT_EQ(decodeCharset(bytes({0x93, 0xFA}), "x-unknown-charset"), QStringLiteral("日"));
}

TEST(TextCodec, TextFilesHonourByteOrderMarks) {
    const QString text = QStringLiteral("設定①\r\n");
    for (auto enc :
         {TextFileEncoding::Utf8, TextFileEncoding::Utf8WithBom, TextFileEncoding::Utf16Le,
          TextFileEncoding::Utf16Be, TextFileEncoding::Ansi932}) {
        const QByteArray file = encodeTextFile(text, enc);
        EXPECT_EQ(detectTextFileEncoding(file), enc);
        EXPECT_EQ(decodeTextFile(file), text);
    }
}
