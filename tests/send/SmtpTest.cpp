// Direct SMTP against the real servers of smtp_servers.py (started by the ctest fixture):
// TLS and login rules, one DATA per recipient, rejects, resume, certificates, timeouts.
#include "SendTestSupport.h"

#include "core/send/Senders.h"

#include <gtest/gtest.h>

using namespace pv::send;
using namespace sendtest;

namespace {

// Skips the test when PV_SMTP_DIR is not set or ports.json has no starttls_auth entry, for which
// smtpPort gives 0. That one server is looked up as a sign for all of them. It is a macro because
// GTEST_SKIP returns from the function it stands in, so it has to expand in the test body itself.
#define REQUIRE_SERVERS()                                                                          \
    if (smtpDir().isEmpty() || smtpPort("starttls_auth") == 0)                                     \
    GTEST_SKIP() << "needs the test SMTP servers (ctest fixture send_smtp)"

// Builds settings for one of the local servers, with the port looked up by the server's name.
// Tests change single fields afterwards, so that each differs from a working setup in the one
// point it checks.
SmtpSettings settingsFor(const char* server, TlsMode tls, bool login = true) {
    SmtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = QString::number(smtpPort(server));
    s.tls = tls;
    // The servers' certificates are checked against this authority. The last part of
    // BadCertificateAndWrongNameFail clears it and expects the good server to be refused.
    s.caFile = smtpDir() + "/ca.pem";
    s.connectTimeoutSeconds = 10;
    s.responseTimeoutSeconds = 20;
    // Leaving the user out is more than skipping the login: a user name raises TlsMode::None to
    // required STARTTLS. Tests that need an unencrypted session therefore have to pass false.
    if (login) {
        s.user = QStringLiteral("alice");
        s.password = QStringLiteral("s3cret");
    }
    return s;
}

// A sender address of this test alone, so parallel tests never read each other's mail.
QString uniqueSender(const char* tag) {
    // The process number keeps parallel test processes apart and the tag keeps tests within one
    // process apart, so tests on the same server need different tags. The servers file mail by
    // sender address, which is how received() finds it.
    return QStringLiteral("%1-%2@example.jp")
        .arg(QLatin1String(tag))
        .arg(QCoreApplication::applicationPid());
}

} // namespace

TEST(Smtp, StartTlsWithLoginOneDataPerCheckedEntryEachWithOneRecipient) {
    REQUIRE_SERVERS();
    QTemporaryDir dir;
    // Two files of one name from different folders, so the real servers get the same name clash as
    // the dry run test.
    writeFile(dir.filePath("x/a.txt"), "one");
    writeFile(dir.filePath("y/a.txt"), "two");
    const QString me = uniqueSender("starttls");
    // Entry 1 asks for ISO-2022-JP, entry 2 is unchecked and entry 3 asks for UTF-8, so the second
    // message to arrive belongs to entry 3.
    SendPlan p = plan(
        me, {u("\"山田\" <yamada@example.jp> >J"), u("-skip@example.jp"), u("lee@example.com >U")});
    p.attachments = {dir.filePath("x/a.txt"), dir.filePath("y/a.txt")};
    SmtpSender sender(settingsFor("starttls_auth", TlsMode::StartTlsRequired));
    const RunReport r = runSend(p, sender, nullptr, {}, {});
    ASSERT_TRUE(r.allDelivered()) << r.messageText().toStdString();
    EXPECT_TRUE(r.entries[0].outcome.detail.contains(u("queued as")))
        << r.entries[0].outcome.detail.toStdString();

    const QList<Received> got = received("starttls_auth", me);
    ASSERT_EQ(got.size(), 3); // two checked entries and the copy to self
    // The null at the end stands for the sender's own address, which is known only at run time
    // because it holds the process number.
    const char* rcpts[] = {"yamada@example.jp", "lee@example.com", nullptr};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject env = got[i].envelope;
        // Each envelope must name a single recipient. Several in one envelope would mean that one
        // message was shared between entries.
        ASSERT_EQ(env["rcpt_tos"].toArray().size(), 1);
        EXPECT_EQ(env["rcpt_tos"].toArray()[0].toString(), rcpts[i] ? u(rcpts[i]) : me);
        EXPECT_TRUE(env["tls"].toBool());
        EXPECT_TRUE(env["authenticated"].toBool());
    }
    const QByteArray first = fileBytes(got[0].emlPath);
    EXPECT_TRUE(first.contains("charset=ISO-2022-JP"));
    EXPECT_TRUE(first.contains("Subject: =?ISO-2022-JP?B?"));
    EXPECT_TRUE(first.contains("\r\nTo: yamada@example.jp\r\n"));
    EXPECT_TRUE(first.contains("multipart/mixed"));
    // The second message has its own charset, so the choice is made for each entry and not once
    // for the run.
    EXPECT_TRUE(fileBytes(got[1].emlPath).contains("charset=UTF-8"));
}

