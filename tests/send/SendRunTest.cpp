// The run loop without a server: checks before the run, dry run files, the built message
// (read back through our own MIME reader), resume from a log, the report texts.
#include "SendTestSupport.h"

#include "core/send/MailCharset.h"
#include "core/send/Senders.h"
#include "core/send/TextPreparation.h"

#include <gtest/gtest.h>

using namespace pv::send;
using namespace sendtest;

namespace {

struct Recording : MailSender {
    QList<PreparedMail> mails;
    QSet<int> failAt; // positions that fail
    DeliveryOutcome deliver(const PreparedMail& m) override {
        // Kept before the outcome is chosen, so a refused mail counts as tried: the stop test
        // below finds three mails although two were sent.
        mails << m;
        if (failAt.contains(m.position)) return {DeliveryResult::Failed, u("550 refused")};
        return {DeliveryResult::Sent, u("250 ok")};
    }
};

} // namespace

TEST(CheckPlan, BadAddressesAndMissingAttachmentsStopTheRunBeforeAnything) {
    QTemporaryDir dir;
    // Entry 2 has a full-width space, 3 is unchecked, 4 carries a line break that would start a
    // new SMTP command, and 5 has no @. Entry 1 is good, so an empty mail list later shows that
    // one bad entry holds back the whole run.
    SendPlan p = plan(u("me@example.jp"),
                      {u("ok@example.jp"), u("bad　address@example.jp"), u("-also bad"),
                       u("x@example.jp\r\nRCPT TO:<y@example.jp>"), u("noat.example.jp")});
    p.attachments = {dir.filePath("missing.pdf")};
    Recording sender;
    const RunReport r = runSend(p, sender, nullptr, {}, {});
    EXPECT_TRUE(sender.mails.isEmpty());
    EXPECT_FALSE(r.completed);
    // Joined into one text, so that each check can look for a line number in whatever order the
    // problems come.
    const QString all = r.problems.join('\n');
    EXPECT_TRUE(all.contains(u("2行目"))) << all.toStdString();
    EXPECT_FALSE(all.contains(u("3行目"))) << "unchecked entries are not checked";
    EXPECT_TRUE(all.contains(u("4行目")));
    EXPECT_TRUE(all.contains(u("5行目")));
    EXPECT_TRUE(all.contains(u("missing.pdf")));
    EXPECT_EQ(r.statusText(), u("メール送信異常"));

    SendPlan blank = plan(u(""), {u("a@example.jp")});
    // A template of spaces and line ends counts as no message. Both problems are expected from one
    // call, so the check does not end at the first.
    blank.templ = u("  \n");
    const QStringList problems = checkPlan(blank);
    EXPECT_TRUE(problems.contains(u("メッセージ本文がありません")));
    EXPECT_TRUE(problems.contains(u("送信元アドレスが設定できません")));
    // The only entry is unchecked, which leaves no recipient at all.
    EXPECT_TRUE(checkPlan(plan(u("me@example.jp"), {u("-a@example.jp")}))
                    .contains(u("送信先アドレスが選択されていません")));
}

TEST(SendRun, FailureStopsTheRunAndResumeSkipsOnlyWhatWasSent) {
    QTemporaryDir dir;
    const QString logPath = dir.filePath("SendLog/run.log");
    SendPlan p =
        plan(u("me@example.jp"), {u("a@example.jp"), u("-skipped@example.jp"), u("b@example.jp"),
                                  u("c@example.jp"), u("d@example.jp")});
    Recording first;
    // The unchecked entry 2 takes a position of its own, so c is 4 and not 3.
    first.failAt = {4}; // c, entry 4
    QStringList statuses;
    RunHooks hooks;
    hooks.status = [&](const QString& s) { statuses << s; };
    {
        // The log lives in this block and is closed at its end, before the file is read and opened
        // again.
        SendLog log;
        ASSERT_TRUE(log.open(logPath).ok());
        const RunReport r = runSend(p, first, &log, {}, hooks);
        EXPECT_FALSE(r.completed);
        EXPECT_FALSE(r.copyToSelf.has_value()) << "no copy after a failure";
        EXPECT_EQ(r.statusText(), u("メール送信異常"));
        EXPECT_TRUE(r.messageText().contains(u("c@example.jp")));
    }
    // a, b and the refused c were tried; d was not reached.
    ASSERT_EQ(first.mails.size(), 3);
    EXPECT_EQ(first.mails[2].address, u("c@example.jp"));
    // Unchecked entries still count in "/N".
    EXPECT_TRUE(statuses.contains(u("メール送信中(3/5) TO:b@example.jp")));

    auto lines = SendLog::read(logPath);
    ASSERT_TRUE(lines.ok());
    // One line for each mail tried, the failed one included; the unchecked entry has none.
    ASSERT_EQ(lines->size(), 3);
    EXPECT_EQ((*lines)[1].address, u("b@example.jp"));
    EXPECT_EQ((*lines)[2].result, DeliveryResult::Failed);
    EXPECT_EQ((*lines)[2].detail, u("550 refused"));

    // Taken from the log: a and b were sent and are left out of the next run, while the failed c
    // is tried again.
    auto skip = SendLog::addressesNotToSendAgain(logPath);
    ASSERT_TRUE(skip.ok());
    Recording second;
    SendLog log;
    ASSERT_TRUE(log.open(logPath).ok());
    const RunReport r2 = runSend(p, second, &log, *skip, {});
    ASSERT_EQ(second.mails.size(), 3); // c, d and the copy to self
    EXPECT_EQ(second.mails[0].address, u("c@example.jp"));
    EXPECT_EQ(second.mails[1].address, u("d@example.jp"));
    // The copy to self comes last. The first run made none, so it is made when the resumed run
    // completes.
    EXPECT_EQ(second.mails[2].position, 0);
    EXPECT_EQ(second.mails[2].address, u("me@example.jp"));
    // Entries skipped because the log has them as sent do not spoil the result.
    EXPECT_TRUE(r2.allDelivered());
    EXPECT_EQ(r2.statusText(), u("メール送信完了"));
    EXPECT_TRUE(r2.messageText().startsWith(u("送信完了しました")));
}

