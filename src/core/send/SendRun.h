#pragma once
// One bulk-sending run, the same for every way of sending: the checks before the first
// message, the per-recipient message, the pause before each recipient, the closing copy to
// the sender, the log, resume, and the report. It runs on whatever thread calls it (the
// window uses a worker thread) and talks back only through RunHooks.

#include "core/send/AddressEntry.h"
#include "core/send/Delivery.h"
#include "core/send/MessageBuilder.h"
#include "core/send/SendLog.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

namespace pv::send {

struct RecipientEntry {
    QString text;
    bool checked = false;
};

struct SendPlan {
    QList<RecipientEntry> entries;
    QString senderEntry;     // My_MailAddressStr, same form as a recipient entry
    QString fromName;        // Msg_FromNameStr
    QString subject;         // My_MailSubjectStr
    QString templ;           // the editor's plain text
    QStringList attachments; // full paths
    int pageCharset = 0;     // 0 ISO-2022-JP, 1 UTF-8
    int pauseMs = 5000;      // before each recipient
    bool copyToSelf = true;
    // A second entry with an address already handled in the run is skipped (the user was
    // warned before the run) unless this is false.
    bool sendDuplicatesOnce = true;
};

// One recipient's message with everything a way of sending needs.
struct PreparedMail {
    int position = 0; // 1-based; 0 for the copy to self
    QString address;
    QString name; // as shown ("TO:" status); the address when the entry has none
    MailContent content;
    // The built message, for the ways that need MIME (SMTP, sendmail, dry run).
    Result<QByteArray> build() const { return buildMessage(content); }
};

// Texts of the checks and the report.
inline const QString kTemplateBlank = QStringLiteral("メッセージ本文がありません");
inline const QString kNoSenderAddress = QStringLiteral("送信元アドレスが設定できません");
inline const QString kNoRecipients = QStringLiteral("送信先アドレスが選択されていません");
inline const QString kStatusDone = QStringLiteral("メール送信完了");
inline const QString kMessageDone = QStringLiteral("送信完了しました");
inline const QString kStatusFailed = QStringLiteral("メール送信異常");
inline const QString kMessageFailed = QStringLiteral("送信できませんでした");
inline const QString kCopyFailed = QStringLiteral("自分宛ての控えを送信できませんでした");

// Everything that must be fixed before a run may start, one line each (bad addresses of
// checked entries with their position, missing attachments by name, no sender address,
// blank template, nothing checked). Empty: the run may start.
QStringList checkPlan(const SendPlan& plan);

// The message of entry `index` (0-based) as it would be sent; also the preview.
PreparedMail prepareMail(const SendPlan& plan, int index);
// The closing copy to the sender: the sender's name in place of [$ToName].
PreparedMail prepareCopyToSelf(const SendPlan& plan);
// Whether the run ends with a copy to the sender: it is not among the checked entries, or
// the list has a single entry.
bool needsCopyToSelf(const SendPlan& plan);

class MailSender {
public:
    virtual ~MailSender() = default;
    virtual DeliveryOutcome deliver(const PreparedMail& mail) = 0;
    // The way of sending as the log names it, so a resume takes the same one.
    virtual std::optional<SendRoute> route() const { return std::nullopt; }
    // Whether the sender itself says when the message starts to leave (handingOver) and
    // when the server took it (accepted); otherwise the run marks it in flight before deliver.
    virtual bool reportsHandover() const { return false; }
    // Whether the run pauses before each recipient (not for a dry run).
    virtual bool pausesBeforeEach() const { return true; }

    // Set by the run around deliver().
    std::function<void()> onHandingOver;
    std::function<void(const QString& reply)> onAccepted;
    // Whether a failed entry ends the run (SMTP, sendmail) or the run goes on (a compose
    // window whose keystroke could not be delivered).
    virtual bool stopsAtFailure() const { return true; }
    // Checks of the way of sending itself before the first entry (a program path, a body
    // too long for a command line); empty when ready.
    virtual QStringList checkBeforeRun(const SendPlan&) { return {}; }
};

struct EntryReport {
    int position = 0;
    QString address;
    QString name;
    DeliveryOutcome outcome;
    bool skippedByResume = false;    // done in an earlier run, or unknown and not resent
    bool skippedAsDuplicate = false; // an earlier entry of this run has the same address
};

struct RunReport {
    QList<EntryReport> entries; // handled or skipped recipients, in order
    std::optional<DeliveryOutcome> copyToSelf;
    bool completed = false; // every checked entry was handled without a stopping failure
    bool cancelled = false;
    QStringList problems; // checkPlan's findings when the run did not start
    QString logPath;

    int count(DeliveryResult r) const;
    int checkedEntries = 0;       // checked entries of the plan, for "not sent" counts
    bool allDelivered() const;    // completed, nothing failed or unknown
    int unknownNotResent() const; // unknown in an earlier run and not sent again
    int alreadySent() const;      // done in an earlier run
    // "送信済み N 件、不明 N 件、未送信 N 件" over the checked entries.
    QString countsText() const;
    QString statusText() const;  // "メール送信完了" / "メール送信異常"
    QString messageText() const; // the closing message, with the failed recipients and the copy
};

struct RunHooks {
    std::function<void(const QString&)> status; // status panel 2
    std::function<void(const EntryReport&)> entryDone;
    // Waits before a recipient; returns false when the run was cancelled meanwhile.
    std::function<bool(int ms)> pause;
    const std::atomic_bool* cancel = nullptr;
    // While set, the run waits before the next recipient (the pause button).
    const std::atomic_bool* paused = nullptr;
};

// What an earlier run on the same log did.
struct RunResume {
    RunResume() = default;
    // Only addresses that are done (the older form of a resume).
    RunResume(const QSet<QString>& doneAddresses) : done(doneAddresses) {}
    QSet<QString> done;         // lower-case addresses that have the mail
    QSet<QString> unknown;      // lower-case addresses whose result is unknown
    bool resendUnknown = false; // the user said to send those again
    bool copyHandled = false;   // the closing copy went out (or may have)
    static RunResume from(const ResumeState& state, bool resendUnknown);
};

// Runs the plan. Entries done in an earlier run on the log are not sent again, nor unknown
// ones unless the user said so. The log (when given) gets the route, an in-flight line and
// the result of every recipient and the copy, and the run's end.
RunReport runSend(const SendPlan& plan, MailSender& sender, SendLog* log, const RunResume& resume,
                  const RunHooks& hooks);

// Addresses that more than one checked entry names, one line each for the warning before
// the run: "a@example.jp (2行目, 5行目)".
QStringList duplicateAddresses(const SendPlan& plan);

// Every character of the plan's messages that a recipient's charset cannot carry ("?") or
// that is converted (half-width katakana written full-width), per recipient:
// "3行目 a@example.jp (ISO-2022-JP): 🎅 → ?, ｶﾞ → ガ". Empty: nothing is changed.
QStringList substitutionReport(const SendPlan& plan);

// The default pause: sleeps in short steps, returning early (false) on cancel.
bool sleepUnlessCancelled(int ms, const std::atomic_bool* cancel);

} // namespace pv::send
