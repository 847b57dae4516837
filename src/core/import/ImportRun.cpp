#include "core/import/ImportRun.h"

#include "core/import/MboxReader.h"
#include "core/import/PstSource.h"
#include "core/message/DerivedMessageId.h"
#include "core/message/EmlReader.h"
#include "core/message/MessageDate.h"
#include "core/msg/MsgRecord.h"
#include "core/store/MessageStore.h"
#include "core/store/StoredFileMatch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace pv::import {

using message::MessageRecord;
using namespace pv::store;

double ImportProgress::secondsLeft() const {
    if (bytesDone <= 0 || seconds <= 0) return -1;
    return seconds * double(bytesTotal - bytesDone) / double(bytesDone);
}

namespace {

// One message read and parsed, waiting for the database.
struct Prepared {
    QString origin;   // the file named in the summary
    int number = 0;   // inside an mbox
    QString tempFile; // removed once the message is written (empty: nothing to remove)
    bool ok = false;
    MessageRecord record;
    QString reason;    // !ok
    bool skip = false; // a skipped source, no message
    bool named = false;
    qint64 bytesDone = 0;
    bool end = false; // no more messages
    qint64 sequence = 0;
    QString place;     // an item of an Outlook data file: its folder there
    QString derivedId; // an item of an Outlook data file: its id when it has none
};

QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text.simplified();
}

QString reasonOf(const StoreResult& r) {
    QString text = r.message;
    if (!r.detail.isEmpty() && !text.contains(r.detail))
        text += QStringLiteral(" (") + r.detail + QLatin1Char(')');
    return oneLine(text);
}

// A name for a message file: the base name of its source, kept to plain characters.
QString plainBase(const QString& name) {
    QString base = name;
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (base.isEmpty() || base.startsWith(QLatin1Char('.'))) base.prepend(QLatin1String("mail"));
    return base.left(120);
}

// Removes a temporary message file, and its folder once that is empty (a Maildir file's
// link has a folder of its own, so names of different Maildirs never meet).
void removeTemp(const QString& path) {
    QFile::remove(path);
    const QFileInfo file(path);
    if (file.dir().dirName().startsWith(QLatin1String("link"))) QDir().rmdir(file.path());
}

// What the splitting thread hands to the parsing threads.
enum class ParseAs { Nothing, Eml, Outlook, MaildirFile };

// Reads the sources in order on one thread (mbox files are split into temporary .eml
// files there), parses the messages on several (the MIME reading is the costly part), and
// hands out parsed messages as they are ready. The order of the summary comes from
// each message's sequence number, not from the order of hand-out.
class Reader {
public:
    Reader(const std::vector<ImportSource>& sources, const ImportOptions& options,
           const QString& tempFolder, int parsers)
        : m_sources(sources), m_options(options), m_temp(tempFolder), m_parsersLeft(parsers) {
        m_splitter = std::thread([this] { split(); });
        for (int i = 0; i < parsers; ++i)
            m_parsers.emplace_back([this] { parse(); });
    }
    ~Reader() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_splitter.join();
        for (std::thread& t : m_parsers)
            t.join();
        for (const auto* queue : {&m_raw, &m_ready})
            for (const auto& [p, as] : *queue)
                if (!p.tempFile.isEmpty()) removeTemp(p.tempFile);
    }

    // The next message; one with `end` set once every source is read (to every caller).
    Prepared next() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_ready.empty() || m_parsersLeft == 0; });
        if (m_ready.empty()) {
            Prepared end;
            end.end = true;
            return end;
        }
        Prepared p = std::move(m_ready.front().first);
        m_ready.pop_front();
        m_changed.notify_all();
        return p;
    }