TEST(Smtp, ImplicitTlsWithLogin) {
    REQUIRE_SERVERS();
    const QString me = uniqueSender("implicit");
    SmtpSender sender(settingsFor("implicit", TlsMode::Implicit));
    const RunReport r = runSend(plan(me, {u("a@example.jp")}), sender, nullptr, {}, {});
    ASSERT_TRUE(r.allDelivered()) << r.messageText().toStdString();
    const QList<Received> got = received("implicit", me);
    // The entry and the copy to self: a single entry gets a copy as well.
    ASSERT_EQ(got.size(), 2);
    EXPECT_TRUE(got[0].envelope["tls"].toBool());
    EXPECT_TRUE(got[0].envelope["authenticated"].toBool());
}

TEST(Smtp, WithAUserNameThePasswordNeverGoesInClear) {
    REQUIRE_SERVERS();
    const QString me = uniqueSender("plain");
    // Even when asked for no TLS, a user name raises it to required STARTTLS.
    SmtpSender sender(settingsFor("plain_auth", TlsMode::None));
    const RunReport r = runSend(plan(me, {u("a@example.jp")}), sender, nullptr, {}, {});
    EXPECT_FALSE(r.allDelivered());
    ASSERT_EQ(r.entries.size(), 1);
    EXPECT_EQ(r.entries[0].outcome.result, DeliveryResult::Failed);
    // The reason has to name STARTTLS, or a failure of another kind, such as a refused connection,
    // would pass as well.
    EXPECT_TRUE(r.entries[0].outcome.detail.contains(u("STARTTLS")))
        << r.entries[0].outcome.detail.toStdString();
    // The file looked up belongs to the server and not to one sender, so a test that really logs
    // in at plain_auth would make this one fail.
    EXPECT_FALSE(authAttempted("plain_auth")) << "AUTH must never be sent without TLS";
    EXPECT_TRUE(received("plain_auth", me).isEmpty());
}

// A user name is set but the server offers no login. The sender must give up then and not go on
// without logging in.
TEST(Smtp, AServerThatOffersNoLoginGetsNoMessage) {
    REQUIRE_SERVERS();
    const QString me = uniqueSender("noauth");
    SmtpSender sender(settingsFor("starttls_noauth", TlsMode::StartTlsRequired));
    const RunReport r =
        runSend(plan(me, {u("a@example.jp"), u("b@example.jp")}), sender, nullptr, {}, {});
    ASSERT_EQ(r.entries.size(), 1) << "the run stops at the first failure";
    EXPECT_EQ(r.entries[0].outcome.result, DeliveryResult::Failed);
    // The reason has to name AUTH, which tells this failure from one in the connection or in TLS.
    EXPECT_TRUE(r.entries[0].outcome.detail.contains(u("AUTH")))
        << r.entries[0].outcome.detail.toStdString();
    EXPECT_TRUE(received("starttls_noauth", me).isEmpty());
}

TEST(Smtp, WrongPasswordFailsAtOnce) {
    REQUIRE_SERVERS();
    const QString me = uniqueSender("wrongpw");
    SmtpSettings s = settingsFor("starttls_auth", TlsMode::StartTlsRequired);
    // All other settings are those of the STARTTLS test that succeeds, so only the password can
    // cause the failure.
    s.password = QStringLiteral("wrong");
    SmtpSender sender(s);
    const RunReport r = runSend(plan(me, {u("a@example.jp")}), sender, nullptr, {}, {});
    ASSERT_EQ(r.entries.size(), 1);
    EXPECT_EQ(r.entries[0].outcome.result, DeliveryResult::Failed);
    EXPECT_TRUE(r.entries[0].outcome.detail.contains(u("ログインできませんでした")))
        << r.entries[0].outcome.detail.toStdString();
    // Neither the entry nor a copy to self may have reached the server.
    EXPECT_TRUE(received("starttls_auth", me).isEmpty());
}

