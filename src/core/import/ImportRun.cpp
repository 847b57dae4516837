#include "core/import/ImportRun.h"

#include "core/import/MboxReader.h"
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

// Reads the sources in order on its own thread; hands out prepared messages in that order.
class Reader {
public:
    Reader(const std::vector<ImportSource>& sources, const ImportOptions& options,
           const QString& tempFolder)
        : m_sources(sources), m_options(options), m_temp(tempFolder), m_thread([this] { run(); }) {}
    ~Reader() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
        for (const Prepared& p : m_ready)
            if (!p.tempFile.isEmpty()) QFile::remove(p.tempFile);
    }

    Prepared next() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_ready.empty(); });
        Prepared p = std::move(m_ready.front());
        m_ready.pop_front();
        m_changed.notify_all();
        return p;
    }

private:
    // False when the reader is to stop.
    bool push(Prepared p) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock,
                       [&] { return m_stop || m_ready.size() < size_t(m_options.readAhead); });
        if (m_stop) {
            if (!p.tempFile.isEmpty()) QFile::remove(p.tempFile);
            return false;
        }
        m_ready.push_back(std::move(p));
        m_changed.notify_all();
        return true;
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

    bool readFile(const ImportSource& s, size_t index) {
        Prepared p;
        p.origin = s.path;
        p.bytesDone = m_bytesBefore + s.size;
        if (s.outlook) {
            auto msg = msg::readMsgRecord(s.path, m_options.mailAccounts);
            p.ok = bool(msg);
            if (msg)
                p.record = msg->record;
            else
                p.reason = oneLine(msg.error());
        } else if (s.maildir) {
            // A Maildir file carries no extension: it is stored under an .eml name (the
            // unique part of its Maildir name) through a link, so its row is an .eml row.
            const QString folder = QDir(m_temp).filePath(QString::number(index));
            QDir().mkpath(folder);
            QString base = QFileInfo(s.path).fileName().section(QLatin1Char(':'), 0, 0);
            const QString link = QDir(folder).filePath(plainBase(base) + QLatin1String(".eml"));
            if (!QFile::link(QFileInfo(s.path).absoluteFilePath(), link)) {
                p.reason = QStringLiteral("一時ファイルを作れません: %1").arg(link);
            } else {
                p.tempFile = link;
                readEmlInto(p, link);
            }
        } else {
            readEmlInto(p, s.path);
        }
        return push(std::move(p));
    }

    bool readMbox(const ImportSource& s, size_t index) {
        MboxReader mbox;
        if (auto o = mbox.open(s.path); !o) {
            Prepared p;
            p.origin = s.path;
            p.reason = oneLine(o.error());
            p.bytesDone = m_bytesBefore + s.size;
            return push(std::move(p));
        }
        const QString folder = QDir(m_temp).filePath(QString::number(index));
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
                return push(std::move(p)); // the rest of this mailbox cannot be read
            }
            auto more = mbox.next(out);
            out.close();
            p.bytesDone = m_bytesBefore + mbox.position();
            if (!more || !more.value()) {
                QFile::remove(p.tempFile);
                if (!more) {
                    p.tempFile.clear();
                    p.reason = oneLine(more.error());
                    return push(std::move(p));
                }
                return true; // the end of the mailbox
            }
            readEmlInto(p, p.tempFile);
            if (!push(std::move(p))) return false;
        }
    }

    void run() {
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
                going = push(std::move(p));
            } else if (s.kind == SourceKind::Mbox) {
                going = readMbox(s, i);
            } else {
                going = readFile(s, i);
            }
            if (!going) return;
            m_bytesBefore += s.size;
        }
        Prepared end;
        end.end = true;
        end.bytesDone = m_bytesBefore;
        push(std::move(end));
    }

    const std::vector<ImportSource>& m_sources;
    const ImportOptions& m_options;
    const QString m_temp;
    qint64 m_bytesBefore = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Prepared> m_ready;
    bool m_stop = false;
    std::thread m_thread;
};

// The outcome of one message in the open batch.
struct Pending {
    ImportRefusal where;
    StoreStatus status;
};

} // namespace

