// A body over the size limit goes to a file piece by piece: the file holds exactly the text the
// whole-body path gives (line ends, charsets, transfer encodings, pieces cut inside a line),
// and an armored PGP body is still seen.
#include "MailFixture.h"
#include "core/message/EmlReader.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pv::message;

namespace {

// Adds just the blank line that ends the headers, so the caller's own headers must each end with
// CR LF.
QByteArray mail(const QByteArray& headers, const QByteArray& body) {
    return "Message-ID: <big@example.com>\r\nDate: Mon, 1 Jun 2020 10:00:00 +0900\r\n" + headers +
           "\r\n" + body;
}

// The running number makes each line different, so a piece that is lost, doubled or out of order
// changes the text.
QByteArray lines(int count, const QByteArray& line, const QByteArray& end) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += line + QByteArray::number(i) + end;
    return out;
}

struct Case {
    const char* name;
    QByteArray text;
};

TEST(LargeBody, FileHoldsTheSameTextAsTheWholeBodyPath) {
    const QByteArray longLine(5 << 20, 'x'); // longer than the longest piece without a line end
    // Each line switches to Japanese and back to ASCII, so the number that lines() appends is read
    // as ASCII.
    const QByteArray jis = "\x1b$B$3$s$K$A$O\x1b(B";
    // In the UTF-8 case "ü€" takes 2 + 3 bytes, giving 4500000 bytes without a line end, so a cut
    // may fall inside a character. The base64 text is one single long line.
    const Case cases[] = {
        {"crlf", mail("Content-Type: text/plain; charset=us-ascii\r\n", lines(200000, "line ", "\r\n"))},
        {"lone cr and lf", mail("Content-Type: text/plain\r\n", lines(100000, "a\rb", "\n"))},
        {"no final line end", mail("Content-Type: text/plain\r\n", lines(100000, "z", "\r\n") + "last")},
        {"utf-8 cut inside a line", mail("Content-Type: text/plain; charset=utf-8\r\n",
                                         QByteArray("ü€").repeated(900000) + "\r\n" + longLine)},
        {"iso-2022-jp", mail("Content-Type: text/plain; charset=iso-2022-jp\r\n", lines(100000, jis, "\r\n"))},
        {"base64", mail("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n",
                        QByteArray("日本語のテキスト\r\n").repeated(60000).toBase64() + "\r\n")},
        {"multipart", mail("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n",
                           "--b\r\nContent-Type: text/plain\r\n\r\n" + lines(100000, "p", "\r\n") +
                               "--b\r\nContent-Type: application/octet-stream\r\n\r\nxx\r\n--b--\r\n")},
    };
    MailFixture files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = files.write(QStringLiteral("m.eml"), c.text);
        // Read with default options, this is the reference. Its body must not be empty, or two
        // empty texts would count as equal.
        const auto whole = readEml(path, {});
        ASSERT_TRUE(whole.opened);
        ASSERT_FALSE(whole.record.MailBody.isEmpty());
        EmlReadOptions options;
        options.largeBodyFolder = files.dir() + QStringLiteral("/bodies");
        // Far below the size of each body here, so all the cases take the file path.
        options.largeBodyThreshold = 1024;
        const auto spilled = readEml(path, options);
        ASSERT_TRUE(spilled.opened) << spilled.error.toStdString();
        // The text is handed over in one place alone: the record's body stays empty when the file
        // is named.
        EXPECT_TRUE(spilled.record.MailBody.isEmpty());
        ASSERT_FALSE(spilled.record.MailBodyFile.isEmpty());
        QFile body(spilled.record.MailBodyFile);
        ASSERT_TRUE(body.open(QIODevice::ReadOnly));
        // Compared with == inside EXPECT_TRUE, so a failure does not print megabytes of text.
        EXPECT_TRUE(QString::fromUtf8(body.readAll()) == whole.record.MailBody);
        EXPECT_EQ(spilled.record.Message_dtype, whole.record.Message_dtype);
        QFile::remove(spilled.record.MailBodyFile);
    }
}

TEST(LargeBody, ArmoredBodyIsStillSeenAsPgp) {
    MailFixture files;
    // The armor follows 50000 ordinary lines, so looking at the start of the body or at its first
    // piece would not find it.
    const QByteArray armor = "-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA\r\n-----END PGP MESSAGE-----\r\n";
    const QString path = files.write(QStringLiteral("p.eml"),
                                     mail("Content-Type: text/plain\r\n", lines(50000, "pad", "\r\n") + armor));
    EmlReadOptions options;
    options.largeBodyFolder = files.dir();
    options.largeBodyThreshold = 1024;
    const auto r = readEml(path, options);
    ASSERT_TRUE(r.opened);
    // The same code that the .msg tests expect for encrypted mail.
    EXPECT_EQ(r.record.Message_dtype, QStringLiteral("3"));
    QFile::remove(r.record.MailBodyFile);
}

} // namespace
