// The .msg load rules: record fields, data type code, attachment list and failure texts,
// over small messages built here, plus the field rules on their own.
#include "MsgTestFiles.h"
#include "core/message/MessageDate.h"
#include "core/msg/HtmlText.h"
#include "core/msg/MsgReader.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace pv::msg;
using pv::Result;
using pvtest::TestAttachment;
using pvtest::TestMessage;

namespace {

// Property numbers without their type. The map in which a test puts a value, such as unicode,
// string8, longs or binary, decides the type.
constexpr quint16 kHeaders = 0x007D, kMessageId = 0x1035, kSenderName = 0x0C1A,
                  kSenderAddress = 0x0C1F, kReceivedByName = 0x0040, kReceivedByAddress = 0x0076,
                  kSubject = 0x0037, kBody = 0x1000, kHtml = 0x1013, kDelivery = 0x0E06,
                  kDisplayName = 0x3001, kExtension = 0x3703, kLongFilename = 0x3707,
                  kCodepage = 0x3FFD, kLocale = 0x3FF1, kInternetCodepage = 0x3FDE,
                  kRtfCompressed = 0x1009;

// The first two entries hold no address and must be passed over. The third differs in letter case
// from the receiver's address, and the last is the one an Exchange receiver is matched to.
const QStringList kAccounts = {
    QStringLiteral("Dummy Data"),
    QStringLiteral(""),
    QStringLiteral("山田 太郎 <Taro@Example.JP>"),
    QStringLiteral("TaroYamada Outlook <taro@corp.example>"),
};

// A complete mail from which the tests erase or replace single properties. The sender's name
// carries full-width brackets and the receiver's name quotation marks, so each load also runs the
// name rules.
TestMessage internetMail() {
    TestMessage m;
    m.props.unicode = {
        {kHeaders, QStringLiteral("Received: x\r\nContent-Type: text/plain\r\n")},
        {kMessageId, QStringLiteral("<abc@example.jp>")},
        {kSenderName, QStringLiteral("差出人 ＜sender@example.com＞")},
        {kSenderAddress, QStringLiteral("sender@example.com")},
        {kReceivedByName, QStringLiteral("\"taro@example.jp\"")},
        {kReceivedByAddress, QStringLiteral("taro@example.jp")},
        {kSubject, QStringLiteral("件名")},
        {kBody, QStringLiteral("本文\r\n\r\n2行目")},
    };
    m.props.times = {{kDelivery, QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3), Qt::UTC)}};
    return m;
}

// An empty ext still writes the extension property, with an empty value. A test that needs the
// property to be absent has to erase it.
TestAttachment fileAttachment(const QString& name, const QString& ext, const QByteArray& data) {
    TestAttachment a;
    a.props.unicode = {{kDisplayName, name}, {kLongFilename, name}, {kExtension, ext}};
    a.data = data;
    return a;
}

// The path is just a label, since the message is read from the bytes. They are built anew on each
// call, so a change to the message shows after the next load.
MsgReadResult load(const TestMessage& m, bool removeLF = false) {
    return readMsgMessageFromBytes(pvtest::buildMsg(m), QStringLiteral("/w/mail.MSG"),
                                   MsgReadOptions{kAccounts, removeLF});
}

// Wraps RTF in the header of the uncompressed form, which is marked "MELA". The first number
// counts the bytes after itself, that is 12 more of header plus the text: 100 bytes of RTF give
// 112 and then 100. The checksum is left at 0.
QByteArray storedRtf(const QByteArray& rtf) {
    QByteArray b;
    // Least significant byte first, as the format requires.
    auto put32 = [&b](quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    put32(quint32(rtf.size() + 12));
    put32(quint32(rtf.size()));
    b.append("MELA");
    put32(0);
    return b + rtf;
}

} // namespace