private:
    using Queue = std::deque<std::pair<Prepared, ParseAs>>;

    // Queues a message for the parsers; false when the reader is to stop.
    bool push(Prepared p, ParseAs as) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || m_raw.size() < size_t(m_options.readAhead); });
        if (m_stop) {
            if (!p.tempFile.isEmpty()) removeTemp(p.tempFile);
            return false;
        }
        p.sequence = ++m_sequence;
        m_raw.emplace_back(std::move(p), as);
        m_changed.notify_all();
        return true;
    }

    void parse() {
        for (;;) {
            std::pair<Prepared, ParseAs> item;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || !m_raw.empty() || m_splitDone; });
                if (m_stop || m_raw.empty()) break;
                item = std::move(m_raw.front());
                m_raw.pop_front();
                m_changed.notify_all();
            }
            Prepared& p = item.first;
            parseOne(p, item.second);
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock,
                           [&] { return m_stop || m_ready.size() < size_t(m_options.readAhead); });
            if (m_stop) {
                if (!p.tempFile.isEmpty()) removeTemp(p.tempFile);
                break;
            }
            m_ready.push_back(std::move(item));
            m_changed.notify_all();
        }
        std::lock_guard lock(m_mutex);
        --m_parsersLeft;
        m_changed.notify_all();
    }

    void parseOne(Prepared& p, ParseAs as) {
        switch (as) {
        case ParseAs::Nothing:
            return;
        case ParseAs::Outlook: {
            auto msg = msg::readMsgRecord(p.tempFile.isEmpty() ? p.origin : p.tempFile,
                                          m_options.mailAccounts);
            p.ok = bool(msg);
            if (msg)
                p.record = msg->record;
            else
                p.reason = oneLine(msg.error());
            return;
        }
        case ParseAs::MaildirFile: {
            // A Maildir file carries no extension: it is stored under an .eml name (the
            // unique part of its Maildir name) through a link, so its row is an .eml row.
            const QString folder = QDir(m_temp).filePath(QStringLiteral("link%1").arg(p.sequence));
            QDir().mkpath(folder);
            const QString base = QFileInfo(p.origin).fileName().section(QLatin1Char(':'), 0, 0);
            const QString link = QDir(folder).filePath(plainBase(base) + QLatin1String(".eml"));
            if (!QFile::link(QFileInfo(p.origin).absoluteFilePath(), link)) {
                p.reason = QStringLiteral("一時ファイルを作れません: %1").arg(link);
                return;
            }
            p.tempFile = link;
            readEmlInto(p, link);
            return;
        }
        case ParseAs::Eml:
            readEmlInto(p, p.tempFile.isEmpty() ? p.origin : p.tempFile);
            return;
        }
    }

    void readEmlInto(Prepared& p, const QString& path) {
        message::EmlReadOptions options;
        options.mailAccounts = m_options.mailAccounts;
        const auto eml = message::readEml(path, options);
        p.ok = eml.opened;
        if (eml.opened)
            p.record = eml.record;
        else
            p.reason = oneLine(eml.error);
    }

    bool splitFile(const ImportSource& s) {
        Prepared p;
        p.origin = s.path;
        p.bytesDone = m_bytesBefore + s.size;
        return push(std::move(p), s.outlook   ? ParseAs::Outlook
                                  : s.maildir ? ParseAs::MaildirFile
                                              : ParseAs::Eml);
    }

    bool splitMbox(const ImportSource& s, size_t index) {
        MboxReader mbox;
        if (auto o = mbox.open(s.path); !o) {
            Prepared p;
            p.origin = s.path;
            p.reason = oneLine(o.error());
            p.bytesDone = m_bytesBefore + s.size;
            return push(std::move(p), ParseAs::Nothing);
        }
        const QString folder = QDir(m_temp).filePath(QStringLiteral("mbox%1").arg(index));
        QDir().mkpath(folder);
        const QString base = plainBase(QFileInfo(s.path).fileName());
        for (;;) {
            Prepared p;
            p.origin = s.path;
            p.number = mbox.messageNumber() + 1;
            p.tempFile = QDir(folder).filePath(QStringLiteral("%1-%2.eml").arg(base).arg(p.number));
            QFile out(p.tempFile);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                p.tempFile.clear();
                p.reason = QStringLiteral("一時ファイルを作れません: %1").arg(out.fileName());
                p.bytesDone = m_bytesBefore + s.size;
                return push(std::move(p), ParseAs::Nothing); // the rest cannot be read
            }
            auto more = mbox.next(out);
            out.close();
            p.bytesDone = m_bytesBefore + mbox.position();
            if (!more || !more.value()) {
                removeTemp(p.tempFile);
                p.tempFile.clear();
                if (!more) {
                    p.reason = oneLine(more.error());
                    return push(std::move(p), ParseAs::Nothing);
                }
                return true; // the end of the mailbox
            }
            if (!push(std::move(p), ParseAs::Eml)) return false;
        }
    }

    // An Outlook data file: its items one at a time, each a temporary .msg file. Outlook's
    // own data and second copies are passed over (skips); a damaged item is refused.
    bool splitPst(const ImportSource& s, size_t index) {
        const QString folder = QDir(m_temp).filePath(QStringLiteral("pst%1").arg(index));
        auto expander = PstExpander::open(s.path, folder);
        if (!expander) {
            Prepared p;
            p.origin = s.path;
            p.reason = oneLine(expander.error());
            p.bytesDone = m_bytesBefore + s.size;
            return push(std::move(p), ParseAs::Nothing);
        }
        const qint64 total = qMax(1, (*expander)->itemCount());
        while (std::optional<PstEntry> e = (*expander)->next()) {
            Prepared p;
            p.origin = s.path;
            p.number = e->number;
            p.place = e->folderPath;
            p.bytesDone = m_bytesBefore + qMin<qint64>(s.size, s.size * e->number / total);
            if (!e->passedOver.isEmpty()) {
                p.reason = oneLine(e->passedOver);
                p.skip = e->skipped;
                if (!push(std::move(p), ParseAs::Nothing)) return false;
                continue;
            }
            p.tempFile = e->tempFile;
            p.derivedId = e->derivedId;
            if (!push(std::move(p), ParseAs::Outlook)) return false;
        }
        return true;
    }

    void split() {
        for (size_t i = 0; i < m_sources.size(); ++i) {
            const ImportSource& s = m_sources[i];
            bool going = true;
            if (s.kind == SourceKind::Skipped) {
                Prepared p;
                p.skip = true;
                p.named = s.named;
                p.origin = s.path;
                p.reason = s.reason;
                p.bytesDone = m_bytesBefore + s.size;
                going = push(std::move(p), ParseAs::Nothing);
            } else if (s.kind == SourceKind::Mbox) {
                going = splitMbox(s, i);
            } else if (s.kind == SourceKind::Pst) {
                going = splitPst(s, i);
            } else {
                going = splitFile(s);
            }
            if (!going) break;
            m_bytesBefore += s.size;
        }
        std::lock_guard lock(m_mutex);
        m_splitDone = true;
        m_changed.notify_all();
    }

    const std::vector<ImportSource>& m_sources;
    const ImportOptions& m_options;
    const QString m_temp;
    qint64 m_bytesBefore = 0; // splitting thread only
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Queue m_raw;   // split, waiting for a parser
    Queue m_ready; // parsed, waiting for a writer
    bool m_stop = false;
    bool m_splitDone = false;
    int m_parsersLeft;
    qint64 m_sequence = 0;
    std::thread m_splitter;
    std::vector<std::thread> m_parsers;
};