TEST(SendRun, CopyToSelfIsReportedApart) {
    // Records through the base class, ignores its outcome and fails the copy alone, while the two
    // entries go through.
    struct CopyFails : Recording {
        DeliveryOutcome deliver(const PreparedMail& m) override {
            Recording::deliver(m);
            if (m.position == 0) return {DeliveryResult::Failed, u("451 try later")};
            return {DeliveryResult::Sent, u("250 ok")};
        }
    } sender;
    const RunReport r =
        runSend(plan(u("\"Me\" <me@example.jp>"), {u("a@example.jp"), u("b@example.jp")}), sender,
                nullptr, {}, {});
    EXPECT_TRUE(r.allDelivered()) << "a failed copy does not make the run a failure";
    EXPECT_EQ(r.statusText(), u("メール送信完了"));
    EXPECT_TRUE(r.messageText().contains(u("自分宛ての控えを送信できませんでした")));
    // The copy: sender as recipient, the sender's name in place of [$ToName].
    EXPECT_EQ(sender.mails.last().address, u("me@example.jp"));
    // The name comes from fromName, which plan() sets, not from the "Me" of the sender entry.
    EXPECT_TRUE(sender.mails.last().content.body.startsWith(u("送信 太郎 様")));

    // The sender among the checked entries: no extra copy; a single entry: always a copy.
    Recording s2;
    (void)runSend(plan(u("me@example.jp"), {u("a@example.jp"), u("me@example.jp")}), s2, nullptr,
                  {}, {});
    // The two entries and nothing else, since the sender has already had the message as a
    // recipient.
    EXPECT_EQ(s2.mails.size(), 2);
    Recording s3;
    (void)runSend(plan(u("me@example.jp"), {u("me@example.jp")}), s3, nullptr, {}, {});
    // The entry itself and the copy, both to the same address.
    EXPECT_EQ(s3.mails.size(), 2);
}

TEST(SendRun, CancelDuringThePauseSendsNothingMore) {
    std::atomic_bool cancel{false};
    Recording sender;
    RunHooks hooks;
    hooks.cancel = &cancel;
    int pauses = 0;
    // The first pause lets the run go on; the second sets the flag and returns false. One recorded
    // mail shows that the second pause falls before the second mail.
    hooks.pause = [&](int) {
        if (++pauses == 2) cancel = true;
        return !cancel.load();
    };
    const RunReport r = runSend(plan(u("me@example.jp"), {u("a@example.jp"), u("b@example.jp")}),
                                sender, nullptr, {}, hooks);
    EXPECT_EQ(sender.mails.size(), 1);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.allDelivered());
}