TEST(MsgFieldRules, NamesAndAddresses) {
    struct Case {
        QString in, sender, receiver;
    };
    // Sender and receiver differ in one row: quotation marks inside the brackets stay for the
    // sender and go for the receiver. Brackets in the wrong order, or without a partner, leave the
    // name as it is.
    const Case cases[] = {
        {"Name <a@b.c>", "a@b.c", "a@b.c"},
        {"名前 ＜a@b.c＞", "a@b.c", "a@b.c"},
        {"\"Quoted Name\"", "Quoted Name", "Quoted Name"},
        {"> odd <", "> odd <", "> odd <"},
        {"<\"q\">", "\"q\"", "q"},
        {"plain", "plain", "plain"},
        {"＜only open", "＜only open", "＜only open"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(msgSenderName(c.in), c.sender) << c.in.toStdString();
        EXPECT_EQ(msgRecieveName(c.in), c.receiver) << c.in.toStdString();
    }
    const QString exchange = QStringLiteral("/O=First Organization/OU=Exchange Administrative "
                                            "Group/cn=Recipients/cn=taro");
    // An account that names the receiver but not "Outlook" comes first: it must not be taken.
    const QStringList homeFirst = {QStringLiteral("TaroYamada Home <home@example.jp>"),
                                   QStringLiteral("taroyamada OUTLOOK <taro@corp.example>")};
    struct Exchange {
        const char* what;
        QString address, name;
        QStringList accounts;
        QString expected;
    };
    // "Taro Yamada" loses its blank and is then searched for in the accounts without regard to
    // letter case. The account found gives the address between its brackets. Without a match the
    // result is empty, not the directory name.
    const Exchange rows[] = {
        {"name without blanks found with Outlook", exchange, "Taro Yamada", kAccounts,
         "taro@corp.example"},
        {"letter case ignored", exchange.toLower(), "taroyamada", kAccounts, "taro@corp.example"},
        {"the account must contain Outlook", exchange, "Taro Yamada", homeFirst,
         "taro@corp.example"},
        {"no Outlook account at all", exchange, "Taro Yamada", homeFirst.mid(0, 1), ""},
        {"unknown receiver", exchange, "Hanako", kAccounts, ""},
        {"no receiver name", exchange, "", kAccounts, ""},
        {"an Internet address stays", "x@y.z", "Taro Yamada", kAccounts, "x@y.z"},
    };
    for (const Exchange& r : rows)
        EXPECT_EQ(msgRecieveAddress(r.address, r.name, r.accounts), r.expected) << r.what;
}

// An Exchange sender's directory name gives way to the Internet address the file holds.
TEST(MsgRecord, ExchangeSenderGetsItsSmtpAddress) {
    const QString dn = QStringLiteral("/O=EXCHANGELABS/OU=EXCHANGE ADMINISTRATIVE GROUP "
                                      "(FYDIBOHF23SPDLT)/CN=RECIPIENTS/CN=3F2A-taro.yamada");
    constexpr quint16 kAddressType = 0x0C1E, kSenderSmtp = 0x5D01, kRepresentingSmtp = 0x5D02;
    // The From header is folded and its name is encoded, so the address stands on the continuation
    // line. Reading the first line alone would miss it.
    const QString headers = QStringLiteral("Received: x\r\nFrom: =?UTF-8?B?5bGx55Sw?=\r\n"
                                           " <taro.from@corp.example>\r\nTo: a@b.c\r\n\r\n");
    struct Case {
        const char* what;
        QString address, type, smtp, representing, headers;
        bool string8; // the SMTP address as an 8-bit string property
        QString expected;
    };
    // The rows go down the order of preference: the sender's SMTP address, the sent-representing
    // one, the From header, and last the directory name itself. The third row has no address type,
    // so the form of the address must be enough to recognise an Exchange sender.
    const Case cases[] = {
        {"sender SMTP address", dn, "EX", "taro@corp.example", "rep@corp.example", headers, false,
         "taro@corp.example"},
        {"8-bit sender SMTP address", dn, "EX", "taro@corp.example", "", "", true,
         "taro@corp.example"},
        {"sent-representing SMTP address", dn, "", "", "rep@corp.example", headers, false,
         "rep@corp.example"},
        {"From of the transport headers", dn, "EX", "", "", headers, false,
         "taro.from@corp.example"},
        {"nothing better: the name stays", dn, "EX", "", "", "", false, dn},
        {"an Internet sender stays", "sender@example.com", "SMTP", "other@corp.example", "",
         headers, false, "sender@example.com"},
    };
    for (const Case& c : cases) {
        TestMessage m = internetMail();
        // These two replace the values of the base mail, and an empty header text counts as having
        // no headers.
        m.props.unicode[kSenderAddress] = c.address;
        m.props.unicode[kHeaders] = c.headers;
        // The remaining properties are left out when the row is empty, so the reader meets a
        // missing property and not an empty one.
        if (!c.type.isEmpty()) m.props.unicode[kAddressType] = c.type;
        if (!c.smtp.isEmpty()) {
            if (c.string8)
                m.props.string8[kSenderSmtp] = c.smtp.toLatin1();
            else
                m.props.unicode[kSenderSmtp] = c.smtp;
        }
        if (!c.representing.isEmpty()) m.props.unicode[kRepresentingSmtp] = c.representing;
        MsgReadResult r = load(m);
        ASSERT_TRUE(r.completed) << c.what << ": " << r.error.toStdString();
        EXPECT_EQ(r.record.Sender_Address, c.expected) << c.what;
    }
}

TEST(MsgRecord, InternetMailWithoutAttachments) {
    TestMessage m = internetMail();
    MsgReadResult r = load(m);
    ASSERT_TRUE(r.completed) << r.error.toStdString();
    EXPECT_EQ(r.record.Message_ID, QStringLiteral("<abc@example.jp>"));
    // The file holds UTC and the record local time. The expected text is built with the same
    // conversion, so the test passes in any time zone.
    EXPECT_EQ(r.record.Message_Date,
              pv::message::formatMessageDate(
                  QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3), Qt::UTC).toLocalTime()));
    EXPECT_EQ(r.record.Account_Key, QString());
    // Taken from between the full-width brackets of the display name.
    EXPECT_EQ(r.record.Sender_Name, QStringLiteral("sender@example.com"));
    EXPECT_EQ(r.record.Sender_Address, QStringLiteral("sender@example.com"));
    // The name is the address itself: the account parameter holding it gives the name.
    EXPECT_EQ(r.record.Recieve_Name, QStringLiteral("taro@example.jp"));
    EXPECT_EQ(r.record.Recieve_Address, QStringLiteral("taro@example.jp"));
    EXPECT_EQ(r.record.Message_Subject, QStringLiteral("件名"));
    EXPECT_EQ(r.record.MailBody, QStringLiteral("本文\r\n\r\n2行目"));
    EXPECT_EQ(r.record.Message_dtype, QStringLiteral("1"));
    EXPECT_EQ(r.record.Message_ftype, QStringLiteral("2"));
    EXPECT_EQ(r.record.SourceFile, QStringLiteral("/w/mail.MSG"));
    EXPECT_FALSE(r.showHtml);
    EXPECT_FALSE(r.hasAttachments);

    // Bare address and no name: the first matching account (any letter case) names it.
    m.props.unicode.erase(kReceivedByName);
    r = load(m);
    EXPECT_EQ(r.record.Recieve_Name, QStringLiteral("山田 太郎"));

    // An HTML body (8-bit, in the internet code page) makes it "2".
    m.props.binary[kHtml] = QByteArray("<p>caf\xe9</p>");
    m.props.longs[kInternetCodepage] = 1252;
    r = load(m);
    EXPECT_EQ(r.record.Message_dtype, QStringLiteral("2"));
    EXPECT_TRUE(r.showHtml);
    EXPECT_EQ(r.htmlBody, QString::fromUtf8("<p>café</p>"));
}

