/*
 * Carries a sending plan from its checks to the final report. runSend collects the problems of the
 * plan and of the sender and starts only if there are none. Then each checked entry is turned into
 * a mail, skipped or paused for, delivered, logged and reported, in list order. A copy to the
 * sender follows only when the loop reached its end. The report's texts are derived from the
 * recorded outcomes, so those must be complete before the texts are asked for.
 */
#include "core/send/SendRun.h"

#include "core/send/MailCharset.h"
#include "core/send/TextPreparation.h"

#include <QFileInfo>

#include <QThread>
#include <algorithm>

namespace pv::send {
namespace {

bool isCancelled(const RunHooks& hooks) {
    return hooks.cancel && hooks.cancel->load();
}

// Shared by recipient mails and the copy to self, so both get the same normalising and charset
// choice. The displayed name falls back to the address, while bodyName reaches the template as
// given, even when empty. Personalising comes before normalising, so inserted names are normalised
// too.
PreparedMail makeMail(const SendPlan& plan, int position, const AddressParts& to,
                      const QString& bodyName) {
    const AddressParts me = SplitAddressEntry(plan.senderEntry);
    PreparedMail mail;
    mail.position = position;
    mail.address = to.address;
    mail.name = to.name.isEmpty() ? to.address : to.name;
    MailContent& c = mail.content;
    c.fromName = plan.fromName;
    c.fromAddress = me.address;
    c.toAddress = to.address;
    c.charset = effectiveCharset(to.charset, plan.pageCharset);
    c.subject = NormaliseMailText(plan.subject);
    c.body = NormaliseMailText(
        PersonaliseBody(plan.templ, bodyName, to.address, plan.fromName, me.address));
    c.attachments = plan.attachments;
    return mail;
}

} // namespace

// Collects every problem instead of stopping at the first, so the user can correct them in one go.
// Unchecked entries are not examined, and positions are counted over the whole list, starting at
// 1.
QStringList checkPlan(const SendPlan& plan) {
    QStringList problems;
    if (plan.templ.trimmed().isEmpty()) problems << kTemplateBlank;
    const AddressParts me = SplitAddressEntry(plan.senderEntry);
    if (me.address.isEmpty())
        problems << kNoSenderAddress;
    else if (const QString why = addressProblem(me.address); !why.isEmpty())
        problems << QStringLiteral("送信元アドレス %1: %2").arg(me.address, why);
    bool anyChecked = false;
    for (int i = 0; i < plan.entries.size(); ++i) {
        if (!plan.entries[i].checked) continue;
        anyChecked = true;
        const AddressParts to = SplitAddressEntry(plan.entries[i].text);
        const QString& raw = plan.entries[i].text;
        // Looks at the raw entry, before splitting, so control characters outside the address part
        // are found as well. Such an entry gets this message only, without a second one about its
        // address.
        const bool control = std::any_of(raw.begin(), raw.end(), [](QChar c) {
            return c.unicode() < 0x20 || c.unicode() == 0x7F;
        });
        if (control)
            problems << QStringLiteral("%1行目: 制御文字が含まれています").arg(i + 1);
        else if (const QString why = addressProblem(to.address); !why.isEmpty())
            problems << QStringLiteral("%1行目 %2: %3")
                            .arg(i + 1)
                            .arg(plan.entries[i].text.trimmed(), why);
    }
    if (!anyChecked) problems << kNoRecipients;
    for (const QString& path : plan.attachments) {
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable())
            problems << QStringLiteral("添付ファイルがありません: %1")
                            .arg(info.fileName().isEmpty() ? path : info.fileName());
    }
    return problems;
}

// An index outside the list yields an empty entry rather than a failed access, so a preview
// without a selection still returns a mail.
PreparedMail prepareMail(const SendPlan& plan, int index) {
    const AddressParts to = SplitAddressEntry(plan.entries.value(index).text);
    return makeMail(plan, index + 1, to, to.name);
}

