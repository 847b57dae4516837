// postvault-cli send: dry run, SMTP with login and resume, the mail-program ways, usage.
#include "SendTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <unistd.h>

using namespace sendtest;

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class CliSend : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("POSTVAULT_USER_DATA_DIR", home.filePath("data/Kirvane/PostvaultDB"));
        env.insert("POSTVAULT_SEND_PAUSE_MS", "0");
        QDir().mkpath(home.filePath("data/Kirvane/PostvaultDB")); // an installed program's folder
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
        if (!password.isNull()) {
            pwFile = QFile::encodeName(home.filePath("pw.txt"));
            writeFile(home.filePath("pw.txt"), password + "\n");
            p.setChildProcessModifier([pwFile] {
                const int fd = ::open(pwFile.constData(), O_RDONLY);
                if (fd >= 0 && fd != 3) {
                    ::dup2(fd, 3);
                    ::close(fd);
                }
            });
        }
        p.start(QStringLiteral(PV_CLI), QStringList{"send"} + args);
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QStringList base() {
        return {"--list",     home.filePath("list.txt"),
                "--template", home.filePath("body.txt"),
                "--subject",  u("件名①"),
                "--from",     me};
    }
    QTemporaryDir home;
    QProcessEnvironment env;
    QString me = QStringLiteral("cli-%1@example.jp").arg(QCoreApplication::applicationPid());
};

} // namespace

TEST_F(CliSend, DryRunWritesOneEmlPerEntryAndSendsNothing) {
    const CliRun r = run(base() + QStringList{"--dry-run", home.filePath("out"), "--attach",
                                              home.filePath("body.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    const QStringList files =
        QDir(home.filePath("out")).entryList({"*.eml"}, QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 4) << files.join(',').toStdString(); // three entries and the copy
    EXPECT_TRUE(r.out.contains(u("written"))) << r.out.toStdString();
    EXPECT_TRUE(
        fileBytes(home.filePath("out/001-yamada@example.jp.eml")).contains("multipart/mixed"));
    // The run has its log in the data folder.
    EXPECT_EQ(QDir(home.filePath("data/Kirvane/PostvaultDB/SendLog")).entryList({"*.log"}).size(),
              1);
}

TEST_F(CliSend, UsageErrors) {
    EXPECT_EQ(run(base()).exitCode, 2);
    EXPECT_EQ(run(base() + QStringList{"--dry-run", "x", "--smtp", "h:25"}).exitCode, 2);
    EXPECT_EQ(run(base() + QStringList{"--smtp", "h:port"}).exitCode, 2);
    EXPECT_EQ(run(base() + QStringList{"--via", "outlook"}).exitCode, 2);
    EXPECT_EQ(run(base() + QStringList{"--dry-run", "x", "--user", "u"}).exitCode, 2);
    EXPECT_EQ(run(base() + QStringList{"--dry-run", "x", "--open-only"}).exitCode, 2);
    // A missing attachment stops the run before anything, naming the file.
    const CliRun r = run(base() + QStringList{"--dry-run", home.filePath("out"), "--attach",
                                              home.filePath("nope.pdf")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u("nope.pdf"))) << r.err.toStdString();
    EXPECT_FALSE(QDir(home.filePath("out")).exists() &&
                 !QDir(home.filePath("out")).entryList({"*.eml"}).isEmpty());
}

TEST_F(CliSend, SmtpWithLoginThenRejectAndResume) {
    if (smtpDir().isEmpty() || smtpPort("reject") == 0)
        GTEST_SKIP() << "needs the test SMTP servers";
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
    writeFile(home.filePath("list.txt"), "a@example.jp\r\nreject2@example.jp\r\nc@example.jp\r\n");
    const QString server = QStringLiteral("127.0.0.1:%1").arg(smtpPort("reject"));
    const CliRun first = run(base() + QStringList{"--smtp", server});
    EXPECT_EQ(first.exitCode, 1);
    EXPECT_EQ(received("reject", me).size(), 1);
    const QStringList logs = QDir(home.filePath("data/Kirvane/PostvaultDB/SendLog"))
                                 .entryList({"*.log"}, QDir::Files, QDir::Time);
    ASSERT_FALSE(logs.isEmpty());
    const QString log = home.filePath("data/Kirvane/PostvaultDB/SendLog/") + logs.first();
    writeFile(home.filePath("list.txt"), "a@example.jp\r\nb2@example.jp\r\nc@example.jp\r\n");
    const CliRun second = run(base() + QStringList{"--smtp", server, "--resume", log});
    EXPECT_EQ(second.exitCode, 0) << second.out.toStdString();
    const QList<Received> got = received("reject", me);
    ASSERT_EQ(got.size(), 4); // a, then b2, c and the copy
    EXPECT_EQ(got[1].envelope["rcpt_tos"].toArray()[0].toString(), u("b2@example.jp"));
    EXPECT_TRUE(second.out.contains(u("skipped"))) << second.out.toStdString();
}

TEST_F(CliSend, ViaSendmailAndThunderbirdOpenOnly) {
    QTemporaryDir rec;
    env.insert("PV_FAKE_SENDMAIL_DIR", rec.path());
    const CliRun s = run(
        base() + QStringList{"--via", "sendmail", "--sendmail", PV_SEND_TEST_DIR "/fake-sendmail"});
    EXPECT_EQ(s.exitCode, 0) << s.out.toStdString() << s.err.toStdString();
    EXPECT_EQ(QDir(rec.path()).entryList({"*.eml"}).size(), 4);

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
    const CliRun nopath = run(base() + QStringList{"--via", "thunderbird"});
    EXPECT_EQ(nopath.exitCode, 1);
    EXPECT_TRUE(nopath.err.contains(u("Thunderbird.exeのパス設定をしてください")))
        << nopath.err.toStdString();
}
