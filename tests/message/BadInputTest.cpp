// Hostile and broken input: no crash, no hang, and what can be read is read.
#include "MailFixture.h"
#include "core/message/EmlReader.h"
#include "core/message/MailFileCheck.h"

#include <gtest/gtest.h>

using namespace pv::message;

// A file that holds no mail is reported as such, never loaded as an empty record.
TEST(BadInput, FilesThatAreNoMail) {
    MailFixture fx;
    QByteArray binary;
    // 7919 is odd, so the low byte runs through all 256 values before it repeats. The data looks
    // random, holds NUL bytes and is the same on each run.
    for (int i = 0; i < 100000; ++i)
        binary.append(char((i * 7919) & 0xFF));
    struct Case {
        const char* what;
        QByteArray bytes;
        bool mail;
    };
    // The beginning decides: a blank or folded first line is no mail, while a single header line
    // is enough. A byte-order mark, an mbox separator and PGP armor may stand in front. The NUL
    // case passes its length, 19, because the array would otherwise end at the NUL.
    const Case cases[] = {
        {"empty file", QByteArray(), false},
        {"blank lines only", "\r\n\r\n", false},
        {"binary", binary, false},
        {"NUL inside a header line", QByteArray("From: a\0b@x\r\n\r\nbody", 19), false},
        {"plain text without a header", "Dear all,\r\nthis is a note.\r\n", false},
        {"body right away after a blank line", "\r\nSubject: late\r\n", false},
        {"folded line before any field", " x: y\r\n", false},
        {"one header line", "Subject: s\r\n", true},
        {"headers and body", "From: a@example.jp\r\nSubject: s\r\n\r\nbody\0binary", true},
        {"byte-order mark", "\xEF\xBB\xBFMessage-Id: <a@b>\n\nx", true},
        {"mbox separator line", "From a@example.jp Tue Mar  5 00:00:00 2024\nSubject: s\n", true},
        {"folded header", "Subject: a\r\n b\r\nTo: c\r\n", true},
        {"armored PGP text", "-----BEGIN PGP MESSAGE-----\nPassphrase-Format: x\n\nwy4E\n", true},
        {"a damaged header line further down", "Subject: a\r\nP8FxVk+Lx\r\nTo: c\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The quick check and the full reader must agree on each case, so that a file accepted by
        // one is not refused by the other.
        EXPECT_EQ(looksLikeMail(c.bytes), c.mail);
        const auto r = readEml(fx.write("case.eml", c.bytes));
        EXPECT_EQ(r.opened, c.mail);
        // The remaining checks describe a refusal: a fixed message and code, no message id, and
        // Message_ftype set to "1" even so.
        if (c.mail) continue;
        EXPECT_EQ(r.error, QStringLiteral("メールファイルではありません"));
        EXPECT_EQ(r.errorCode, pv::ErrorCode::NotAMail);
        EXPECT_TRUE(r.record.Message_ID.isEmpty());
        EXPECT_EQ(r.record.Message_ftype, QStringLiteral("1"));
    }
}

TEST(BadInput, TruncatedAndMissingFiles) {
    MailFixture fx;

    // The subject's encoded word is never closed and the last boundary is missing. Neither may
    // cost the sender, which stands before the damage, or the half body after it.
    const QByteArray truncated =
        "From: a@example.jp\r\nSubject: =?UTF-8?B?5pel\r\nContent-Type: "
        "multipart/mixed; boundary=x\r\n\r\n--x\r\nContent-Type: text/plain\r\n\r\nhalf";
    const auto t = readEml(fx.write("t.eml", truncated));
    EXPECT_EQ(t.record.Sender_Address, QStringLiteral("a@example.jp"));
    EXPECT_TRUE(t.record.MailBody.startsWith(QStringLiteral("half")));

    const auto missing = readEml(fx.dir() + QStringLiteral("/none.eml"));
    EXPECT_FALSE(missing.opened);
    EXPECT_FALSE(missing.error.isEmpty());
    // A file that cannot be opened has a code of its own, so callers can tell it from one that was
    // read and held no mail.
    EXPECT_EQ(missing.errorCode, pv::ErrorCode::Io);
}

TEST(BadInput, HugeHeadersDeepNestingAndUnknownCharsets) {
    MailFixture fx;
    // Each word decodes to one character, U+65E5. Blanks between neighbouring encoded words are
    // dropped by the mail standard, so 5000 words give exactly 5000 characters with nothing
    // between them.
    QByteArray longSubject = "Subject: ";
    for (int i = 0; i < 5000; ++i)
        longSubject += "=?utf-8?B?5pel?= ";
    QByteArray m =
        "From: a@example.jp\r\n" + longSubject + "\r\nX-Long: " + QByteArray(100000, 'x') +
        "\r\nContent-Type: text/plain; charset=x-no-such-charset\r\n\r\n\xE6\x97\xA5\r\n";
    const auto r = readEml(fx.write("long.eml", m));
    EXPECT_EQ(r.record.Message_Subject, QString(5000, QChar(0x65E5)));
    // The charset name is unknown, yet the three bytes E6 97 A5 come out as the one character they
    // form in UTF-8.
    EXPECT_EQ(r.record.MailBody, QStringLiteral("日"));

    QByteArray nested = "From: a@example.jp\r\nContent-Type: multipart/mixed; boundary=b0\r\n\r\n";
    // Each round opens a multipart inside the one before, which makes 201 levels from b0 to b200.
    // Only the innermost is closed later, so the reader also has to cope with 200 missing end
    // lines.
    for (int i = 1; i <= 200; ++i)
        nested += "--b" + QByteArray::number(i - 1) +
                  "\r\nContent-Type: multipart/mixed; boundary=b" + QByteArray::number(i) +
                  "\r\n\r\n";
    nested += "--b200\r\nContent-Type: text/plain\r\n\r\ndeep\r\n--b200--\r\n";
    const auto deep = readEml(fx.write("deep.eml", nested));
    // Only the outer header is required here. The innermost text is not checked, so a limit on
    // depth would not break this test.
    EXPECT_TRUE(deep.opened);
    EXPECT_EQ(deep.record.Sender_Address, QStringLiteral("a@example.jp"));
}

TEST(BadInput, FiftyMegabyteMessage) {
    MailFixture fx;
    QByteArray m =
        "From: a@example.jp\r\nSubject: big\r\nContent-Type: multipart/mixed; boundary=z\r\n\r\n"
        "--z\r\nContent-Type: text/plain\r\n\r\nsmall body\r\n--z\r\n"
        "Content-Type: application/octet-stream; name=big.bin\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n";
    // 76 characters is the longest base64 line MIME allows, and a multiple of 4, so each line
    // decodes on its own.
    const QByteArray line = QByteArray(76, 'A') + "\r\n";
    // Reserved above the 50 MiB goal so that the many small appends do not copy the growing buffer
    // again and again.
    m.reserve(52 * 1024 * 1024);
    while (m.size() < 50 * 1024 * 1024)
        m += line;
    m += "--z--\r\n";
    const auto r = readEml(fx.write("big.eml", m));
    EXPECT_EQ(r.record.MailBody, QStringLiteral("small body"));
    ASSERT_EQ(r.body.attachments.size(), 1);
    EXPECT_EQ(r.body.attachments[0].name, QStringLiteral("big.bin"));
}
