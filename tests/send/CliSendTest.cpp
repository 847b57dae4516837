// postvault-cli send: dry run, SMTP with login and resume, the mail-program ways, usage.
#include "SendTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace sendtest;

namespace {

// What a finished command left behind, with both output streams decoded as UTF-8.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// googletest builds a new fixture for each test, so the home folder, environment and sender start
// fresh. Tests change env, me and the input files between commands. run() and start() hand over
// env as it stands at that moment, and base() does the same with me.
class CliSend : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so no command starts
        // without a folder of its own.
        ASSERT_TRUE(home.isValid());
        env = QProcessEnvironment::systemEnvironment();
        // HOME and the data and configuration folders all point into the temporary folder, which
        // keeps the command away from the real user's files.
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("POSTVAULT_USER_DATA_DIR", home.filePath("data/Kirvane/PostvaultDB"));
        // No pause between messages by default. Tests that need to catch a run between two entries
        // raise it.
        env.insert("POSTVAULT_SEND_PAUSE_MS", "0");
        QDir().mkpath(home.filePath("data/Kirvane/PostvaultDB")); // an installed program's folder
        // The list starts with a UTF-8 byte order mark and has CRLF line ends. It holds three
        // entries, so a complete run makes four messages: one for each entry and the copy to the
        // sender.
        writeFile(
            home.filePath("list.txt"),
            "\xEF\xBB\xBF\"山田\" <yamada@example.jp> >J\r\nb@example.jp\r\nc@example.jp >U\r\n");
        writeFile(home.filePath("body.txt"), u("[$ToName] 様\nご案内です。①").toUtf8());
    }
    // Runs the command; with a password, it is readable on descriptor 3 (--password-fd 3).
    CliRun run(const QStringList& args, const QByteArray& password = {}) {
        QProcess p;
        p.setProcessEnvironment(env);
        QByteArray pwFile;
        // The default argument is a null QByteArray and means no password. An empty one that is
        // not null would still be written and offered on descriptor 3.
        if (!password.isNull()) {
            pwFile = QFile::encodeName(home.filePath("pw.txt"));
            writeFile(home.filePath("pw.txt"), password + "\n");
            // The modifier runs in the child between fork and exec, where little beyond plain
            // system calls is allowed. The path is therefore encoded beforehand and captured by
            // value.
            p.setChildProcessModifier([pwFile] {
                const int fd = ::open(pwFile.constData(), O_RDONLY);
                // dup2() gives descriptor 3 without the close-on-exec flag, so the command
                // inherits it. If open() already returned 3, it must stay open, and closing it
                // would take the password away.
                if (fd >= 0 && fd != 3) {
                    ::dup2(fd, 3);
                    ::close(fd);
                }
            });
        }
        p.start(QStringLiteral(PV_CLI), QStringList{"send"} + args);
        // Waits up to two minutes. The exit code and both streams are read after that.
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // Starts the command without waiting for it.
    std::unique_ptr<QProcess> start(const QStringList& args) {
        // The caller owns the process and can kill it in the middle of a run. If an assertion ends
        // the test early, destroying the QProcess kills the child too.
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(PV_CLI), QStringList{"send"} + args);
        p->waitForStarted();
        return p;
    }
    // Lies below the folder given in POSTVAULT_USER_DATA_DIR, so the two paths have to change
    // together.
    QString logFolder() { return home.filePath("data/Kirvane/PostvaultDB/SendLog"); }
    // QDir::Time sorts the latest modification first. The result is an empty string while there is
    // no log.
    QString newestLog() {
        const QStringList logs = QDir(logFolder()).entryList({"*.log"}, QDir::Files, QDir::Time);
        return logs.isEmpty() ? QString() : logFolder() + "/" + logs.first();
    }
    // Waits until the newest log has a line "POSITION<TAB>...<TAB>WORD" (20 s at most).
    bool waitForLogLine(int position, const char* word) {
        QElapsedTimer t;
        t.start();
        // The tabs on both sides keep position 1 from matching 11. The word is compared whole with
        // the fourth field, so "sending" does not pass for "sent".
        const QString needle = QStringLiteral("\t%1\t").arg(position);
        while (t.elapsed() < 20000) {
            // The name is looked up again in each round because the command creates its log some
            // time after it starts.
            const QString log = newestLog();
            if (!log.isEmpty())
                for (const QString& line : QString::fromUtf8(fileBytes(log)).split('\n'))
                    if (line.contains(needle) && line.section('\t', 3, 3) == QLatin1String(word))
                        return true;
            QThread::msleep(20);
        }
        return false;
    }
    // Lacks a way of sending, so each test adds one or resumes from a log. me is read at the call,
    // so a new sender counts from the next base() on.
    QStringList base() {
        return {"--list",     home.filePath("list.txt"),
                "--template", home.filePath("body.txt"),
                "--subject",  u("件名①"),
                "--from",     me};
    }
    QTemporaryDir home;
    QProcessEnvironment env;
    // The process id makes the sender unique among test processes. received() picks messages by
    // this address, so other messages on the same server do not disturb the counts.
    QString me = QStringLiteral("cli-%1@example.jp").arg(QCoreApplication::applicationPid());
};

} // namespace

