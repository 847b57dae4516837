// Bulk imports into a real embedded database: Maildir, the same messages as mailboxes, a
// Thunderbird-style folder, a mixed tree, re-imports that change nothing, a cancelled run,
// and the command line with its summary and log.
#include "core/import/ImportRun.h"
#include "ImportTestSupport.h"
#include "core/import/ImportLog.h"
#include "core/store/Schema.h"
#include "core/store/Statement.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <unistd.h>

using namespace pv::import;
using namespace pv::import::test;
using namespace pv::store;

namespace {

// Runs imports against a real database file and checks them twice: by the counts the import
// returns and by the rows it leaves behind. The fixture gives each test a new temporary folder and
// database, and keeps its own connection open to read rows while runImport gets only the
// connection parameters. A test writes its mail files, imports them, compares the summary and then
// looks at stored bytes or names. Several tests import again into the same database, so their
// steps depend on the order of the earlier runs. The command-line test closes the fixture's
// connection and starts the program as a process instead.
const QString kMsgFile = QStringLiteral(PV_CORPORA_DIR "/msg/poi/58214_with_attachment.msg");

class ImportRun : public ::testing::Test {
protected:
    // The steps build on each other: the folder must exist before the database file is created in
    // it, and the file before the connection opens. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_db = m_dir.filePath(QStringLiteral("test.fdb"));
        auto r = createDatabaseFile(m_db);
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        ConnectionParams p;
        p.path = m_db;
        m_conn.setParams(p);
        ASSERT_TRUE(m_conn.open().ok());
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The small default batch makes a run over the 40-message corpus span several batches, so the
    // counts have to add up across them. Hooks are optional; only the cancel test passes them.
    ImportSummary import(const QStringList& paths, ImportHooks hooks = {}, int batch = 7) {
        ImportOptions options;
        options.batchSize = batch;
        return runImport(m_conn.params(), paths, options, hooks);
    }

    // Counts the rows of a table, or gives -1 when any step fails, so a failed query cannot pass
    // for an empty table. Each call begins a new transaction and so sees what the imports have
    // committed up to then. The table name becomes part of the SQL text, since a name cannot be a
    // parameter; pass literals only.
    qint64 rows(const char* table) {
        auto tx = m_conn.begin();
        if (!tx) return -1;
        auto s =
            Statement::prepare(*tx, QStringLiteral("select count(*) from ") + QLatin1String(table));
        if (!s) return -1;
        auto c = s->open();
        if (!c || !c->next().value()) return -1;
        return c->integer(0);
    }

    // The stored bytes of the message with this id.
    QByteArray storedBytes(const QString& id) {
        auto tx = m_conn.begin();
        auto s = Statement::prepare(
            *tx, QStringLiteral("select MailDat from Message_DatTBL where Message_ID = :id"));
        s->setText(QStringLiteral("id"), id);
        auto c = s->open();
        // A missing row gives empty bytes instead of a failure. The hostile tree test relies on
        // this to show that a mail was not stored.
        if (!c || !c->next().value()) return {};
        return c->blobBytes(0).value();
    }
    // Joins the name and extension columns with a bar, so one comparison checks both and where
    // they divide. A name of "x.eml" with the extension ".eml" reads "x.eml|.eml".
    QString storedName(const QString& id) {
        auto tx = m_conn.begin();
        auto s = Statement::prepare(
            *tx, QStringLiteral("select Message_FileName || '|' || Message_FileExt from "
                                "Message_DatTBL where Message_ID = :id"));
        s->setText(QStringLiteral("id"), id);
        auto c = s->open();
        if (!c || !c->next().value()) return {};
        return c->text(0);
    }