TEST(Smtp, RejectAtEntryThreeThenResumeSendsOnlyFromThree) {
    REQUIRE_SERVERS();
    QTemporaryDir dir;
    const QString logPath = dir.filePath("run.log");
    const QString me = uniqueSender("rj");
    // The server refuses the third address with 550. The entries around it are ordinary, so the
    // test can tell what went out before the refusal and what after it.
    SendPlan p = plan(me, {u("one@example.jp"), u("two@example.jp"), u("reject3@example.jp"),
                           u("four@example.jp")});
    // No user and no TLS, since the test is about rejects. The same sender object serves both
    // runs.
    SmtpSender sender(settingsFor("reject", TlsMode::None, false));
    {
        SendLog log;
        ASSERT_TRUE(log.open(logPath).ok());
        const RunReport r = runSend(p, sender, &log, {}, {});
        EXPECT_FALSE(r.allDelivered());
        // Entry 4 was not reached, so the report has no item for it.
        ASSERT_EQ(r.entries.size(), 3);
        EXPECT_EQ(r.entries[2].outcome.result, DeliveryResult::Failed);
        EXPECT_TRUE(r.entries[2].outcome.detail.contains(u("550")))
            << r.entries[2].outcome.detail.toStdString();
        EXPECT_TRUE(r.messageText().contains(u("reject3@example.jp")));
    }
    QList<Received> got = received("reject", me);
    // Entries 1 and 2 only: the refused message is not kept, and a failed run sends no copy to
    // self.
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].envelope["rcpt_tos"].toArray()[0].toString(), u("one@example.jp"));
    EXPECT_EQ(got[1].envelope["rcpt_tos"].toArray()[0].toString(), u("two@example.jp"));
    auto lines = SendLog::read(logPath);
    ASSERT_EQ(lines->size(), 3);
    EXPECT_EQ((*lines)[0].result, DeliveryResult::Sent);
    EXPECT_TRUE((*lines)[0].detail.contains(u("queued as")));
    EXPECT_EQ((*lines)[1].result, DeliveryResult::Sent);
    EXPECT_EQ((*lines)[2].result, DeliveryResult::Failed);

    // The user fixes entry 3 and resumes: entries 1 and 2 are not sent a second copy.
    p.entries[2].text = u("three@example.jp");
    SendLog log;
    ASSERT_TRUE(log.open(logPath).ok());
    // The skip set is read after the log was opened again, so opening must keep the lines of the
    // first run. Were they lost, one and two would go out again and the server would hold seven
    // messages instead of five. The set goes by address, so the corrected entry 3 is not held
    // back.
    const RunReport r2 = runSend(p, sender, &log, *SendLog::addressesNotToSendAgain(logPath), {});
    EXPECT_TRUE(r2.allDelivered()) << r2.messageText().toStdString();
    got = received("reject", me);
    ASSERT_EQ(got.size(), 5); // + three, four, copy to self
    EXPECT_EQ(got[2].envelope["rcpt_tos"].toArray()[0].toString(), u("three@example.jp"));
    EXPECT_EQ(got[3].envelope["rcpt_tos"].toArray()[0].toString(), u("four@example.jp"));
    EXPECT_EQ(got[4].envelope["rcpt_tos"].toArray()[0].toString(), me);
}

