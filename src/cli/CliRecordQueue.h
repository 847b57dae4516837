#pragma once
// Records of many mail files read ahead on a worker thread, handed out in file order. The
// store command parses the next files while the database writes the current one, so the
// reading's CPU time overlaps the engine's synchronous page writes.

#include "cli/CliRecord.h"

#include <QStringList>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pv::cli {

class RecordQueue {
public:
    // Starts reading files at once; at most `ahead` records wait at a time.
    RecordQueue(QStringList files, QStringList accounts, int ahead = 16);
    ~RecordQueue();
    RecordQueue(const RecordQueue&) = delete;
    RecordQueue& operator=(const RecordQueue&) = delete;

    // The record of the next file, in the order given; waits for the reader.
    Result<CliMailRecord> next();

private:
    void run();
    const QStringList m_files;
    const QStringList m_accounts;
    const size_t m_ahead;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Result<CliMailRecord>> m_ready;
    bool m_stop = false;
    std::thread m_worker;
};

} // namespace pv::cli
