// The two sample Outlook data files read item by item and checked against pffexport's
// export of the same file: folders, subjects, senders, dates, bodies, attachment bytes.
#include "core/pst/PstFile.h"
#include "PffExport.h"
#include "TestFiles.h"
#include "core/msg/MsgReader.h"
#include "core/msg/OutlookItem.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv::pst;
using pv::msg::OlMailItem;

namespace {

// Reads the sample .pst files through PstFile and holds the result against pffexport's export of
// the same files. readAll gathers a file's items, pffItem finds the exported counterpart by folder
// and number, and the parameterised test opens each item's .msg bytes to compare fields, bodies
// and attachments. The other tests check known contents, equal bytes on a second read, stopping a
// walk early, and the refusal of files that cannot be opened. Tests that need a sample are skipped
// when it is missing.
const QString kPstDir = QStringLiteral(PV_CORPORA_DIR "/pst/");

struct Read {
    std::vector<PstItem> items;
};

// A failed open is recorded as a test failure and gives an empty list. EXPECT does not leave the
// function, so the return is needed before file is dereferenced.
Read readAll(const QString& path) {
    Read r;
    auto file = PstFile::open(path);
    EXPECT_TRUE(file) << file.error().toStdString();
    if (!file) return r;
    (*file)->forEachItem([&](PstItem& item) {
        // The item is kept as a copy, because the list outlives the open file, which goes away
        // with this function.
        r.items.push_back(item);
        return true;
    });
    return r;
}

// pffexport's item with this folder and number inside the folder.
const pvtest::PffItem* pffItem(const QList<pvtest::PffItem>& items, const QString& folder,
                               int index) {
    // The number is the last five characters of the export folder's name, so a name ending in
    // 00002 is item 2. A name that does not end in a number gives 0, which never matches, as the
    // caller counts from 1. The pointer leads into items, so that list must stay alive and
    // unchanged.
    for (const pvtest::PffItem& p : items)
        if (p.folder == folder && QDir(p.dir).dirName().right(5).toInt() == index) return &p;
    return nullptr;
}

// Brings two bodies to one form: CRLF becomes LF, and line ends and NUL characters at the end are
// dropped in any mix. "a\r\n" followed by a NUL ends up as "a". Differences inside the text still
// show.
QString lf(QString s) {
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    while (s.endsWith(QLatin1Char('\n')) || s.endsWith(QChar(0)))
        s.chop(1);
    return s;
}

class PstSample : public ::testing::TestWithParam<const char*> {
protected:
    // GTEST_SKIP in SetUp keeps the test body from running, so the body can rely on both the
    // sample and pffexport being there.
    void SetUp() override {
        if (!QFile::exists(kPstDir + QLatin1String(GetParam())))
            GTEST_SKIP() << "corpus file pst/" << GetParam() << " not present";
        if (pvtest::pffexportProgram().isEmpty())
            GTEST_SKIP() << "pffexport (pff-tools) not installed";
    }
};

// Every item pffexport exports is read, with the same subject, sender, times, body and
// attachment bytes; nothing else is given as a message.
TEST_P(PstSample, MatchesPffexport) {
    const QString path = kPstDir + QLatin1String(GetParam());
    QTemporaryDir out;
    const QList<pvtest::PffItem> oracle = pvtest::pffExport(path, out.path());
    ASSERT_FALSE(oracle.isEmpty());
    const Read r = readAll(path);
    std::map<QString, int> perFolder;
    int messages = 0;
    for (const PstItem& item : r.items) {
        // A new folder starts at 0 in the map, so its first item gets number 1. Items passed over
        // take a number too, since the count goes up before they are sorted out.
        const int index = ++perFolder[item.folderPath];
        const pvtest::PffItem* p = pffItem(oracle, item.folderPath, index);
        SCOPED_TRACE((item.folderPath + QLatin1Char('/') + QString::number(index)).toStdString());
        if (!item.passedOver.isEmpty()) {
            EXPECT_EQ(item.passedOver, kPstInternalItemText);
            // An item passed over must have no counterpart in the export; otherwise a real message
            // would have been dropped without notice.
            EXPECT_EQ(p, nullptr) << "pffexport exports an item passed over";
            continue;
        }
        ASSERT_NE(p, nullptr) << "an item pffexport does not know";
        ++messages;
        auto opened = pv::msg::openSharedItemFromBytes(item.msg);
        ASSERT_TRUE(opened) << opened.error().toStdString();
        const OlMailItem& mail = *opened;
        EXPECT_EQ(mail.Subject(), p->header(QStringLiteral("Subject")));
        EXPECT_EQ(item.subject, p->header(QStringLiteral("Subject")));
        const QString sender = p->header(QStringLiteral("Sender name"));
        // The tag is the property id followed by its type: 0c1a with 001f, a Unicode string. A
        // missing property gives an empty string, and so does header() for a missing label, so an
        // item without a sender matches on both sides.
        auto prop = [&](const char* tag) {
            auto v = mail.PropertyAccessor().GetProperty(pv::msg::kPropTagNamespace +
                                                         QLatin1String(tag));
            return v ? v->toString() : QString();
        };
        EXPECT_EQ(prop("0x0c1a001f"), sender);
        const QString address = p->header(QStringLiteral("Sender email address"));
        EXPECT_EQ(prop("0x0c1f001f"), address);
        auto received = mail.ReceivedTime();
        ASSERT_TRUE(received);
        // Compared in whole seconds, because PffItem::time cuts off the fraction.
        EXPECT_EQ(received->toUTC().toSecsSinceEpoch(),
                  p->time(QStringLiteral("Delivery time")).toSecsSinceEpoch());
        if (QFile::exists(p->dir + QStringLiteral("/Message.txt")))
            EXPECT_EQ(
                lf(mail.body()),
                lf(QString::fromUtf8(pvtest::readFile(p->dir + QStringLiteral("/Message.txt")))));
        // The HTML body is compared as raw bytes, with no decoding and no change of line ends.
        if (QFile::exists(p->dir + QStringLiteral("/Message.html")))
            EXPECT_EQ(mail.message().binaryOf(mail.message().props(), 0x1013),
                      pvtest::readFile(p->dir + QStringLiteral("/Message.html")));
        // Attachments: file attachments byte for byte; an embedded item is a message again.
        const auto files = p->attachmentFiles();
        // pffexport writes a file attachment as a file and an embedded item as a folder, so the
        // two kinds are collected apart and their sum must equal the attachment count.
        QStringList embedded;
        for (const QFileInfo& d : QDir(p->dir + QStringLiteral("/Attachments"))
                                      .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            embedded << d.filePath();
        ASSERT_EQ(mail.Attachments().Count(), files.size() + embedded.size());
        // The message lists both kinds in one row while the export keeps them apart, so each kind
        // has an index of its own. i starts at 1, as Item does.
        int file = 0, inner = 0;
        for (int i = 1; i <= mail.Attachments().Count(); ++i) {
            auto a = mail.Attachments().Item(i);
            ASSERT_TRUE(a);
            if (a->embeddedMessage()) {
                // The embedded item's own export lies one folder further down. value(0) gives an
                // empty entry when that folder is missing, so the subject check fails instead of
                // an index running out of range.
                const QString dir = QDir(embedded[inner++])
                                        .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)
                                        .value(0)
                                        .filePath();
                // Built by hand because pffExport does not descend into items it has found. Only
                // header() is used here, so the folder stays empty.
                const pvtest::PffItem innerItem{{}, dir, QStringLiteral("Appointment.txt")};
                const OlMailItem innerMail(a->embeddedMessage());
                EXPECT_EQ(innerMail.Subject(), innerItem.header(QStringLiteral("Subject")));
                auto content = a->content();
                ASSERT_TRUE(content);
                auto again = pv::msg::openSharedItemFromBytes(*content);
                ASSERT_TRUE(again) << "a saved embedded item opens as a .msg file";
                EXPECT_EQ(again->Subject(), innerMail.Subject());
                continue;
            }
            auto content = a->content();
            ASSERT_TRUE(content);
            EXPECT_EQ(*content, pvtest::readFile(files[file])) << files[file].toStdString();
            // The exported file name has a prefix before the attachment's name, so only its end is
            // compared.
            EXPECT_TRUE(QFileInfo(files[file]).fileName().endsWith(a->DisplayName()));
            ++file;
        }
    }
    // The loop shows that each message read is in the export; equal counts show that no exported
    // item was left out.
    EXPECT_EQ(messages, oracle.size());
}

INSTANTIATE_TEST_SUITE_P(Samples, PstSample, ::testing::Values("outlook.pst", "dist-list.pst"));

// What each sample holds, and the same bytes on every read (a re-import finds them stored).
TEST(PstFile, SamplesHoldTheirItemsAndReadTheSameTwice) {
    for (const char* name : {"outlook.pst", "dist-list.pst"})
        if (!QFile::exists(kPstDir + QLatin1String(name))) GTEST_SKIP() << "pst corpus not present";
    const Read a = readAll(kPstDir + QStringLiteral("outlook.pst"));
    // An ASSERT, because the lines below index both items.
    ASSERT_EQ(a.items.size(), 2u);
    EXPECT_EQ(a.items[0].folderPath, QStringLiteral("Top of Personal Folders/Inbox"));
    EXPECT_EQ(a.items[1].folderPath, QStringLiteral("Top of Personal Folders/Recovered_Group2"));
    EXPECT_EQ(a.items[0].subject, QStringLiteral("Welcome to Microsoft Office Outlook 2003"));
    EXPECT_NE(a.items[0].identifier, a.items[1].identifier);
    EXPECT_EQ(a.items[0].searchKey.size(), 16);
    const Read again = readAll(kPstDir + QStringLiteral("outlook.pst"));
    EXPECT_EQ(again.items[0].msg, a.items[0].msg);
    EXPECT_EQ(pstItemFileName(a.items[0]),
              QStringLiteral("Welcome to Microsoft Office Outlook 2003.msg"));

    const Read d = readAll(kPstDir + QStringLiteral("dist-list.pst"));
    QStringList classes, passed;
    // The condition picks the list to append to, so both lists keep the order of the file.
    for (const PstItem& i : d.items)
        (i.passedOver.isEmpty() ? classes : passed) << i.messageClass;
    EXPECT_EQ(classes, (QStringList{"IPM.Appointment", "IPM.DistList", "IPM.Contact"}));
    EXPECT_EQ(passed, QStringList{"IPM.Microsoft.ScheduleData.FreeBusy"});
    auto file = PstFile::open(kPstDir + QStringLiteral("dist-list.pst"));
    ASSERT_TRUE(file);
    // itemCount includes items that are passed over: three message classes and one FreeBusy entry
    // make 4.
    EXPECT_EQ((*file)->itemCount(), 4);
}

// A walk stops at the item where visit says so.
TEST(PstFile, StopsBetweenItems) {
    if (!QFile::exists(kPstDir + QLatin1String("dist-list.pst")))
        GTEST_SKIP() << "pst corpus not present";
    auto file = PstFile::open(kPstDir + QStringLiteral("dist-list.pst"));
    ASSERT_TRUE(file);
    int seen = 0;
    // The first visit gives 1 < 2 and goes on; the second gives 2 < 2, which is false, and ends
    // the walk. forEachItem then returns false, with two of the file's four items not visited.
    EXPECT_FALSE((*file)->forEachItem([&](PstItem&) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
}

// A file that is no Outlook data file, or one cut short, is one clear refusal.
TEST(PstFile, RefusesWhatItCannotOpen) {
    QTemporaryDir dir;
    const QString mail = pvtest::writeFile(dir.filePath("mail.pst"), "From: a@b\r\n\r\nhello\r\n");
    auto notPst = PstFile::open(mail);
    ASSERT_FALSE(notPst);
    EXPECT_EQ(notPst.error(), kPstOpenFailedText);
    // The code lets a caller recognise this refusal without comparing the text.
    EXPECT_EQ(notPst.errorValue().code, pv::ErrorCode::NotAMail);
    EXPECT_FALSE(PstFile::open(dir.filePath("missing.pst")));
    if (QFile::exists(kPstDir + QLatin1String("outlook.pst"))) {
        const QByteArray whole = pvtest::readFile(kPstDir + QStringLiteral("outlook.pst"));
        // Both outcomes are allowed for the first 4096 bytes: a refusal with the usual text, or an
        // open file in which each item has either message bytes or a reason for being passed over.
        const QString cut = pvtest::writeFile(dir.filePath("cut.pst"), whole.left(4096));
        auto r = PstFile::open(cut);
        if (r) { // opened: the items that cannot be read are passed over, nothing crashes
            (*r)->forEachItem([](PstItem& i) {
                EXPECT_TRUE(!i.msg.isEmpty() || !i.passedOver.isEmpty());
                return true;
            });
        } else {
            EXPECT_EQ(r.error(), kPstOpenFailedText);
        }
    }
    // The extension is matched without regard to case, and .ost counts as well as .pst.
    EXPECT_TRUE(isPstFileName(QStringLiteral("Archive.PST")));
    EXPECT_TRUE(isPstFileName(QStringLiteral("x.ost")));
    EXPECT_FALSE(isPstFileName(QStringLiteral("x.msg")));
}

} // namespace
