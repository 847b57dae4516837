// Sending through a mail program: Thunderbird's -compose argument list (fake Thunderbird),
// the keystroke only into Thunderbird's compose window (Xvfb windows), a sendmail-compatible
// program (fake sendmail).
#include "SendTestSupport.h"

#include "core/send/MailPrograms.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QThread>

using namespace pv::send;
using namespace sendtest;

namespace {

const QString kFakeThunderbird = QStringLiteral(PV_SEND_TEST_DIR "/fake-thunderbird");
const QString kFakeSendmail = QStringLiteral(PV_SEND_TEST_DIR "/fake-sendmail");

// The recorded arguments of one fake Thunderbird call.
QStringList recordedArguments(const QString& file) {
    // The file holds the number of arguments on its first line, then the arguments, each ended by
    // a NUL. Line breaks inside an argument therefore survive.
    const QByteArray raw = fileBytes(file);
    const qsizetype nl = raw.indexOf('\n');
    QList<QByteArray> parts = raw.mid(nl + 1).split('\0');
    // The last NUL leaves one empty part after it. Only that one is removed, so an empty last
    // argument would still be counted.
    if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    QStringList args;
    for (const QByteArray& p : parts)
        args << QString::fromUtf8(p);
    // Compares the count the fake program wrote with what was parsed.
    EXPECT_EQ(raw.left(nl).toInt(), args.size());
    return args;
}

// A private Xvfb for one test, on a display number of its own.
class PrivateX {
public:
    // Tries up to 20 display numbers and returns false if Xvfb is not installed or none of them
    // comes up. The caller then skips its test.
    bool start() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) return false;
        for (int attempt = 0; attempt < 20; ++attempt) {
            // Gives numbers from 200 to 899. The process id spreads test processes that run at the
            // same time: id 1000 starts at 200 (7000 % 700 is 0) and tries 231 next.
            const int n = 200 + int((QCoreApplication::applicationPid() * 7 + attempt * 31) % 700);
            // An existing socket file means that another server holds this display.
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) continue;
            m_process.start(QStringLiteral("Xvfb"),
                            {QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("640x480x24")});
            if (!m_process.waitForStarted(5000)) return false;
            // The socket appears once the server accepts clients. The wait is at most 100 times 50
            // ms, about 5 seconds.
            for (int i = 0; i < 100; ++i) {
                if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                    m_display = QStringLiteral(":%1").arg(n);
                    // Set in this process's environment, from which the programs started later
                    // inherit it.
                    qputenv("DISPLAY", m_display.toUtf8());
                    QThread::msleep(200);
                    return true;
                }
                // The server has ended already, for example because another one took the number in
                // the meantime. The next attempt uses another number.
                if (m_process.state() != QProcess::Running) break;
                QThread::msleep(50);
            }
            m_process.kill();
            m_process.waitForFinished(2000);
        }
        return false;
    }
    // terminate() lets Xvfb remove its socket and lock file; kill() follows only if it is still
    // running after 3 seconds.
    ~PrivateX() {
        if (m_process.state() == QProcess::Running) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000)) m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

private:
    QProcess m_process;
    QString m_display;
};

} // namespace

TEST(ThunderbirdCompose, ExactlyTwoArgumentsWithQuotedValues) {
    QTemporaryDir dir;
    writeFile(dir.filePath("one.pdf"), "1");
    writeFile(dir.filePath("two, 'x'.pdf"), "2");
    // The entries are written as in a list file. A bare address serves as its own name in the "to"
    // value.
    struct Case {
        const char* entry;
        QStringList attachments;
        const char* to;
        const char* attachmentField; // empty: none
    } cases[] = {
        {"\"山田\" <yamada@example.jp>", {}, "to='山田 <yamada@example.jp>'", ""},
        {"bare@example.jp",
         {dir.filePath("one.pdf")},
         "to='bare@example.jp <bare@example.jp>'",
         "attachment='file://"},
        {"bare@example.jp",
         {dir.filePath("gone.pdf"), dir.filePath("one.pdf"), dir.filePath("two, 'x'.pdf")},
         "to='bare@example.jp <bare@example.jp>'",
         "two%2C%20%27x%27.pdf"},
    };
    for (const Case& c : cases) {
        SendPlan p = plan(u("\"送信者\" <me@example.jp>"), {u(c.entry)});
        p.fromName = u("送信者");
        p.templ = u("[$ToName] 様\n\"引用\", カンマ 'かっこ'\n次の行");
        p.attachments = c.attachments;
        // Builds the argument list without starting a program, so a missing attachment can be
        // tested here as well.
        const QStringList args = thunderbirdArguments(prepareMail(p, 0));
        ASSERT_EQ(args.size(), 2) << c.entry;
        EXPECT_EQ(args[0], u("-compose"));
        const QString v = args[1];
        EXPECT_TRUE(v.startsWith(u("from='送信者 <me@example.jp>',"))) << v.toStdString();
        EXPECT_TRUE(v.contains(u(c.to))) << v.toStdString();
        EXPECT_TRUE(v.contains(u("body='"))) << v.toStdString();
        // An apostrophe in the text would end the quoted value, so it becomes ’. Double quotes,
        // commas and line breaks stay as they are.
        EXPECT_TRUE(v.contains(u("\"引用\", カンマ ’かっこ’\n次の行"))) << v.toStdString();
        if (*c.attachmentField) {
            EXPECT_TRUE(v.contains(u(c.attachmentField))) << v.toStdString();
            EXPECT_FALSE(v.contains(u("gone.pdf"))) << "a missing file is not named";
        } else {
            EXPECT_FALSE(v.contains(u("attachment=")));
        }
    }
}

