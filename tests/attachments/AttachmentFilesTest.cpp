// Writing attachment entries to files: names from the message stay inside their folder,
// saves replace only complete files, opened copies never meet the message's working copy,
// and the TNEF decode of list I decodes only TNEF parts into a fresh output folder.
#include "core/attachments/AttachmentFiles.h"
#include "MimeBuild.h"
#include "core/attachments/OpenedCopies.h"
#include "core/attachments/TnefDecode.h"
#include "core/message/EmlReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv;
using namespace pv::attachments;
using pv::test::MimeAttachment;

namespace {

// The build passes in the folder; a test that needs files from it skips itself when they are
// missing.
const QString kCorpus = QStringLiteral(PV_CORPORA_DIR);

// Paths are relative and sorted, so that the result does not depend on the order of the file
// system. Hidden files are included, because a temporary file left behind may be one.
QStringList allFilesUnder(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Writes the parts as one mail and reads it back from the file, so the attachments carry the names
// the reader gives them. The result also holds the reader from which their content is taken later.
message::EmlReadResult readMail(const QString& path, const QList<MimeAttachment>& parts) {
    test::writeAll(path, test::multipartMail(parts));
    return message::readEml(path);
}

TEST(AttachmentFiles, NamesFromTheMessageStayInsideTheCopyFolder) {
    QTemporaryDir root;
    const QString work = root.filePath("data/mail_dat");
    QDir().mkpath(work);
    // Three awkward names: one that climbs out of its folder, one with a folder inside it, and one
    // equal to the file name of the mail itself.
    auto eml = readMail(work + "/x.eml", {{"../../evil.txt", "text/plain", "evil"},
                                          {"a/b", "text/plain", "ab"},
                                          {"x.eml", "message/rfc822", "forwarded"}});
    ASSERT_TRUE(eml.opened);
    const QByteArray original = test::readAll(work + "/x.eml");
    const AttachmentSource source = AttachmentSource::mimeMessage(eml.reader);
    OpenedCopies copies(work);
    for (const auto& entry : eml.body.attachments) {
        ASSERT_TRUE(source.contains(entry.name)) << entry.name.toStdString();
        // The entry is looked up under its name from the message, but written under the last part
        // of it, in a new numbered folder: "../../evil.txt" becomes open/1/evil.txt and "a/b"
        // becomes open/2/b.
        auto path = copies.newCopyPath(entry.name);
        ASSERT_TRUE(path.ok());
        EXPECT_TRUE(QFileInfo(*path).absoluteFilePath().startsWith(copies.folder() + "/"))
            << path->toStdString();
        ASSERT_TRUE(source.writeTo(entry.name, *path, true).ok()) << entry.name.toStdString();
        // A copy meant to be opened must not carry an execute bit for owner, group or others.
        EXPECT_EQ(QFileInfo(*path).permissions() &
                      (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther),
                  QFile::Permissions());
    }
    // The listing starts two levels above the work folder, so a file written outside the copies'
    // folder would show up in it.
    EXPECT_EQ(allFilesUnder(root.path()),
              (QStringList{"data/mail_dat/open/1/evil.txt", "data/mail_dat/open/2/b",
                           "data/mail_dat/open/3/x.eml", "data/mail_dat/x.eml"}));
    // The forwarded x.eml went to its own folder: the message's working copy is untouched.
    EXPECT_EQ(test::readAll(work + "/x.eml"), original);
    copies.clear();
    EXPECT_EQ(allFilesUnder(root.path()), QStringList{"data/mail_dat/x.eml"});
}

TEST(AttachmentFiles, SavingReplacesOnlyWhenCompleteAndReportsFailures) {
    QTemporaryDir dir;
    const QString target = dir.filePath("target.txt");
    test::writeAll(target, "old");
    // The writer gets a temporary path, not the target. Only after it reports success does its
    // file take the place of the old one.
    auto ok = writeReplacing(target, [](const QString& tmp) -> Result<void> {
        test::writeAll(tmp, "new");
        return {};
    });
    ASSERT_TRUE(ok.ok()) << ok.error().toStdString();
    EXPECT_EQ(test::readAll(target), "new");

    // This writer leaves half a file and then fails. The target has to keep its earlier content,
    // the error has to carry both the general text and the cause, and the temporary file has to be
    // gone.
    auto failed = writeReplacing(target, [](const QString& tmp) -> Result<void> {
        test::writeAll(tmp, "half");
        return makeError("disk full");
    });
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().contains("disk full"));
    EXPECT_TRUE(failed.error().startsWith(QStringLiteral("保存できませんでした")));
    EXPECT_EQ(test::readAll(target), "new");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"target.txt"});

    // The folder is not empty, so a file cannot simply take its place.
    QDir().mkpath(dir.filePath("adir/inner"));
    auto overFolder = writeReplacing(dir.filePath("adir"), [](const QString& tmp) -> Result<void> {
        test::writeAll(tmp, "x");
        return {};
    });
    EXPECT_FALSE(overFolder.ok());
    // The writer reports success without writing anything; the save has to fail all the same,
    // since the target's folder does not exist.
    auto noFolder = writeReplacing(dir.filePath("missing/x.txt"),
                                   [](const QString&) -> Result<void> { return {}; });
    EXPECT_FALSE(noFolder.ok());
}

