// Our .msg files read by another program: msgconvert (Email::Outlook::Message) turns the
// sample's message into a MIME mail with the same subject, sender and attachment bytes as
// pffexport gives, so the files are not only readable by our own lenient reader.
#include "PffExport.h"
#include "TestFiles.h"
#include "core/message/MimeReader.h"
#include "core/pst/PstFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Takes the first item of the sample .pst, writes its .msg bytes to disk, has msgconvert turn them
// into a mail and loads that with MimeReader. Subject and sender are checked against fixed text,
// the attachments against the files pffexport takes from the same .pst. The test is skipped unless
// the corpus file and both programs are present.
TEST(Msgconvert, ReadsTheSampleMessageAsPffexportDoes) {
    const QString pst = QStringLiteral(PV_CORPORA_DIR "/pst/outlook.pst");
    if (!QFile::exists(pst)) GTEST_SKIP() << "pst corpus not present";
    const QString msgconvert = QStandardPaths::findExecutable(QStringLiteral("msgconvert"));
    if (msgconvert.isEmpty() || pvtest::pffexportProgram().isEmpty())
        GTEST_SKIP() << "msgconvert or pffexport not installed";
    QTemporaryDir dir;
    auto file = pv::pst::PstFile::open(pst);
    ASSERT_TRUE(file);
    auto item = (*file)->next();
    ASSERT_TRUE(item && !item->msg.isEmpty());
    const QString msg = pvtest::writeFile(dir.filePath("item.msg"), item->msg);
    QProcess p;
    p.start(msgconvert, {QStringLiteral("--outfile"), dir.filePath("item.eml"), msg});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    pv::message::MimeReader mail;
    ASSERT_TRUE(mail.load(dir.filePath("item.eml")));
    EXPECT_EQ(mail.subject(), QStringLiteral("Welcome to Microsoft Office Outlook 2003"));
    EXPECT_TRUE(mail.header("From").contains(QStringLiteral("olteam@microsoft.com")));
    const auto oracle = pvtest::pffExport(pst, dir.filePath("pff"));
    ASSERT_FALSE(oracle.isEmpty());
    const QStringList want = oracle[0].attachmentFiles();
    QStringList got;
    for (const auto& part : mail.parts()) {
        // Parts without a file name, such as a text body, are no attachments and have no
        // counterpart in the export.
        if (part.fileName.isEmpty()) continue;
        const QString saved = dir.filePath("part-" + QString::number(got.size()));
        ASSERT_TRUE(mail.savePart(part, saved));
        got << part.fileName;
        // got has just grown, so size() - 1 is the index of this part. value() gives an empty
        // string past the end, so a surplus part fails the check below instead of reading out of
        // range.
        const QString expected = want.value(got.size() - 1);
        // The exported names carry a prefix that ends in an underscore, so only the tail can
        // match.
        EXPECT_TRUE(expected.endsWith(QLatin1Char('_') + part.fileName)) << expected.toStdString();
        EXPECT_EQ(pvtest::readFile(saved), pvtest::readFile(expected))
            << part.fileName.toStdString();
    }
    // The loop alone would pass with attachments missing; the count rules that out.
    EXPECT_EQ(got.size(), 11);
}

} // namespace
