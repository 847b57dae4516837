// A data file expanded for the import: one .msg file per item in a folder of its own, the
// id for items without a Message-ID, and second copies of one mail passed over.
#include "core/import/PstSource.h"
#include "TestFiles.h"
#include "core/message/DerivedMessageId.h"
#include "core/msg/MsgRecord.h"
#include "core/pst/PstFile.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv::import;

namespace {

const QString kPst = QStringLiteral(PV_CORPORA_DIR "/pst/outlook.pst");

TEST(PstExpander, WritesEachItemAsAnMsgFileWithItsDerivedId) {
    if (!QFile::exists(kPst)) GTEST_SKIP() << "pst corpus not present";
    QTemporaryDir temp;
    auto ex = PstExpander::open(kPst, temp.path());
    ASSERT_TRUE(ex) << ex.error().toStdString();
    EXPECT_EQ((*ex)->itemCount(), 2);
    std::vector<PstEntry> entries;
    while (auto e = (*ex)->next())
        entries.push_back(*e);
    ASSERT_EQ(entries.size(), 2u);
    for (const PstEntry& e : entries) {
        ASSERT_TRUE(e.passedOver.isEmpty()) << e.passedOver.toStdString();
        EXPECT_EQ(QFileInfo(e.tempFile).fileName(),
                  QStringLiteral("Welcome to Microsoft Office Outlook 2003.msg"));
        EXPECT_TRUE(pv::message::isDerivedMessageId(e.derivedId));
        auto r = pv::msg::readMsgRecord(e.tempFile, {});
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->record.Message_ID.isEmpty()) << "the item has no Message-ID of its own";
        EXPECT_EQ(r->attachmentNames.size(), 11);
    }
    EXPECT_NE(entries[0].tempFile, entries[1].tempFile);
    EXPECT_NE(entries[0].derivedId, entries[1].derivedId) << "the recovered copy is its own item";
    EXPECT_EQ(pstItemPlace(entries[1]),
              QStringLiteral("Top of Personal Folders/Recovered_Group2 #2"));
    // The same ids on the next expansion of the file.
    QTemporaryDir temp2;
    auto again = PstExpander::open(kPst, temp2.path());
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->next()->derivedId, entries[0].derivedId);
}

// Two data files holding the same items (a backup beside the file) in one run: the second
// copy of each is passed over naming the first, so a re-import never flips the stored one.
TEST(PstExpander, TheSameItemsInASecondFileOfTheRunArePassedOver) {
    if (!QFile::exists(kPst)) GTEST_SKIP() << "pst corpus not present";
    QTemporaryDir temp;
    const QString backup = pvtest::copyFile(kPst, temp.filePath("backup.pst"));
    PstCopies copies;
    auto first = PstExpander::open(kPst, temp.filePath("a"), &copies);
    auto second = PstExpander::open(backup, temp.filePath("b"), &copies);
    ASSERT_TRUE(first && second);
    while (auto e = (*first)->next())
        EXPECT_TRUE(e->passedOver.isEmpty());
    int passed = 0;
    while (auto e = (*second)->next()) {
        EXPECT_TRUE(e->skipped && e->copy);
        EXPECT_TRUE(e->tempFile.isEmpty());
        EXPECT_EQ(e->passedOver, kPstCopyText.arg("outlook.pst: " + e->folderPath));
        ++passed;
    }
    EXPECT_EQ(passed, 2);
}

TEST(PstExpander, RefusesWhatIsNoDataFile) {
    QTemporaryDir temp;
    const QString f = pvtest::writeFile(temp.filePath("a.pst"), "not a pst");
    auto ex = PstExpander::open(f, temp.path());
    ASSERT_FALSE(ex);
    EXPECT_EQ(ex.error(), pv::pst::kPstOpenFailedText);
}

TEST(PstCopies, ASecondCopyOfOneMailNamesTheFirstFolder) {
    PstCopies copies;
    const quint64 t = 128229916535930000ULL;
    EXPECT_TRUE(copies.earlierFolder("<a@x>", t, "Inbox").isNull());
    EXPECT_EQ(copies.earlierFolder("<a@x>", t + 10, "Archive"), "Inbox") << "same second";
    EXPECT_TRUE(copies.earlierFolder("<a@x>", t + 20000000, "Archive").isNull()) << "other time";
    EXPECT_TRUE(copies.earlierFolder("<b@x>", t, "Archive").isNull());
    EXPECT_TRUE(copies.earlierFolder("", t, "Inbox").isNull());
    EXPECT_TRUE(copies.earlierFolder("", t, "Inbox").isNull()) << "no id: never a copy";
    EXPECT_TRUE(copies.earlierFolder("<r@x>", t, QString()).isNull());
    EXPECT_FALSE(copies.earlierFolder("<r@x>", t, "Inbox").isNull()) << "a root-folder first copy";
}

} // namespace
