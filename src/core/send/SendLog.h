#pragma once
// The per-recipient log of a run in "<data folder>/SendLog/" (folder 0700, files 0600,
// whichever program makes them): tab-separated UTF-8 lines, appended and flushed one by one
// so a crash keeps what was done.
//
//   route   KIND  key=value ...            the way of sending (smtp, sendmail, thunderbird,
//                                          dry-run) and its target; a resume uses it
//   TIME  POSITION  ADDRESS  RESULT  DETAIL one per step of a recipient; RESULT is a fixed
//                                          English keyword (Delivery.h): "sending" when the
//                                          message is being handed over, then its result
//   end     completed|stopped|cancelled    the run's end
//
// A recipient whose last word is "sending" was interrupted while its message was handed
// over: its result is unknown ("不明"), and a resume asks before sending it again.

#include "core/base/Result.h"
#include "core/send/Delivery.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace pv::send {

struct LogLine {
    QDateTime time;
    int position = 0; // 1-based entry position; 0 for the copy to self
    QString address;
    DeliveryResult result = DeliveryResult::Failed;
    QString detail;
};

// The way of sending a log names.
struct SendRoute {
    enum class Kind { Smtp, Sendmail, Thunderbird, DryRun };
    Kind kind = Kind::Smtp;
    QString host, port, user; // smtp
    QString program, account; // sendmail (program, msmtp account), thunderbird (program)
    bool openOnly = false;    // thunderbird
    QString folder;           // dry run

    QString kindWord() const; // "smtp", "sendmail", "thunderbird", "dry-run"
    // For the user: "SMTP 127.0.0.1:587 (alice)", "Thunderbird (/usr/bin/thunderbird)", ...
    QString describe() const;
    bool operator==(const SendRoute&) const = default;
};

enum class RunEnd { Completed, Stopped, Cancelled };

// What a log says for a resume.
struct ResumeState {
    std::optional<SendRoute> route;
    QSet<QString> done;       // addresses (lower case) that have the mail: sent, opened, written
    QStringList unknown;      // addresses whose result is not known, in log order
    QSet<QString> unknownSet; // the same, lower case
    bool finished = false;    // the last run on this log completed
    bool copyHandled = false; // the closing copy to the sender went out (or may have)
};

class SendLog {
public:
    // Opens (creating or appending to) the log file; the folder and file are owner-only.
    Result<void> open(const QString& path);
    QString path() const { return m_file.fileName(); }
    Result<void> append(const LogLine& line);
    Result<void> writeRoute(const SendRoute& route);
    Result<void> writeEnd(RunEnd end);

    // The results in the log, in order (in-flight lines left out).
    static Result<QList<LogLine>> read(const QString& path);
    static Result<ResumeState> readResume(const QString& path);
    // Addresses (compared without case) that must not get the mail again without asking:
    // sent, unknown (it may have arrived), opened (the user had the compose window).
    static Result<QSet<QString>> addressesNotToSendAgain(const QString& path);

    // A new log file name in the data folder's "SendLog" folder.
    static QString newLogPath(const QString& dataFolder);
    // The newest log of a real run (not a dry run) in "SendLog", when that run did not
    // complete; empty otherwise. What 続きから送信 offers after a restart.
    static QString newestUnfinishedLog(const QString& dataFolder);

private:
    Result<void> writeRaw(const QString& text);
    QFile m_file;
};

// Creates the "SendLog" folder owner-only (0700) or narrows an existing one of ours.
bool ensurePrivateFolder(const QString& path);

} // namespace pv::send
