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

// Takes the place of a real sender: runSend hands each prepared mail to deliver, which stores it
// before it picks the outcome. A refused mail therefore stands in mails as well, so the list shows
// what was attempted and in which order, not what got through.
struct Recording : MailSender {
    QList<PreparedMail> mails;
    // These are entry numbers counted from 1 over the whole list, unchecked entries included, and
    // not indexes into mails.
    QSet<int> failAt; // positions that fail
    DeliveryOutcome deliver(const PreparedMail& m) override {
        mails << m;
        if (failAt.contains(m.position)) return {DeliveryResult::Failed, u("550 refused")};
        return {DeliveryResult::Sent, u("250 ok")};
    }
};

} // namespace

// The whole plan is checked before the first delivery, so one bad entry holds back the good ones
// too. Problems name entries by their number in the full list: entry 2 has a full-width space,
// entry 4 a line break and entry 5 no "@", while entry 3 is unchecked but still uses up its
// number.
TEST(CheckPlan, BadAddressesAndMissingAttachmentsStopTheRunBeforeAnything) {
    QTemporaryDir dir;
    SendPlan p = plan(u("me@example.jp"),
                      {u("ok@example.jp"), u("bad　address@example.jp"), u("-also bad"),
                       u("x@example.jp\r\nRCPT TO:<y@example.jp>"), u("noat.example.jp")});
    p.attachments = {dir.filePath("missing.pdf")};
    Recording sender;
    const RunReport r = runSend(p, sender, nullptr, {}, {});
    // Entry 1 is valid, so an empty list shows that it was held back along with the bad ones.
    EXPECT_TRUE(sender.mails.isEmpty());
    EXPECT_FALSE(r.completed);
    const QString all = r.problems.join('\n');
    EXPECT_TRUE(all.contains(u("2行目"))) << all.toStdString();
    EXPECT_FALSE(all.contains(u("3行目"))) << "unchecked entries are not checked";
    EXPECT_TRUE(all.contains(u("4行目")));
    EXPECT_TRUE(all.contains(u("5行目")));
    EXPECT_TRUE(all.contains(u("missing.pdf")));
    // A run refused by the checks carries the same status text as one that fails midway.
    EXPECT_EQ(r.statusText(), u("メール送信異常"));

    SendPlan blank = plan(u(""), {u("a@example.jp")});
    // A template of nothing but white space has to count as no message text.
    blank.templ = u("  \n");
    const QStringList problems = checkPlan(blank);
    EXPECT_TRUE(problems.contains(u("メッセージ本文がありません")));
    EXPECT_TRUE(problems.contains(u("送信元アドレスが設定できません")));
    // The only entry is unchecked, so the plan has entries but nobody to send to.
    EXPECT_TRUE(checkPlan(plan(u("me@example.jp"), {u("-a@example.jp")}))
                    .contains(u("送信先アドレスが選択されていません")));
}

