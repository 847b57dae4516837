// The pieces under the flows: the block copy, the virtual-file descriptor, the dialog
// filter, and the save copy that never replaces a file.

#include "core/intake/ContentStream.h"
#include "core/intake/FileGroupDescriptor.h"
#include "core/intake/IntakeTexts.h"
#include "core/intake/MessageSave.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv::intake;

namespace {

// A stream that announces one size and holds another, and records each read's request.
class CountingStream : public ContentStream {
public:
    CountingStream(qint64 announced, QByteArray data) : m_announced(announced), m_data(data) {}
    // Returns the announced figure whatever the data holds; -1 stands for a size that is not
    // known.
    qint64 size() override { return m_announced; }
    bool seekToStart() override {
        m_pos = 0;
        return true;
    }
    // The request is noted before the data is cut, so a read at the end of the data is recorded
    // too. There mid() gives an empty array, which is how the stream reports its end.
    QByteArray read(qint64 maxBytes) override {
        requests << maxBytes;
        const QByteArray out = m_data.mid(m_pos, maxBytes);
        m_pos += out.size();
        return out;
    }
    QList<qint64> requests;

private:
    qint64 m_announced;
    QByteArray m_data;
    qint64 m_pos = 0;
};

// A missing file gives a marker instead of an empty array. Without it the "empty" case could pass
// although no file was written.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(BlockCopy, ReadsAtMost131072BytesUntilSizeOrEmptyRead) {
    QTemporaryDir dir;
    QByteArray data(300000, 'x');
    // The pattern repeats after 251 bytes, which does not divide the block size, so a block that
    // is swapped or written twice changes the content.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    // All cases write to this one target, so each copy must replace the longer or shorter file
    // left by the case before.
    const QString target = dir.filePath("copy.eml");

    struct Case {
        const char* what;
        qint64 announced;
        QByteArray held;
        QByteArray written;
        // Reads that brought data. 300000 bytes are 131072 + 131072 + 37856, so 3; 200000 are
        // 131072 + 68928, so 2. The stream that ends early gives 131072 + 8928 and also counts 2,
        // although the announced size was not reached.
        int reads;
    } cases[] = {
        {"exact size", data.size(), data, data, 3},
        {"stream holds more than announced", 200000, data, data.left(200000), 2},
        {"stream ends early", data.size(), data.left(140000), data.left(140000), 2},
        {"size unknown", -1, data, data, 3},
        {"empty", 0, {}, {}, 0},
    };
    for (const Case& c : cases) {
        CountingStream s(c.announced, c.held);
        auto r = copyInBlocks(s, target);
        // Must stop the test on an error, because the lines below use the result.
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().toStdString();
        EXPECT_EQ(readAll(target), c.written) << c.what;
        EXPECT_EQ(r->reads, c.reads) << c.what;
        // The limit holds for the requests themselves, also when the size is unknown and there is
        // no remainder to work out.
        for (qint64 req : s.requests)
            EXPECT_LE(req, kCopyBlockSize) << c.what;
    }
}

TEST(BlockCopy, UnwritableTargetIsAnErrorAndLeavesNothing) {
    QTemporaryDir dir;
    BytesContentStream s("abc");
    // The parent folders do not exist and must not be created for the copy.
    const QString target = dir.filePath("no/such/folder/x.eml");
    EXPECT_FALSE(copyInBlocks(s, target).ok());
    EXPECT_FALSE(QFile::exists(target));
}

TEST(FileGroupDescriptor, RoundTripAndDamage) {
    // The first size does not fit in 32 bits, so both halves of the size field have to survive.
    // The second entry has no known size, and its folder parts come back unchanged: the parser
    // does not clean names.
    const QList<VirtualFileEntry> entries = {{QStringLiteral("会議の件.msg"), 5000000000LL},
                                             {QStringLiteral("..\\..\\evil.eml"), -1}};
    const QByteArray block = makeFileGroupDescriptorW(entries);
    // A count of four bytes, followed by one record of fixed size for each entry.
    EXPECT_EQ(block.size(), 4 + 2 * kFileDescriptorWSize);
    auto parsed = parseFileGroupDescriptorW(block);
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed->size(), 2);
    EXPECT_EQ(parsed->at(0).name, entries[0].name);
    EXPECT_EQ(parsed->at(0).size, 5000000000LL);
    EXPECT_EQ(parsed->at(1).name, entries[1].name);
    EXPECT_EQ(parsed->at(1).size, -1);

    // One byte short of the second record is already an error, not a shorter list.
    EXPECT_FALSE(parseFileGroupDescriptorW(block.left(block.size() - 1)).ok());
    // Too short to hold even the count.
    EXPECT_FALSE(parseFileGroupDescriptorW(QByteArray("\x01", 1)).ok());
    QByteArray huge = block;
    // The count is little-endian, so this sets its top byte and turns 2 into 0x7f000002. It has to
    // be checked against the block's length before any record is read.
    huge[3] = char(0x7f); // a count far beyond the block
    EXPECT_FALSE(parseFileGroupDescriptorW(huge).ok());
}