TEST(DryRun, WritesOneEmlPerMessageWithCharsetSubjectToAndAttachments) {
    QTemporaryDir dir;
    // The same file name in two folders: both must arrive as attachments of their own and not
    // replace each other.
    writeFile(dir.filePath("a/report.pdf"), "%PDF-1.4 first");
    writeFile(dir.filePath("b/report.pdf"), "%PDF-1.4 second");
    SendPlan p = plan(u("\"送信 太郎\" <me@example.jp>"),
                      {u("\"山田 花子\" <hanako@example.jp> >U"), u("plain@example.jp"),
                       u("-unchecked@example.jp"), u("\"鈴木様\" <suzuki@example.jp> >J")});
    p.attachments = {dir.filePath("a/report.pdf"), dir.filePath("b/report.pdf")};
    p.pageCharset = 0;
    DryRunSender sender(dir.filePath("out"));
    const RunReport r = runSend(p, sender, nullptr, {}, {});
    EXPECT_TRUE(r.completed);
    const QStringList files =
        QDir(dir.filePath("out")).entryList({"*.eml"}, QDir::Files, QDir::Name);
    // The number in a file name is the position in the plan, so the unchecked third entry leaves a
    // gap and suzuki's file starts with 004.
    ASSERT_EQ(files.size(), 4) << files.join(',').toStdString(); // 3 checked + copy to self
    // The copy to self is written too, but it is not counted here.
    EXPECT_EQ(r.count(DeliveryResult::Written), 3);
    EXPECT_TRUE(r.messageText().contains(u("送信はしていません")));

    // The mark in the entry chooses the charset: >U gives UTF-8 and >J ISO-2022-JP, which the
    // entry without a mark gets here as well. A name that already ends in 様 does not get a second
    // one: "[$ToName] 様" with 鈴木様 becomes "鈴木様 " with the space left over.
    struct Expect {
        const char* file;
        const char* charset;
        const char* to;
        const char* bodyStart;
    } expects[] = {
        {"001-hanako@example.jp.eml", "UTF-8", "hanako@example.jp", "山田 花子 様"},
        {"002-plain@example.jp.eml", "ISO-2022-JP", "plain@example.jp", "plain@example.jp 様"},
        {"004-suzuki@example.jp.eml", "ISO-2022-JP", "suzuki@example.jp", "鈴木様 \n"},
    };
    for (const Expect& e : expects) {
        const QString path = dir.filePath(QStringLiteral("out/") + e.file);
        const QByteArray raw = fileBytes(path);
        ASSERT_FALSE(raw.isEmpty()) << e.file;
        EXPECT_TRUE(raw.contains("\r\nTo: " + QByteArray(e.to) + "\r\n"))
            << e.file << " To carries no name";
        // The subject is a MIME encoded word in Base64, in the same charset as the body.
        EXPECT_TRUE(raw.contains("Subject: =?" + QByteArray(e.charset) + "?B?")) << e.file;
        EXPECT_TRUE(raw.contains("Content-Type: multipart/mixed")) << e.file;
        EXPECT_TRUE(raw.contains("charset=" + QByteArray(e.charset))) << e.file;
        EXPECT_TRUE(raw.contains("Content-Transfer-Encoding: base64")) << e.file;
        pv::message::MimeReader reader;
        ASSERT_TRUE(reader.load(path).ok());
        // ISO-2022-JP reads the wave dash back as CP932's full-width tilde.
        auto same = [](QString s) { return s.replace(QChar(0x301C), QChar(0xFF5E)); };
        // ① and 髙 are not in the JIS X 0208 set of ISO-2022-JP, so the expected text goes through
        // the same normalisation as the mail. The UTF-8 mail is held to the same text.
        EXPECT_EQ(same(reader.subject()), same(NormaliseMailText(u("ご案内①～髙")))) << e.file;
        EXPECT_EQ(reader.from().name, u("送信 太郎"));
        EXPECT_EQ(reader.from().address, u("me@example.jp"));
        int attachments = 0;
        QString body;
        // Parts that are not attachments are taken as the body.
        for (const auto& part : reader.parts()) {
            if (part.kind == pv::message::MimePart::Kind::Attachment) {
                ++attachments;
                EXPECT_EQ(part.fileName, u("report.pdf"));
                EXPECT_EQ(part.mimeType, u("application/octet-stream"));
            } else {
                body = reader.partText(part);
            }
        }
        EXPECT_EQ(attachments, 2) << "two files of one name are two attachments";
        // Mail lines end in CR LF, while the expected text has a bare newline.
        body.replace(u("\r\n"), u("\n"));
        EXPECT_TRUE(body.startsWith(u(e.bodyStart))) << e.file << ": " << body.toStdString();
        EXPECT_TRUE(same(body).contains(same(NormaliseMailText(u("①～髙")))))
            << e.file << ": " << body.toStdString();
    }
}

TEST(DryRun, NoAttachmentsGiveTextPlain) {
    QTemporaryDir dir;
    DryRunSender sender(dir.path());
    (void)runSend(plan(u("me@example.jp"), {u("a@example.jp")}), sender, nullptr, {}, {});
    // The copy to self goes to a file of its own, so this is the mail to the entry.
    const QByteArray raw = fileBytes(dir.filePath("001-a@example.jp.eml"));
    EXPECT_TRUE(raw.contains("Content-Type: text/plain; charset=ISO-2022-JP")) << raw.toStdString();
    // Without attachments the text is the whole message, not a part inside a multipart container.
    EXPECT_FALSE(raw.contains("multipart"));
}