TEST(SendRun, FailureStopsTheRunAndResumeSkipsOnlyWhatWasSent) {
    QTemporaryDir dir;
    const QString logPath = dir.filePath("SendLog/run.log");
    // The entry numbers are a = 1, the unchecked one = 2, b = 3, c = 4 and d = 5.
    SendPlan p =
        plan(u("me@example.jp"), {u("a@example.jp"), u("-skipped@example.jp"), u("b@example.jp"),
                                  u("c@example.jp"), u("d@example.jp")});
    Recording first;
    first.failAt = {4}; // c, entry 4
    QStringList statuses;
    RunHooks hooks;
    hooks.status = [&](const QString& s) { statuses << s; };
    {
        // The log lives in a block of its own, so it is destroyed before the file is read back and
        // opened again below.
        SendLog log;
        ASSERT_TRUE(log.open(logPath).ok());
        const RunReport r = runSend(p, first, &log, {}, hooks);
        EXPECT_FALSE(r.completed);
        EXPECT_FALSE(r.copyToSelf.has_value()) << "no copy after a failure";
        EXPECT_EQ(r.statusText(), u("メール送信異常"));
        EXPECT_TRUE(r.messageText().contains(u("c@example.jp")));
    }
    // These are a, b and the refused c. The run stops there, so d is never handed over.
    ASSERT_EQ(first.mails.size(), 3);
    EXPECT_EQ(first.mails[2].address, u("c@example.jp"));
    // Unchecked entries still count in "/N".
    EXPECT_TRUE(statuses.contains(u("メール送信中(3/5) TO:b@example.jp")));

    auto lines = SendLog::read(logPath);
    ASSERT_TRUE(lines.ok());
    // One line for each message tried: a, b and c. Neither the unchecked entry nor d, which was
    // not reached, leaves one.
    ASSERT_EQ(lines->size(), 3);
    EXPECT_EQ((*lines)[1].address, u("b@example.jp"));
    EXPECT_EQ((*lines)[2].result, DeliveryResult::Failed);
    EXPECT_EQ((*lines)[2].detail, u("550 refused"));

    // The set has a and b from the log. The failed c must stay out of it, or the second run would
    // pass it over.
    auto skip = SendLog::addressesNotToSendAgain(logPath);
    ASSERT_TRUE(skip.ok());
    Recording second;
    SendLog log;
    ASSERT_TRUE(log.open(logPath).ok());
    const RunReport r2 = runSend(p, second, &log, *skip, {});
    ASSERT_EQ(second.mails.size(), 3); // c, d and the copy to self
    EXPECT_EQ(second.mails[0].address, u("c@example.jp"));
    EXPECT_EQ(second.mails[1].address, u("d@example.jp"));
    // Position 0 marks the copy to self. It comes after the entries, and it is still due here
    // because the first run stopped before it.
    EXPECT_EQ(second.mails[2].position, 0);
    EXPECT_EQ(second.mails[2].address, u("me@example.jp"));
    // Entries passed over because the log has them as sent do not count against the second run.
    EXPECT_TRUE(r2.allDelivered());
    EXPECT_EQ(r2.statusText(), u("メール送信完了"));
    EXPECT_TRUE(r2.messageText().startsWith(u("送信完了しました")));
}

TEST(SendRun, CopyToSelfIsReportedApart) {
    // Calls the base only to record the mail and drops its result, then refuses position 0, so the
    // entries succeed and the copy alone fails.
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
    // The greeting takes the plan's fromName, which plan() sets, and not the quoted "Me" in the
    // sender entry.
    EXPECT_TRUE(sender.mails.last().content.body.startsWith(u("送信 太郎 様")));

    // The sender among the checked entries: no extra copy; a single entry: always a copy.
    Recording s2;
    (void)runSend(plan(u("me@example.jp"), {u("a@example.jp"), u("me@example.jp")}), s2, nullptr,
                  {}, {});
    // One mail is for a and one for the sender as an ordinary entry. An extra copy would make it
    // three.
    EXPECT_EQ(s2.mails.size(), 2);
    Recording s3;
    (void)runSend(plan(u("me@example.jp"), {u("me@example.jp")}), s3, nullptr, {}, {});
    // The single entry is the sender, and still there are two mails: the entry itself and the
    // copy.
    EXPECT_EQ(s3.mails.size(), 2);
}

TEST(SendRun, CancelDuringThePauseSendsNothingMore) {
    std::atomic_bool cancel{false};
    Recording sender;
    RunHooks hooks;
    // The run gets a pointer to the flag, so the flag has to outlive the call to runSend.
    hooks.cancel = &cancel;
    int pauses = 0;
    // The second call sets the flag and returns false. The hook has to be called even though
    // plan() sets pauseMs to 0, or the flag would never be set and the test would fail.
    hooks.pause = [&](int) {
        if (++pauses == 2) cancel = true;
        return !cancel.load();
    };
    const RunReport r = runSend(plan(u("me@example.jp"), {u("a@example.jp"), u("b@example.jp")}),
                                sender, nullptr, {}, hooks);
    // Only a has gone out by the time of the second pause; b must not follow it.
    EXPECT_EQ(sender.mails.size(), 1);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.allDelivered());
}