    // Declared before the connection, so it is destroyed after it: members go in reverse order,
    // and the database must be closed before its folder is removed.
    QTemporaryDir m_dir;
    QString m_db;
    Connection m_conn;
};

// Text for failure messages: the summary with its refusal lines, so that a wrong count also shows
// which file was refused and why.
std::string describe(const ImportSummary& s) {
    return summaryLines(s).join(QLatin1Char('\n')).toStdString();
}

// Four sources go into one database in turn, and each expected count rests on the state the run
// before it left. Reordering the imports changes every number below.
TEST_F(ImportRun, MaildirThenSameMessagesAsMailboxesNeverDouble) {
    const int count = buildCorpus(m_dir.path(), 40);
    if (count == 0) GTEST_SKIP() << "gen_corpus.py or python3 is not available";
    const int maildirCount = count - 2; // the mailboxes hold two messages more

    auto first = import({path(QStringLiteral("maildir"))});
    EXPECT_EQ(first.counts.stored, maildirCount) << describe(first);
    EXPECT_EQ(first.counts.refused, 0) << describe(first);
    EXPECT_EQ(first.counts.skipped, 0) << describe(first);
    EXPECT_EQ(rows("Message_IdxTbl"), maildirCount);
    EXPECT_EQ(rows("Message_DatTBL"), maildirCount);

    auto again = import({path(QStringLiteral("maildir"))});
    EXPECT_EQ(again.counts.unchanged, maildirCount) << describe(again);
    // The total equals the unchanged count, which leaves no room for a message counted as stored,
    // updated or refused.
    EXPECT_EQ(again.counts.messages(), maildirCount);

    // The LF mailbox holds the Maildir's bytes: unchanged, plus the two new messages.
    auto lf = import({path(QStringLiteral("lf.mbox"))});
    EXPECT_EQ(lf.counts.unchanged, maildirCount) << describe(lf);
    EXPECT_EQ(lf.counts.stored, 2) << describe(lf);
    // The two extra messages are the last in the mailbox, so with a count of 42 this one is number
    // 41 and its expected bytes are in expected-lf/41.eml.
    EXPECT_EQ(storedBytes(QStringLiteral("<from-lines-1@example.com>")),
              readAll(path(QStringLiteral("expected-lf/%1.eml").arg(count - 1))));
    // A message from a mailbox is named after the mailbox and its number in it: with 42 messages
    // the last one becomes "lf.mbox-42.eml".
    EXPECT_EQ(storedName(QStringLiteral("<from-lines-2@example.com>")),
              QStringLiteral("lf.mbox-%1.eml|.eml").arg(count));

    // CRLF: the same keys with other bytes are updated in place.
    auto crlf = import({path(QStringLiteral("crlf.mbox"))});
    // The full count is expected here, as the LF run has already stored the two extra messages.
    // The row counts below stay the same because an update replaces a row and adds none.
    EXPECT_EQ(crlf.counts.updated, count) << describe(crlf);
    EXPECT_EQ(rows("Message_IdxTbl"), count);
    EXPECT_EQ(rows("Message_DatTBL"), count);
    EXPECT_EQ(storedBytes(QStringLiteral("<from-lines-1@example.com>")),
              readAll(path(QStringLiteral("expected-crlf/%1.eml").arg(count - 1))));

    // The comparison is with the bytes stored last. The CRLF form has replaced the LF form by now,
    // so the same mailbox changes nothing.
    auto crlfAgain = import({path(QStringLiteral("crlf.mbox"))});
    EXPECT_EQ(crlfAgain.counts.unchanged, count) << describe(crlfAgain);
}

TEST_F(ImportRun, ThunderbirdFolderWithIndexFilesAndMozillaHeaders) {
    const QString root = path(QStringLiteral("profile/Mail/Local Folders"));
    // Builds one mailbox entry: separator, headers and a body with one escaped line. The number
    // also becomes the last digit of the seconds, so it must stay between 0 and 9. The empty line
    // at the end belongs to the next separator and not to the message.
    auto message = [](int n, const char* status) {
        return QByteArray("From - Mon Jan  1 00:00:00 2024\nX-Mozilla-Status: ") + status +
               "\nX-Mozilla-Status2: 00000000\nMessage-ID: <tb-" + QByteArray::number(n) +
               "@example.com>\nDate: Mon, 1 Jan 2024 09:00:0" + QByteArray::number(n) +
               " +0900\nFrom: T <t@example.com>\nSubject: tb " + QByteArray::number(n) +
               "\n\n>From the body (escaped by the mail program)\n\n";
    };
    writeAll(root + "/Inbox", message(1, "0001") + message(2, "0009") + message(3, "0001"));
    writeAll(root + "/Inbox.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
    // An empty mailbox holds no message and must not turn up as a refusal or a skip either.
    writeAll(root + "/Trash", "");
    writeAll(root + "/Trash.msf", "// mork\n");
    writeAll(root + "/Inbox.sbd/Work", message(4, "0001"));
    writeAll(root + "/Inbox.sbd/Work.msf", "// mork\n");
    writeAll(root + "/popstate.dat", "# POP3 State File\n");

    auto s = import({root});
    EXPECT_EQ(s.counts.stored, 4) << describe(s);
    // The index files, the state file and the empty mailbox leave no trace in the counts; only the
    // four messages do.
    EXPECT_EQ(s.counts.refused + s.counts.skipped, 0) << describe(s);
    // The "From - " separator is gone while the status headers after it are kept as part of the
    // mail. At the end, the escaped line has lost its ">" and the empty line before the next
    // separator is dropped.
    const QByteArray stored = storedBytes(QStringLiteral("<tb-2@example.com>"));
    EXPECT_TRUE(stored.startsWith("X-Mozilla-Status: 0009\n")) << stored.toStdString();
    EXPECT_TRUE(stored.endsWith("\n\nFrom the body (escaped by the mail program)\n"))
        << stored.toStdString();
}

TEST_F(ImportRun, MixedTreeNamesEveryRefusalWithFileNumberAndReason) {
    if (!QFileInfo::exists(kMsgFile)) GTEST_SKIP() << "corpus .msg file is not available";
    const QString tree = path(QStringLiteral("tree"));
    writeAll(tree + "/a/one.eml", "Message-ID: <one@example.com>\r\nDate: Mon, 1 Jun 2020 "
                                  "10:00:00 +0900\r\nFrom: a@example.com\r\n\r\nbody\r\n");
    // The length is given because the data starts with zero bytes: 3 of them and 6 letters make 9.
    // Without it the array would end at the first zero and the file would be empty.
    writeAll(tree + "/a/broken.eml", QByteArray("\0\0\0binary", 9));
    writeAll(tree + "/a/readme.txt", "notes");
    writeAll(tree + "/b/outlook.msg", readAll(kMsgFile));
    // Three messages: the first is complete, the second has neither an id nor a date, and the
    // third has a date that cannot be parsed. One is stored and two are refused, without the bad
    // ones stopping the rest.
    writeAll(tree + "/b/box", "From x\nMessage-ID: <m1@example.com>\nDate: Mon, 1 Jun 2020 "
                              "10:00:00 +0900\n\nb\n\nFrom y\nSubject: no id\n\nb\n\n"
                              "From z\nMessage-ID: <m3@example.com>\nDate: not a date\n\nb\n");

    // The missing path is named directly, so it must be reported as a refusal. It comes last in
    // the list because the paths are taken in the order given.
    auto s = import({tree, path(QStringLiteral("missing.eml"))});
    // one.eml, outlook.msg and the first mailbox message
    EXPECT_EQ(s.counts.stored, 3) << describe(s);
    EXPECT_EQ(s.counts.skipped, 1) << describe(s);
    // Three refusals come from the tree (the broken file and messages 2 and 3 of the mailbox) and
    // one from the missing path. The indexes below rely on this order.
    ASSERT_EQ(s.refusals.size(), 3u + 1u) << describe(s);
    EXPECT_TRUE(s.refusals[0].file.endsWith("/a/broken.eml"));
    // Number 0 means the file as a whole; messages inside a mailbox count from 1.
    EXPECT_EQ(s.refusals[0].message, 0);
    EXPECT_FALSE(s.refusals[0].reason.isEmpty());
    EXPECT_TRUE(s.refusals[1].file.endsWith("/b/box"));
    EXPECT_EQ(s.refusals[1].message, 2);
    // No Message-ID is no refusal any more (a derived id); no date still is.
    EXPECT_EQ(s.refusals[1].reason, QStringLiteral("'' は正しい日付と時刻ではありません"));
    EXPECT_EQ(s.refusals[2].message, 3);
    EXPECT_TRUE(s.refusals[3].file.endsWith("missing.eml"));
    EXPECT_EQ(s.refusals[3].reason, kNotFound);
    EXPECT_TRUE(s.skips[0].file.endsWith("/a/readme.txt"));
    // The total covers the 3 stored and 4 refused messages. The skipped text file is not a message
    // and is left out.
    EXPECT_EQ(s.counts.messages(), 3 + 4);
    const QStringList lines = summaryLines(s);
    EXPECT_TRUE(lines.contains(
        QStringLiteral("refused: %1/b/box (message 2): '' は正しい日付と時刻ではありません")
            .arg(tree)))
        << describe(s);

    // The three mails stored before are recognised. The refused ones are tried again but must not
    // add or change a row.
    auto again = import({tree});
    EXPECT_EQ(again.counts.unchanged, 3) << describe(again);
    EXPECT_EQ(again.counts.stored + again.counts.updated, 0);
}

TEST_F(ImportRun, CancelledRunKeepsWhatWasCommitted) {
    QByteArray box;
    for (int n = 0; n < 60; ++n)
        box += "From x\nMessage-ID: <c" + QByteArray::number(n) +
               "@example.com>\nDate: Mon, 1 Jun 2020 10:00:00 +0900\n\nbody\n\n";
    writeAll(path(QStringLiteral("box")), box);
    // Atomic, so the count stays right even if the hook is called from several threads.
    std::atomic<int> asked{0};
    ImportHooks hooks;
    // Answers no to the first 12 calls and yes from the 13th on. That gives the upper bound of 12
    // stored messages checked below.
    hooks.cancelled = [&] { return ++asked > 12; };
    // With batches of 5, whole batches can be committed before the 13th question, so the run ends
    // with some messages stored and not with none.
    auto s = import({path(QStringLiteral("box"))}, hooks, 5);
    EXPECT_TRUE(s.cancelled);
    EXPECT_GT(s.counts.stored, 0) << describe(s);
    EXPECT_LE(s.counts.stored, 12) << describe(s);
    EXPECT_EQ(rows("Message_IdxTbl"), s.counts.stored); // every counted message was committed
    auto rest = import({path(QStringLiteral("box"))});
    EXPECT_EQ(rest.counts.unchanged, s.counts.stored) << describe(rest);
    // The two runs together must cover the mailbox exactly: if the first stored 10 messages, the
    // second finds 10 unchanged and stores 50.
    EXPECT_EQ(rest.counts.stored, 60 - s.counts.stored) << describe(rest);
    EXPECT_FALSE(rest.cancelled);
}

TEST_F(ImportRun, CommandLinePrintsTheSummaryAndWritesTheLog) {
    writeAll(path(QStringLiteral("in/one.eml")),
             "Message-ID: <cli@example.com>\nDate: Mon, 1 Jun 2020 10:00:00 +0900\n\nb\n");
    // This message has no date, which is what gets it refused; the missing id alone would not.
    writeAll(path(QStringLiteral("in/box")), "From x\nSubject: no id\n\nb\n");
    m_conn.close(); // the command opens the database itself
    const QString data = path(QStringLiteral("data"));
    auto run = [&](const QStringList& args, QByteArray* out) {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("POSTVAULT_USER_DATA_DIR"), data);
        // Points the home, temporary and XDG folders into the test's own folder, so the program
        // neither reads nor changes the settings of the user running the tests. HOME, for example,
        // becomes the subfolder "home".
        for (const char* name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                 "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString folder = path(QString::fromLatin1(name).toLower());
            QDir().mkpath(folder);
            env.insert(QString::fromLatin1(name), folder);
        }
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PV_CLI_PATH), args);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda must
        // return the exit code.
        EXPECT_TRUE(p.waitForFinished(60000));
        *out = p.readAllStandardOutput();
        return p.exitCode();
    };
    QByteArray out;
    // The exit code sums up the run: 1 here because a message was refused, although the other was
    // stored. Below, 0 stands for a run without refusals and 2 for a command without anything to
    // import.
    EXPECT_EQ(
        run({QStringLiteral("import"), path(QStringLiteral("in")), QStringLiteral("--db"), m_db},
            &out),
        1);
    EXPECT_TRUE(out.contains("stored 1, updated 0, unchanged 0, refused 1, skipped 0"))
        << out.toStdString();
    EXPECT_TRUE(
        out.contains("refused: " + path(QStringLiteral("in/box")).toUtf8() + " (message 1): "))
        << out.toStdString();
    // The log goes into the folder named by POSTVAULT_USER_DATA_DIR, which is why the lambda sets
    // that variable.
    const QByteArray log = readAll(data + "/import.log");
    EXPECT_TRUE(log.contains("stored 1, updated 0, unchanged 0, refused 1")) << log.toStdString();

    EXPECT_EQ(run({QStringLiteral("import"), path(QStringLiteral("in/one.eml")),
                   QStringLiteral("--db"), m_db},
                  &out),
              0);
    EXPECT_TRUE(out.contains("stored 0, updated 0, unchanged 1")) << out.toStdString();
    EXPECT_EQ(run({QStringLiteral("import"), QStringLiteral("--db"), m_db}, &out), 2);
}