TEST(MsgRecord, AttachmentsAndEncryptedParts) {
    TestMessage m = internetMail();
    // With removeLF set, the lone LF after the CR LF is dropped.
    m.props.unicode[kBody] = QStringLiteral("a\r\n\nb");
    m.attachments = {fileAttachment(QStringLiteral("報告書.pdf"), QStringLiteral(".pdf"), "PDF"),
                     fileAttachment(QStringLiteral("画像.png"), QStringLiteral(".png"), "PNG")};
    // The HTML is there on purpose: with attachments the code is still "1", not "2".
    m.props.binary[kHtml] = QByteArray("<p>x</p>");
    MsgReadResult r = load(m, true);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.record.Message_dtype, QStringLiteral("1"));
    EXPECT_EQ(r.attachmentNames,
              QStringList({QStringLiteral("報告書.pdf"), QStringLiteral("画像.png")}));
    EXPECT_EQ(r.record.MailBody, QStringLiteral("a\r\nb")); // RemoveLF applied
    EXPECT_FALSE(r.showHtml);                               // with attachments HTML is not shown
    // The item saves each attachment's bytes.
    const QString out = QDir::tempPath() + QStringLiteral("/pv_msg_save_test.bin");
    // Items are numbered from 1, so 2 is the PNG.
    ASSERT_TRUE(r.item->Attachments().Item(2)->SaveAsFile(out).ok());
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("PNG"));
    f.remove();

    // PGP/MIME: the ".asc" part is not listed, the body (with the add-in's placeholder) is.
    m.props.unicode[kHeaders] = QStringLiteral("Content-Type: multipart/encrypted; protocol=x\r\n");
    m.props.unicode[kBody] = QStringLiteral("line\r\nOpenPGP message is not decrypted\r\n");
    // ".ASC" in capitals must be recognised as the encrypted part.
    m.attachments = {
        fileAttachment(QStringLiteral("PGPMIME version"), QString(), "Version: 1"),
        fileAttachment(QStringLiteral("encrypted.asc"), QStringLiteral(".ASC"), "----")};
    m.attachments[0].props.unicode.erase(kExtension); // no extension property: not the part
    r = load(m);
    ASSERT_TRUE(r.completed);
    // The HTML set further up is still in the message, but encryption decides the code.
    EXPECT_EQ(r.record.Message_dtype, QStringLiteral("3"));
    EXPECT_TRUE(r.encryptedPart);
    EXPECT_TRUE(r.openPgpPlaceholder);
    EXPECT_EQ(r.attachmentNames, QStringList({QStringLiteral("PGPMIME version")}));
    // This load leaves removeLF off, so the body must equal the property exactly.
    EXPECT_EQ(r.record.MailBody, m.props.unicode[kBody]);

    // multipart/encrypted without the ".asc" part: no body, code "0".
    m.attachments.pop_back();
    r = load(m);
    EXPECT_EQ(r.record.Message_dtype, QStringLiteral("0"));
    EXPECT_EQ(r.record.MailBody, QString());
    EXPECT_FALSE(r.openPgpPlaceholder);
}