// The outcome of one message in the open batch.
struct Pending {
    ImportRefusal where;
    StoreStatus status;
};

// What the writers share: the summary, the running counts, the stop flag.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    ImportSummary summary;
    ImportCounts open; // written in open batches, not yet committed
    qint64 bytesDone = 0;
    int running = 0;
    std::atomic<bool> stop{false};
};

// One connection storing messages taken from the reader, in batches of its own.
class Writer {
public:
    Writer(const ConnectionParams& params, Reader& reader, Shared& shared,
           const ImportOptions& options, const ImportHooks& hooks)
        : m_conn(params), m_reader(reader), m_shared(shared), m_options(options), m_hooks(hooks) {}

    void run() {
        if (auto o = m_conn.open(); !o) return fail(o.errorValue());
        for (;;) {
            if (m_shared.stop) break;
            if (m_hooks.cancelled && m_hooks.cancelled()) {
                std::lock_guard lock(m_shared.mutex);
                m_shared.summary.cancelled = true;
                m_shared.stop = true;
                break;
            }
            Prepared p = m_reader.next();
            if (p.end) break;
            handle(p);
            if (!p.tempFile.isEmpty()) removeTemp(p.tempFile);
            {
                std::lock_guard lock(m_shared.mutex);
                m_shared.bytesDone = qMax(m_shared.bytesDone, p.bytesDone);
            }
        }
        commit();
    }

private:
    void fail(const Error& e) {
        std::lock_guard lock(m_shared.mutex);
        if (!m_shared.summary.fatal) m_shared.summary.fatal = e;
        m_shared.stop = true;
    }
    void refuse(ImportRefusal r) {
        std::lock_guard lock(m_shared.mutex);
        ++m_shared.summary.counts.refused;
        m_shared.summary.refusals.push_back(std::move(r));
    }
    void count(qint64 ImportCounts::*which) {
        ++(m_open.*which);
        std::lock_guard lock(m_shared.mutex);
        ++(m_shared.open.*which);
    }