TEST(ThunderbirdCompose, PathAndLengthAreCheckedBeforeTheRun) {
    SendPlan p = plan(u("me@example.jp"), {u("a@example.jp")});
    // No path, a path to nothing, and a folder in place of a program: all three are reported as
    // problems, and no entry is attempted.
    for (const QString& path :
         {QString(), u("/nonexistent/thunderbird.exe"), QString(PV_SEND_TEST_DIR)}) {
        ThunderbirdSender sender({path});
        const RunReport r = runSend(p, sender, nullptr, {}, {});
        const QString problems = r.problems.join(QLatin1Char('\n'));
        EXPECT_TRUE(problems.contains(u("Thunderbird.exeのパス設定をしてください")) &&
                    problems.contains(u("ThdrPath")))
            << path.toStdString();
        EXPECT_TRUE(r.entries.isEmpty());
    }
    // The whole mail travels in one process argument, and Linux limits the length of a single
    // argument, so a text this long has to be refused before the start.
    p.templ = QString(70000, QChar(0x3042)); // 210,000 bytes in UTF-8
    ThunderbirdSender sender({kFakeThunderbird});
    const RunReport r = runSend(p, sender, nullptr, {}, {});
    ASSERT_EQ(r.problems.size(), 1);
    EXPECT_TRUE(r.problems[0].contains(u("長すぎる")));
}

TEST(ThunderbirdCompose, OpenOnlyIsReportedAsOpenedNotSent) {
    QTemporaryDir dir;
    qputenv("PV_FAKE_TB_DIR", dir.path().toUtf8());
    // The environment belongs to the whole process, so a window setting made elsewhere is removed
    // here.
    qunsetenv("PV_FAKE_TB_WINDOW");
    ThunderbirdSettings s{kFakeThunderbird};
    s.openOnly = true;
    ThunderbirdSender sender(s);
    const RunReport r = runSend(plan(u("me@example.jp"), {u("a@example.jp"), u("b@example.jp")}),
                                sender, nullptr, {}, {});
    // Two entries are counted although three windows open: the copy is not part of this number.
    EXPECT_EQ(r.count(DeliveryResult::Opened), 2);
    EXPECT_EQ(r.count(DeliveryResult::Sent), 0);
    EXPECT_TRUE(r.messageText().contains(u("作成画面を開きました")));
    // The program may write its records after runSend() has returned, so this waits up to 2.5
    // seconds for them.
    for (int i = 0; i < 50 && QDir(dir.path()).entryList({"call-*"}).size() < 3; ++i)
        QThread::msleep(50);
    EXPECT_EQ(QDir(dir.path()).entryList({"call-*"}).size(), 3); // two entries and the copy
    EXPECT_EQ(recordedArguments(dir.filePath("call-1")).size(), 2);
}

TEST(ThunderbirdKeystroke, CtrlEnterOnlyIntoThunderbirdsComposeWindow) {
    // Declared first and so destroyed last, which keeps the display up for as long as the rest of
    // the test needs it.
    PrivateX x;
    if (!x.start()) GTEST_SKIP() << "Xvfb is not available";
    QTemporaryDir dir;
    qputenv("PV_FAKE_TB_DIR", dir.path().toUtf8());
    qputenv("PV_FAKE_TB_WINDOW_PROGRAM", PV_FAKE_COMPOSE_WINDOW);

    // A compose window that takes the focus gets Ctrl+Enter.
    qputenv("PV_FAKE_TB_WINDOW", "Msgcompose thunderbird 1");
    ThunderbirdSettings s{kFakeThunderbird};
    s.focusWaitMs = 1000;
    {
        ThunderbirdSender sender(s);
        // Calls deliver() directly instead of runSend(), so there is a single window and no copy.
        const DeliveryOutcome o =
            sender.deliver(prepareMail(plan(u("me@example.jp"), {u("a@example.jp")}), 0));
        EXPECT_EQ(o.result, DeliveryResult::Sent) << o.detail.toStdString();
        QThread::msleep(300);
        const QByteArray keys = fileBytes(dir.filePath("keys-1"));
        // The order matters: Control goes down before Return and comes up after it, otherwise the
        // window would get a plain Return.
        EXPECT_TRUE(
            keys.contains("press Control_L\npress Return\nrelease Return\nrelease Control_L"))
            << keys.toStdString();
    }
    QThread::msleep(3000); // the first window closes

    // A window that does not take the focus (or is not Thunderbird's) gets nothing, and the
    // entry is reported not sent.
    for (const char* window : {"Msgcompose thunderbird 0", "xterm XTerm 1"}) {
        qputenv("PV_FAKE_TB_WINDOW", window);
        ThunderbirdSender sender(s);
        // The fake program numbers its calls. With one call so far, the first window of this run
        // writes keys-2.
        const int before = QDir(dir.path()).entryList({"call-*"}).size();
        const RunReport r =
            runSend(plan(u("me@example.jp"), {u("a@example.jp"), u("b@example.jp")}), sender,
                    nullptr, {}, {});
        // This has to be a fatal check because the first entry is read right after it.
        ASSERT_GE(r.entries.size(), 2) << window << ": the run goes on after such an entry";
        EXPECT_EQ(r.entries[0].outcome.result, DeliveryResult::Failed) << window;
        EXPECT_TRUE(r.messageText().contains(u("a@example.jp"))) << window;
        QThread::msleep(300);
        const QByteArray keys = fileBytes(dir.filePath(QStringLiteral("keys-%1").arg(before + 1)));
        // Shows that the window did appear. Without this, the missing key press could simply mean
        // that there was no window.
        EXPECT_TRUE(keys.contains("mapped")) << window;
        EXPECT_FALSE(keys.contains("press")) << window << ": " << keys.toStdString();
        // Lets these windows close, so that they cannot take part in the next round.
        QThread::msleep(3000);
    }
}

