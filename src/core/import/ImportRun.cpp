#include "core/import/ImportRun.h"

#include "core/import/MboxReader.h"
#include "core/import/PstSource.h"
#include "core/message/DerivedMessageId.h"
#include "core/message/EmlReader.h"
#include "core/message/MessageDate.h"
#include "core/msg/MsgRecord.h"
#include "core/store/CrashRecovery.h"
#include "core/store/EngineErrors.h"
#include "core/store/MessageStore.h"
#include "core/store/StoredFileMatch.h"
#include "core/store/WriteRetry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace pv::import {

using message::MessageRecord;
using namespace pv::store;

// Projects the average speed so far onto the remaining bytes: 200 of 1000 bytes in 10 s gives 10 *
// 800 / 200 = 40 s. Returns -1 while there is nothing to project from.
double ImportProgress::secondsLeft() const {
    if (bytesDone <= 0 || seconds <= 0) return -1;
    return seconds * double(bytesTotal - bytesDone) / double(bytesDone);
}

namespace {

const QString kFolderPattern = QStringLiteral("postvault-import-");
const QString kLockName = QStringLiteral(".lock");

// What the reading thread hands to the parsing threads.
enum class ParseAs { Nothing, Eml, Outlook, EmlUnderLink };

// One message read and parsed, waiting for the database.
struct Prepared {
    QString origin;   // the file named in the summary
    QString openPath; // where the message's bytes are (empty: origin)
    int number = 0;   // inside an mbox
    QString tempFile; // removed once the message is written (empty: nothing to remove)
    bool ok = false;
    MessageRecord record;
    QString reason;    // !ok
    bool skip = false; // a skipped source, no message
    bool named = false;
    qint64 bytesDone = 0;
    qint64 sequence = 0;
    ParseAs as = ParseAs::Nothing;
    QString place;        // an item of an Outlook data file: its folder there
    QString derivedId;    // an item of an Outlook data file: its id when it has none
    bool derived = false; // the record's Message-ID was derived
};

QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text.simplified();
}

QString reasonOf(const StoreResult& r) {
    QString text = r.message;
    // The detail is added only when the message does not already contain it, so the text is not
    // said twice.
    if (!r.detail.isEmpty() && !text.contains(r.detail))
        text += QStringLiteral(" (") + r.detail + QLatin1Char(')');
    return oneLine(text);
}

// A name for a message file: the base name of its source, kept to plain characters.
QString plainBase(const QString& name) {
    QString base = name;
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    base.replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (base.isEmpty() || base.startsWith(QLatin1Char('.'))) base.prepend(QLatin1String("mail"));
    return base.left(120);
}

// Removes a temporary message file, and its folder once that is empty (a linked or copied
// file has a folder of its own, so names of different sources never meet).
void removeTemp(const QString& path) {
    QFile::remove(path);
    const QFileInfo file(path);
    if (file.dir().dirName().startsWith(QLatin1String("one"))) QDir().rmdir(file.path());
}

// Removes what a message left in the run's folder: its split-out or linked file and the
// file of a body too large for memory.
void discard(const Prepared& p) {
    if (!p.tempFile.isEmpty()) removeTemp(p.tempFile);
    if (!p.record.MailBodyFile.isEmpty()) QFile::remove(p.record.MailBodyFile);
}

Error writeError(const QString& path, const QString& detail) {
    return makeError(ErrorCode::Io, QStringLiteral("一時ファイルに書き込めません: %1").arg(path),
                     detail);
}

// Copies a file opened by its bytes name into a plain temporary name: every write checked,
// the copy flushed and closed without error, or it is removed and an error returned.
Result<void> copyByName(const QByteArray& from, const QString& to) {
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0)
        return makeError(ErrorCode::Io, kUnreadable, QString::fromLocal8Bit(std::strerror(errno)));
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        ::close(in);
        return writeError(to, out.errorString());
    }
    QByteArray chunk(128 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), size_t(chunk.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const QString e = QString::fromLocal8Bit(std::strerror(errno));
            ::close(in);
            out.close();
            QFile::remove(to);
            return makeError(ErrorCode::Io, kUnreadable, e);
        }
        if (n == 0) break;
        if (out.write(chunk.constData(), n) != n) {
            ::close(in);
            const QString e = out.errorString();
            out.close();
            QFile::remove(to);
            return writeError(to, e);
        }
    }
    ::close(in);
    const bool flushed = out.flush();
    out.close();
    if (!flushed || out.error() != QFileDevice::NoError) {
        const QString e = out.errorString();
        QFile::remove(to);
        return writeError(to, e);
    }
    return {};
}