    bool begin() {
        if (m_tx) return true;
        auto begun = m_conn.begin();
        if (!begun) {
            fail(begun.errorValue());
            return false;
        }
        m_tx.emplace(std::move(begun.value()));
        if (m_writer) {
            m_writer->setTransaction(*m_tx);
            m_comparer->setTransaction(*m_tx);
        } else {
            m_writer.emplace(*m_tx);
            m_comparer.emplace(*m_tx);
        }
        return true;
    }

    void handle(Prepared& p) {
        const ImportRefusal where{p.origin, p.number, p.reason, p.sequence, p.place};
        if (p.skip && !p.named) {
            std::lock_guard lock(m_shared.mutex);
            ++m_shared.summary.counts.skipped;
            m_shared.summary.skips.push_back(where);
            return;
        }
        if (p.skip || !p.ok) return refuse(where);
        if (!begin()) return refuse({p.origin, p.number, kStoreIdxFailed, p.sequence, p.place});
        if (!p.tempFile.isEmpty()) p.record.SourceFile = p.tempFile;
        // No mail is left behind for want of a Message-ID: it is stored under a derived id,
        // the same on every import.
        const bool derived = message::giveDerivedMessageId(p.record, p.derivedId);
        auto countDerived = [&] {
            if (!derived) return;
            std::lock_guard lock(m_shared.mutex);
            ++m_shared.summary.counts.withoutMessageId;
        };
        if (!p.place.isNull()) {
            std::lock_guard lock(m_shared.mutex);
            ++m_shared.summary.pstFolders[{p.origin, p.place}];
        }
        bool same = false;
        const auto date = message::parseMessageDate(p.record.Message_Date);
        if (!p.record.Message_ID.trimmed().isEmpty() && date) {
            auto match = m_comparer->compare(p.record.Message_ID, *date, p.record.SourceFile);
            same = match && match.value() == StoredMatch::Same;
        }
        if (same) {
            countDerived();
            count(&ImportCounts::unchanged);
        } else {
            const StoreResult r = m_writer->write(p.record);
            if (r.ok()) countDerived();
            if (r.status == StoreStatus::Inserted) {
                count(&ImportCounts::stored);
                m_batch.push_back({where, r.status});
            } else if (r.status == StoreStatus::Updated) {
                count(&ImportCounts::updated);
                m_batch.push_back({where, r.status});
            } else {
                refuse({p.origin, p.number, reasonOf(r), p.sequence, p.place});
            }
        }
        if (qsizetype(m_batch.size()) + m_open.unchanged >= m_options.batchSize) commit();
    }