TEST(Sendmail, ArgumentsForSendmailAndMsmtp) {
    // With -t the program reads the recipients from the headers, and with -oi a line holding a
    // single dot does not end the message. The account is left out for sendmail.
    EXPECT_EQ(sendmailArguments({u("/usr/sbin/sendmail"), u("acct")}),
              (QStringList{u("-t"), u("-oi")}));
    // For msmtp the account is passed with -a. A blank one, as in the last case, counts as none.
    EXPECT_EQ(sendmailArguments({u("/usr/bin/msmtp"), u("work")}),
              (QStringList{u("-a"), u("work"), u("-t"), u("-oi")}));
    EXPECT_EQ(sendmailArguments({u("/usr/bin/msmtp"), u(" ")}), (QStringList{u("-t"), u("-oi")}));
}

TEST(Sendmail, TheBuiltMessageGoesToStandardInputAndAFailureStopsTheRun) {
    QTemporaryDir dir;
    qputenv("PV_FAKE_SENDMAIL_DIR", dir.path().toUtf8());
    qunsetenv("PV_FAKE_SENDMAIL_EXIT");
    // Used for both runs below; the fake program's behaviour is switched through the environment
    // in between.
    SendmailSender sender({kFakeSendmail, {}});
    const RunReport r = runSend(plan(u("me@example.jp"), {u("\"山田\" <yamada@example.jp> >U")}),
                                sender, nullptr, {}, {});
    EXPECT_TRUE(r.allDelivered()) << r.messageText().toStdString();
    EXPECT_EQ(fileBytes(dir.filePath("001.args")), QByteArray("-t\n-oi\n"));
    const QByteArray message = fileBytes(dir.filePath("001.eml"));
    // The line breaks on both sides show that this is the complete header line: the address stands
    // there without the display name.
    EXPECT_TRUE(message.contains("\r\nTo: yamada@example.jp\r\n"));
    EXPECT_TRUE(message.contains("charset=UTF-8"));

    // A second folder keeps the records of the failing run apart from those above.
    QTemporaryDir dir2;
    qputenv("PV_FAKE_SENDMAIL_DIR", dir2.path().toUtf8());
    // The exit code has to turn up in the entry's detail and the program's own words in the
    // message text, so that the user sees both.
    qputenv("PV_FAKE_SENDMAIL_EXIT", "75");
    qputenv("PV_FAKE_SENDMAIL_SAY", "msmtp: cannot connect to smtp.example.jp");
    const RunReport f = runSend(plan(u("me@example.jp"), {u("a@example.jp"), u("b@example.jp")}),
                                sender, nullptr, {}, {});
    // Removed before the checks, because a fatal one would leave the failure switched on for later
    // tests.
    qunsetenv("PV_FAKE_SENDMAIL_EXIT");
    qunsetenv("PV_FAKE_SENDMAIL_SAY");
    ASSERT_EQ(f.entries.size(), 1);
    EXPECT_EQ(f.entries[0].outcome.result, DeliveryResult::Failed);
    EXPECT_TRUE(f.entries[0].outcome.detail.contains(u("75")));
    EXPECT_TRUE(f.messageText().contains(u("cannot connect"))) << f.messageText().toStdString();

    SendmailSender missing({u("/nonexistent/sendmail"), {}});
    const RunReport m =
        runSend(plan(u("me@example.jp"), {u("a@example.jp")}), missing, nullptr, {}, {});
    // A program that does not exist is reported as a problem of the run and not as a failed entry.
    ASSERT_EQ(m.problems.size(), 1);
    EXPECT_TRUE(m.problems[0].contains(u("/nonexistent/sendmail")));
}