// Two files of one key pair, next to each other in source order: with identical bytes the
// second is unchanged, with other bytes the second wins; never a refusal or a wait, and the
// same outcome at every number of writers.
TEST_F(ImportRun, OneKeyHasOneWriterAndTheLastFileWinsAtEveryJobCount) {
    for (const int jobs : {1, 3, 8}) {
        SCOPED_TRACE(jobs);
        // The folder and the ids both carry the job count, as the three rounds share one database.
        // With the same ids, the second round would find its mails already stored.
        const QString folder = path(QStringLiteral("keys%1").arg(jobs));
        for (int i = 0; i < 30; ++i) {
            const QByteArray id = "<key" + QByteArray::number(jobs) + "-" + QByteArray::number(i) + "@example.com>";
            const QByteArray mail = "Message-ID: " + id + "\nDate: Mon, 1 Jun 2020 10:00:00 +0900\n\nbody\n";
            // Two digits with a leading zero keep name order equal to number order, and the
            // endings -a and -b put the two files of a key side by side with -b last.
            const QString name = QStringLiteral("/k%1").arg(i, 2, 10, QLatin1Char('0'));
            writeAll(folder + name + "-a.eml", mail);
            // Even numbers get an identical second file, odd ones a longer one. So 30 keys give 30
            // stored, 15 unchanged and 15 updated.
            writeAll(folder + name + "-b.eml", i % 2 == 0 ? mail : mail + "second copy\n");
        }
        ImportOptions options;
        options.batchSize = 4;
        options.jobs = jobs;
        const auto s = runImport(m_conn.params(), {folder}, options);
        EXPECT_EQ(s.counts.stored, 30) << describe(s);
        EXPECT_EQ(s.counts.unchanged, 15) << describe(s);
        EXPECT_EQ(s.counts.updated, 15) << describe(s);
        EXPECT_EQ(s.counts.refused, 0) << describe(s);
        // Only the odd keys have two different files, so only they can show that the -b file won.
        for (int i = 1; i < 30; i += 2)
            EXPECT_EQ(storedBytes(QStringLiteral("<key%1-%2@example.com>").arg(jobs).arg(i)),
                      readAll(folder + QStringLiteral("/k%1-b.eml").arg(i, 2, 10, QLatin1Char('0'))));
    }
}