TEST(Smtp, BadCertificateAndWrongNameFail) {
    REQUIRE_SERVERS();
    // The server's name also serves as the tag, which gives each round a sender address of its
    // own.
    for (const char* server : {"self_signed", "wrong_name"}) {
        const QString me = uniqueSender(server);
        // The test authority is given here too, so these servers have to fail over their own
        // certificates and not for lack of an authority.
        SmtpSender sender(settingsFor(server, TlsMode::StartTlsRequired, false));
        const RunReport r = runSend(plan(me, {u("a@example.jp")}), sender, nullptr, {}, {});
        ASSERT_EQ(r.entries.size(), 1) << server;
        EXPECT_EQ(r.entries[0].outcome.result, DeliveryResult::Failed) << server;
        // The reason has to speak of the certificate, so that a failed connection does not pass
        // for a refused one.
        EXPECT_TRUE(r.entries[0].outcome.detail.contains(u("証明書")))
            << server << ": " << r.entries[0].outcome.detail.toStdString();
        EXPECT_TRUE(received(server, me).isEmpty()) << server;
    }
    // Without the test authority the good server is not trusted either.
    const QString me = uniqueSender("noca");
    SmtpSettings s = settingsFor("starttls_auth", TlsMode::StartTlsRequired);
    // The one change from settings that work elsewhere, which shows that trust in the server comes
    // from this file.
    s.caFile.clear();
    SmtpSender sender(s);
    const RunReport r = runSend(plan(me, {u("a@example.jp")}), sender, nullptr, {}, {});
    EXPECT_EQ(r.entries[0].outcome.result, DeliveryResult::Failed);
    // Other tests do log in at starttls_auth and the attempts file is shared, so a login attempt
    // alone proves nothing about this run. The check fails only if mail from this sender is there
    // as well.
    EXPECT_FALSE(authAttempted("starttls_auth") && !received("starttls_auth", me).isEmpty());
}

TEST(Smtp, TimeoutAfterDataIsUnknownAndNeverRetried) {
    REQUIRE_SERVERS();
    const QString me = uniqueSender("slow");
    SmtpSettings s = settingsFor("slow", TlsMode::None, false);
    // Keeps the wait short; the usual 20 seconds would only slow the test down.
    s.responseTimeoutSeconds = 2;
    SmtpSender sender(s);
    const RunReport r =
        runSend(plan(me, {u("a@example.jp"), u("b@example.jp")}), sender, nullptr, {}, {});
    ASSERT_EQ(r.entries.size(), 1) << "the run stops; b is not tried";
    // Once the data is sent, silence does not tell whether the server took the message. Failed
    // would be wrong here, because a resume tries failed entries again and could deliver a second
    // copy.
    EXPECT_EQ(r.entries[0].outcome.result, DeliveryResult::Unknown);
    EXPECT_FALSE(r.allDelivered());
    EXPECT_TRUE(r.messageText().contains(u("再送しません")));
}

// The second argument tells whether a user name is set. Without one the port decides, and a port
// outside the table, such as 2525, gets no TLS.
TEST(Smtp, PortTableWithoutUser) {
    EXPECT_EQ(tlsModeFor(25, false), TlsMode::StartTlsRequired);
    EXPECT_EQ(tlsModeFor(465, false), TlsMode::Implicit);
    EXPECT_EQ(tlsModeFor(587, false), TlsMode::StartTlsIfOffered);
    EXPECT_EQ(tlsModeFor(2525, false), TlsMode::None);
    // A user name raises these ports to required STARTTLS, even 587, where it is otherwise used
    // only if offered, and 2525, which has none.
    for (int port : {25, 587, 2525})
        EXPECT_EQ(tlsModeFor(port, true), TlsMode::StartTlsRequired) << port;
    // Port 465 stays as it is, since implicit TLS already covers the session before any login.
    EXPECT_EQ(tlsModeFor(465, true), TlsMode::Implicit);
    // 0 stands for an unusable port. Trailing letters spoil the whole text, spaces around the
    // number do not, and 70000 is above the highest port, 65535.
    EXPECT_EQ(parsePort(u("25x")), 0);
    EXPECT_EQ(parsePort(u(" 587 ")), 587);
    EXPECT_EQ(parsePort(u("70000")), 0);
}

// A server that misbehaves around the end of the message. Entry 2 meets the misbehaviour;
// the log must say whether the server may have the message, and a resume must never send a
// second copy of one it took without the user's word.
struct HostileRow {
    const char* local; // the recipient's local part picks the misbehaviour
    // The outcome the first run must report for entry 2.
    DeliveryResult result;
    bool runGoesOn; // entries after it are still sent in the same run
    // Whether the log, read back for a resume, must list entry 2 as unknown.
    bool unknownOnResume;
};

// Adds nothing of its own; it only gives the test below its row.
class HostilePeer : public ::testing::TestWithParam<HostileRow> {};

