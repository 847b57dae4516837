#pragma once
// A bulk import: every message of the sources stored through the store's own writer, in
// batches (one transaction each), with the same record rules as a single store. A message
// already stored under its key pair with the same bytes is left as it is ("unchanged");
// with other bytes the store's update applies. Messages are read and parsed on a worker
// thread a few ahead of the database, each mbox message through a temporary .eml file, so
// memory stays flat whatever the size of a mailbox. Cancelling takes effect between
// messages; what was written up to then is committed. Several connections write at once,
// each in batches of its own.

#include "core/base/Result.h"
#include "core/import/ImportSources.h"
#include "core/store/Connection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pv::import {

// A message (or file) that was not stored, or a file that holds no mail.
struct ImportRefusal {
    QString file;
    int message = 0; // number of the message inside an mbox (1 for the first), 0 for a file
    QString reason;
    qint64 sequence = 0; // place in the run, so the summary lists in source order
    QString place;       // an Outlook data file's item: its folder inside the file
};

struct ImportCounts {
    qint64 stored = 0;    // new messages
    qint64 updated = 0;   // stored before with other bytes: overwritten
    qint64 unchanged = 0; // stored before with the same bytes: left alone
    qint64 refused = 0;
    qint64 skipped = 0; // files found in a folder that hold no mail
    // Of the stored, updated and unchanged: messages without a Message-ID of their own,
    // stored (or found stored) under a derived id.
    qint64 withoutMessageId = 0;
    qint64 messages() const { return stored + updated + unchanged + refused; }
};

struct ImportSummary {
    QStringList paths;
    QDateTime started;
    double seconds = 0;
    ImportCounts counts;
    std::vector<ImportRefusal> refusals;
    std::vector<ImportRefusal> skips;
    // Messages read from each folder of an Outlook data file: (file, folder) and count.
    std::map<std::pair<QString, QString>, qint64> pstFolders;
    bool cancelled = false;
    std::optional<Error> fatal; // the database could not be used at all
};

struct ImportProgress {
    ImportCounts counts;  // so far, open batches included
    qint64 bytesDone = 0; // of the sources read so far
    qint64 bytesTotal = 0;
    double seconds = 0;
    double messagesPerSecond() const { return seconds > 0 ? counts.messages() / seconds : 0; }
    // Seconds still to go, estimated from the bytes; negative while unknown.
    double secondsLeft() const;
};

struct ImportOptions {
    QStringList mailAccounts; // MailAccount1..10, for the records' Account_Key
    int batchSize = 200;      // messages per transaction
    int readAhead = 32;       // parsed messages waiting for the database at most
    // Connections writing at once: the engine's synchronous page writes of one transaction
    // overlap those of another, as with the store command's --jobs.
    int jobs = 4;
};

struct ImportHooks {
    // Called on the calling thread about every 100 ms and once at the end.
    std::function<void(const ImportProgress&)> progress;
    // Asked before every message by the writing threads: it must be safe to call from any
    // thread (an atomic flag). True stops the run; each open batch is committed first.
    std::function<bool()> cancelled;
};

// Connects with params once per job. Blocks until the run has ended.
ImportSummary runImport(const store::ConnectionParams& params, const QStringList& paths,
                        const ImportOptions& options, const ImportHooks& hooks = {});

} // namespace pv::import