TEST(TnefDecode, OnlyTnefPartsAreDecodedAndADamagedOneDoesNotStopTheOthers) {
    const QString twoFiles = kCorpus + "/tnef/two-files.tnef";
    const QString oneFile = kCorpus + "/tnef/one-file.tnef";
    if (!QFileInfo::exists(twoFiles)) GTEST_SKIP() << "corpus missing: " << twoFiles.toStdString();
    QTemporaryDir root;
    const QString work = root.filePath("mail_dat");
    QDir().mkpath(work);
    // The damaged part stands before the good one, so the files of winmail.dat show that decoding
    // went on after the error. The PDF is not a TNEF part and must not be in the list.
    auto eml = readMail(work + "/m1.eml",
                        {{"report.pdf", "application/pdf", "%PDF-1.4\n"},
                         {"broken.dat", "application/ms-tnef", "not a TNEF stream"},
                         {"winmail.dat", "application/ms-tnef", test::readAll(twoFiles)}});
    ASSERT_TRUE(eml.opened);
    EXPECT_EQ(eml.body.tnefAttachments, (QStringList{"broken.dat", "winmail.dat"}));
    auto r = decodeTnefAttachments(*eml.reader, eml.body.tnefAttachments, work);
    EXPECT_EQ(r.files, (QStringList{"AUTHORS", "README"}));
    // The error names the part it belongs to, so it can be told apart when several fail.
    EXPECT_EQ(r.errors, QStringList{"broken.dat: Invalid TNEF format"});
    EXPECT_FALSE(r.oldFolderLeft);
    EXPECT_EQ(test::readAll(tnefOutputFolder(work) + "/AUTHORS"),
              test::readAll(kCorpus + "/tnef/two-files/AUTHORS"));
    // The decoding copies are gone; the message's working copy stays.
    EXPECT_EQ(allFilesUnder(work), (QStringList{"2nd/AUTHORS", "2nd/README", "m1.eml"}));

    // A second message leaves no stale file of the first.
    auto second = readMail(work + "/m2.eml",
                           {{"winmail.dat", "application/ms-tnef", test::readAll(oneFile)}});
    auto r2 = decodeTnefAttachments(*second.reader, second.body.tnefAttachments, work);
    EXPECT_EQ(r2.files, QStringList{"AUTHORS"});
    EXPECT_TRUE(r2.errors.isEmpty());
    // Both messages contain AUTHORS, so the missing README is what shows that the output folder
    // was emptied in between.
    EXPECT_EQ(filesInFolder(tnefOutputFolder(work)), QStringList{"AUTHORS"});

    const AttachmentSource folder = AttachmentSource::folder(tnefOutputFolder(work));
    EXPECT_TRUE(folder.contains("AUTHORS"));
    // The file m1.eml does exist one level up, so the refusal comes from the name leading out of
    // the folder and not from a missing file.
    EXPECT_FALSE(folder.contains("../m1.eml"));
    EXPECT_FALSE(folder.contains("README"));
    ASSERT_TRUE(folder.writeTo("AUTHORS", root.filePath("saved")).ok());
    EXPECT_EQ(test::readAll(root.filePath("saved")),
              test::readAll(kCorpus + "/tnef/one-file/AUTHORS"));
}

} // namespace