// Each row goes through two runs over one log. The first meets the misbehaviour at entry 2, the
// log is read back, and the second resumes from what it says. The server's own store then shows
// how many copies each recipient got over both runs.
TEST_P(HostilePeer, LogStateAndResume) {
    REQUIRE_SERVERS();
    const HostileRow row = GetParam();
    QTemporaryDir dir;
    const QString logPath = dir.filePath("SendLog/run.log");
    const QString me = uniqueSender(row.local);
    const QString odd = u(row.local) + u("2@example.jp");
    SendPlan p = plan(me, {u("one@example.jp"), odd, u("three@example.jp")});
    SmtpSettings s = settingsFor("hostile", TlsMode::None, false);
    // A stalled reply has to run into this limit, so it is kept short.
    s.responseTimeoutSeconds = 2;
    SmtpSender sender(s);
    {
        SendLog log;
        ASSERT_TRUE(log.open(logPath).ok());
        const RunReport r = runSend(p, sender, &log, {}, {});
        // Checked before entries[1] is read below.
        ASSERT_GE(r.entries.size(), 2);
        EXPECT_EQ(r.entries[1].outcome.result, row.result)
            << r.entries[1].outcome.detail.toStdString();
        EXPECT_EQ(r.entries.size(), row.runGoesOn ? 3 : 2);
    }
    auto state = SendLog::readResume(logPath);
    ASSERT_TRUE(state.ok());
    // An address may count as done only if its message was surely sent; an unknown one must not be
    // mixed in with those.
    EXPECT_EQ(state->done.contains(odd), row.result == DeliveryResult::Sent);
    EXPECT_EQ(state->unknown.contains(odd), row.unknownOnResume);
    // The log counts as finished only if the run went through to its end, not if it stopped at
    // entry 2.
    EXPECT_EQ(state->finished, row.runGoesOn);
    // The test never writes a route itself, so runSend must have put it in the log. A resume can
    // then tell which server was used.
    ASSERT_TRUE(state->route.has_value());
    EXPECT_EQ(state->route->kind, SendRoute::Kind::Smtp);
    EXPECT_EQ(state->route->port, QString::number(smtpPort("hostile")));

    // The server has the message in every row.
    auto countTo = [&](const QString& rcpt) {
        int n = 0;
        // The folder is read anew on each call, so the counts after the second run cover both
        // runs.
        for (const Received& g : received("hostile", me))
            if (g.envelope["rcpt_tos"].toArray()[0].toString() == rcpt) ++n;
        return n;
    };
    EXPECT_EQ(countTo(odd), 1);

    // A resume without the user's word sends the rest and never entry 2 again.
    SendLog log;
    ASSERT_TRUE(log.open(logPath).ok());
    // The false means the user has not agreed to send unknown entries again. The state was read
    // before this log was opened, so it describes the first run alone.
    const RunReport r2 = runSend(p, sender, &log, RunResume::from(*state, false), {});
    EXPECT_EQ(countTo(odd), 1);
    EXPECT_EQ(countTo(u("one@example.jp")), 1);
    // Where the first run stopped, entry 3 goes out now; where it went on, entry 3 has already
    // gone and must not be repeated.
    EXPECT_EQ(countTo(u("three@example.jp")), 1);
    EXPECT_EQ(countTo(me), 1) << "one copy to the sender over both runs";
    // An entry left unknown keeps the resumed run from counting as fully delivered, and the report
    // then has to name its address.
    EXPECT_EQ(r2.allDelivered(), !row.unknownOnResume);
    if (row.unknownOnResume) EXPECT_TRUE(r2.messageText().contains(odd));
}

// In the first two rows the run stops with entry 2 unknown. In the third the message counts as
// sent and the run goes on. The recipient's local part also becomes the test's name, and
// GoogleTest takes only letters, digits and underscores there, so new rows have to keep to those.
INSTANTIATE_TEST_SUITE_P(
    Smtp, HostilePeer,
    ::testing::Values(HostileRow{"dropdata", DeliveryResult::Unknown, false, true},
                      HostileRow{"stalldata", DeliveryResult::Unknown, false, true},
                      HostileRow{"stallquit", DeliveryResult::Sent, true, false}),
    [](const auto& info) { return std::string(info.param.local); });
