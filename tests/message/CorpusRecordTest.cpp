// Records of real mails from the shared corpora, expected values read off the mails by hand.
#include "core/message/EmlReader.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace pv::message;

namespace {

// One mail and the values its record must have. A null text pointer switches that comparison off,
// while an empty string is still compared: "" as senderName demands an empty name.
struct Expected {
    const char* file; // below the corpora folder
    const char* subject;
    const char* senderName;
    const char* senderAddress;
    const char* bodyContains; // nullptr: empty body
    const char* dtype;
    QStringList attachments;
};

// Joins a UTF-8 path to the corpora folder without checking that the result exists.
QString corpus(const char* file) {
    return QDir(QStringLiteral(PV_CORPORA_DIR)).filePath(QString::fromUtf8(file));
}

} // namespace

// Reads each listed mail with readEml and compares the record with its row. After a mismatch the
// EXPECT checks let the remaining fields and rows run; a mail that cannot be opened ends the whole
// test.
TEST(CorpusRecord, JapaneseAndWesternMails) {
    // Without the folder the first row would already fail on opening, so the test is skipped
    // instead.
    if (!QFileInfo::exists(QStringLiteral(PV_CORPORA_DIR)))
        GTEST_SKIP() << "../shared/corpora is absent; corpus records not checked";
    // The char literals are decoded with fromUtf8 below, so this source has to stay UTF-8 encoded.
    const Expected rows[] = {
        {"japanese/pc-mail-single.eml",
         "タイトルの長いメールの場合の対処を実装するためのテストケースとしてのメールに含まれている"
         "件名であるサブジェクト部分",
         "Shin-ichiro OGAWA",
         "info@jpmobile.jp",
         "本文です",
         "1",
         {}},
        {"japanese/pc-mail-attached-without-subject.eml",
         "",
         "Shin-ichiro OGAWA",
         "info@jpmobile.jp",
         "本文です",
         "1",
         {QStringLiteral("Transparent.gif")}},
        {"japanese/au-attached.eml",
         "題名",
         "",
         "au@ezweb.ne.jp",
         "カレンダー",
         "1",
         {QStringLiteral("20098calendar01.jpg")}},
        {"japanese/au-decomail2.eml",
         "Fwd: 【NurseryMail】日日",
         "",
         "au@ezweb.ne.jp",
         "iPhoneから送信",
         "2",
         {}},
        {"japanese/docomo-gmail-sjis.eml",
         "テスト",
         "",
         "docomo@docomo.ne.jp",
         "テストです",
         "2",
         {}},
        {"japanese/iphone-jis.eml",
         "",
         "jis@i.softbank.jp",
         "jis@i.softbank.jp",
         "(=ﾟωﾟ)ﾉ",
         "1",
         {}},
        {"japanese/iphone-mail3.eml",
         "Re: 【NKSC】test",
         "au@ezweb.ne.jp",
         "au@ezweb.ne.jp",
         "iPhoneから送信",
         "1",
         {}},
        {"japanese/iphone-unicode-emoji.eml",
         "絵文字🎅",
         "jpmobile@i.softbank.jp",
         "jpmobile@i.softbank.jp",
         "🎄",
         "1",
         {}},
        {"japanese/softbank-gmail-utf8.eml",
         "テストです",
         "",
         "softbank@softbank.ne.jp",
         "テストです",
         "2",
         {}},
        {"japanese/docomo-decomail.eml",
         "テスト",
         "",
         "docomo@docomo.ne.jp",
         "テストです",
         "2",
         {QStringLiteral("ao_hatena.gif")}},
        {"messages/japanese.txt",
         "日本語メールテスト (testing Japanese emails)",
         "Atsushi Eno",
         "x@x.com",
         "日本語が",
         "1",
         {}},
        {"messages/body.2.txt",
         "MimeMessage.TextBody and HtmlBody tests",
         "MimeKit Unit Tests",
         "mimekit@mimekit.net",
         nullptr,
         "2",
         {}},
        {"messages/simple-embedded-message.eml",
         "test of simple embedded message/rfc822 part",
         "",
         "mimekit@example.com",
         "This is the message body.",
         "1",
         {QStringLiteral("ver.dat")}},
        {"realworld/pdf_filename_continuation.eml",
         "Re: test pdf with umlauts",
         "Mail User",
         "mailuser@silverjuke.net",
         "mail body",
         "1",
         {QStringLiteral("test pdf äöüß.pdf")}},
        {"realworld/attach_filename_apostrophed_windows1251.eml",
         "Test apostrophed filenames",
         "",
         "sender@testrun.org",
         nullptr,
         nullptr,
         {QStringLiteral("программирование.HTM")}},
        {"realworld/text_plain_iso88591.eml", "", "lmn", "x@tux.org", "äöüßÄÖÜ", "1", {}},
        {"realworld/thunderbird_encrypted_signed.eml",
         "...",
         "Alice",
         "alice@example.org",
         nullptr,
         "0",
         {QStringLiteral("ver.dat"), QStringLiteral("encrypted.asc")}},
    };
    for (const auto& e : rows) {
        // Adds the file name to each failure in this iteration, since the checks below do not
        // print it.
        SCOPED_TRACE(e.file);
        const auto r = readEml(corpus(e.file));
        ASSERT_TRUE(r.opened) << r.error.toStdString();
        // Compares just as many leading characters as the row gives, so a row may hold the start
        // of a long subject: "..." is checked against the first three characters.
        if (e.subject)
            EXPECT_EQ(r.record.Message_Subject.left(QString::fromUtf8(e.subject).size()),
                      QString::fromUtf8(e.subject));
        if (e.senderName) EXPECT_EQ(r.record.Sender_Name, QString::fromUtf8(e.senderName));
        if (e.senderAddress) EXPECT_EQ(r.record.Sender_Address, QString::fromUtf8(e.senderAddress));
        if (e.bodyContains)
            EXPECT_TRUE(r.record.MailBody.contains(QString::fromUtf8(e.bodyContains)))
                << r.record.MailBody.left(200).toStdString();
        if (e.dtype) EXPECT_EQ(r.record.Message_dtype, QString::fromUtf8(e.dtype));
        // Names are brought to composed form first: an ä stored as a plus a combining diaeresis
        // would otherwise differ from the single character in the expected list.
        QStringList names;
        for (const auto& a : r.body.attachments)
            names << a.name.normalized(QString::NormalizationForm_C);
        // When the row gives dtype and subject, an empty expected list demands that the mail has
        // no attachments. Order counts too: the last row needs ver.dat before encrypted.asc.
        if (!e.attachments.isEmpty() || (e.dtype && e.subject)) EXPECT_EQ(names, e.attachments);
        // U+FFFD is what decoders put in place of bytes they cannot convert, so finding it points
        // to a charset that did not fit.
        EXPECT_FALSE(r.record.Message_Subject.contains(QChar(0xFFFD)));
        // The expected value follows the file extension alone: .eml gives "1", while
        // messages/japanese.txt gives "0".
        EXPECT_EQ(r.record.Message_ftype,
                  QString::fromUtf8(QByteArray(e.file).endsWith(".eml") ? "1" : "0"));
    }
}

// Sweeps whole folders instead of listed rows, so a mail added there is covered without an edit
// here. No expected texts exist for these mails, hence the checks stop at opening and at the
// decoding of subject and sender name.
TEST(CorpusRecord, EveryCorpusMailReadsWithoutReplacementCharactersInHeaders) {
    if (!QFileInfo::exists(QStringLiteral(PV_CORPORA_DIR)))
        GTEST_SKIP() << "../shared/corpora is absent";
    for (const char* folder : {"japanese", "messages", "realworld"}) {
        const QDir dir(corpus(folder));
        for (const QString& name : dir.entryList(QDir::Files)) {
            // The suffix comparison is case-sensitive, so a name ending in .EML is passed over.
            if (!name.endsWith(QLatin1String(".eml")) && !name.endsWith(QLatin1String(".txt")))
                continue;
            const auto r = readEml(dir.filePath(name));
            ASSERT_TRUE(r.opened) << name.toStdString();
            EXPECT_FALSE(r.record.Message_Subject.contains(QChar(0xFFFD))) << name.toStdString();
            EXPECT_FALSE(r.record.Sender_Name.contains(QChar(0xFFFD))) << name.toStdString();
        }
    }
}
