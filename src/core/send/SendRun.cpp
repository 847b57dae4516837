/*
 * Turns a plan into one message per checked recipient, hands each in turn to a MailSender and
 * accounts for the outcome. runSend drives it: the plan's and the sender's checks come first, then
 * each checked entry passes the resume and duplicate filters, the pause and a logged delivery, and
 * a completed run closes with the copy to the sender. Outcomes gather in a RunReport, whose
 * methods work out the counts and closing texts afterwards from its entries. The preview and the
 * substitution report build their messages through the same preparation as the run, so they show
 * the text that would be sent.
 */
#include "core/send/SendRun.h"

#include "core/send/MailCharset.h"
#include "core/send/TextPreparation.h"

#include <QFileInfo>
#include <QHash>

#include <QThread>
#include <algorithm>

namespace pv::send {
namespace {

// A caller that gives no cancel flag has a run that cannot be cancelled this way.
bool isCancelled(const RunHooks& hooks) {
    return hooks.cancel && hooks.cancel->load();
}

// The name is handled twice: for display an entry without one falls back to its address, while
// bodyName goes to PersonaliseBody as given, empty or not. Callers can therefore greet with a
// different name than the status shows.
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
    // The charset is settled per message from the entry's own charset and the plan's, so one run
    // can mix charsets.
    c.charset = effectiveCharset(to.charset, plan.pageCharset);
    c.subject = NormaliseMailText(plan.subject);
    // Normalising comes after the placeholders are filled, so an inserted name is normalised along
    // with the template text.
    c.body = NormaliseMailText(
        PersonaliseBody(plan.templ, bodyName, to.address, plan.fromName, me.address));
    c.attachments = plan.attachments;
    return mail;
}

} // namespace

// Problems are collected rather than returned at the first one, so the user can correct them in
// one go. Each address adds at most one line: the form of the entry is judged first, and the
// address inside it only when the form is fine.
QStringList checkPlan(const SendPlan& plan) {
    QStringList problems;
    if (plan.templ.trimmed().isEmpty()) problems << kTemplateBlank;
    const AddressParts me = SplitAddressEntry(plan.senderEntry);
    if (me.address.isEmpty())
        problems << kNoSenderAddress;
    else if (const QString why = entryProblem(plan.senderEntry); !why.isEmpty())
        problems << QStringLiteral("送信元アドレス: %1").arg(why);
    else if (const QString why = addressProblem(me.address); !why.isEmpty())
        problems << QStringLiteral("送信元アドレス %1: %2").arg(me.address, why);
    bool anyChecked = false;
    // Only checked entries are judged, but the reported position counts unchecked rows too: with
    // row 1 unchecked and row 2 bad, the message names row 2, as in the list.
    for (int i = 0; i < plan.entries.size(); ++i) {
        if (!plan.entries[i].checked) continue;
        anyChecked = true;
        const AddressParts to = SplitAddressEntry(plan.entries[i].text);
        if (const QString why = entryProblem(plan.entries[i].text); !why.isEmpty())
            problems << QStringLiteral("%1行目: %2").arg(i + 1).arg(why);
        else if (const QString why = addressProblem(to.address); !why.isEmpty())
            problems << QStringLiteral("%1行目 %2: %3")
                            .arg(i + 1)
                            .arg(plan.entries[i].text.trimmed(), why);
    }
    if (!anyChecked) problems << kNoRecipients;
    for (const QString& path : plan.attachments) {
        const QFileInfo info(path);
        // fileName() is empty for a path ending in a slash, such as "/tmp/x/", so the full path is
        // shown then. A folder is refused here as well, since it is not a file.
        if (!info.isFile() || !info.isReadable())
            problems << QStringLiteral("添付ファイルがありません: %1")
                            .arg(info.fileName().isEmpty() ? path : info.fileName());
    }
    return problems;
}

// value() gives a default entry for an index outside the list, so such a call builds a message
// with an empty recipient instead of failing an assertion.
PreparedMail prepareMail(const SendPlan& plan, int index) {
    const AddressParts to = SplitAddressEntry(plan.entries.value(index).text);
    return makeMail(plan, index + 1, to, to.name);
}

// The plan's sender name replaces any name in the sender entry, both for display and in the body.
// Position 0 marks the message as the copy, in the log and in dry-run file names.
PreparedMail prepareCopyToSelf(const SendPlan& plan) {
    AddressParts me = SplitAddressEntry(plan.senderEntry);
    me.name = plan.fromName;
    return makeMail(plan, 0, me, plan.fromName);
}