// The key pair a message is stored under, for choosing its writer; empty when the
// message has none (it is refused by the writer without touching the database).
QByteArray keyOf(const MessageRecord& r) {
    if (r.Message_ID.trimmed().isEmpty()) return {};
    const auto date = message::parseMessageDate(r.Message_Date);
    if (!date) return {};
    return r.Message_ID.toUtf8() + '\0' + date->toString(Qt::ISODateWithMs).toUtf8();
}

// Reads the sources in order on one thread (mbox files are split into temporary .eml
// files there), parses the messages on several (the MIME reading is the costly part), and
// hands them to the writers in source order: a message goes to the writer its key pair
// chooses, so one key is always written by one writer, in source order.
class Reader {
public:
    Reader(const std::vector<ImportSource>& sources, const ImportOptions& options,
           const QString& tempFolder, int parsers, int writers)
        : m_sources(sources), m_options(options), m_temp(tempFolder), m_queues(size_t(writers)),
          m_parsersLeft(parsers) {
        m_splitter = std::thread([this] { split(); });
        for (int i = 0; i < parsers; ++i)
            m_parsers.emplace_back([this] { parse(); });
    }
    ~Reader() {
        stop();
        m_splitter.join();
        for (std::thread& t : m_parsers)
            t.join();
        for (const auto& p : m_raw)
            discard(p);
        for (const auto& [seq, p] : m_parsed)
            discard(p);
        for (const auto& q : m_queues)
            for (const auto& p : q)
                discard(p);
    }

    // Stops reading; what was read and not handed out is counted as not reached.
    void stop() {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_changed.notify_all();
    }

    // The next message for writer `writer`; nothing once every source is read (or the
    // reader was stopped).
    std::optional<Prepared> next(int writer) {
        std::unique_lock lock(m_mutex);
        auto& queue = m_queues[size_t(writer)];
        m_changed.wait(lock, [&] {
            return m_stop || !queue.empty() || (m_parsersLeft == 0 && m_parsed.empty());
        });
        if (m_stop || queue.empty()) return std::nullopt;
        Prepared p = std::move(queue.front());
        queue.pop_front();
        --m_inFlight;
        m_changed.notify_all();
        return p;
    }