ImportSummary runImport(Connection& conn, const QStringList& paths, const ImportOptions& options,
                        const ImportHooks& hooks) {
    ImportSummary summary;
    summary.paths = paths;
    summary.started = QDateTime::currentDateTime();
    QElapsedTimer clock;
    clock.start();

    const std::vector<ImportSource> sources = collectImportSources(paths);
    ImportProgress progress;
    for (const ImportSource& s : sources)
        progress.bytesTotal += s.size;

    QTemporaryDir temp(QDir(QDir::tempPath()).filePath(QStringLiteral("postvault-import-XXXXXX")));
    if (!temp.isValid()) {
        summary.fatal = makeError(ErrorCode::Io, QStringLiteral("一時フォルダーを作れません"),
                                  temp.errorString());
        return summary;
    }
    if (auto o = conn.open(); !o) {
        summary.fatal = o.errorValue();
        return summary;
    }

    ImportOptions opts = options;
    opts.batchSize = qMax(1, opts.batchSize);
    opts.readAhead = qMax(1, opts.readAhead);

    std::optional<Transaction> tx;
    std::optional<MessageWriter> writer;
    std::optional<StoredFileComparer> comparer;
    std::vector<Pending> batch; // written in the open transaction, not yet committed
    ImportCounts open;          // counts of the open batch

    auto refuse = [&](ImportRefusal r) {
        ++summary.counts.refused;
        summary.refusals.push_back(std::move(r));
    };
    auto commit = [&]() -> bool {
        if (!tx) return true;
        auto c = tx->commit();
        tx.reset();
        if (c) {
            summary.counts.stored += open.stored;
            summary.counts.updated += open.updated;
            summary.counts.unchanged += open.unchanged;
        } else {
            // Nothing of the batch was kept: every message written in it is refused.
            summary.counts.unchanged += open.unchanged;
            for (Pending& p : batch) {
                p.where.reason = kStoreIdxFailed + oneLine(c.error());
                refuse(p.where);
            }
        }
        batch.clear();
        open = ImportCounts{};
        return bool(c);
    };

    {
        Reader reader(sources, opts, temp.path());
        for (;;) {
            if (hooks.cancelled && hooks.cancelled()) {
                summary.cancelled = true;
                break;
            }
            Prepared p = reader.next();
            if (p.end) break;
            progress.bytesDone = p.bytesDone;
            const ImportRefusal where{p.origin, p.number, p.reason};
            if (p.skip) {
                if (p.named) {
                    refuse(where);
                } else {
                    ++summary.counts.skipped;
                    summary.skips.push_back(where);
                }
            } else if (!p.ok) {
                refuse(where);
            } else {
                if (!tx) {
                    auto begun = conn.begin();
                    if (!begun) {
                        summary.fatal = begun.errorValue();
                        if (!p.tempFile.isEmpty()) QFile::remove(p.tempFile);
                        break;
                    }
                    tx.emplace(std::move(begun.value()));
                    if (writer) {
                        writer->setTransaction(*tx);
                        comparer->setTransaction(*tx);
                    } else {
                        writer.emplace(*tx);
                        comparer.emplace(*tx);
                    }
                }
                p.record.SourceFile = p.tempFile.isEmpty() ? p.record.SourceFile : p.tempFile;
                bool same = false;
                const auto date = message::parseMessageDate(p.record.Message_Date);
                if (!p.record.Message_ID.trimmed().isEmpty() && date) {
                    auto match = comparer->compare(p.record.Message_ID, *date, p.record.SourceFile);
                    same = match && match.value() == StoredMatch::Same;
                }
                if (same) {
                    ++open.unchanged;
                } else {
                    const StoreResult r = writer->write(p.record);
                    if (r.status == StoreStatus::Inserted) {
                        ++open.stored;
                        batch.push_back({where, r.status});
                    } else if (r.status == StoreStatus::Updated) {
                        ++open.updated;
                        batch.push_back({where, r.status});
                    } else {
                        refuse({p.origin, p.number, reasonOf(r)});
                    }
                }
                if (qsizetype(batch.size()) + open.unchanged >= opts.batchSize) commit();
            }
            if (!p.tempFile.isEmpty()) QFile::remove(p.tempFile);
            if (hooks.progress) {
                progress.seconds = clock.elapsed() / 1000.0;
                progress.counts = summary.counts;
                progress.counts.stored += open.stored;
                progress.counts.updated += open.updated;
                progress.counts.unchanged += open.unchanged;
                hooks.progress(progress);
            }
        }
        commit(); // also on cancel: what was written stays
    }
    summary.seconds = clock.elapsed() / 1000.0;
    return summary;
}

} // namespace pv::import