TEST(OpenDialogTexts, FilterAndIndexAndQuestion) {
    const QStringList entries = qtFilterEntries(kOpenFilter);
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries[0], "テキストファイル (*.txt)");
    EXPECT_EQ(entries[1], "E-Mailファイル(*.eml)");
    EXPECT_EQ(entries[5], "全てのファイル(*.*)");
    EXPECT_EQ(dialogFilterIndex(0, 6), 1); // never chosen: the mail files, not *.txt
    EXPECT_EQ(dialogFilterIndex(1, 6), 0); // chosen last time: kept
    // The stored index starts at 1 and the list at 0, so 2 becomes 1. An index beyond the six
    // entries, such as 9, falls back to the mail files like 0 does.
    EXPECT_EQ(dialogFilterIndex(2, 6), 1);
    EXPECT_EQ(dialogFilterIndex(9, 6), 1);
    // The way back, from the list's index to the stored one.
    EXPECT_EQ(mlFilterIndex(1), 2);
    EXPECT_EQ(perFileQuestion(3, "a.eml"),
              "【ファイル名】<3>\r\na.eml\r\nこのメールデータをDB登録しますか?");
    // Letter case is ignored and the last suffix alone decides, so "x.eml.txt" is not a mail.
    EXPECT_EQ(mailKindOf("X.EML"), MailKind::Eml);
    EXPECT_EQ(mailKindOf("x.Msg"), MailKind::Msg);
    EXPECT_EQ(mailKindOf("x.eml.txt"), MailKind::Other);

    // The fixed texts of the flows, compared as the literal text a user sees, so that a typo
    // in a constant cannot pass by being compared with itself.
    struct Text {
        const QString& constant;
        const char* literal;
    };
    const Text texts[] = {
        {kBatchQuestion,
         "メールデータを確認せずに一括処理しますか? \r\n[はい]:一括処理\r\n[いいえ]：確認処理"},
        {kNotMailFile, "メールファイルではありません"},
        {kContentUnreadable, "** メール内容が読めませんでした **"},
        {kStoreRefused, "このメールデータはDB更新できません"},
        {kStoreRefusedNoId, "Message-IDがないため、このメールデータはDB更新できません"},
        {kMessageIdUnknown, "MessageIDが不明です\r\nこのメールデータはDB更新できません"},
        {kDropHint, "ここにメッセージ(ファイル)をドロップしてください"},
    };
    for (const Text& t : texts)
        EXPECT_EQ(t.constant, QString::fromUtf8(t.literal)) << t.literal;
}

TEST(MessageSave, CopiesOrWritesRawTextButNeverReplaces) {
    QTemporaryDir dir;
    const QString source = dir.filePath("in.eml");
    {
        // The inner block closes the file, so its content is on disk before anything copies it.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Subject: x\r\n\r\nbody\r\n");
    }
    EXPECT_EQ(proposedSavePath("/tmp/out", "/w/mail_dat/in.eml"), "/tmp/out/in.eml");
    // Without a folder the bare file name is proposed, not a path starting with a slash.
    EXPECT_EQ(proposedSavePath("", "/w/mail_dat/in.eml"), "in.eml");

    const QString t1 = dir.filePath("saved.eml");
    EXPECT_EQ(saveMessageCopy(source, {}, t1).outcome, SaveOutcome::Copied);
    EXPECT_EQ(readAll(t1), readAll(source));

    // An existing target stays as it is, for both branches.
    const QString t2 = dir.filePath("existing.eml");
    {
        QFile f(t2);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    SaveResult r = saveMessageCopy(source, {}, t2);
    EXPECT_EQ(r.outcome, SaveOutcome::TargetExists);
    EXPECT_EQ(r.message, kSaveTargetExists);
    // An empty source path leads to the raw text branch, which must refuse an existing target as
    // well.
    EXPECT_EQ(saveMessageCopy("", {"line"}, t2).outcome, SaveOutcome::TargetExists);
    EXPECT_EQ(readAll(t2), QByteArray("keep me"));
    // Saving a file onto itself falls under the same rule, so the source is not truncated.
    EXPECT_EQ(saveMessageCopy(source, {}, source).outcome, SaveOutcome::TargetExists);

    // No source file: the raw text lines, UTF-8 without byte order mark, CR LF.
    const QString t3 = dir.filePath("raw.txt");
    // The source path is given but the file is gone, which leads to the raw text just as an empty
    // path does. The last line gets its line end too.
    EXPECT_EQ(saveMessageCopy(dir.filePath("gone.eml"), {"件名", "本文"}, t3).outcome,
              SaveOutcome::WroteRawText);
    EXPECT_EQ(readAll(t3), QStringLiteral("件名\r\n本文\r\n").toUtf8());
    EXPECT_EQ(saveMessageCopy("", {}, dir.filePath("none")).outcome, SaveOutcome::NothingToSave);
    // With neither a file nor lines to write, no empty file may appear.
    EXPECT_FALSE(QFile::exists(dir.filePath("none")));

    // A missing folder is reported as a failure; it is not created.
    EXPECT_EQ(saveMessageCopy(source, {}, dir.filePath("no/dir/x.eml")).outcome,
              SaveOutcome::Failed);
}