    void commit() {
        if (!m_tx) return;
        auto c = m_tx->commit();
        m_tx.reset();
        std::lock_guard lock(m_shared.mutex);
        ImportSummary& s = m_shared.summary;
        s.counts.unchanged += m_open.unchanged;
        if (c) {
            s.counts.stored += m_open.stored;
            s.counts.updated += m_open.updated;
        } else {
            // Nothing of the batch was kept: every message written in it is refused.
            for (Pending& p : m_batch) {
                p.where.reason = kStoreIdxFailed + oneLine(c.error());
                ++s.counts.refused;
                s.refusals.push_back(p.where);
            }
        }
        m_shared.open.stored -= m_open.stored;
        m_shared.open.updated -= m_open.updated;
        m_shared.open.unchanged -= m_open.unchanged;
        m_batch.clear();
        m_open = ImportCounts{};
    }

    Connection m_conn;
    Reader& m_reader;
    Shared& m_shared;
    const ImportOptions& m_options;
    const ImportHooks& m_hooks;
    std::optional<Transaction> m_tx;
    std::optional<MessageWriter> m_writer;
    std::optional<StoredFileComparer> m_comparer;
    std::vector<Pending> m_batch;
    ImportCounts m_open;
};

bool bySequence(const ImportRefusal& a, const ImportRefusal& b) {
    return a.sequence < b.sequence;
}

} // namespace

ImportSummary runImport(const ConnectionParams& params, const QStringList& paths,
                        const ImportOptions& options, const ImportHooks& hooks) {
    QElapsedTimer clock;
    clock.start();
    Shared shared;
    shared.summary.paths = paths;
    shared.summary.started = QDateTime::currentDateTime();

    const std::vector<ImportSource> sources = collectImportSources(paths);
    ImportProgress progress;
    for (const ImportSource& s : sources)
        progress.bytesTotal += s.size;

    QTemporaryDir temp(QDir(QDir::tempPath()).filePath(QStringLiteral("postvault-import-XXXXXX")));
    if (!temp.isValid()) {
        shared.summary.fatal = makeError(
            ErrorCode::Io, QStringLiteral("一時フォルダーを作れません"), temp.errorString());
        return shared.summary;
    }
    {
        Connection probe(params); // a clear error before any work starts
        if (auto o = probe.open(); !o) {
            shared.summary.fatal = o.errorValue();
            return shared.summary;
        }
    }

    ImportOptions opts = options;
    opts.batchSize = qMax(1, opts.batchSize);
    opts.readAhead = qMax(1, opts.readAhead);
    opts.jobs = qMax(1, opts.jobs);

    auto report = [&] {
        if (!hooks.progress) return;
        {
            std::lock_guard lock(shared.mutex);
            progress.counts = shared.summary.counts;
            progress.counts.stored += shared.open.stored;
            progress.counts.updated += shared.open.updated;
            progress.counts.unchanged += shared.open.unchanged;
            progress.bytesDone = shared.bytesDone;
        }
        progress.seconds = clock.elapsed() / 1000.0;
        hooks.progress(progress);
    };

    {
        Reader reader(sources, opts, temp.path(), opts.jobs);
        std::vector<std::unique_ptr<Writer>> writers;
        std::vector<std::thread> threads;
        shared.running = opts.jobs;
        for (int j = 0; j < opts.jobs; ++j) {
            writers.push_back(std::make_unique<Writer>(params, reader, shared, opts, hooks));
            threads.emplace_back([&, w = writers.back().get()] {
                w->run();
                std::lock_guard lock(shared.mutex);
                --shared.running;
                shared.changed.notify_all();
                // The others may wait for a message that will not come once one has
                // stopped: the reader hands each of them an end.
            });
        }
        for (;;) {
            {
                std::unique_lock lock(shared.mutex);
                if (shared.changed.wait_for(lock, std::chrono::milliseconds(100),
                                            [&] { return shared.running == 0; }))
                    break;
            }
            report();
        }
        for (std::thread& t : threads)
            t.join();
    }
    report();
    ImportSummary summary = std::move(shared.summary);
    std::stable_sort(summary.refusals.begin(), summary.refusals.end(), bySequence);
    std::stable_sort(summary.skips.begin(), summary.skips.end(), bySequence);
    summary.seconds = clock.elapsed() / 1000.0;
    return summary;
}

} // namespace pv::import
