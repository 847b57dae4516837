/*
 * Parses a list of mail files on one worker thread and hands the results to a consumer through a
 * bounded deque. The mutex guards the deque and the stop flag, and one condition variable signals
 * both free room and new records.
 */
#include "cli/CliRecordQueue.h"

namespace pv::cli {

// An ahead of 0 or less becomes 1, since with no room the worker could never deliver. The thread
// is the last member declared, so the mutex and deque exist before run starts.
RecordQueue::RecordQueue(QStringList files, QStringList accounts, int ahead)
    : m_files(std::move(files)), m_accounts(std::move(accounts)), m_ahead(size_t(qMax(1, ahead))),
      m_worker([this] { run(); }) {}

RecordQueue::~RecordQueue() {
    {
        // Set under the mutex so the worker cannot miss it between testing its condition and going
        // to sleep. The join then waits out a file still being parsed.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_worker.join();
}

void RecordQueue::run() {
    for (const QString& file : m_files) {
        // Parsed outside the lock, so next is not held up by it. With 16 records waiting, a 17th
        // can sit here finished until there is room.
        Result<CliMailRecord> record = readRecordWithAccounts(file, m_accounts);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || m_ready.size() < m_ahead; });
        if (m_stop) return;
        m_ready.push_back(std::move(record));
        m_changed.notify_all();
    }
}

// Call at most once per file: nothing marks the end of the list, so a further call would wait for
// a record that does not come. A file that failed to read still takes its place as an error.
Result<CliMailRecord> RecordQueue::next() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_ready.empty(); });
    Result<CliMailRecord> record = std::move(m_ready.front());
    m_ready.pop_front();
    m_changed.notify_all();
    return record;
}

} // namespace pv::cli
