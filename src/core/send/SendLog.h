#pragma once
// The per-recipient log of a run: one line per handled recipient (time, position, address,
// result, the server's reply or the reason), tab-separated UTF-8, appended and flushed line
// by line so a crash keeps what was done. Resume reads it to skip everyone who may already
// have the mail.

#include "core/base/Result.h"
#include "core/send/Delivery.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>

namespace pv::send {

struct LogLine {
    QDateTime time;
    int position = 0; // 1-based entry position; 0 for the copy to self
    QString address;
    DeliveryResult result = DeliveryResult::Failed;
    QString detail;
};

class SendLog {
public:
    // Opens (creating or appending to) the log file.
    Result<void> open(const QString& path);
    QString path() const { return m_file.fileName(); }
    Result<void> append(const LogLine& line);

    static Result<QList<LogLine>> read(const QString& path);
    // Addresses (compared without case) that must not get the mail again: sent, unknown
    // (it may have arrived), opened (the user had the compose window).
    static Result<QSet<QString>> addressesNotToSendAgain(const QString& path);

    // A new log file name in the data folder's "SendLog" folder.
    static QString newLogPath(const QString& dataFolder);

private:
    QFile m_file;
};

} // namespace pv::send
