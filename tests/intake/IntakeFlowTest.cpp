// The open and drop flows driven through a scripted host that loads with the real .eml
// reader and records every question, message, load and store in order.

#include "core/intake/IntakeFlow.h"
#include "core/message/EmlReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQueue>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv::intake;

namespace {

// An empty id leaves the Message-Id header out altogether, which is how the tests get a mail with
// a blank identifier. The subject also goes into the body, and both must stay ASCII to match the
// declared charset.
QByteArray eml(const QString& id, const QString& subject) {
    QByteArray out;
    if (!id.isEmpty()) out += "Message-Id: " + id.toUtf8() + "\r\n";
    out += "Date: Tue, 02 Jun 2020 10:15:00 +0900\r\n"
           "From: Sender <s@example.com>\r\nTo: Me <me@example.com>\r\n"
           "Subject: " +
           subject.toUtf8() +
           "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
           "body of " +
           subject.toUtf8() + "\r\n";
    return out;
}

// A failed open is reported but does not stop the test, and the path is returned all the same.
// WriteOnly truncates, so writing a name again replaces the old content, and the file is closed
// before the caller uses the path.
QString writeFile(const QString& dir, const QString& name, const QByteArray& bytes) {
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Records the flow's calls as "ask:<text>", "inform:<text>", "load:<file name>",
// "store:<Message_ID>", "status:<text>".
class ScriptedHost : public IntakeHost {
public:
    // Tests compare the whole list, so an extra, missing or swapped call fails them.
    QStringList log;
    // Each question takes one answer from the front, so the list must follow the order in which
    // the flow asks.
    QList<bool> answers; // empty: the preselected button
    // Replaced by each load, and read by the store and identifier calls, which therefore refer to
    // the file loaded last.
    pv::message::MessageRecord record;
    // Full paths, because the log has file names alone and cannot tell a working copy from its
    // source.
    QStringList loadedPaths;
    QStringList storedSubjects;

    bool askYesNo(const QString& text, bool defaultYes) override {
        log << QStringLiteral("ask:") + text;
        return answers.isEmpty() ? defaultYes : answers.takeFirst();
    }
    void inform(const QString& text) override { log << QStringLiteral("inform:") + text; }
    // The empty overrides leave no trace in the log, so no test depends on when they are called.
    void prepareNextFile() override {}
    bool loadMessage(const QString& path, MailKind kind) override {
        loadedPaths << path;
        log << QStringLiteral("load:") + QFileInfo(path).fileName();
        // The reader's own verdict is passed on: for an empty .eml it is false, and the flow then
        // leaves out the store question.
        if (kind == MailKind::Eml) {
            const auto eml = pv::message::readEml(path);
            record = eml.record;
            return eml.opened;
        }
        // A .msg is not parsed here. Resetting the record keeps the identifier of the message
        // before it from being taken for this one's.
        record = {};
        record.SourceFile = path;
        return true;
    }
    void enableStoreActions() override {}
    void disableStore() override {}
    QString currentMessageId() const override { return record.Message_ID; }
    void storeCurrent() override {
        log << QStringLiteral("store:") + record.Message_ID;
        storedSubjects << record.Message_Subject;
    }
    void setStatus(const QString& text) override {
        // Progress such as "2 / 3" is kept apart so that it does not clutter the log. Other status
        // texts, such as the refusal of a blank identifier, stay in the log because their place in
        // the order matters.
        if (!text.contains(QLatin1String(" / ")))
            log << QStringLiteral("status:") + text;
        else
            progress << text;
    }
    void showTextView() override {}
    void pause(unsigned) override {}
    QStringList progress;
};

class IntakeFlowTest : public ::testing::Test {
protected:
    // The source and work folders are siblings, so a path shows at once whether a file was copied
    // or read in place. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        src = dir.filePath(QStringLiteral("src"));
        work = dir.filePath(QStringLiteral("mail_dat"));
        QDir().mkpath(src);
        QDir().mkpath(work);
    }
    // Each call writes the files again with the same content, so calling it twice in one test does
    // no harm.
    QStringList threeEml() {
        return {writeFile(src, "a.eml", eml("<a@x>", "A")),
                writeFile(src, "b.eml", eml("<b@x>", "B")),
                writeFile(src, "c.eml", eml("<c@x>", "C"))};
    }
    // Deleted with its content when the fixture goes. GoogleTest builds a new fixture for each
    // test, so no files carry over.
    QTemporaryDir dir;
    QString src, work;
    ScriptedHost host;
};

// The number is the count of files left, this one included: of three files the first is asked
// about with 3, the last with 1.
QString q(int n, const char* name) {
    return QStringLiteral("ask:") + perFileQuestion(n, QString::fromUtf8(name));
}

} // namespace