TEST(DryRun, WritesOneEmlPerMessageWithCharsetSubjectToAndAttachments) {
    QTemporaryDir dir;
    // The same file name in two folders, with different content, so that the attachments can clash
    // by name only.
    writeFile(dir.filePath("a/report.pdf"), "%PDF-1.4 first");
    writeFile(dir.filePath("b/report.pdf"), "%PDF-1.4 second");
    // The end of an entry picks its charset: ">U" gives UTF-8 and ">J" gives ISO-2022-JP. The
    // plain entry has neither and gets ISO-2022-JP with pageCharset 0.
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
    ASSERT_EQ(files.size(), 4) << files.join(',').toStdString(); // 3 checked + copy to self
    // Four files but a count of three: the copy to self is not counted with the entries.
    EXPECT_EQ(r.count(DeliveryResult::Written), 3);
    EXPECT_TRUE(r.messageText().contains(u("送信はしていません")));

    // The file name is the entry number in three digits and the address, so the unchecked entry 3
    // leaves a gap between 002 and 004. The body start shows the greeting: the name if there is
    // one, otherwise the address. A name that already ends in 様 gets no second one, so "[$ToName]
    // 様" becomes "鈴木様 " with the space left over.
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
        // The line breaks on both sides pin the whole header line, so a name or angle brackets
        // around the address would fail here.
        EXPECT_TRUE(raw.contains("\r\nTo: " + QByteArray(e.to) + "\r\n"))
            << e.file << " To carries no name";
        EXPECT_TRUE(raw.contains("Subject: =?" + QByteArray(e.charset) + "?B?")) << e.file;
        EXPECT_TRUE(raw.contains("Content-Type: multipart/mixed")) << e.file;
        EXPECT_TRUE(raw.contains("charset=" + QByteArray(e.charset))) << e.file;
        EXPECT_TRUE(raw.contains("Content-Transfer-Encoding: base64")) << e.file;
        pv::message::MimeReader reader;
        ASSERT_TRUE(reader.load(path).ok());
        // ISO-2022-JP reads the wave dash back as CP932's full-width tilde.
        auto same = [](QString s) { return s.replace(QChar(0x301C), QChar(0xFF5E)); };
        // The mail carries the normalised text, so the plan's own subject has to be normalised
        // before the two can be compared.
        EXPECT_EQ(same(reader.subject()), same(NormaliseMailText(u("ご案内①～髙")))) << e.file;
        EXPECT_EQ(reader.from().name, u("送信 太郎"));
        EXPECT_EQ(reader.from().address, u("me@example.jp"));
        int attachments = 0;
        QString body;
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
        // The expected starts use a bare line feed, as in "鈴木様 \n", so the line breaks read from
        // the mail are brought to that form first.
        body.replace(u("\r\n"), u("\n"));
        EXPECT_TRUE(body.startsWith(u(e.bodyStart))) << e.file << ": " << body.toStdString();
        EXPECT_TRUE(same(body).contains(same(NormaliseMailText(u("①～髙")))))
            << e.file << ": " << body.toStdString();
    }
}

// A message without attachments has to be a single text part with no multipart wrapper around it.
// The entry has no charset ending, so ISO-2022-JP is expected with the plan's default page
// charset.
TEST(DryRun, NoAttachmentsGiveTextPlain) {
    QTemporaryDir dir;
    DryRunSender sender(dir.path());
    (void)runSend(plan(u("me@example.jp"), {u("a@example.jp")}), sender, nullptr, {}, {});
    const QByteArray raw = fileBytes(dir.filePath("001-a@example.jp.eml"));
    EXPECT_TRUE(raw.contains("Content-Type: text/plain; charset=ISO-2022-JP")) << raw.toStdString();
    EXPECT_FALSE(raw.contains("multipart"));
}