// Every kind of entry a walk passes over is counted with its reason, and the mail among them
// (a name that is no UTF-8 included) is stored.
TEST_F(ImportRun, HostileTreeStoresItsMailAndCountsWhatItPassedOver) {
    const QString root = path(QStringLiteral("tree"));
    auto mail = [](const char* id) {
        return QByteArray("Message-ID: <") + id + "@example.com>\nDate: Mon, 1 Jun 2020 10:00:00 +0900\n\nb\n";
    };
    writeAll(root + "/a/one.eml", mail("one"));
    writeAll(root + "/plain/1700000000.M1P1.host:2,S", mail("maildir-name"));
    // Lies beside the tree and can be reached only through the link "out". It must not be stored.
    writeAll(path(QStringLiteral("outside/o.eml")), mail("outside"));
    const QByteArray r = QFile::encodeName(root);
    ASSERT_EQ(::symlink(".", (r + "/a/loop").constData()), 0);
    ASSERT_EQ(::symlink("..", (r + "/a/up").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("outside"))).constData(),
                        (r + "/out").constData()), 0);
    {
        const QByteArray odd = mail("odd-name");
        // Opened with fopen to put the raw byte 0xE9 into the name. Alone before a dot it is not
        // valid UTF-8, so a QString could not carry the name unchanged.
        FILE* f = std::fopen((r + "/caf\xe9.eml").constData(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(odd.constData(), 1, size_t(odd.size()), f);
        std::fclose(f);
    }
    const auto s = import({root});
    EXPECT_EQ(s.counts.stored, 3) << describe(s);
    // The three links are the skips: one to its own folder, one to the parent folder and one out
    // of the tree.
    EXPECT_EQ(s.counts.skipped, 3) << describe(s);
    EXPECT_EQ(s.counts.refused, 0) << describe(s);
    EXPECT_EQ(storedBytes(QStringLiteral("<odd-name@example.com>")), mail("odd-name"));
    // The flags after the colon are cut off and ".eml" is added, so the stored name works as an
    // ordinary mail file name.
    EXPECT_EQ(storedName(QStringLiteral("<maildir-name@example.com>")),
              QStringLiteral("1700000000.M1P1.host.eml|.eml"));
    EXPECT_TRUE(storedBytes(QStringLiteral("<outside@example.com>")).isEmpty());
    ::unlink((r + "/caf\xe9.eml").constData()); // Qt cannot remove a name it cannot decode
}

// A body over the in-memory limit is stored from its file: the stored text is the whole body.
TEST_F(ImportRun, HugeBodyIsStoredWholeFromItsFile) {
    QByteArray body;
    // Builds about 13.5 million bytes. The line numbers make each line different, so a lost,
    // repeated or swapped piece would show in the comparison.
    for (int i = 0; i < 400000; ++i)
        body += "line " + QByteArray::number(i) + " of a very large body\r\n";
    // No line end follows, so a cut at the last full line would be noticed.
    body += "the last words";
    writeAll(path(QStringLiteral("huge.eml")),
             "Message-ID: <huge@example.com>\r\nDate: Mon, 1 Jun 2020 10:00:00 +0900\r\n\r\n" + body);
    const auto s = import({path(QStringLiteral("huge.eml"))});
    ASSERT_EQ(s.counts.stored, 1) << describe(s);
    auto tx = m_conn.begin();
    // Needs no condition: the database is new for this test and the import stored exactly one
    // message.
    auto st = Statement::prepare(*tx, QStringLiteral("select MailBody from Message_IdxTbl"));
    auto c = st->open();
    ASSERT_TRUE(c && c->next().value());
    // The body text is stored with LF line ends, while the file has CRLF.
    QByteArray expected = body;
    expected.replace("\r\n", "\n");
    // A plain comparison inside EXPECT_TRUE; EXPECT_EQ would try to print both bodies when they
    // differ.
    EXPECT_TRUE(c->blobBytes(0).value() == expected);
}

} // namespace