    // Messages read but never handed out, and sources never opened.
    qint64 notReached() const {
        std::lock_guard lock(m_mutex);
        qint64 n = qint64(m_raw.size() + m_parsed.size()) + m_inParse;
        for (const auto& q : m_queues)
            n += qint64(q.size());
        return n;
    }
    qint64 sourcesNotReached() const {
        std::lock_guard lock(m_mutex);
        return qint64(m_sources.size()) - m_sourcesOpened;
    }

private:
    // Queues a message for the parsers; false when the reader is to stop.
    bool push(Prepared p, ParseAs as) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || m_inFlight < m_options.readAhead; });
        if (m_stop) {
            if (!p.tempFile.isEmpty()) removeTemp(p.tempFile);
            return false;
        }
        p.sequence = ++m_sequence;
        p.as = as;
        ++m_inFlight;
        m_raw.push_back(std::move(p));
        m_changed.notify_all();
        return true;
    }

    // Moves parsed messages to the writers' queues in source order (under the lock).
    void dispatch() {
        for (auto it = m_parsed.begin(); it != m_parsed.end() && it->first == m_dispatched + 1;
             it = m_parsed.erase(it)) {
            Prepared& p = it->second;
            const QByteArray key = p.ok ? keyOf(p.record) : QByteArray();
            const QByteArray spread = key.isEmpty() ? QByteArray::number(p.sequence) : key;
            const size_t writer = qHash(spread) % m_queues.size();
            m_queues[writer].push_back(std::move(p));
            ++m_dispatched;
        }
    }

    void parse() {
        for (;;) {
            Prepared p;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || !m_raw.empty() || m_splitDone; });
                if (m_stop || m_raw.empty()) break;
                p = std::move(m_raw.front());
                m_raw.pop_front();
                ++m_inParse;
            }
            parseOne(p);
            std::lock_guard lock(m_mutex);
            --m_inParse;
            if (m_stop) {
                discard(p);
                break;
            }
            const qint64 seq = p.sequence;
            m_parsed.emplace(seq, std::move(p));
            dispatch();
            m_changed.notify_all();
        }
        std::lock_guard lock(m_mutex);
        --m_parsersLeft;
        m_changed.notify_all();
    }

    // A message without a Message-ID gets its derived id here, before its key chooses the
    // writer, so it always meets the same writer as its earlier copies.
    void parseOne(Prepared& p) {
        parseRecord(p);
        if (p.ok && m_options.deriveMissingIds)
            p.derived = message::giveDerivedMessageId(p.record, p.derivedId);
    }

    void parseRecord(Prepared& p) {
        const QString path = p.tempFile.isEmpty() ? (p.openPath.isEmpty() ? p.origin : p.openPath)
                                                  : p.tempFile;
        switch (p.as) {
        case ParseAs::Nothing:
            return;
        case ParseAs::Outlook: {
            auto msg = msg::readMsgRecord(path, m_options.mailAccounts);
            p.ok = bool(msg);
            if (msg)
                p.record = msg->record;
            else
                p.reason = oneLine(msg.error());
            return;
        }
        case ParseAs::EmlUnderLink: {
            // A message file without the .eml extension is stored under an .eml name (the
            // unique part of a Maildir name) through a link, so its row is an .eml row.
            const QString folder = QDir(m_temp).filePath(QStringLiteral("one%1").arg(p.sequence));
            QDir().mkpath(folder);
            const QString base = QFileInfo(p.origin).fileName().section(QLatin1Char(':'), 0, 0);
            const QString link = QDir(folder).filePath(plainBase(base) + QLatin1String(".eml"));
            if (!QFile::link(QFileInfo(path).absoluteFilePath(), link)) {
                p.reason = QStringLiteral("一時ファイルを作れません: %1").arg(link);
                return;
            }
            p.tempFile = link;
            readEmlInto(p, link);
            return;
        }
        case ParseAs::Eml:
            readEmlInto(p, path);
            return;
        }
    }

    void readEmlInto(Prepared& p, const QString& path) {
        message::EmlReadOptions options;
        options.mailAccounts = m_options.mailAccounts;
        // A huge body goes to a file of the run instead of memory (removed with the message).
        options.largeBodyFolder = QDir(m_temp).filePath(QStringLiteral("bodies"));
        const auto eml = message::readEml(path, options);
        p.ok = eml.opened;
        if (eml.opened)
            p.record = eml.record;
        else
            p.reason = oneLine(eml.error);
    }

    static ParseAs parseAsOf(const ImportSource& s) {
        return s.outlook ? ParseAs::Outlook : s.maildir ? ParseAs::EmlUnderLink : ParseAs::Eml;
    }

    bool splitFile(const ImportSource& s, size_t index) {
        Prepared p;
        p.origin = s.path;
        p.bytesDone = m_bytesBefore + s.size;
        if (s.oddName) {
            // A name that is no UTF-8 cannot be passed on as text: the bytes go through a
            // copy under a plain name in a folder of its own.
            const QString folder = QDir(m_temp).filePath(QStringLiteral("one-copy%1").arg(index));
            QDir().mkpath(folder);
            const QString suffix = s.outlook ? QStringLiteral(".msg") : QStringLiteral(".eml");
            const QString copy = QDir(folder).filePath(QStringLiteral("message") + suffix);
            if (auto c = copyByName(s.localPath, copy); !c) {
                p.reason = oneLine(errorLine(c.errorValue()));
                QDir().rmdir(folder);
                return push(std::move(p), ParseAs::Nothing);
            }
            p.tempFile = copy;
            return push(std::move(p), s.outlook ? ParseAs::Outlook : ParseAs::Eml);
        }
        p.openPath = QFile::decodeName(s.localPath);
        return push(std::move(p), parseAsOf(s));
    }

    static QString errorLine(const Error& e) {
        return e.detail.isEmpty() ? e.message : e.message + QStringLiteral(" (") + e.detail + ')';
    }

    bool splitMbox(const ImportSource& s, size_t index) {
        MboxReader mbox;
        const QString path = s.oddName ? QString() : QFile::decodeName(s.localPath);
        auto opened = s.oddName ? mbox.openBytes(s.localPath) : mbox.open(path);
        if (!opened) {
            Prepared p;
            p.origin = s.path;
            p.reason = oneLine(opened.error());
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
            // Every byte of the message must be in the file: a write that fails at the
            // flush or close (a full disk) refuses the message instead of storing it cut.
            errno = 0;
            const bool flushed = out.flush();
            const QString writeDetail = errno ? QString::fromLocal8Bit(std::strerror(errno))
                                              : out.errorString();
            out.close();
            const bool written = flushed && out.error() == QFileDevice::NoError;
            p.bytesDone = m_bytesBefore + mbox.position();
            if (!more || !more.value() || !written) {
                removeTemp(p.tempFile);
                p.tempFile.clear();
                if (!more) {
                    p.reason = oneLine(errorLine(more.errorValue()));
                    if (!push(std::move(p), ParseAs::Nothing)) return false;
                    if (!mbox.atSeparator()) return true; // the file cannot be read on
                    continue;
                }
                if (!more.value()) return true; // the end of the mailbox
                p.reason = oneLine(errorLine(writeError(out.fileName(), writeDetail)));
                if (!push(std::move(p), ParseAs::Nothing)) return false;
                continue; // the next message starts at the next separator
            }
            if (!push(std::move(p), ParseAs::Eml)) return false;
        }
    }

    // An Outlook data file: its items one at a time, each a temporary .msg file. Outlook's
    // own data and second copies are passed over (skips); a damaged item is refused.
    bool splitPst(const ImportSource& s, size_t index) {
        const QString folder = QDir(m_temp).filePath(QStringLiteral("pst%1").arg(index));
        auto expander = PstExpander::open(QFile::decodeName(s.localPath), folder, &m_pstCopies);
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
            {
                std::lock_guard lock(m_mutex);
                if (m_stop) break;
                ++m_sourcesOpened;
            }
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
                going = splitFile(s, i);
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
    PstCopies m_pstCopies;    // splitting thread only: mails of the data files given so far
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Prepared> m_raw;           // split, waiting for a parser
    std::map<qint64, Prepared> m_parsed;  // parsed, waiting for their turn in source order
    std::vector<std::deque<Prepared>> m_queues; // per writer, in source order
    int m_inFlight = 0;                   // pushed and not yet handed to a writer
    qint64 m_inParse = 0;
    qint64 m_dispatched = 0;
    bool m_stop = false;
    bool m_splitDone = false;
    int m_parsersLeft;
    qint64 m_sequence = 0;
    qint64 m_sourcesOpened = 0;
    std::thread m_splitter;
    std::vector<std::thread> m_parsers;
};