TEST_F(IntakeFlowTest, OpenThreeNoToBatchAsksEachAfterItWasShown) {
    host.answers = {false, true, false, true}; // batch No, then a: Yes, b: No, c: Yes
    const FlowSummary s = runOpenFlow(host, threeEml(), work);
    // a.eml is loaded before the batch question, so the user decides with the first mail in view.
    // The No for b.eml leaves out its store, yet the count still falls from 2 to 1 for c.eml.
    const QStringList want = {"load:a.eml", "ask:" + kBatchQuestion, q(3, "a.eml"), "store:<a@x>",
                              "load:b.eml", q(2, "b.eml"),           "load:c.eml",  q(1, "c.eml"),
                              "store:<c@x>"};
    EXPECT_EQ(host.log, want);
    EXPECT_FALSE(s.batch);
    EXPECT_EQ(s.stored, 2);
    // Progress counts files handled, not files stored: it reaches 3 although s.stored is 2.
    EXPECT_EQ(host.progress, (QStringList{"1 / 3", "2 / 3", "3 / 3"}));
}

TEST_F(IntakeFlowTest, OpenThreeYesToBatchStoresAllWithoutMoreQuestions) {
    host.answers = {true};
    const FlowSummary s = runOpenFlow(host, threeEml(), work);
    // The one answer is used up by the batch question. Any later question would appear here as a
    // further "ask:" entry.
    const QStringList want = {"load:a.eml", "ask:" + kBatchQuestion, "store:<a@x>",
                              "load:b.eml", "store:<b@x>",           "load:c.eml",
                              "store:<c@x>"};
    EXPECT_EQ(host.log, want);
    EXPECT_TRUE(s.batch);
    // The subjects show that each store ran while its own mail was the current record, not three
    // times with the same one.
    EXPECT_EQ(host.storedSubjects, (QStringList{"A", "B", "C"}));
}

TEST_F(IntakeFlowTest, OpenStartingWithTextFileNeverAsksTheBatchQuestion) {
    QStringList files = threeEml();
    // The text file takes the place of a.eml, so three files are still passed in and the first
    // per-file question carries the number 2.
    files[0] = writeFile(src, "note.txt", "plain text\r\n");
    host.answers = {true, true};
    runOpenFlow(host, files, work);
    const QStringList want = {"inform:" + kNotMailFile,
                              "load:b.eml",
                              q(2, "b.eml"),
                              "store:<b@x>",
                              "load:c.eml",
                              q(1, "c.eml"),
                              "store:<c@x>"};
    EXPECT_EQ(host.log, want);
}

// An .eml that is no mail (here empty) is loaded, says so itself, and is then treated like a
// file of another type: no batch question, no store question, the counts go on without it.
TEST_F(IntakeFlowTest, AFileThatIsNoMailGetsNoStoreQuestion) {
    QStringList files = threeEml();
    // With no bytes the reader does not open it. The load is logged, but no "inform:" entry
    // follows, unlike for note.txt.
    files[0] = writeFile(src, "empty.eml", "");
    host.answers = {true, true};
    runOpenFlow(host, files, work);
    QStringList want = {"load:empty.eml", "load:b.eml",  q(2, "b.eml"), "store:<b@x>",
                        "load:c.eml",     q(1, "c.eml"), "store:<c@x>"};
    EXPECT_EQ(host.log, want);

    host.log.clear();
    host.answers = {true};
    // The same rule in the drop flow, with a file of blank lines instead of an empty one. The
    // blank file uses up one of the two places, so b.eml is asked about with 1.
    const QStringList dropped = {writeFile(src, "blank.eml", "\r\n\r\n"),
                                 writeFile(src, "b.eml", eml("<b@x>", "B"))};
    runDropFlow(host, dropItemsFromFiles(dropped), work);
    want = {"load:blank.eml", "load:b.eml", q(1, "b.eml"), "store:<b@x>"};
    EXPECT_EQ(host.log, want);
}