// Only the name is replaced; address and charset still come from the sender entry. Position 0
// marks the mail as the copy, which is how a resume tells its log line from a recipient's.
PreparedMail prepareCopyToSelf(const SendPlan& plan) {
    AddressParts me = SplitAddressEntry(plan.senderEntry);
    me.name = plan.fromName;
    return makeMail(plan, 0, me, plan.fromName);
}

// The single-entry rule comes first, so a list holding just the sender's own address still gets a
// copy. In longer lists, a checked entry with that address already serves as one.
bool needsCopyToSelf(const SendPlan& plan) {
    if (!plan.copyToSelf) return false;
    if (plan.entries.size() == 1) return true;
    const QString mine = SplitAddressEntry(plan.senderEntry).address;
    for (const RecipientEntry& e : plan.entries)
        if (e.checked && SplitAddressEntry(e.text).address.compare(mine, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

// Entries skipped by resume carry the result Sent but are left out, so the counts cover this run
// alone.
int RunReport::count(DeliveryResult r) const {
    int n = 0;
    for (const EntryReport& e : entries)
        if (!e.skippedByResume && e.outcome.result == r) ++n;
    return n;
}

// completed alone is not enough: a sender that goes on after failures can complete a run that has
// failed entries. The copy to self has no influence here, and messageText reports its failure
// separately.
bool RunReport::allDelivered() const {
    return completed && problems.isEmpty() && count(DeliveryResult::Failed) == 0 &&
           count(DeliveryResult::Unknown) == 0;
}

// A run where every entry was skipped has all counts at zero and ends with the plain done status.
QString RunReport::statusText() const {
    if (!allDelivered()) return kStatusFailed;
    if (count(DeliveryResult::Sent) == 0 && count(DeliveryResult::Opened) > 0)
        return QStringLiteral("メール作成画面表示完了");
    if (count(DeliveryResult::Sent) == 0 && count(DeliveryResult::Written) > 0)
        return QStringLiteral("メール書き出し完了");
    return kStatusDone;
}

// When the run did not start, the problems are the whole message. Otherwise the lines follow a
// fixed order: overall result, troubled recipients, cancellation, failed copy, opened and written
// counts, log path.
QString RunReport::messageText() const {
    QStringList lines;
    if (!problems.isEmpty()) return problems.join(QStringLiteral("\r\n"));
    // A run that only opened compose windows or wrote files did not send anything.
    const bool nothingSent =
        count(DeliveryResult::Sent) == 0 &&
        (count(DeliveryResult::Opened) > 0 || count(DeliveryResult::Written) > 0);
    if (!allDelivered())
        lines << kMessageFailed;
    else if (!nothingSent)
        lines << kMessageDone;
    for (const EntryReport& e : entries) {
        if (e.skippedByResume) continue;
        if (e.outcome.result == DeliveryResult::Failed)
            lines << QStringLiteral("送信できませんでした: %1 %2").arg(e.address, e.outcome.detail);
        else if (e.outcome.result == DeliveryResult::Unknown)
            lines << QStringLiteral("届いたか分かりません (再送しません): %1 %2")
                         .arg(e.address, e.outcome.detail);
    }
    if (cancelled) lines << QStringLiteral("中止しました");
    if (copyToSelf && copyToSelf->result == DeliveryResult::Failed)
        lines << kCopyFailed + QStringLiteral(": ") + copyToSelf->detail;
    const int opened = count(DeliveryResult::Opened);
    if (opened)
        lines << QStringLiteral("作成画面を開きました: %1 件 (送信は各画面で行ってください)")
                     .arg(opened);
    const int written = count(DeliveryResult::Written);
    if (written)
        lines
            << QStringLiteral("ファイルに書き出しました: %1 件 (送信はしていません)").arg(written);
    if (!logPath.isEmpty()) lines << QStringLiteral("送信ログ: %1").arg(logPath);
    return lines.join(QStringLiteral("\r\n"));
}

// Sleeps at most 50 ms at a time, so a cancel is noticed soon: 120 ms becomes 50, 50 and 20. The
// last check also catches a cancel during the final step, or when ms is zero or less.
bool sleepUnlessCancelled(int ms, const std::atomic_bool* cancel) {
    int left = ms;
    while (left > 0) {
        if (cancel && cancel->load()) return false;
        const int step = left < 50 ? left : 50;
        QThread::msleep(static_cast<unsigned long>(step));
        left -= step;
    }
    return !(cancel && cancel->load());
}

RunReport runSend(const SendPlan& plan, MailSender& sender, SendLog* log, const QSet<QString>& skip,
                  const RunHooks& hooks) {
    RunReport report;
    if (log) report.logPath = log->path();
    report.problems = checkPlan(plan);
    report.problems += sender.checkBeforeRun(plan);
    // Returns before any status call or delivery; completed stays false, so statusText gives the
    // failed status.
    if (!report.problems.isEmpty()) return report;

    auto status = [&](const QString& s) {
        if (hooks.status) hooks.status(s);
    };
    auto pause = [&](int ms) {
        return hooks.pause ? hooks.pause(ms) : sleepUnlessCancelled(ms, hooks.cancel);
    };
    auto record = [&](const PreparedMail& m, const DeliveryOutcome& o) {
        if (log)
            (void)log->append(
                {QDateTime::currentDateTime(), m.position, m.address, o.result, o.detail});
    };

    const int n = int(plan.entries.size());
    bool stopped = false;
    for (int i = 0; i < n && !stopped; ++i) {
        if (!plan.entries[i].checked) continue;
        if (isCancelled(hooks)) {
            report.cancelled = true;
            break;
        }
        const PreparedMail mail = prepareMail(plan, i);
        EntryReport entry{i + 1, mail.address, mail.name, {}, false};
        // Comes before the pause, so resuming past many finished recipients takes no waiting time.
        // The comparison uses lower case, as the resume set does.
        if (skip.contains(mail.address.toLower())) {
            entry.skippedByResume = true;
            entry.outcome = {DeliveryResult::Sent, QStringLiteral("前回の送信ログで送信済み")};
            report.entries << entry;
            if (hooks.entryDone) hooks.entryDone(entry);
            continue;
        }
        status(QStringLiteral("メール送信中(%1/%2) TO:%3").arg(i + 1).arg(n).arg(mail.name));
        // A cancel during the pause ends the run before this recipient is delivered, so the entry
        // gets neither a log line nor a report entry.
        if (!pause(plan.pauseMs)) {
            report.cancelled = true;
            break;
        }
        entry.outcome = sender.deliver(mail);
        // Logged right after delivery and before the callback, so the outcome is on record before
        // other code runs.
        record(mail, entry.outcome);
        report.entries << entry;
        if (hooks.entryDone) hooks.entryDone(entry);
        const DeliveryResult r = entry.outcome.result;
        // An unknown outcome stops the run whatever the sender prefers; a failure stops it only if
        // the sender says so. Stopping at the last entry also leaves completed false, and then no
        // copy is sent.
        if ((r == DeliveryResult::Failed && sender.stopsAtFailure()) ||
            r == DeliveryResult::Unknown)
            stopped = true;
    }
    report.completed = !stopped && !report.cancelled;

    if (report.completed && needsCopyToSelf(plan)) {
        const PreparedMail copy = prepareCopyToSelf(plan);
        status(QStringLiteral("メール送信中 TO:%1 (控え)").arg(copy.address));
        // A cancel here drops only the copy: completed was set before, so the recipients'
        // deliveries still count as done.
        if (pause(plan.pauseMs)) {
            report.copyToSelf = sender.deliver(copy);
            record(copy, *report.copyToSelf);
        } else {
            report.cancelled = true;
        }
    }
    status(report.statusText());
    return report;
}

} // namespace pv::send
