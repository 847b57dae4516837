/*
 * Builds small MIME messages and checks what the reader picks from them: the text and HTML bodies,
 * the attachment rows, the page shown last and the type code of the record. Most tests pass their
 * parts through multipart(), have MailFixture write the bytes to a file, and read the outcome from
 * the body and record of readEml's result. That result also holds the reader, which
 * FindMessagePart and savePart work on, so the tests keep it alive while they use a part pointer.
 * The last test needs no message and checks two text helpers directly.
 */
#include "core/message/BodySelection.h"
#include "MailFixture.h"
#include "core/message/EmlReader.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pv::message;

namespace {

// Ends after a header line and not after a blank one, so each user must add its own Content-Type
// and the blank line that starts the body.
const QByteArray kHead = "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: s\r\n"
                         "Message-Id: <1@example.jp>\r\nDate: Tue, 5 Mar 2024 10:00:00 +0000\r\n"
                         "MIME-Version: 1.0\r\n";

// Each part brings its own headers and blank line. The CR LF added after it belongs to the next
// boundary by the MIME rules, so a part that itself ends in CR LF keeps that one as content.
QByteArray multipart(const QByteArray& subtype, const QList<QByteArray>& parts) {
    QByteArray m = kHead + "Content-Type: multipart/" + subtype + "; boundary=\"BB\"\r\n\r\n";
    for (const auto& p : parts)
        m += "--BB\r\n" + p + "\r\n";
    m += "--BB--\r\n";
    return m;
}

const QByteArray kPlain = "Content-Type: text/plain; charset=utf-8\r\n\r\nplain text\r\n";
const QByteArray kHtml = "Content-Type: text/html; charset=utf-8\r\n\r\n<p>html</p>\r\n";

} // namespace

TEST(BodySelection, AlternativeShowsBothAndEndsOnHtmlPage) {
    MailFixture fx;
    const auto r = readEml(fx.write("alt.eml", multipart("alternative", {kPlain, kHtml})));
    EXPECT_EQ(r.body.plainText.value_or(QString()), QStringLiteral("plain text"));
    EXPECT_TRUE(r.body.html.value_or(QString()).contains(QStringLiteral("<p>html</p>")));
    // Page 0 is the HTML page and page 1 the text page. HTML comes last in this message, so it has
    // the final say, and the type code is "2" although a text part exists.
    EXPECT_EQ(r.body.finalPage, 0);
    EXPECT_EQ(r.record.Message_dtype, QStringLiteral("2"));
    EXPECT_TRUE(r.body.attachments.isEmpty());
}

TEST(BodySelection, AttachmentRowsAndIcons) {
    MailFixture fx;
    const QByteArray pdf =
        "Content-Type: application/pdf\r\nContent-Disposition: attachment; "
        "filename=\"r.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n";
    const QByteArray nameless = "Content-Type: application/octet-stream\r\n\r\nxx\r\n";
    const QByteArray noExt =
        "Content-Type: application/octet-stream; name=\"README\"\r\n\r\nxx\r\n";
    const QByteArray tnef = "Content-Type: application/ms-tnef; name=\"winmail.dat\"\r\n\r\nxx\r\n";
    {
        const auto r = readEml(fx.write("one.eml", multipart("mixed", {kPlain, pdf})));
        ASSERT_EQ(r.body.attachments.size(), 1);
        EXPECT_EQ(r.body.attachments[0].name, QStringLiteral("r.pdf"));
        EXPECT_EQ(r.body.attachments[0].iconIndex, 0);
        EXPECT_EQ(r.body.attachments[0].iconExtension, QStringLiteral(".pdf"));
        EXPECT_EQ(r.body.finalPage, 1);
        EXPECT_TRUE(r.body.openActionsEnabled);
        EXPECT_EQ(r.record.Message_dtype, QStringLiteral("1"));
    }
    {
        const auto r = readEml(fx.write("two.eml", multipart("mixed", {nameless, noExt})));
        ASSERT_EQ(r.body.attachments.size(), 2);
        EXPECT_EQ(r.body.attachments[0].name, QStringLiteral("ver.dat"));
        EXPECT_EQ(r.body.attachments[0].iconExtension, QStringLiteral(".dat"));
        EXPECT_EQ(r.body.attachments[1].name, QStringLiteral("README"));
        // The caption stays "README", and ".dat" is used only to choose the icon. The index is 1
        // although the first row has the same extension, so it follows the row and not the
        // extension.
        EXPECT_EQ(r.body.attachments[1].iconExtension, QStringLiteral(".dat"));
        EXPECT_EQ(r.body.attachments[1].iconIndex, 1);
        EXPECT_FALSE(r.body.openActionsEnabled);
        // Neither a text nor an HTML part is present, which leaves the type code at "0".
        EXPECT_EQ(r.record.Message_dtype, QStringLiteral("0"));
        // The part's own name became "ver.dat", so a look-up by the row's caption finds it.
        EXPECT_NE(FindMessagePart(*r.reader, QStringLiteral("ver.dat")), nullptr);
    }
    {
        // The TNEF part stands before the PDF on purpose: the list of names remembers it, while
        // the flag is set anew by each attachment.
        const auto r = readEml(fx.write("tnef.eml", multipart("mixed", {kPlain, tnef, pdf})));
        EXPECT_EQ(r.body.tnefAttachments, QStringList{QStringLiteral("winmail.dat")});
        EXPECT_FALSE(r.body.tnefFlag); // the last attachment examined was not TNEF
    }
}

