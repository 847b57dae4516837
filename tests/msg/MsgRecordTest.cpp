// The .msg load rules: record fields, data type code, attachment list and failure texts,
// over small messages built here, plus the field rules on their own.
#include "MsgTestFiles.h"
#include "core/message/MessageDate.h"
#include "core/msg/MsgReader.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace pv::msg;
using pv::Result;
using pvtest::TestAttachment;
using pvtest::TestMessage;

namespace {

constexpr quint16 kHeaders = 0x007D, kMessageId = 0x1035, kSenderName = 0x0C1A,
                  kSenderAddress = 0x0C1F, kReceivedByName = 0x0040, kReceivedByAddress = 0x0076,
                  kSubject = 0x0037, kBody = 0x1000, kHtml = 0x1013, kDelivery = 0x0E06,
                  kDisplayName = 0x3001, kExtension = 0x3703, kLongFilename = 0x3707,
                  kCodepage = 0x3FFD, kLocale = 0x3FF1, kInternetCodepage = 0x3FDE,
                  kRtfCompressed = 0x1009;

const QStringList kAccounts = {
    QStringLiteral("Dummy Data"),
    QStringLiteral(""),
    QStringLiteral("山田 太郎 <Taro@Example.JP>"),
    QStringLiteral("TaroYamada Outlook <taro@corp.example>"),
};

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

TestAttachment fileAttachment(const QString& name, const QString& ext, const QByteArray& data) {
    TestAttachment a;
    a.props.unicode = {{kDisplayName, name}, {kLongFilename, name}, {kExtension, ext}};
    a.data = data;
    return a;
}

MsgReadResult load(const TestMessage& m, bool removeLF = false) {
    return readMsgMessageFromBytes(pvtest::buildMsg(m), QStringLiteral("/w/mail.MSG"),
                                   MsgReadOptions{kAccounts, removeLF});
}

QByteArray storedRtf(const QByteArray& rtf) {
    QByteArray b;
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
    EXPECT_EQ(msgRecieveAddress(exchange, QStringLiteral("Taro Yamada"), kAccounts),
              QStringLiteral("taro@corp.example"));
    EXPECT_EQ(msgRecieveAddress(exchange.toLower(), QStringLiteral("taroyamada"), kAccounts),
              QStringLiteral("taro@corp.example"));
    EXPECT_EQ(msgRecieveAddress(exchange, QStringLiteral("Hanako"), kAccounts), QString());
    EXPECT_EQ(msgRecieveAddress(exchange, QString(), kAccounts), QString());
    EXPECT_EQ(msgRecieveAddress(QStringLiteral("x@y.z"), QStringLiteral("Taro Yamada"), kAccounts),
              QStringLiteral("x@y.z"));
}

TEST(MsgRecord, InternetMailWithoutAttachments) {
    TestMessage m = internetMail();
    MsgReadResult r = load(m);
    ASSERT_TRUE(r.completed) << r.error.toStdString();
    EXPECT_EQ(r.record.Message_ID, QStringLiteral("<abc@example.jp>"));
    EXPECT_EQ(r.record.Message_Date,
              pv::message::formatMessageDate(
                  QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3), Qt::UTC).toLocalTime()));
    EXPECT_EQ(r.record.Account_Key, QString());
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
    m.props.unicode[kBody] = QStringLiteral("a\r\n\nb");
    m.attachments = {fileAttachment(QStringLiteral("報告書.pdf"), QStringLiteral(".pdf"), "PDF"),
                     fileAttachment(QStringLiteral("画像.png"), QStringLiteral(".png"), "PNG")};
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
    ASSERT_TRUE(r.item->Attachments().Item(2)->SaveAsFile(out).ok());
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("PNG"));
    f.remove();

    // PGP/MIME: the ".asc" part is not listed, the body (with the add-in's placeholder) is.
    m.props.unicode[kHeaders] = QStringLiteral("Content-Type: multipart/encrypted; protocol=x\r\n");
    m.props.unicode[kBody] = QStringLiteral("line\r\nOpenPGP message is not decrypted\r\n");
    m.attachments = {
        fileAttachment(QStringLiteral("PGPMIME version"), QString(), "Version: 1"),
        fileAttachment(QStringLiteral("encrypted.asc"), QStringLiteral(".ASC"), "----")};
    m.attachments[0].props.unicode.erase(kExtension); // no extension property: not the part
    r = load(m);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.record.Message_dtype, QStringLiteral("3"));
    EXPECT_TRUE(r.encryptedPart);
    EXPECT_TRUE(r.openPgpPlaceholder);
    EXPECT_EQ(r.attachmentNames, QStringList({QStringLiteral("PGPMIME version")}));
    EXPECT_EQ(r.record.MailBody, m.props.unicode[kBody]);

    // multipart/encrypted without the ".asc" part: no body, code "0".
    m.attachments.pop_back();
    r = load(m);
    EXPECT_EQ(r.record.Message_dtype, QStringLiteral("0"));
    EXPECT_EQ(r.record.MailBody, QString());
    EXPECT_FALSE(r.openPgpPlaceholder);
}