TEST_F(IntakeFlowTest, OpenOneFileAsksNothingAndMsgGetsAWorkingCopy) {
    // The upper-case extension must still count as .msg. The content may be anything, since the
    // scripted host does not parse this kind.
    const QString msg = writeFile(src, "Outlook.MSG", "not really a compound file");
    runOpenFlow(host, {msg}, work);
    EXPECT_EQ(host.log, QStringList{"load:Outlook.MSG"});
    ASSERT_EQ(host.loadedPaths.size(), 1);
    EXPECT_EQ(QFileInfo(host.loadedPaths[0]).absolutePath(), QFileInfo(work).absoluteFilePath());
    QFile copy(host.loadedPaths[0]);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("not really a compound file"));

    // A second open of the same name replaces the copy; an .eml is read in place.
    host.log.clear();
    // The new content is shorter than the 26 bytes copied before, so a copy that merely overwrote
    // the start would leave a tail and fail the comparison below.
    writeFile(src, "Outlook.MSG", "second");
    runOpenFlow(host, {msg, threeEml()[0]}, work);
    QFile again(QDir(work).filePath("Outlook.MSG"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("second"));
    EXPECT_EQ(host.loadedPaths.last(), QDir(src).filePath("a.eml"));
}

TEST_F(IntakeFlowTest, OpenWithUnreadableMsgReportsAndSkipsIt) {
    // This file is never created, so the copy into the work folder has no source to read.
    const QString missing = QDir(src).filePath("gone.msg");
    host.answers = {true};
    runOpenFlow(host, {missing, threeEml()[0], threeEml()[1]}, work);
    EXPECT_EQ(host.log.first(), "inform:" + kContentUnreadable);
    // The unreadable file was the first one, and the batch question is not made up for at the
    // second.
    EXPECT_FALSE(host.log.contains("ask:" + kBatchQuestion));
    // A failed copy must not leave an empty file behind.
    EXPECT_FALSE(QFileInfo::exists(QDir(work).filePath("gone.msg")));
}

TEST_F(IntakeFlowTest, DropOfOneMessageShowsItAndAsksNothing) {
    const QString a = writeFile(src, "a.eml", eml("<a@x>", "A"));
    const FlowSummary s = runDropFlow(host, dropItemsFromFiles({a}), work);
    EXPECT_EQ(host.log, QStringList{"load:a.eml"});
    EXPECT_EQ(s.stored, 0);
    // A dropped .eml is loaded from a copy in the work folder, whereas the open flow reads it in
    // place.
    EXPECT_EQ(host.record.SourceFile, QDir(work).filePath("a.eml"));
}

TEST_F(IntakeFlowTest, DropStartingWithPdfEndsAfterTheMessage) {
    // The mail behind the PDF is neither loaded nor copied: a drop ends at such a first item,
    // while the open flow skips it and goes on.
    const QStringList files = {writeFile(src, "doc.pdf", "%PDF-1.4"), threeEml()[0]};
    runDropFlow(host, dropItemsFromFiles(files), work);
    EXPECT_EQ(host.log, QStringList{"inform:" + kNotMailFile});
    EXPECT_TRUE(QDir(work).isEmpty());
}

TEST_F(IntakeFlowTest, DropInBatchSkipsBlankIdentifierWithStatusText) {
    const QStringList files = {writeFile(src, "noid.eml", eml("", "N")),
                               writeFile(src, "b.eml", eml("<b@x>", "B"))};
    host.answers = {true};
    runDropFlow(host, dropItemsFromFiles(files), work);
    // In a batch the refusal is a status text rather than a message, so nobody has to confirm it
    // and b.eml follows at once.
    const QStringList want = {"load:noid.eml", "ask:" + kBatchQuestion, "status:" + kStoreRefusedNoId,
                              "load:b.eml", "store:<b@x>"};
    EXPECT_EQ(host.log, want);
}

TEST_F(IntakeFlowTest, DropPerFileQuestionRefusesBlankIdentifier) {
    const QStringList files = {writeFile(src, "noid.eml", eml("", "N")),
                               writeFile(src, "b.eml", eml("<b@x>", "B")),
                               writeFile(src, "c.eml", eml("<c@x>", "C"))};
    // In order: batch No, noid.eml Yes, b.eml No, c.eml Yes.
    host.answers = {false, true, false, true};
    runDropFlow(host, dropItemsFromFiles(files), work);
    // The identifier is checked after the Yes, so noid.eml is asked about first and refused
    // afterwards. The refusal ends neither the flow nor the count.
    const QStringList want = {
        "load:noid.eml", "ask:" + kBatchQuestion, q(3, "noid.eml"), "inform:" + kMessageIdUnknown,
        "load:b.eml",    q(2, "b.eml"),           "load:c.eml",     q(1, "c.eml"),
        "store:<c@x>"};
    EXPECT_EQ(host.log, want);
}