// The outcome of one message in the open batch.
struct Pending {
    ImportRefusal where;
    ImportOutcome::Kind kind;
    QStringList cutFields;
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
    qint64 lostInBatches = 0; // handed to writers whose server connection was lost
};

// One connection storing the messages of its keys, in batches of its own.
class Writer {
public:
    Writer(int index, const ConnectionParams& params, Reader& reader, Shared& shared,
           const ImportOptions& options, const ImportHooks& hooks)
        : m_index(index), m_conn(params), m_reader(reader), m_shared(shared), m_options(options),
          m_hooks(hooks) {}

    void run() {
        if (auto o = m_conn.open(); !o) return fail(o.errorValue());
        for (;;) {
            if (m_shared.stop) break;
            if (m_hooks.cancelled && m_hooks.cancelled()) {
                {
                    std::lock_guard lock(m_shared.mutex);
                    m_shared.summary.cancelled = true;
                    m_shared.stop = true;
                }
                m_reader.stop();
                break;
            }
            auto next = m_reader.next(m_index);
            if (!next) break;
            Prepared& p = *next;
            handle(p);
            discard(p);
            {
                std::lock_guard lock(m_shared.mutex);
                m_shared.bytesDone = qMax(m_shared.bytesDone, p.bytesDone);
            }
        }
        commit();
    }

private:
    void fail(const Error& e) {
        {
            std::lock_guard lock(m_shared.mutex);
            if (!m_shared.summary.fatal) m_shared.summary.fatal = e;
            m_shared.stop = true;
        }
        m_reader.stop();
    }
    // The server dropped the connection: the run stops with one error, and the messages of
    // the open batch (never committed) are not reached rather than refused one by one.
    void lose(const QString& engineText) {
        m_lost = true;
        fail(makeError(ErrorCode::Database, engineErrorText(engineText)));
    }
    void refuse(ImportRefusal r) {
        std::lock_guard lock(m_shared.mutex);
        ++m_shared.summary.counts.refused;
        if (m_hooks.outcome) m_hooks.outcome({ImportOutcome::Refused, r, {}});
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
            // A dropped attachment is attached again once: a server still gone is out of reach.
            const QString& d = begun.errorValue().detail;
            if (isConnectionLost(d) || isServerUnreachable(d)) {
                lose(d);
            } else {
                fail(begun.errorValue());
            }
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
            if (m_hooks.outcome) m_hooks.outcome({ImportOutcome::Skipped, where, {}});
            m_shared.summary.skips.push_back(where);
            return;
        }
        if (p.skip || !p.ok) return refuse(where);
        if (!begin()) {
            if (m_lost) return notReached(1);
            return refuse({p.origin, p.number, kStoreIdxFailed, p.sequence, p.place});
        }
        if (!p.tempFile.isEmpty()) p.record.SourceFile = p.tempFile;
        if (!p.place.isNull()) {
            std::lock_guard lock(m_shared.mutex);
            ++m_shared.summary.pstFolders[{p.origin, p.place}];
        }
        auto countDerived = [&] {
            if (!p.derived) return;
            std::lock_guard lock(m_shared.mutex);
            ++m_shared.summary.counts.withoutMessageId;
        };
        bool same = false;
        const auto date = message::parseMessageDate(p.record.Message_Date);
        if (!p.record.Message_ID.trimmed().isEmpty() && date) {
            auto match = m_comparer->compare(p.record.Message_ID, *date, p.record.SourceFile);
            same = match && match.value() == StoredMatch::Same;
        }
        if (same) {
            countDerived();
            count(&ImportCounts::unchanged);
            m_batch.push_back({where, ImportOutcome::Unchanged, {}});
        } else {
            // Another program writing the same database may hold a key or a lock for a
            // while: the message is tried again before it counts as refused.
            const StoreResult r = writeRetrying(*m_writer, p.record);
            if (!r.ok() && isConnectionLost(r.detail.isEmpty() ? r.message : r.detail)) {
                lose(r.detail.isEmpty() ? r.message : r.detail);
                return notReached(1);
            }
            if (r.ok()) countDerived();
            if (r.status == StoreStatus::Inserted) {
                count(&ImportCounts::stored);
                m_batch.push_back({where, ImportOutcome::Stored, r.cutFields});
            } else if (r.status == StoreStatus::Updated) {
                count(&ImportCounts::updated);
                m_batch.push_back({where, ImportOutcome::Updated, r.cutFields});
            } else {
                refuse({p.origin, p.number, reasonOf(r), p.sequence, p.place});
            }
        }
        if (qsizetype(m_batch.size()) >= m_options.batchSize) commit();
    }

    void notReached(qint64 n) {
        std::lock_guard lock(m_shared.mutex);
        m_shared.lostInBatches += n;
    }

    void commit() {
        if (!m_tx) return;
        auto c = m_tx->commit();
        m_tx.reset();
        if (!c && (m_lost || isConnectionLost(c.errorValue().detail))) {
            if (!m_lost) lose(c.errorValue().detail);
            std::lock_guard lock(m_shared.mutex);
            m_shared.lostInBatches += qint64(m_batch.size());
            m_shared.open.stored -= m_open.stored;
            m_shared.open.updated -= m_open.updated;
            m_shared.open.unchanged -= m_open.unchanged;
            m_batch.clear();
            m_open = ImportCounts{};
            return;
        }
        std::lock_guard lock(m_shared.mutex);
        ImportSummary& s = m_shared.summary;
        s.counts.unchanged += m_open.unchanged;
        if (c) {
            s.counts.stored += m_open.stored;
            s.counts.updated += m_open.updated;
        }
        for (Pending& p : m_batch) {
            if (c || p.kind == ImportOutcome::Unchanged) {
                if (m_hooks.outcome) m_hooks.outcome({p.kind, p.where, p.cutFields});
                continue;
            }
            // Nothing written in the batch was kept: every such message is refused.
            p.where.reason = kStoreIdxFailed + oneLine(c.error());
            ++s.counts.refused;
            if (m_hooks.outcome) m_hooks.outcome({ImportOutcome::Refused, p.where, {}});
            s.refusals.push_back(p.where);
        }
        m_shared.open.stored -= m_open.stored;
        m_shared.open.updated -= m_open.updated;
        m_shared.open.unchanged -= m_open.unchanged;
        m_batch.clear();
        m_open = ImportCounts{};
    }

    const int m_index;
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
    bool m_lost = false; // the server connection is gone
};