// Items that never went through a mail server: what the file holds is shown, what it does not
// hold stays empty, and the date falls back from delivery to submit to creation time.
TEST(MsgRecord, ItemsWithoutTransportHeadersLoadWithWhatTheyHold) {
    static constexpr quint16 kMessageClass = 0x001A, kSubmit = 0x0039, kCreation = 0x3007;
    const QDateTime delivered(QDate(2024, 3, 5), QTime(1, 2, 3), Qt::UTC);
    const QDateTime submitted(QDate(2024, 2, 1), QTime(9, 0, 0), Qt::UTC);
    const QDateTime created(QDate(2023, 12, 24), QTime(18, 30, 0), Qt::UTC);
    struct Case {
        const char* what;
        TestMessage message;
        QString id, date, subject, body, dtype;
    };
    // Sets class, subject and body alone. Headers, identifier and times stay absent unless the
    // case adds them.
    auto item = [](const char* cls, const QString& subject, const QString& body) {
        TestMessage m;
        m.props.unicode = {
            {kMessageClass, QString::fromLatin1(cls)}, {kSubject, subject}, {kBody, body}};
        return m;
    };
    TestMessage sent = internetMail();
    // The only case with an identifier. Replacing the times also removes the delivery time, and
    // the submit time must then win over the creation time.
    sent.props.unicode.erase(kHeaders);
    sent.props.times = {{kSubmit, submitted}, {kCreation, created}};
    TestMessage draft = item("IPM.Note", QStringLiteral("下書き"), QStringLiteral("書きかけ"));
    draft.props.times = {{kCreation, created}};
    TestMessage appointment =
        item("IPM.Appointment", QStringLiteral("定例会議"), QStringLiteral("会議室A"));
    appointment.props.times = {{kCreation, created}};
    TestMessage note =
        item("IPM.StickyNote", QStringLiteral("メモ"), QStringLiteral("メモ\r\n牛乳"));
    TestMessage task = item("IPM.Task", QStringLiteral("報告書"), QStringLiteral("金曜まで"));
    TestMessage contact = item("IPM.Contact", QStringLiteral("山田 太郎"), QString());
    TestMessage cp932; // a non-Unicode message: 8-bit strings in code page 932
    cp932.props.string8 = {{kSubject, QByteArray("\x8c\x8f\x96\xbc")},
                           {kBody, QByteArray("\x96\x7b\x95\xb6")}};
    cp932.props.longs = {{kCodepage, 932}};
    cp932.props.times = {{kDelivery, delivered}};
    TestMessage htmlOnly;
    htmlOnly.props.unicode = {{kSubject, QStringLiteral("HTMLだけ")}};
    // These bytes are UTF-8, and the code page 65001 set below says so. There is no plain body, so
    // the text has to come from the HTML.
    htmlOnly.props.binary = {{kHtml, QByteArray("<html><body><p>本文です</p></body></html>")}};
    htmlOnly.props.longs = {{kInternetCodepage, 65001}};
    htmlOnly.props.times = {{kSubmit, submitted}};
    // Holds a message class and nothing else, to show that no single field is needed for a load to
    // complete.
    TestMessage bare;
    bare.props.unicode = {{kMessageClass, QStringLiteral("IPM.Note")}};
    auto text = [](const QDateTime& t) { return pv::message::formatMessageDate(t.toLocalTime()); };
    // The code is "1" even where the body is empty, and "2" just for the message with HTML. An
    // item without any time gets an empty date, not the current one.
    const Case cases[] = {
        {"sent item: submit time", sent, "<abc@example.jp>", text(submitted), "件名",
         "本文\r\n\r\n2行目", "1"},
        {"draft: creation time, no id", draft, "", text(created), "下書き", "書きかけ", "1"},
        {"appointment", appointment, "", text(created), "定例会議", "会議室A", "1"},
        {"sticky note without any time", note, "", "", "メモ", "メモ\r\n牛乳", "1"},
        {"task", task, "", "", "報告書", "金曜まで", "1"},
        {"contact", contact, "", "", "山田 太郎", "", "1"},
        {"CP932 non-Unicode message", cp932, "", text(delivered), "件名", "本文", "1"},
        {"HTML-only message: the text of its HTML", htmlOnly, "", text(submitted), "HTMLだけ",
         "本文です", "2"},
        {"nothing at all", bare, "", "", "", "", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MsgReadResult r = load(c.message);
        ASSERT_TRUE(r.opened);
        EXPECT_TRUE(r.completed);
        // Missing fields are not errors, so no text may be reported for them.
        EXPECT_EQ(r.error, QString());
        EXPECT_EQ(r.transportHeaders, QString());
        EXPECT_EQ(r.record.Message_ID, c.id);
        EXPECT_EQ(r.record.Message_Date, c.date);
        EXPECT_EQ(r.record.Message_Subject, c.subject);
        EXPECT_EQ(r.record.MailBody, c.body);
        EXPECT_EQ(r.record.Message_dtype, c.dtype);
    }
    // The HTML-only message shows its HTML.
    MsgReadResult html = load(htmlOnly);
    EXPECT_TRUE(html.showHtml);
    EXPECT_TRUE(html.htmlBody.contains(QStringLiteral("本文です")));
}

TEST(MsgRecord, TextOfAnHtmlOnlyBody) {
    struct Case {
        const char* what;
        const char* html;
        const char* text;
    };
    // The end of one paragraph and the start of the next give a single line end, and none follows
    // the last. 12354 is 0x3042, so the decimal and the hexadecimal reference give neighbouring
    // letters. D800 is a surrogate and no character of its own, so that reference is left as
    // written.
    const Case cases[] = {
        {"paragraphs and breaks", "<p>一行目</p><p>二行目<br>三行目</p>",
         "一行目\r\n二行目\r\n三行目"},
        {"head, style and script are no text",
         "<html><head><title>t</title><style>p{}</style></head><body><script>x()</script>本文"
         "</body></html>",
         "本文"},
        {"references", "a&amp;b &lt;c&gt; &#12354;&#x3044;&nbsp;d", "a&b <c> あい d"},
        {"runs of blanks become one", "a \r\n\t  b", "a b"},
        {"comments", "a<!-- <p>hidden</p> -->b", "ab"},
        {"a reference out of range stays as written", "&#xD800;x", "&#xD800;x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plainTextFromHtml(QString::fromUtf8(c.html)), QString::fromUtf8(c.text))
            << c.what;
}

TEST(MsgRecord, FailuresGiveTheirTexts) {
    // Not a compound file at all: no mail; a compound file with no message in it: damaged.
    struct Case {
        const char* what;
        QByteArray bytes;
        pv::ErrorCode code;
    };
    // A well-formed compound file whose one stream has nothing to do with a message.
    pv::msg::StorageNode empty;
    empty.isStorage = true;
    empty.children.push_back({QStringLiteral("Other"), false, "data", {}});
    // 600 bytes keep the 512-byte header of the compound file, so the type is still recognised and
    // the result is damage, not "no mail". The first two rows lack that header.
    const Case cases[] = {
        {"text", "not a msg", pv::ErrorCode::NotAMail},
        {"empty file", QByteArray(), pv::ErrorCode::NotAMail},
        {"compound file without a message", writeCompoundFile(empty), pv::ErrorCode::BadInput},
        {"truncated compound file", writeCompoundFile(empty).left(600), pv::ErrorCode::BadInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MsgReadResult r = readMsgMessageFromBytes(c.bytes, QStringLiteral("x.msg"));
        EXPECT_FALSE(r.opened);
        EXPECT_EQ(r.error, kOpenFailedText);
        EXPECT_EQ(r.errorCode, c.code);
    }
    // A file that cannot be found gives the same text as one that cannot be read.
    MsgReadResult r = readMsgMessage(QStringLiteral("/nonexistent/none.msg"));
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.error, kOpenFailedText);
    // The text says what happened and advises nothing about Outlook or Windows.
    EXPECT_EQ(kOpenFailedText,
              QStringLiteral("このファイルはOutlookのメッセージとして読めません\r\n"
                             "ファイルが壊れているか、メッセージ(.msg)の形式ではありません"));

    // A missing guarded field stays empty and the load goes on.
    TestMessage m = internetMail();
    // With both gone there is nothing to derive a sender from. The subject, checked below, shows
    // that later fields are still read.
    m.props.unicode.erase(kSenderName);
    m.props.unicode.erase(kSenderAddress);
    r = load(m);
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.record.Sender_Name, QString());
    EXPECT_EQ(r.record.Message_Subject, QStringLiteral("件名"));
}

TEST(MsgRecord, EightBitStringsFollowTheCodePageRules) {
    struct Case {
        const char* what;
        std::map<quint16, qint32> longs;
        QByteArray bytes;
        QString want;
    };
    // The first row sets two sources that disagree: 1251 wins over locale 1041, which stands for
    // Japanese. A locale alone picks its usual code page. 50220 names a 7-bit encoding, yet the
    // bytes are read as Shift-JIS, which is also the result when nothing is set.
    const Case cases[] = {
        {"message code page",
         {{kCodepage, 1251}, {kLocale, 1041}},
         "\xc8\xec\xff",
         QString::fromUtf8("Имя")},
        {"locale", {{kLocale, 1041}}, "\x83\x65\x83\x58\x83\x67", QString::fromUtf8("テスト")},
        {"locale 1049", {{kLocale, 1049}}, "\xc8\xec\xff", QString::fromUtf8("Имя")},
        {"internet code page",
         {{kInternetCodepage, 50220}},
         "\x83\x65\x83\x58\x83\x67",
         QString::fromUtf8("テスト")},
        {"nothing", {}, "\x83\x65\x83\x58\x83\x67", QString::fromUtf8("テスト")},
    };
    for (const Case& c : cases) {
        TestMessage m = internetMail();
        // The Unicode subject has to go, or it would be found and the 8-bit bytes would not be
        // tested.
        m.props.unicode.erase(kSubject);
        m.props.string8[kSubject] = c.bytes;
        m.props.longs = c.longs;
        MsgReadResult r = load(m);
        EXPECT_EQ(r.record.Message_Subject, c.want) << c.what;
        // Asked for as Unicode (the tag form "...001f"), the 8-bit value is found too.
        Result<QVariant> v = r.item->PropertyAccessor().GetProperty(kPropTagNamespace +
                                                                    QStringLiteral("0x0037001f"));
        ASSERT_TRUE(v.ok()) << c.what;
        EXPECT_EQ(v->toString(), c.want) << c.what;
    }
}

TEST(MsgRecord, RtfOnlyBodies) {
    TestMessage m = internetMail();
    m.props.unicode.erase(kBody);
    // \fromhtml1 marks RTF that carries HTML. The htmltag groups hold the markup, and what stands
    // between \htmlrtf and \htmlrtf0 belongs to the RTF alone. The \par there is therefore missing
    // from the HTML but gives the line end in the plain text.
    m.props.binary[kRtfCompressed] = storedRtf(
        "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 {\\*\\htmltag19 <html>}\\htmlrtf {\\htmlrtf0 "
        "Hello\\htmlrtf\\par}\\htmlrtf0{\\*\\htmltag27 </html>}}");
    MsgReadResult r = load(m);
    EXPECT_EQ(r.record.Message_dtype, QStringLiteral("2"));
    EXPECT_EQ(r.htmlBody, QStringLiteral("<html>Hello</html>"));
    EXPECT_EQ(r.record.MailBody, QStringLiteral("Hello\r\n"));

    // Without \fromhtml the RTF gives text and no HTML, so the code is "1". The escaped bytes are
    // read in the code page named by \ansicpg.
    m.props.binary[kRtfCompressed] = storedRtf("{\\rtf1\\ansi\\ansicpg1251 \\'c8\\'ec\\'ff\\par}");
    r = load(m);
    EXPECT_EQ(r.record.Message_dtype, QStringLiteral("1"));
    EXPECT_EQ(r.record.MailBody, QString::fromUtf8("Имя\r\n"));
    EXPECT_EQ(r.htmlBody, QString());
}

TEST(MsgRecord, NamedPropertiesBySchemaName) {
    const QString path = QStringLiteral(PV_CORPORA_DIR "/msg/hiraoka/test/A schedule.msg");
    // The sample belongs to a separate corpus, so without it the test is skipped and does not
    // fail.
    if (!QFile::exists(path)) GTEST_SKIP() << path.toStdString() << " not present";
    Result<OlMailItem> item = OpenSharedItem(path);
    ASSERT_TRUE(item.ok());
    // The name consists of the property set's GUID, the property's number 8208 within that set,
    // and the type 001F for a Unicode string.
    const QString location = QStringLiteral(
        "http://schemas.microsoft.com/mapi/id/{00062002-0000-0000-C000-000000000046}/8208001F");
    Result<QVariant> v = item->PropertyAccessor().GetProperty(location);
    ASSERT_TRUE(v.ok()) << v.error().toStdString();
    EXPECT_EQ(v->toString(), QStringLiteral("A place"));
    // A property the file does not hold is an error, not an empty value, so a caller can tell the
    // two apart.
    EXPECT_FALSE(item->PropertyAccessor()
                     .GetProperty(kPropTagNamespace + QStringLiteral("0x12340003"))
                     .ok());
}