// Header lines by the RFCs: encoded words of at most 75 characters, lines of at most 76
// folded between words, the Date in the local offset.
TEST(Headers, LongJapaneseSubjectFoldsWithinLimitsAndDateHasTheLocalOffset) {
    // Kept so the end of the test can put it back. A null value means the variable was not set at
    // all, which differs from set but empty.
    const QByteArray tz = qgetenv("TZ");
    // Tokyo has no daylight saving time, so the expected offset is +0900 on whatever day the test
    // runs.
    qputenv("TZ", "Asia/Tokyo");
    // Makes the C library take up the changed variable.
    tzset();
    MailContent c;
    // The sender's name is long as well, so the From header has to fold and not just the Subject.
    c.fromName = u("送信部 営業推進課 とても長い差出人の名前です");
    c.fromAddress = u("me@example.jp");
    c.toAddress = u("you@example.jp");
    // The subject ends in half-width katakana whose voiced marks are separate characters, which is
    // what the widening check further down needs.
    c.subject = u("【重要】来月の定例会議の開催日程と会場の変更についてのお知らせ（第二報）①髙"
                  "ｶﾞｲﾄﾞﾌﾞｯｸﾊﾟﾝﾌﾚｯﾄ");
    c.body = u("本文");
    // Pure ASCII and 99 characters long, so it has to fold even though nothing in it needs
    // encoding.
    const QString plainSubject =
        u("Notice of the change of date and venue of next month's regular meeting (second "
          "report), please read");
    // "ascii" is no charset for buildMessage but a third round: UTF-8 with the ASCII subject. It
    // has to come last, because c is shared by the rounds and its subject stays replaced.
    for (const char* cs : {"ISO-2022-JP", "UTF-8", "ascii"}) {
        c.charset = QString::fromLatin1(cs);
        if (c.charset == u("ascii")) {
            c.charset = u("UTF-8");
            c.subject = plainSubject;
        }
        auto built = buildMessage(c);
        ASSERT_TRUE(built.ok());
        const QByteArray head = built->left(built->indexOf("\r\n\r\n"));
        for (const QByteArray& line : head.split('\n')) {
            // Splitting at the line feed leaves the carriage return on the line, and it must not
            // count towards the 76.
            const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
            EXPECT_LE(l.size(), 76) << cs << ": " << l.toStdString();
            qsizetype at = 0;
            while ((at = l.indexOf("=?", at)) >= 0) {
                // The search for the end starts after "=?", the charset name and three more
                // characters such as "?B?": 2 + 11 + 3 = 16 for ISO-2022-JP. Started earlier, it
                // could take the "?" before the text and a "=" opening the text for the end. In
                // the "ascii" round the sum still fits, because that word is as long as "UTF-8".
                const qsizetype end = l.indexOf("?=", at + 2 + int(strlen(cs)) + 3);
                // A word without an end gives -1, which is never above at, so this stops the test
                // before the loop goes wrong.
                ASSERT_GT(end, at);
                EXPECT_LE(end + 2 - at, 75) << l.toStdString();
                at = end + 2;
            }
        }
        EXPECT_TRUE(head.contains("+0900")) << head.toStdString();
        // Named after cs and not after c.charset, since two of the rounds use UTF-8.
        const QString path = QDir::temp().filePath(QStringLiteral("pv-headers-%1.eml").arg(cs));
        writeFile(path, *built);
        pv::message::MimeReader reader;
        ASSERT_TRUE(reader.load(path).ok());
        auto same = [](QString s) { return s.replace(QChar(0x301C), QChar(0xFF5E)); };
        // ISO-2022-JP carries the half-width katakana widened, voiced letters whole.
        const QString expected =
            c.charset == u("UTF-8")
                ? c.subject
                : QString(c.subject).replace(u("ｶﾞｲﾄﾞﾌﾞｯｸﾊﾟﾝﾌﾚｯﾄ"), u("ガイドブックパンフレット"));
        EXPECT_EQ(same(reader.subject()), same(expected)) << cs;
        EXPECT_EQ(reader.from().name, c.fromName) << cs;
        QFile::remove(path);
    }
    // Leaves the process as it was found, with the variable removed again if it was not set
    // before.
    if (tz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", tz);
    tzset();
}

// One address per entry: a comma list or a line break is refused with the reason; a
// duplicate address is warned about and sent once.
TEST(CheckPlan, OneAddressPerEntryAndDuplicatesSentOnce) {
    // Only the first entry is at fault, so exactly one problem is expected.
    SendPlan p = plan(u("me@example.jp"), {u("a@example.jp, b@example.jp"), u("ok@example.jp")});
    QStringList problems = checkPlan(p);
    ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].startsWith(u("1行目: 1行に2つ以上のアドレス")))
        << problems[0].toStdString();
    p = plan(u("me@x.example\r\nBcc: y@evil.example"), {u("ok@example.jp")});
    problems = checkPlan(p);
    EXPECT_TRUE(problems.contains(u("送信元アドレス: 改行が含まれています")))
        << problems.join('\n').toStdString();
    // A quoted name may hold an "@"; that is still one address.
    EXPECT_TRUE(checkPlan(plan(u("me@example.jp"), {u("\"taro@home\" <t@example.jp>")})).isEmpty());

    // Entry 3 differs from entry 1 in letter case and has a name, yet both count as one address.
    // The report gives the lower-case address and both entry numbers.
    p = plan(u("me@example.jp"), {u("a@example.jp"), u("b@example.jp"), u("\"A\" <A@example.jp>")});
    EXPECT_EQ(duplicateAddresses(p), QStringList{u("a@example.jp (1行目, 3行目)")});
    Recording sender;
    const RunReport r = runSend(p, sender, nullptr, {}, {});
    ASSERT_EQ(sender.mails.size(), 3); // a, b and the copy
    // Index 2 is entry 3. The first of the two is sent, and the later one keeps its place in the
    // report, marked as skipped.
    EXPECT_TRUE(r.entries[2].skippedAsDuplicate);
    // A skipped duplicate does not count as a message that was not delivered.
    EXPECT_TRUE(r.allDelivered());
    EXPECT_TRUE(r.messageText().contains(u("重複のため送信しませんでした")));
    p.sendDuplicatesOnce = false;
    Recording both;
    (void)runSend(p, both, nullptr, {}, {});
    // With the switch off, all three entries go out and the copy makes four.
    EXPECT_EQ(both.mails.size(), 4);
}

