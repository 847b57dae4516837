#pragma once
// A bulk import: every message of the sources stored through the store's own writer, in
// batches (one transaction each), with the same record rules as a single store. A message
// already stored under its key pair with the same bytes is left as it is ("unchanged");
// with other bytes the store's update applies. Messages are read on one thread (each mbox
// message through a temporary .eml file, every write to it checked), parsed on several, and
// handed to the writers in source order, each key pair (Message-ID, date) always to the
// same writer: so two files of one key never meet in two transactions, and the last of them
// in source order is the one kept, whatever the number of writers. Memory stays flat
// whatever the size of a mailbox. Before the writers start, the database is recovered from a
// run that died while writing (CrashRecovery.h). Cancelling takes effect between messages;
// what was written up to then is committed and the rest is counted as not reached.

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

// A message (or file) that was not stored, or an entry passed over.
struct ImportRefusal {
    QString file;
    int message = 0; // number of the message inside an mbox (1 for the first), 0 for a file
    QString reason;
    qint64 sequence = 0; // place in the run, so the summary lists in source order
    QString place;       // an item of an Outlook data file: its folder there ("" the root)
};

struct ImportCounts {
    qint64 stored = 0;    // new messages
    qint64 updated = 0;   // stored before with other bytes: overwritten
    qint64 unchanged = 0; // stored before with the same bytes: left alone
    qint64 refused = 0;
    qint64 skipped = 0;    // entries of a folder passed over (no mail, links, FIFOs, ...)
    qint64 notReached = 0; // read from the sources but not handled when the run was cancelled
    // Of the stored, updated and unchanged: messages without a Message-ID of their own,
    // stored (or found stored) under a derived id.
    qint64 withoutMessageId = 0;
    qint64 messages() const { return stored + updated + unchanged + refused; }
    qint64 kept() const { return stored + updated + unchanged; }
};

struct ImportSummary {
    QStringList paths;
    QDateTime started;
    double seconds = 0;
    ImportCounts counts;
    std::vector<ImportRefusal> refusals;
    std::vector<ImportRefusal> skips;
    bool cancelled = false;
    // Sources (files) not opened at all when the run was cancelled.
    qint64 sourcesNotReached = 0;
    std::optional<Error> fatal; // the database could not be used at all
    QStringList notes;          // recovery done before the writers started, and the like
    // Messages read from each folder of an Outlook data file: (file, folder) and count.
    std::map<std::pair<QString, QString>, qint64> pstFolders;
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
    int readAhead = 32;       // messages read and parsed ahead of the writers at most
    // Connections writing at once: the engine's synchronous page writes of one transaction
    // overlap those of another.
    int jobs = 4;
    // A message without a Message-ID is stored under a derived id, the same on every import
    // (DerivedMessageId.h), instead of being refused. The store command keeps the refusal.
    bool deriveMissingIds = true;
};

// What became of one message, for callers that report message by message.
struct ImportOutcome {
    enum Kind { Stored, Updated, Unchanged, Refused, Skipped };
    Kind kind = Stored;
    ImportRefusal where;   // file, message number, reason (Refused, Skipped), sequence
    QStringList cutFields; // Stored, Updated: display fields cut to their columns
};

struct ImportHooks {
    // Called from the writing threads, one call at a time: a message stored, updated or
    // unchanged once its batch is committed, a refusal or skip when it is decided.
    std::function<void(const ImportOutcome&)> outcome;
    // Called on the calling thread about every 100 ms and once at the end.
    std::function<void(const ImportProgress&)> progress;
    // Asked before every message by the writing threads: it must be safe to call from any
    // thread (an atomic flag). True stops the run; each open batch is committed first.
    std::function<bool()> cancelled;
};

// Connects with params once per job. Blocks until the run has ended.
ImportSummary runImport(const store::ConnectionParams& params, const QStringList& paths,
                        const ImportOptions& options, const ImportHooks& hooks = {});

// The folder of this run's temporary files is created inside QDir::tempPath(); folders left
// there by runs that died are removed by the next run (a folder is in use while the lock
// file inside it is locked). Returns how many were removed.
int removeStaleImportFolders();

} // namespace pv::import