TEST_F(IntakeFlowTest, DropItemWithoutContentIsSkipped) {
    QList<DropItem> items = dropItemsFromFiles({writeFile(src, "a.eml", eml("<a@x>", "A"))});
    // The second member, which opens the content, is left empty, so there is nothing to copy.
    items.prepend(DropItem{QStringLiteral("empty.eml"), {}});
    host.answers = {true};
    runDropFlow(host, items, work);
    // The skipped item still counted: the batch question is only asked while none has passed.
    const QStringList want = {"inform:" + kContentUnreadable, "load:a.eml", q(1, "a.eml"),
                              "store:<a@x>"};
    EXPECT_EQ(host.log, want);
}

TEST_F(IntakeFlowTest, DroppedNameWithFolderPartsLandsInsideWorkFolder) {
    QList<DropItem> items;
    const QByteArray bytes = eml("<e@x>", "E");
    // The lambda holds its own copy of the bytes, so it does not depend on the local variable.
    items.append(DropItem{QStringLiteral("../../evil.eml"),
                          [bytes] { return std::make_unique<BytesContentStream>(bytes); }});
    runDropFlow(host, items, work);
    ASSERT_EQ(host.loadedPaths.size(), 1);
    EXPECT_EQ(host.loadedPaths[0], QDir(work).filePath("evil.eml"));
    // Joined as it stands, the name would climb from mail_dat through the temporary folder to that
    // folder's parent. Both places are checked.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("evil.eml")));
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path() + "/..").filePath("evil.eml")));
    EXPECT_EQ(host.record.Message_ID, "<e@x>");
}

TEST_F(IntakeFlowTest, SameNameTwiceInOneDropKeepsBothCopies) {
    QList<DropItem> items;
    // The two mails share name and subject and differ in the identifier alone, which is what tells
    // the copies apart below.
    for (const char* id : {"<1@x>", "<2@x>"}) {
        const QByteArray bytes = eml(id, "S");
        items.append(DropItem{QStringLiteral("Same.eml"),
                              [bytes] { return std::make_unique<BytesContentStream>(bytes); }});
    }
    host.answers = {true};
    runDropFlow(host, items, work);
    ASSERT_EQ(host.loadedPaths.size(), 2);
    EXPECT_NE(host.loadedPaths[0], host.loadedPaths[1]);
    // The last item ends up under the dropped name, and the first one under a different path.
    EXPECT_EQ(QFileInfo(host.loadedPaths[1]).fileName(), "Same.eml");
    // Both files are read again after the flow has ended, so the second copy cannot have
    // overwritten the first.
    EXPECT_EQ(pv::message::readEml(host.loadedPaths[0]).record.Message_ID, "<1@x>");
    EXPECT_EQ(pv::message::readEml(host.loadedPaths[1]).record.Message_ID, "<2@x>");
    EXPECT_EQ(host.log.filter("store:"), (QStringList{"store:<1@x>", "store:<2@x>"}));
}

TEST_F(IntakeFlowTest, CancelledBatchStopsBeforeTheNextFile) {
    class Closing : public ScriptedHost {
    public:
        // Turns true as soon as the first load is recorded, so the cancel falls in the middle of
        // the first file.
        bool cancelled() const override { return loadedPaths.size() >= 1; }
    } closing;
    closing.answers = {true};
    const FlowSummary s = runOpenFlow(closing, threeEml(), work);
    EXPECT_TRUE(s.cancelled);
    // The flow stops even before the batch question, so the prepared Yes is not used and nothing
    // is stored.
    EXPECT_EQ(closing.log, QStringList{"load:a.eml"});
}

TEST_F(IntakeFlowTest, WithoutWorkFolderNothingIsCopiedAnywhere) {
    const QString a = writeFile(src, "a.eml", eml("<a@x>", "A"));
    const QString m = writeFile(src, "m.msg", "x");
    const QString cwd = QDir::currentPath();
    // An empty folder name could resolve to the current directory, so that is moved to a place
    // where a stray copy would be found below. It belongs to the whole process and must be put
    // back for the tests that follow.
    QDir::setCurrent(dir.path());
    runDropFlow(host, dropItemsFromFiles({a}), QString());
    runOpenFlow(host, {m}, QString());
    QDir::setCurrent(cwd);
    // One message for each flow and no load: without a working copy the original is not shown
    // instead.
    EXPECT_EQ(host.log, (QStringList{"inform:" + kWorkCopyFailed, "inform:" + kWorkCopyFailed}));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.eml")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("m.msg")));
}