// The in-flight line: a run killed while a message was being handed over leaves it unknown,
// and a dry run does not pause.
TEST(SendLog, InFlightLineReadsAsUnknownAndDryRunHasNoPause) {
    QTemporaryDir dir;
    const QString path = dir.filePath("SendLog/x.log");
    {
        // The log is written by hand here, with no run behind it, to get the state a killed run
        // leaves.
        SendLog log;
        ASSERT_TRUE(log.open(path).ok());
        SendRoute route;
        route.kind = SendRoute::Kind::Sendmail;
        route.program = u("/usr/sbin/sendmail");
        ASSERT_TRUE(log.writeRoute(route).ok());
        const QDateTime now = QDateTime::currentDateTime();
        // Entry 1 gets a Sending line and then a Sent line, and the later one settles it. Entry 2
        // gets the Sending line alone, so nobody can tell whether its message went out.
        ASSERT_TRUE(log.append({now, 1, u("a@example.jp"), DeliveryResult::Sending, {}}).ok());
        ASSERT_TRUE(log.append({now, 1, u("a@example.jp"), DeliveryResult::Sent, u("ok")}).ok());
        ASSERT_TRUE(log.append({now, 2, u("B@example.jp"), DeliveryResult::Sending, {}}).ok());
    }
    auto state = SendLog::readResume(path);
    ASSERT_TRUE(state.ok());
    EXPECT_TRUE(state->done.contains(u("a@example.jp")));
    EXPECT_EQ(state->unknown, QStringList{u("B@example.jp")});
    EXPECT_FALSE(state->finished);
    ASSERT_TRUE(state->route.has_value());
    EXPECT_EQ(state->route->program, u("/usr/sbin/sendmail"));
    // The search is given the folder above SendLog and has to find the log inside it.
    EXPECT_EQ(SendLog::newestUnfinishedLog(dir.path()), path);
    // Owner-only, whoever makes them.
    // (Qt's "User" bits are the file's owner class: 0700 and 0600.)
    EXPECT_EQ(int(QFileInfo(dir.filePath("SendLog")).permissions() & 0x0777), 0x0700);
    // The mask keeps the user, group and other digits and drops Qt's separate owner digit. What is
    // left is read and write for the user and nothing for the rest.
    EXPECT_EQ(int(QFile::permissions(path) & 0x0777), 0x0600);

    int pauses = 0;
    RunHooks hooks;
    // Adds up the milliseconds asked for and not the calls, so a call asking for 0 would pass too.
    hooks.pause = [&](int ms) {
        pauses += ms;
        return true;
    };
    SendPlan p = plan(u("me@example.jp"), {u("a@example.jp"), u("b@example.jp")});
    // plan() sets 0, and with that the sum would be 0 whether or not the dry run paused.
    p.pauseMs = 5000;
    DryRunSender dry(dir.filePath("out"));
    (void)runSend(p, dry, nullptr, {}, hooks);
    EXPECT_EQ(pauses, 0);
}