TEST(BodySelection, EmbeddedMessageIsOneAttachment) {
    MailFixture fx;
    const QByteArray inner = "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\n"
                             "Content-Type: text/plain\r\n\r\ninner body\r\n";
    const auto r = readEml(fx.write("fwd.eml", multipart("mixed", {kPlain, inner})));
    // The forwarded message's own text must not run into the outer body. Its subject is not used
    // as a name either, so the row falls back to "ver.dat".
    EXPECT_EQ(r.record.MailBody, QStringLiteral("plain text"));
    ASSERT_EQ(r.body.attachments.size(), 1);
    EXPECT_EQ(r.body.attachments[0].name, QStringLiteral("ver.dat"));
}

TEST(BodySelection, PgpArmorSetsCodeThreeAndJisFlag) {
    MailFixture fx;
    // JISFlg: "iso-2022-jp" on the line after the armor line, or else on the one after that.
    struct Case {
        const char* what;
        // Starts on the line directly below the armor line and ends with the blank line that
        // closes the armor headers. In the third case Charset comes after Version and Comment, one
        // line beyond the two that count.
        QByteArray afterArmor;
        bool jis;
    };
    const Case cases[] = {
        {"first line", "Charset: ISO-2022-JP\r\n\r\n", true},
        {"second line", "Version: GnuPG v2\r\nCharset: iso-2022-jp\r\n\r\n", true},
        {"third line is too far", "Version: x\r\nComment: y\r\nCharset: ISO-2022-JP\r\n\r\n",
         false},
        {"UTF-8", "Charset: UTF-8\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray armored =
            "Content-Type: text/plain\r\n\r\n-----BEGIN PGP MESSAGE-----\r\n" + c.afterArmor +
            "hQEMA\r\n-----END PGP MESSAGE-----\r\n";
        const auto r = readEml(fx.write("pgp.eml", multipart("mixed", {armored, kHtml})));
        EXPECT_TRUE(r.body.pgpFound);
        EXPECT_EQ(r.body.jisFlag, c.jis);
        // An HTML part follows the armored text and would give "2" by itself, so PGP has to win
        // whatever comes after it.
        EXPECT_EQ(r.record.Message_dtype, QStringLiteral("3"));
        EXPECT_TRUE(r.record.MailBody.contains(QStringLiteral("BEGIN PGP MESSAGE")));
    }
}

TEST(BodySelection, SinglePartMessages) {
    MailFixture fx;
    const auto html =
        readEml(fx.write("h.eml", kHead + "Content-Type: text/html\r\n\r\n<b>x</b>\r\n"));
    EXPECT_EQ(html.record.Message_dtype, QStringLiteral("2"));
    // A missing text body is left unset and not made an empty string, so callers can tell no part
    // from an empty part.
    EXPECT_FALSE(html.body.plainText.has_value());
    // No Content-Type at all is plain text by the MIME default, and its body shows.
    const auto bare = readEml(fx.write(
        "b.eml", QByteArray("From: a@example.jp\r\nSubject: s\r\n\r\nline one\r\nline two\r\n")));
    // The CR LF between the lines has become a plain line feed, and the one at the end is gone.
    EXPECT_EQ(bare.record.MailBody, QStringLiteral("line one\nline two"));
    EXPECT_EQ(bare.record.Message_dtype, QStringLiteral("1"));
    // These two characters lie in row 13, which vendors added to the standard Japanese set. A
    // strict ISO-2022-JP decoder rejects them, so this guards the choice of decoder.
    const auto jis =
        readEml(fx.write("j.eml", kHead + "Content-Type: text/plain; charset=ISO-2022-JP\r\n\r\n"
                                          "\x1B$B-!-j\x1B(B\r\n"));
    EXPECT_EQ(jis.record.MailBody, QStringLiteral("①㈱"));
}

TEST(BodySelection, StepsFollowDocumentOrder) {
    MailFixture fx;
    const QByteArray tnef = "Content-Type: application/ms-tnef; name=\"winmail.dat\"\r\n\r\nxx\r\n";
    // The window replays these steps: a TNEF row listed before the text part is decoded
    // before the text part switches the page back.
    const auto r = readEml(fx.write("order.eml", multipart("mixed", {tnef, kHtml, kPlain})));
    // One step per part, in message order. An attachment step carries an index into the
    // attachments list, here 0, so the two lists must stay in line.
    ASSERT_EQ(r.body.steps.size(), 3);
    EXPECT_EQ(r.body.steps[0].kind, BodyStep::Kind::Attachment);
    EXPECT_EQ(r.body.steps[0].attachment, 0);
    EXPECT_TRUE(r.body.attachments[0].tnef);
    EXPECT_EQ(r.body.steps[1].kind, BodyStep::Kind::Html);
    EXPECT_EQ(r.body.steps[2].kind, BodyStep::Kind::Plain);
    EXPECT_TRUE(r.body.steps[2].switchesPage);
    // A single-part plain message fills the text view without switching pages.
    const auto single =
        readEml(fx.write("s.eml", kHead + "Content-Type: text/plain\r\n\r\nbody\r\n"));
    ASSERT_EQ(single.body.steps.size(), 1);
    EXPECT_FALSE(single.body.steps[0].switchesPage);
    // -1 means that no step chose a page, which is different from 0, the HTML page.
    EXPECT_EQ(single.body.finalPage, -1);
}

TEST(BodySelection, FindMessagePartByNameOrDescription) {
    MailFixture fx;
    const QByteArray control =
        "Content-Type: application/pgp-encrypted\r\n"
        "Content-Description: PGP/MIME version identification\r\n\r\nVersion: 1\r\n";
    const QByteArray data =
        "Content-Type: application/octet-stream; name=\"encrypted.asc\"\r\n\r\nxx\r\n";
    const auto r = readEml(fx.write("e.eml", multipart("encrypted", {control, data})));
    // The part has no name, so its description is used, with the slash turned into an underscore
    // and ".dat" added. A look-up by the raw description would not match the caption shown.
    const MimePart* byDescription =
        FindMessagePart(*r.reader, QStringLiteral("PGP_MIME version identification.dat"));
    ASSERT_NE(byDescription, nullptr);
    EXPECT_EQ(byDescription->mimeType, QStringLiteral("application/pgp-encrypted"));
    const MimePart* byName = FindMessagePart(*r.reader, QStringLiteral("encrypted.asc"));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(FindMessagePart(*r.reader, QStringLiteral("missing.txt")), nullptr);
    QTemporaryDir out;
    ASSERT_TRUE(r.reader->savePart(*byName, out.filePath(QStringLiteral("x"))).ok());
    QFile f(out.filePath(QStringLiteral("x")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The saved bytes keep the part's own CR LF; the second one, added by multipart(), belongs to
    // the boundary and must not be written.
    EXPECT_EQ(f.readAll(), QByteArray("xx\r\n"));
}

TEST(BodySelection, NormalizeLineBreaks) {
    struct Row {
        QString in;
        QString out;
    };
    // Each replacement makes a single pass and is not repeated on its own result. Three breaks in
    // a row therefore become two: the first pair shrinks to one and the third is left over.
    const Row rows[] = {
        {QStringLiteral("a\r\n\nb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\r\n\r\n\r\nb"), QStringLiteral("a\r\n\r\nb")},
        {QStringLiteral("a\r\n\r\nb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\nb"), QStringLiteral("a\nb")},
        {QStringLiteral("a\r\n\n\nb"), QStringLiteral("a\r\n\nb")},
        // The lone line feed goes first, then the double break: the other order gives
        // "a\r\n\r\nb".
        {QStringLiteral("a\r\n\n\r\nb"), QStringLiteral("a\r\nb")},
    };
    for (const auto& r : rows)
        EXPECT_EQ(NormalizeLineBreaks(r.in), r.out) << r.in.toStdString();
    // Both slashes are replaced, so the name cannot point into another folder when it is joined to
    // a path.
    EXPECT_EQ(SafeAttachmentName(QStringLiteral("a/b/c.dat")), QStringLiteral("a_b_c.dat"));
}