TEST(MsgRecord, FailuresGiveTheirTexts) {
    // Not a compound file, or a compound file with no message in it: the advice text.
    MsgReadResult r = readMsgMessageFromBytes("not a msg", QStringLiteral("x.msg"));
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.error, kOpenFailedText);
    pv::msg::StorageNode empty;
    empty.isStorage = true;
    empty.children.push_back({QStringLiteral("Other"), false, "data", {}});
    r = readMsgMessageFromBytes(writeCompoundFile(empty), QStringLiteral("x.msg"));
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.error, kOpenFailedText);
    r = readMsgMessage(QStringLiteral("/nonexistent/none.msg"));
    EXPECT_EQ(r.error, kOpenFailedText);

    // No transport headers (a message never sent through the Internet): the read fails as
    // Outlook's does and the load ends there.
    TestMessage m = internetMail();
    m.props.unicode.erase(kHeaders);
    r = load(m);
    EXPECT_TRUE(r.opened);
    EXPECT_FALSE(r.completed);
    EXPECT_TRUE(r.error.contains(QStringLiteral("0x007d001f"))) << r.error.toStdString();
    EXPECT_EQ(r.record.Message_ID, QString());
    // Asked to go on, the load completes with those fields empty and still names the error.
    r = readMsgMessageFromBytes(pvtest::buildMsg(m), QStringLiteral("x.msg"),
                                MsgReadOptions{kAccounts, false, true});
    EXPECT_TRUE(r.completed);
    EXPECT_TRUE(r.error.contains(QStringLiteral("0x007d001f")));
    EXPECT_EQ(r.record.Message_ID, QStringLiteral("<abc@example.jp>"));
    EXPECT_EQ(r.record.Message_dtype, QStringLiteral("1"));

    // A missing guarded field stays empty and the load goes on.
    m = internetMail();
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
    m.props.binary[kRtfCompressed] = storedRtf(
        "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 {\\*\\htmltag19 <html>}\\htmlrtf {\\htmlrtf0 "
        "Hello\\htmlrtf\\par}\\htmlrtf0{\\*\\htmltag27 </html>}}");
    MsgReadResult r = load(m);
    EXPECT_EQ(r.record.Message_dtype, QStringLiteral("2"));
    EXPECT_EQ(r.htmlBody, QStringLiteral("<html>Hello</html>"));
    EXPECT_EQ(r.record.MailBody, QStringLiteral("Hello\r\n"));

    m.props.binary[kRtfCompressed] = storedRtf("{\\rtf1\\ansi\\ansicpg1251 \\'c8\\'ec\\'ff\\par}");
    r = load(m);
    EXPECT_EQ(r.record.Message_dtype, QStringLiteral("1"));
    EXPECT_EQ(r.record.MailBody, QString::fromUtf8("Имя\r\n"));
    EXPECT_EQ(r.htmlBody, QString());
}

TEST(MsgRecord, NamedPropertiesBySchemaName) {
    const QString path = QStringLiteral(PV_CORPORA_DIR "/msg/hiraoka/test/A schedule.msg");
    if (!QFile::exists(path)) GTEST_SKIP() << path.toStdString() << " not present";
    Result<OlMailItem> item = OpenSharedItem(path);
    ASSERT_TRUE(item.ok());
    const QString location = QStringLiteral(
        "http://schemas.microsoft.com/mapi/id/{00062002-0000-0000-C000-000000000046}/8208001F");
    Result<QVariant> v = item->PropertyAccessor().GetProperty(location);
    ASSERT_TRUE(v.ok()) << v.error().toStdString();
    EXPECT_EQ(v->toString(), QStringLiteral("A place"));
    EXPECT_FALSE(item->PropertyAccessor()
                     .GetProperty(kPropTagNamespace + QStringLiteral("0x12340003"))
                     .ok());
}
