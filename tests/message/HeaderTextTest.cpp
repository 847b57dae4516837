/*
 * Checks how raw header bytes become Unicode text, how a file name is pulled out of a header's
 * parameters, and how message dates are written, read back and recovered from another header. The
 * header tests run tables of raw bytes against expected strings and print the row name on a
 * mismatch. The date tests call the functions directly, also with input that has to be refused. No
 * mail files or shared state are involved, so the tests can run in any order.
 */
#include "core/message/HeaderText.h"
#include "core/message/EmlReader.h"
#include "core/message/MessageDate.h"

#include <gtest/gtest.h>

using namespace pv::message;

TEST(HeaderText, EncodedWords) {
    struct Row {
        const char* name;
        QByteArray raw;
        QString decoded;
    };
    // One character's bytes may be split between two encoded words, each incomplete alone, so the
    // bytes have to be joined before the charset is applied. Blanks between two words vanish, but
    // blanks beside plain text stay. The last three rows hold no encoded word, so the encoding has
    // to be told from the bytes themselves.
    const Row rows[] = {
        {"iso-2022-jp B", "=?iso-2022-jp?B?GyRCJUYlOSVIGyhC?=", QStringLiteral("テスト")},
        {"shift_jis as cp932", "=?shift_jis?B?h0CHig==?=", QStringLiteral("①㈱")},
        {"utf-8 split inside a character across two words",
         "=?UTF-8?B?5pel?= =?UTF-8?B?5pys6Kqe?=", QStringLiteral("日本語")},
        {"utf-8 bytes of one character split",
         "=?UTF-8?B?5g==?= =?UTF-8?B?l6U=?=", QStringLiteral("日")},
        {"Q encoding with underscore",
         "=?ISO-8859-1?Q?Caf=E9_cr=E8me?=", QStringLiteral("Café crème")},
        {"lower-case q and words joined across folding", "=?utf-8?q?a?=\r\n =?utf-8?q?b?= c",
         QStringLiteral("ab c")},
        {"text around words keeps its blanks", "Re: =?UTF-8?B?5pel?= end",
         QStringLiteral("Re: 日 end")},
        {"malformed word stays", "=?utf-8?X?abc?= =?broken",
         QStringLiteral("=?utf-8?X?abc?= =?broken")},
        {"unknown charset falls back", "=?x-nothing?B?5pel?=", QStringLiteral("日")},
        {"8-bit cp932 header", QByteArray("\x93\xFA\x96\x7B"), QStringLiteral("日本")},
        {"8-bit utf-8 header", QByteArray("\xE6\x97\xA5"), QStringLiteral("日")},
        {"bare iso-2022-jp header", QByteArray("\x1B$BF|\x1B(B"), QStringLiteral("日")},
    };
    for (const auto& r : rows)
        EXPECT_EQ(decodeHeaderValue(r.raw), r.decoded) << r.name;
}

TEST(HeaderText, FileNameParameters) {
    struct Row {
        const char* name;
        QByteArray raw;
        QString fileName;
    };
    // In the continuation row, filename*0* carries the charset and percent-encoded bytes and
    // filename*1 a plain quoted piece; they join as täst and .pdf. The absent case passes for a
    // null or an empty string, since QString compares the two as equal.
    const Row rows[] = {
        {"plain", "attachment; filename=\"a b.pdf\"", QStringLiteral("a b.pdf")},
        {"rfc 2231 with charset", "attachment; filename*=utf-8''%E6%97%A5.txt",
         QStringLiteral("日.txt")},
        {"rfc 2231 continuation",
         "attachment;\r\n filename*0*=iso-8859-1''t%E4st;\r\n filename*1=\".pdf\"",
         QStringLiteral("täst.pdf")},
        {"rfc 2231 in shift_jis", "attachment; filename*=shift_jis''%87%40.txt",
         QStringLiteral("①.txt")},
        {"encoded word inside quotes",
         "attachment; filename=\"=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=.doc\"",
         QStringLiteral("テスト.doc")},
        {"absent", "attachment", QString()},
    };
    for (const auto& r : rows)
        EXPECT_EQ(headerParameter(r.raw, "filename"), r.fileName) << r.name;
}

TEST(MessageDate, TextFormAndReadingBack) {
    EXPECT_EQ(formatMessageDate(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3))),
              QStringLiteral("2024/03/05 09:07:03"));
    // Midnight is left out of the text, and the next check reads a bare date back as 00:00, so the
    // two functions agree on such dates.
    EXPECT_EQ(formatMessageDate(QDateTime(QDate(2024, 3, 5), QTime(0, 0))),
              QStringLiteral("2024/03/05"));
    EXPECT_EQ(parseMessageDate(QStringLiteral("2024/03/05")),
              QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    // Reading is more lenient than writing: month, day and hour may lack their leading zero.
    EXPECT_EQ(parseMessageDate(QStringLiteral("2024/3/5 9:07:03")),
              QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)));
    // The right shape is not enough: 30 February and hour 25 have to be refused as well.
    for (const char* bad : {"", "2024-03-05", "2024/13/01", "2024/02/30 10:00:00", "yesterday",
                            "2024/03/05 25:00:00"})
        EXPECT_FALSE(parseMessageDate(QString::fromLatin1(bad))) << bad;
}

TEST(MessageDate, ApparentlyToFallbackAndMonthNames) {
    EXPECT_EQ(
        dateFromApparentlyTo(QStringLiteral("alice@yahoo.com; Wed, 10 Jun 2020 10:11:19 +0000")),
        QStringLiteral("2020/06/10 10:11:19"));
    // An extra field before the date must not disturb the result, and full month names count like
    // short ones. The samples have a zero offset, so the clock time comes out unchanged.
    EXPECT_EQ(dateFromApparentlyTo(QStringLiteral("a@b; x; Tue, 3 September 2019 23:59:00 GMT")),
              QStringLiteral("2019/09/03 23:59:00"));
    EXPECT_EQ(dateFromApparentlyTo(QStringLiteral("alice@yahoo.com")), QString());
    // An unknown month name empties the whole result instead of giving a date with month 0.
    EXPECT_EQ(dateFromApparentlyTo(QStringLiteral("a@b; Wed, 10 Foo 2020 10:11:19 +0000")),
              QString());
    EXPECT_EQ(MonthNumber(QStringLiteral("jul")), QStringLiteral("07"));
    EXPECT_EQ(MonthNumber(QStringLiteral("MAY")), QStringLiteral("05"));
    EXPECT_EQ(MonthNumber(QStringLiteral("Smarch")), QStringLiteral("03")); // "contains" rule
    EXPECT_EQ(MonthNumber(QStringLiteral("xyz")), QStringLiteral("0"));
}