bool needsCopyToSelf(const SendPlan& plan) {
    if (!plan.copyToSelf) return false;
    // The size counts unchecked rows too. A list of one row gets the copy even when that row is
    // the sender's own address; in a longer list a checked row with that address makes the copy
    // unnecessary.
    if (plan.entries.size() == 1) return true;
    const QString mine = SplitAddressEntry(plan.senderEntry).address;
    for (const RecipientEntry& e : plan.entries)
        if (e.checked && SplitAddressEntry(e.text).address.compare(mine, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

// Skipped entries carry a Sent or Unknown outcome taken from the reason for the skip, so they must
// be left out here or they would pass as work of this run. alreadySent() and unknownNotResent()
// count the resume skips instead.
int RunReport::count(DeliveryResult r) const {
    int n = 0;
    for (const EntryReport& e : entries)
        if (!e.skippedByResume && !e.skippedAsDuplicate && e.outcome.result == r) ++n;
    return n;
}

int RunReport::unknownNotResent() const {
    int n = 0;
    for (const EntryReport& e : entries)
        if (e.skippedByResume && e.outcome.result == DeliveryResult::Unknown) ++n;
    return n;
}

int RunReport::alreadySent() const {
    int n = 0;
    for (const EntryReport& e : entries)
        if (e.skippedByResume && e.outcome.result != DeliveryResult::Unknown) ++n;
    return n;
}

// Failed and never reached entries both land in the "not sent" number, which is what remains. With
// 10 checked, 6 sent, 1 unknown and 1 duplicate, it is 10 - 6 - 1 - 1 = 2. The copy to the sender
// is kept outside the entries and is not counted.
QString RunReport::countsText() const {
    const int sent = count(DeliveryResult::Sent) + count(DeliveryResult::Opened) +
                     count(DeliveryResult::Written) + alreadySent();
    const int unknown = count(DeliveryResult::Unknown) + unknownNotResent();
    int duplicates = 0;
    for (const EntryReport& e : entries)
        if (e.skippedAsDuplicate) ++duplicates;
    const int notSent = std::max(0, checkedEntries - sent - unknown - duplicates);
    return QStringLiteral("送信済み %1 件、不明 %2 件、未送信 %3 件")
        .arg(sent)
        .arg(unknown)
        .arg(notSent);
}

// Completion alone is not enough: a sender that goes on after failures can complete a run with
// failed entries in it. The copy to the sender has no say here; messageText() reports its failure
// separately.
bool RunReport::allDelivered() const {
    return completed && problems.isEmpty() && count(DeliveryResult::Failed) == 0 &&
           count(DeliveryResult::Unknown) == 0 && unknownNotResent() == 0;
}

// A single Sent outcome is enough for the plain "done" text. A resume that skipped everything also
// ends there, because all the counts of this run are zero.
QString RunReport::statusText() const {
    if (!allDelivered()) return kStatusFailed;
    if (count(DeliveryResult::Sent) == 0 && count(DeliveryResult::Opened) > 0)
        return QStringLiteral("メール作成画面表示完了");
    if (count(DeliveryResult::Sent) == 0 && count(DeliveryResult::Written) > 0)
        return QStringLiteral("メール書き出し完了");
    return kStatusDone;
}

QString RunReport::messageText() const {
    QStringList lines;
    // With problems the run never started, so the other lines would have nothing to tell.
    if (!problems.isEmpty()) return problems.join(QStringLiteral("\r\n"));
    // A run that only opened compose windows or wrote files did not send anything.
    const bool nothingSent =
        count(DeliveryResult::Sent) == 0 &&
        (count(DeliveryResult::Opened) > 0 || count(DeliveryResult::Written) > 0);
    // A delivered run that only opened windows or wrote files gets no headline, since "sent" would
    // be untrue; the lines further down say what happened.
    if (!allDelivered())
        lines << kMessageFailed;
    else if (!nothingSent)
        lines << kMessageDone;
    for (const EntryReport& e : entries) {
        if (e.skippedByResume && e.outcome.result == DeliveryResult::Unknown)
            lines << QStringLiteral("前回不明のため送信しませんでした: %1").arg(e.address);
        if (e.skippedAsDuplicate)
            lines << QStringLiteral("重複のため送信しませんでした: %1 (%2)")
                         .arg(e.address, e.outcome.detail);
        // Skipped entries have had their line above, or need none because they were delivered
        // earlier. Their outcome must not be read below as a result of this run.
        if (e.skippedByResume || e.skippedAsDuplicate) continue;
        if (e.outcome.result == DeliveryResult::Failed)
            lines << QStringLiteral("送信できませんでした: %1 %2").arg(e.address, e.outcome.detail);
        else if (e.outcome.result == DeliveryResult::Unknown)
            lines << QStringLiteral("不明 (届いたか分かりません。確認なしには再送しません): %1 %2")
                         .arg(e.address, e.outcome.detail);
    }
    if (cancelled) lines << QStringLiteral("中止しました");
    if (!allDelivered() && checkedEntries > 0) lines << countsText();
    // This line can follow the success headline, because a failed copy leaves allDelivered() true.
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

// Steps of at most 50 ms bound how long a cancel goes unnoticed: 120 ms is slept as 50, 50 and 20.
// The last check catches a cancel during the final step, and makes a wait of 0 ms a plain test of
// the flag.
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

RunResume RunResume::from(const ResumeState& state, bool resendUnknown) {
    RunResume r;
    r.done = state.done;
    // The lower-case set is taken, not the list in log order, because runSend looks addresses up
    // by their lower-case form.
    r.unknown = state.unknownSet;
    r.resendUnknown = resendUnknown;
    r.copyHandled = state.copyHandled;
    return r;
}

QStringList duplicateAddresses(const SendPlan& plan) {
    QHash<QString, QList<int>> rows;
    // QHash keeps no order, so this list remembers the first appearance of each address and the
    // warning follows the recipient list.
    QStringList order;
    for (int i = 0; i < plan.entries.size(); ++i) {
        if (!plan.entries[i].checked) continue;
        const QString a = SplitAddressEntry(plan.entries[i].text).address.toLower();
        if (a.isEmpty()) continue;
        // This test has to come before rows[a], which creates the key.
        if (!rows.contains(a)) order << a;
        rows[a] << i + 1;
    }
    QStringList out;
    for (const QString& a : order) {
        const QList<int>& r = rows.value(a);
        if (r.size() < 2) continue;
        QStringList where;
        for (int n : r)
            where << QStringLiteral("%1行目").arg(n);
        out << QStringLiteral("%1 (%2)").arg(a, where.join(QStringLiteral(", ")));
    }
    return out;
}

QStringList substitutionReport(const SendPlan& plan) {
    QStringList out;
    auto check = [&](const PreparedMail& m, const QString& where) {
        // The texts are joined because only the characters matter. The body is already
        // personalised, so a recipient's name is examined too, against that recipient's charset.
        const QStringList subs = substitutions(
            m.content.fromName + m.content.subject + m.content.body, m.content.charset);
        if (!subs.isEmpty())
            out << QStringLiteral("%1 %2 (%3): %4")
                       .arg(where, m.address, m.content.charset, subs.join(QStringLiteral(", ")));
    };
    for (int i = 0; i < plan.entries.size(); ++i)
        if (plan.entries[i].checked)
            check(prepareMail(plan, i), QStringLiteral("%1行目").arg(i + 1));
    if (needsCopyToSelf(plan)) check(prepareCopyToSelf(plan), QStringLiteral("控え"));
    return out;
}

// Runs synchronously and calls the hooks on the calling thread. When a check finds a problem, it
// returns before the first status text and before anything is written to the log.
RunReport runSend(const SendPlan& plan, MailSender& sender, SendLog* log, const RunResume& resume,
                  const RunHooks& hooks) {
    RunReport report;
    if (log) report.logPath = log->path();
    report.problems = checkPlan(plan);
    // The sender's check runs even when the plan already has problems, so both kinds are reported
    // together.
    report.problems += sender.checkBeforeRun(plan);
    if (!report.problems.isEmpty()) return report;
    for (const RecipientEntry& e : plan.entries)
        if (e.checked) ++report.checkedEntries;

    auto status = [&](const QString& s) {
        if (hooks.status) hooks.status(s);
    };
    // A sender without pacing waits 0 ms, but still passes through here, so cancel and the pause
    // button work for it as well. False means that the run was cancelled and the next message must
    // not go out.
    auto pause = [&](int ms) {
        if (!sender.pausesBeforeEach()) ms = 0;
        const bool goOn = hooks.pause ? hooks.pause(ms) : sleepUnlessCancelled(ms, hooks.cancel);
        if (!goOn) return false;
        bool said = false;
        // The flag is polled every 100 ms and the status is given once per wait. A cancel ends the
        // wait without the pause being lifted.
        while (hooks.paused && hooks.paused->load()) {
            if (!said) status(QStringLiteral("一時停止中 (再開を押すと続きを送信します)"));
            said = true;
            if (!sleepUnlessCancelled(100, hooks.cancel)) return false;
        }
        return !isCancelled(hooks);
    };
    auto record = [&](const PreparedMail& m, const DeliveryOutcome& o) {
        if (log)
            (void)log->append(
                {QDateTime::currentDateTime(), m.position, m.address, o.result, o.detail});
    };
    if (log)
        if (const auto route = sender.route()) (void)log->writeRoute(*route);

    // Delivers one message with its in-flight line written before it can leave, and the
    // server's acceptance written the moment it comes, so a kill at any point leaves the
    // log saying whether the recipient may have it.
    auto deliverLogged = [&](const PreparedMail& m) {
        bool acceptedLogged = false;
        sender.onHandingOver = [&] { record(m, {DeliveryResult::Sending, QString()}); };
        sender.onAccepted = [&](const QString& reply) {
            record(m, {DeliveryResult::Sent, reply});
            acceptedLogged = true;
        };
        // A sender that reports the handover writes this line itself through onHandingOver, so a
        // failure before that point leaves no in-flight line. For the others the moment is
        // unknown, and the line has to come first.
        if (!sender.reportsHandover()) record(m, {DeliveryResult::Sending, QString()});
        const DeliveryOutcome o = sender.deliver(m);
        // Both callbacks capture locals of this call by reference, so they must be gone before it
        // returns.
        sender.onHandingOver = nullptr;
        sender.onAccepted = nullptr;
        // Avoids a second Sent line when the acceptance is already logged. Any other outcome is
        // written even then, so that the recipient's last line agrees with the report.
        if (!(acceptedLogged && o.result == DeliveryResult::Sent)) record(m, o);
        return o;
    };

    // This total includes unchecked rows, to match the row number beside it in the status: entry 3
    // of a 10-row list shows 3/10 even if rows 1 and 2 are unchecked.
    const int n = int(plan.entries.size());
    bool stopped = false;
    QHash<QString, int> handled; // address (lower case) -> first position in this run
    for (int i = 0; i < n && !stopped; ++i) {
        if (!plan.entries[i].checked) continue;
        if (isCancelled(hooks)) {
            report.cancelled = true;
            break;
        }
        const PreparedMail mail = prepareMail(plan, i);
        EntryReport entry{i + 1, mail.address, mail.name, {}, false};
        const QString key = mail.address.toLower();
        // A skipped entry is reported and passed to entryDone, but gets no pause, no status and no
        // log line.
        auto skipWith = [&](DeliveryResult r, const QString& why, bool duplicate) {
            entry.skippedByResume = !duplicate;
            entry.skippedAsDuplicate = duplicate;
            entry.outcome = {r, why};
            report.entries << entry;
            if (hooks.entryDone) hooks.entryDone(entry);
        };
        // Done is tested before unknown, so an address in both sets is not sent again even when
        // the user agreed to resend the unknown ones.
        if (resume.done.contains(key)) {
            skipWith(DeliveryResult::Sent, QStringLiteral("前回の送信ログで送信済み"), false);
            continue;
        }
        if (resume.unknown.contains(key) && !resume.resendUnknown) {
            skipWith(DeliveryResult::Unknown,
                     QStringLiteral("前回の送信ログで不明 (届いたか分からないため再送しません)"),
                     false);
            continue;
        }
        // If rows 2 and 5 share an address, row 5 is skipped with a reference to row 2. Capital
        // letters make no difference, since the key is lower case.
        if (plan.sendDuplicatesOnce && handled.contains(key)) {
            skipWith(
                DeliveryResult::Sent,
                QStringLiteral("%1行目と同じアドレスのため送信しません").arg(handled.value(key)),
                true);
            continue;
        }
        // Entered before the delivery, so a later row with this address counts as a duplicate
        // whatever the outcome here.
        handled.insert(key, i + 1);
        status(QStringLiteral("メール送信中(%1/%2) TO:%3").arg(i + 1).arg(n).arg(mail.name));
        // An entry cancelled during its pause is not added to the report; countsText() then finds
        // it among the unsent.
        if (!pause(plan.pauseMs)) {
            report.cancelled = true;
            break;
        }
        entry.outcome = deliverLogged(mail);
        report.entries << entry;
        if (hooks.entryDone) hooks.entryDone(entry);
        const DeliveryResult r = entry.outcome.result;
        // An unknown result stops the run for every sender, while a failure stops it only if the
        // sender says so.
        if ((r == DeliveryResult::Failed && sender.stopsAtFailure()) ||
            r == DeliveryResult::Unknown)
            stopped = true;
    }
    report.completed = !stopped && !report.cancelled;

    // A stopped or cancelled run sends no copy, and neither does a resume whose log shows the copy
    // as handled.
    if (report.completed && needsCopyToSelf(plan) && !resume.copyHandled) {
        const PreparedMail copy = prepareCopyToSelf(plan);
        status(QStringLiteral("メール送信中 TO:%1 (控え)").arg(copy.address));
        if (pause(plan.pauseMs)) {
            report.copyToSelf = deliverLogged(copy);
        } else {
            // Cancelling in the pause before the copy takes back the completion, so the log ends
            // with "cancelled" although every entry was handled.
            report.cancelled = true;
            report.completed = false;
        }
    }
    if (log)
        (void)log->writeEnd(report.completed   ? RunEnd::Completed
                            : report.cancelled ? RunEnd::Cancelled
                                               : RunEnd::Stopped);
    status(report.statusText());
    return report;
}

} // namespace pv::send