bool bySequence(const ImportRefusal& a, const ImportRefusal& b) {
    return a.sequence < b.sequence;
}

// The temporary folder of this run, with a lock file held for as long as the run lasts.
class RunFolder {
public:
    RunFolder() : m_dir(QDir(QDir::tempPath()).filePath(kFolderPattern + QStringLiteral("XXXXXX"))) {
        if (!m_dir.isValid()) return;
        const QByteArray lock = QFile::encodeName(QDir(m_dir.path()).filePath(kLockName));
        m_lock = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lock >= 0) ::flock(m_lock, LOCK_EX | LOCK_NB);
    }
    ~RunFolder() {
        if (m_lock >= 0) ::close(m_lock);
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString errorString() const { return m_dir.errorString(); }

private:
    QTemporaryDir m_dir;
    int m_lock = -1;
};

} // namespace

int removeStaleImportFolders() {
    int removed = 0;
    const QDir temp(QDir::tempPath());
    const auto folders = temp.entryInfoList({kFolderPattern + QLatin1Char('*')},
                                            QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& f : folders) {
        if (f.isSymLink() || f.ownerId() != ::getuid()) continue;
        const QByteArray lock = QFile::encodeName(QDir(f.filePath()).filePath(kLockName));
        const int fd = ::open(lock.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        bool stale = false;
        if (fd >= 0) {
            stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0; // nobody holds it: its run is gone
            ::close(fd);
        } else {
            // A folder of an older version without a lock file: stale once it is old.
            stale = f.lastModified().secsTo(QDateTime::currentDateTime()) > 3600;
        }
        if (stale && QDir(f.filePath()).removeRecursively()) ++removed;
    }
    return removed;
}

ImportSummary runImport(const ConnectionParams& params, const QStringList& paths,
                        const ImportOptions& options, const ImportHooks& hooks) {
    QElapsedTimer clock;
    clock.start();
    Shared shared;
    shared.summary.paths = paths;
    shared.summary.started = QDateTime::currentDateTime();

    if (const int stale = removeStaleImportFolders(); stale > 0)
        shared.summary.notes << QStringLiteral("前回中断された取り込みの一時フォルダーを%1件削除しました")
                                    .arg(stale);
    const std::vector<ImportSource> sources = collectImportSources(paths);
    ImportProgress progress;
    for (const ImportSource& s : sources)
        progress.bytesTotal += s.size;

    RunFolder temp;
    if (!temp.isValid()) {
        shared.summary.fatal = makeError(
            ErrorCode::Io, QStringLiteral("一時フォルダーを作れません"), temp.errorString());
        return shared.summary;
    }
    // A clear error before any work starts, and the traces of a run that died cleared away
    // before several writers meet them.
    auto recovered = recoverAfterCrash(params);
    if (!recovered) {
        shared.summary.fatal = recovered.errorValue();
        return shared.summary;
    }
    ImportOptions opts = options;
    opts.batchSize = qMax(1, opts.batchSize);
    opts.readAhead = qMax(1, opts.readAhead);
    opts.jobs = qMax(1, opts.jobs);
    if (recovered->deadGap > 0) {
        // The first run after one that died writes through one connection: several writers
        // that store the keys of the dead batches again wait on each other in the engine
        // even after the sweep (measured: 4 writers stored 38-102 of 1,200 messages in 60 s
        // and refused 4-11; one writer stored all 1,200 in 4.0 s, as fast as 4 writers on a
        // clean database). Later runs have their writers again.
        opts.jobs = 1;
        shared.summary.notes << QStringLiteral(
            "前回中断された書き込みの跡をデータベースから取り除きました(この取り込みは1本の接続で書き込みます)");
    }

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
        Reader reader(sources, opts, temp.path(), opts.jobs, opts.jobs);
        std::vector<std::unique_ptr<Writer>> writers;
        std::vector<std::thread> threads;
        shared.running = opts.jobs;
        for (int j = 0; j < opts.jobs; ++j) {
            writers.push_back(std::make_unique<Writer>(j, params, reader, shared, opts, hooks));
            threads.emplace_back([&, w = writers.back().get()] {
                w->run();
                std::lock_guard lock(shared.mutex);
                --shared.running;
                shared.changed.notify_all();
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
        if (shared.summary.cancelled || shared.summary.fatal) {
            reader.stop();
            shared.summary.counts.notReached = reader.notReached() + shared.lostInBatches;
            shared.summary.sourcesNotReached = reader.sourcesNotReached();
        }
    }
    report();
    ImportSummary summary = std::move(shared.summary);
    std::stable_sort(summary.refusals.begin(), summary.refusals.end(), bySequence);
    std::stable_sort(summary.skips.begin(), summary.skips.end(), bySequence);
    summary.seconds = clock.elapsed() / 1000.0;
    return summary;
}

} // namespace pv::import