TEST_F(CliSend, DryRunWritesOneEmlPerEntryAndSendsNothing) {
    // The body file doubles as the attachment. It is the attachment that makes the messages
    // multipart/mixed.
    const CliRun r = run(base() + QStringList{"--dry-run", home.filePath("out"), "--attach",
                                              home.filePath("body.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    const QStringList files =
        QDir(home.filePath("out")).entryList({"*.eml"}, QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 4) << files.join(',').toStdString(); // three entries and the copy
    EXPECT_TRUE(r.out.contains(u("written"))) << r.out.toStdString();
    // The file name joins the three-digit position and the bare address; the display name 山田 is
    // not part of it.
    EXPECT_TRUE(
        fileBytes(home.filePath("out/001-yamada@example.jp.eml")).contains("multipart/mixed"));
    // The run has its log in the data folder.
    EXPECT_EQ(QDir(home.filePath("data/Kirvane/PostvaultDB/SendLog")).entryList({"*.log"}).size(),
              1);
}

TEST_F(CliSend, UsageErrors) {
    // Exit code 2 means the command line itself is wrong; 1 means a valid command was refused or
    // failed. This one names no way of sending.
    EXPECT_EQ(run(base()).exitCode, 2);
    // Two ways at once.
    EXPECT_EQ(run(base() + QStringList{"--dry-run", "x", "--smtp", "h:25"}).exitCode, 2);
    // The port is not a number.
    EXPECT_EQ(run(base() + QStringList{"--smtp", "h:port"}).exitCode, 2);
    EXPECT_EQ(run(base() + QStringList{"--via", "outlook"}).exitCode, 2);
    // A login without SMTP has no use, just as --open-only below has none without a mail program.
    EXPECT_EQ(run(base() + QStringList{"--dry-run", "x", "--user", "u"}).exitCode, 2);
    EXPECT_EQ(run(base() + QStringList{"--dry-run", "x", "--open-only"}).exitCode, 2);
    // A missing attachment stops the run before anything, naming the file.
    const CliRun r = run(base() + QStringList{"--dry-run", home.filePath("out"), "--attach",
                                              home.filePath("nope.pdf")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u("nope.pdf"))) << r.err.toStdString();
    // The output folder may exist, but it must not hold a message.
    EXPECT_FALSE(QDir(home.filePath("out")).exists() &&
                 !QDir(home.filePath("out")).entryList({"*.eml"}).isEmpty());
}

TEST_F(CliSend, SmtpWithLoginThenRejectAndResume) {
    // The test servers are optional. Without them the test is skipped rather than failed.
    if (smtpDir().isEmpty() || smtpPort("reject") == 0)
        GTEST_SKIP() << "needs the test SMTP servers";
    // Gives the client the CA certificate of the test servers for the STARTTLS connection.
    env.insert("POSTVAULT_SMTP_CA_FILE", smtpDir() + "/ca.pem");
    const CliRun ok =
        run(base() + QStringList{"--smtp",
                                 QStringLiteral("127.0.0.1:%1").arg(smtpPort("starttls_auth")),
                                 "--user", "alice", "--password-fd", "3"},
            "s3cret");
    EXPECT_EQ(ok.exitCode, 0) << ok.out.toStdString() << ok.err.toStdString();
    EXPECT_EQ(received("starttls_auth", me).size(), 4);
    EXPECT_TRUE(ok.out.contains(u("送信完了しました")));

    // A wrong password: nothing accepted, exit 1.
    const QString me2 = me;
    // A new sender, because the four messages of the good login stay on the server under the old
    // one. With the same address the check for an empty result would fail.
    me = QStringLiteral("cli2-%1@example.jp").arg(QCoreApplication::applicationPid());
    const CliRun bad =
        run(base() + QStringList{"--smtp",
                                 QStringLiteral("127.0.0.1:%1").arg(smtpPort("starttls_auth")),
                                 "--user", "alice", "--password-fd", "3"},
            "wrong");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(received("starttls_auth", me).isEmpty());

    // A reject at entry 2; resume after fixing it sends only from entry 2 on.
    me = QStringLiteral("cli3-%1@example.jp").arg(QCoreApplication::applicationPid());
    // The server refuses the second address. The list keeps three lines throughout, since the
    // resume goes by position.
    writeFile(home.filePath("list.txt"), "a@example.jp\r\nreject2@example.jp\r\nc@example.jp\r\n");
    const QString server = QStringLiteral("127.0.0.1:%1").arg(smtpPort("reject"));
    const CliRun first = run(base() + QStringList{"--smtp", server});
    EXPECT_EQ(first.exitCode, 1);
    // Only the first message was taken. The run ends at the reject, so neither entry 3 nor the
    // copy went out.
    EXPECT_EQ(received("reject", me).size(), 1);
    const QStringList logs = QDir(home.filePath("data/Kirvane/PostvaultDB/SendLog"))
                                 .entryList({"*.log"}, QDir::Files, QDir::Time);
    ASSERT_FALSE(logs.isEmpty());
    const QString log = home.filePath("data/Kirvane/PostvaultDB/SendLog/") + logs.first();
    // Only the refused line changes; entry 1 stays as the log knows it.
    writeFile(home.filePath("list.txt"), "a@example.jp\r\nb2@example.jp\r\nc@example.jp\r\n");
    const CliRun second = run(base() + QStringList{"--smtp", server, "--resume", log});
    EXPECT_EQ(second.exitCode, 0) << second.out.toStdString();
    const QList<Received> got = received("reject", me);
    ASSERT_EQ(got.size(), 4); // a, then b2, c and the copy
    // The server lists messages in order of arrival: index 0 is from the first run, so index 1 is
    // the first one the resume sent.
    EXPECT_EQ(got[1].envelope["rcpt_tos"].toArray()[0].toString(), u("b2@example.jp"));
    EXPECT_TRUE(second.out.contains(u("skipped"))) << second.out.toStdString();
}

TEST_F(CliSend, ViaSendmailAndThunderbirdOpenOnly) {
    QTemporaryDir rec;
    // The fake sendmail writes each message it gets into this folder, which makes the number of
    // files the number of messages.
    env.insert("PV_FAKE_SENDMAIL_DIR", rec.path());
    const CliRun s = run(
        base() + QStringList{"--via", "sendmail", "--sendmail", PV_SEND_TEST_DIR "/fake-sendmail"});
    EXPECT_EQ(s.exitCode, 0) << s.out.toStdString() << s.err.toStdString();
    EXPECT_EQ(QDir(rec.path()).entryList({"*.eml"}).size(), 4);

    // The options are well formed but the program does not exist, so the exit code is 1 and not 2.
    const CliRun missing =
        run(base() + QStringList{"--via", "sendmail", "--sendmail", "/nonexistent/sendmail"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(u("sendmail"))) << missing.err.toStdString();

    QTemporaryDir tb;
    env.insert("PV_FAKE_TB_DIR", tb.path());
    const CliRun t = run(base() + QStringList{"--via", "thunderbird", "--thunderbird",
                                              PV_SEND_TEST_DIR "/fake-thunderbird", "--open-only"});
    EXPECT_EQ(t.exitCode, 0) << t.out.toStdString() << t.err.toStdString();
    EXPECT_TRUE(t.out.contains(u("opened")));
    // No path is given on the command line, and the fresh home folder holds no setting for one.
    const CliRun nopath = run(base() + QStringList{"--via", "thunderbird"});
    EXPECT_EQ(nopath.exitCode, 1);
    EXPECT_TRUE(nopath.err.contains(u("Thunderbird.exeのパス設定をしてください")))
        << nopath.err.toStdString();
}

// The client is killed at several points of a run; one resume then sends exactly the rest,
// and nobody the server took a message for gets a second one.
TEST_F(CliSend, KilledMidRunThenOneResumeSendsExactlyTheRest) {
    if (smtpDir().isEmpty() || smtpPort("hostile") == 0)
        GTEST_SKIP() << "needs the test SMTP servers";
    const QString server = QStringLiteral("127.0.0.1:%1").arg(smtpPort("hostile"));
    // The names select how the server behaves and carry their position: it leaves QUIT unanswered
    // at entry 3 and holds back the reply to the message at entry 4.
    writeFile(home.filePath("list.txt"), "a@example.jp\r\nb@example.jp\r\nstallquit3@example.jp\r\n"
                                         "stalldata4@example.jp\r\ne@example.jp\r\n");
    struct KillPoint {
        const char* tag;
        int position;     // killed once this entry's log line ...
        const char* word; // ... says this
        const char* pauseMs;
        bool unknownLeft; // the entry in flight stays unknown after the resume
    };
    // After "pause" five messages remain: entries 2 to 5 and the copy. After "quit" three remain:
    // entries 4 and 5 and the copy. After "inflight" two remain: entry 5 and the copy, because
    // entry 4 may have arrived and is not sent again.
    const KillPoint points[] = {
        {"pause", 1, "sent", "3000", false},   // in the pause before entry 2
        {"quit", 3, "sent", "0", false},       // while QUIT goes unanswered
        {"inflight", 4, "sending", "0", true}, // the message left, no reply yet
    };
    for (const KillPoint& k : points) {
        SCOPED_TRACE(k.tag);
        // The tag in the sender keeps the three rounds apart on the one server.
        me = QStringLiteral("kill%1-%2@example.jp")
                 .arg(k.tag)
                 .arg(QCoreApplication::applicationPid());
        // Without this, newestLog() could return the log of the round before, and the wait below
        // could match a line in it before the new run has written anything.
        QDir(logFolder()).removeRecursively();
        env.insert("POSTVAULT_SEND_PAUSE_MS", k.pauseMs);
        auto p = start(base() + QStringList{"--smtp", server});
        ASSERT_TRUE(waitForLogLine(k.position, k.word)) << fileBytes(newestLog()).toStdString();
        // kill() gives the client no chance to tidy up, so the resume has to manage with what the
        // log already holds. Waiting for the end makes sure nothing more is written to it.
        p->kill();
        p->waitForFinished();
        const QString log = newestLog();
        auto state = pv::send::SendLog::readResume(log);
        ASSERT_TRUE(state.ok());
        // A log cut off by the kill must still be readable and must count as unfinished.
        EXPECT_FALSE(state->finished);

        env.insert("POSTVAULT_SEND_PAUSE_MS", "0");
        const CliRun r = run(base() + QStringList{"--resume", log}); // the log's way
        // An entry of unknown fate makes the resume end with 1 even though the rest was sent.
        EXPECT_EQ(r.exitCode, k.unknownLeft ? 1 : 0) << r.out.toStdString() << r.err.toStdString();
        QMap<QString, int> got;
        for (const Received& m : received("hostile", me))
            ++got[m.envelope["rcpt_tos"].toArray()[0].toString()];
        const QStringList everyone{"a@example.jp",          "b@example.jp", "stallquit3@example.jp",
                                   "stalldata4@example.jp", "e@example.jp", me};
        // value() gives 0 for a missing recipient, so this catches a lost message as well as a
        // doubled one. The size check after the loop rules out recipients who are not on the list.
        for (const QString& who : everyone)
            EXPECT_EQ(got.value(who), 1) << who.toStdString();
        EXPECT_EQ(got.size(), everyone.size());
        if (k.unknownLeft) {
            EXPECT_TRUE(r.err.contains(u("不明"))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(u("stalldata4@example.jp")));
        }
    }
}

// A run through Thunderbird is resumed through Thunderbird (never through sendmail), and a
// resume that names another way is refused with the way of the log.
TEST_F(CliSend, ResumeAfterAThunderbirdRunGoesThroughThunderbird) {
    // Both fake programs get a folder to record in, so a resume that took the wrong way would
    // leave a file in the second one.
    QTemporaryDir tb, sm;
    env.insert("PV_FAKE_TB_DIR", tb.path());
    env.insert("PV_FAKE_SENDMAIL_DIR", sm.path());
    // The pause holds the run between entries 1 and 2, long enough to kill it after exactly one
    // window was opened.
    env.insert("POSTVAULT_SEND_PAUSE_MS", "3000");
    auto p = start(base() + QStringList{"--via", "thunderbird", "--thunderbird",
                                        PV_SEND_TEST_DIR "/fake-thunderbird", "--open-only"});
    ASSERT_TRUE(waitForLogLine(1, "opened"));
    p->kill();
    p->waitForFinished();
    const QString log = newestLog();
    env.insert("POSTVAULT_SEND_PAUSE_MS", "0");

    // The refusal comes before any delivery: the error names the way of the log, and the fake
    // sendmail records nothing.
    const CliRun other = run(base() + QStringList{"--resume", log, "--via", "sendmail",
                                                  "--sendmail", PV_SEND_TEST_DIR "/fake-sendmail"});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_TRUE(other.err.contains(u("Thunderbird"))) << other.err.toStdString();
    EXPECT_TRUE(QDir(sm.path()).entryList({"*.eml"}).isEmpty());

    // Neither the way, the program path nor --open-only is repeated here.
    const CliRun r = run(base() + QStringList{"--resume", log});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(QDir(sm.path()).entryList({"*.eml"}).isEmpty()) << "never through sendmail";
    // Three entries and the copy, each opened once over both runs (the stand-in is started
    // detached and writes its record a moment later).
    QElapsedTimer t;
    t.start();
    // One call came from the killed run and three come from the resume: entries 2 and 3 and the
    // copy.
    while (QDir(tb.path()).entryList({"call-*"}).size() < 4 && t.elapsed() < 10000)
        QThread::msleep(20);
    // The loop ends as soon as there are four records. The extra wait gives a surplus fifth call
    // time to show up before the count is checked.
    QThread::msleep(200);
    EXPECT_EQ(QDir(tb.path()).entryList({"call-*"}).size(), 4)
        << r.out.toStdString() << fileBytes(log).toStdString();
    EXPECT_TRUE(r.out.contains(u("skipped")));
}

// What the CP50220 encoder cannot carry, or carries as other letters, stops the command
// with the list unless --allow-substitution; a line holding two addresses, or a sender with
// a line break, is refused with the reason.
TEST_F(CliSend, SubstitutionsAndUnsafeAddressesStopBeforeAnything) {
    // The half-width letters would be carried as full-width ones, ｶﾞ as ガ, and the emoji only as a
    // question mark. Both kinds must be listed.
    writeFile(home.filePath("body.txt"), u("[$ToName] 様\nｶﾞｲﾄﾞ🎅").toUtf8());
    const CliRun stop = run(base() + QStringList{"--dry-run", home.filePath("out")});
    EXPECT_EQ(stop.exitCode, 1);
    EXPECT_TRUE(stop.err.contains(u("🎅 → ?"))) << stop.err.toStdString();
    EXPECT_TRUE(stop.err.contains(u("ｶﾞ → ガ")));
    EXPECT_TRUE(stop.err.contains(u("--allow-substitution")));
    EXPECT_FALSE(QDir(home.filePath("out")).exists() &&
                 !QDir(home.filePath("out")).entryList({"*.eml"}).isEmpty());
    // The same input goes through once the option is given, so the substitutions were all that
    // stopped it.
    const CliRun go =
        run(base() + QStringList{"--dry-run", home.filePath("out"), "--allow-substitution"});
    EXPECT_EQ(go.exitCode, 0) << go.err.toStdString();

    // The body is replaced first, so that the refusals below cannot come from its characters.
    writeFile(home.filePath("body.txt"), u("本文").toUtf8());
    writeFile(home.filePath("list.txt"), "a@example.jp, b@example.jp\r\n");
    const CliRun two = run(base() + QStringList{"--dry-run", home.filePath("out2")});
    EXPECT_EQ(two.exitCode, 1);
    EXPECT_TRUE(two.err.contains(u("1行目"))) << two.err.toStdString();
    EXPECT_TRUE(two.err.contains(u("2つ以上のアドレス")));

    // Serves the next two runs. The addresses differ only in case and count as duplicates.
    writeFile(home.filePath("list.txt"), "a@example.jp\r\nA@example.jp\r\n");
    // The line break would let the sender's address begin a header line of its own, here a Bcc.
    me = QStringLiteral("me@x\r\nBcc: y@evil.example");
    const CliRun bcc = run(base() + QStringList{"--dry-run", home.filePath("out3")});
    EXPECT_EQ(bcc.exitCode, 1);
    EXPECT_TRUE(bcc.err.contains(u("送信元アドレス: 改行が含まれています")))
        << bcc.err.toStdString();

    me = QStringLiteral("me@example.jp");
    // A duplicate is a warning and not a refusal: the exit code is 0, and the address gets one
    // message.
    const CliRun dup = run(base() + QStringList{"--dry-run", home.filePath("out4")});
    EXPECT_EQ(dup.exitCode, 0) << dup.err.toStdString();
    EXPECT_TRUE(dup.err.contains(u("重複したアドレス"))) << dup.err.toStdString();
    EXPECT_TRUE(dup.out.contains(u("duplicate")));
    EXPECT_EQ(QDir(home.filePath("out4")).entryList({"*.eml"}).size(), 2); // a and the copy
}
