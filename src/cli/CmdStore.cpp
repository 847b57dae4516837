// postvault-cli store --db PATH [--host HOST] [--user USER] [--ini FILE] [--batch N]
//                    [--jobs N] [--files-from LIST] FILE...
// Stores each mail file as the store action does; one line per file. The server password
// comes from the environment variable PV_DB_PASSWORD. LIST names one file per line ("-":
// standard input), for more files than a command line holds. The settings are read once,
// and each connection prepares its statements once for the whole run. Each batch of N
// files is one transaction; with --jobs N that many connections store batches at once.
#include "cli/CliArguments.h"
#include "cli/CliDatabase.h"
#include "cli/CliRecord.h"
#include "cli/CliRecordQueue.h"
#include "cli/CommandRegistry.h"
#include "core/search/SearchIndex.h"
#include "core/store/ConnectionRules.h"
#include "core/store/IndexRow.h"
#include "core/store/MessageStore.h"

#include <QFile>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace pv::store;
using namespace pv::cli;

// One line per file, whatever line breaks the engine's text holds.
QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text.simplified();
}

QString describe(const QString& file, const StoreResult& r) {
    switch (r.status) {
    case StoreStatus::Inserted:
    case StoreStatus::Updated: {
        QString line = (r.status == StoreStatus::Inserted ? QStringLiteral("stored: %1")
                                                          : QStringLiteral("updated: %1"))
                           .arg(file);
        if (!r.cutFields.isEmpty()) line += QLatin1Char(' ') + cutFieldsNote(r.cutFields);
        return line;
    }
    default: {
        QString text = r.message;
        if (!r.detail.isEmpty() && !text.contains(r.detail))
            text += QStringLiteral(" (") + r.detail + QLatin1Char(')');
        return QStringLiteral("refused: %1: %2").arg(file, oneLine(text));
    }
    }
}

// One file name per line; empty lines are skipped.
pv::Result<QStringList> readFileList(const QString& listPath) {
    QFile in;
    const bool ok = listPath == QLatin1String("-")
                        ? in.open(stdin, QIODevice::ReadOnly)
                        : (in.setFileName(listPath), in.open(QIODevice::ReadOnly));
    if (!ok)
        return pv::makeError(pv::ErrorCode::Io,
                             QStringLiteral("ファイルを開けません: %1").arg(listPath));
    QStringList files;
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty()) files.append(QFile::decodeName(line));
    }
    return files;
}

// The results of one batch, filled by the worker that stored it.
struct BatchOutcome {
    std::vector<StoreResult> results;
    std::optional<pv::Error> fatal; // the batch could not run at all (no transaction)
    bool done = false;
};

// Stores batches [first, first + batch) of files on its own connection; batches are taken
// in turn from `nextBatch`, so several workers write at once (the engine's synchronous page
// writes of one transaction overlap those of another).
class StoreWorker {
public:
    StoreWorker(const ConnectionParams& params, const QStringList& files,
                const QStringList& accounts, qsizetype batch)
        : m_conn(params), m_files(files), m_accounts(accounts), m_batch(batch) {}

    void storeBatch(qsizetype index, BatchOutcome& out) {
        const qsizetype start = index * m_batch;
        const qsizetype end = qMin<qsizetype>(start + m_batch, m_files.size());
        auto tx = m_conn.begin();
        if (!tx) {
            out.fatal = tx.errorValue();
            return;
        }
        if (m_writer)
            m_writer->setTransaction(tx.value());
        else
            m_writer.emplace(tx.value());
        // The next files are parsed while the engine writes the current one.
        RecordQueue records(m_files.mid(start, end - start), m_accounts);
        for (qsizetype i = start; i < end; ++i) {
            StoreResult res;
            auto mail = records.next();
            if (!mail) {
                res.status = StoreStatus::SourceUnreadable;
                res.message = errorLine(mail.errorValue());
            } else {
                res = m_writer->write(mail->record);
            }
            out.results.push_back(res);
        }
        if (auto c = tx->commit(); !c) {
            for (StoreResult& res : out.results) {
                if (res.ok()) {
                    res.status = StoreStatus::IndexFailed;
                    res.message = kStoreIdxFailed + c.error();
                }
            }
        }
    }

private:
    Connection m_conn;
    const QStringList& m_files;
    const QStringList& m_accounts;
    const qsizetype m_batch;
    std::optional<MessageWriter> m_writer;
};

int runStore(const QStringList& args) {
    const auto a = parseCommandLine(args,
                                    {{"--db", OptionKind::Text, true},
                                     {"--host"},
                                     {"--user"},
                                     {"--ini", OptionKind::ExistingFile},
                                     {"--batch", OptionKind::Number, false, 1},
                                     {"--jobs", OptionKind::Number, false, 1},
                                     {"--files-from", OptionKind::Text}},
                                    {0, -1, "FILE"});
    if (!a) return reportUsage("store", a.error());
    const QString db = a->value(QStringLiteral("--db")), host = a->value(QStringLiteral("--host"));
    const QString user = a->value(QStringLiteral("--user")),
                  ini = a->value(QStringLiteral("--ini"));
    const qsizetype batch = qsizetype(a->number(QStringLiteral("--batch"), 1));
    QStringList files = a->positional;
    if (a->has(QStringLiteral("--files-from"))) {
        auto listed = readFileList(a->value(QStringLiteral("--files-from")));
        if (!listed) return reportError("store", listed.errorValue());
        files += listed.value();
    }
    if (files.isEmpty()) return reportUsage("store", QStringLiteral("missing FILE"));
    const qsizetype batches = (files.size() + batch - 1) / batch;
    // Several connections only pay when there are batches to share.
    const int jobs =
        int(qBound<qsizetype>(1, qsizetype(a->number(QStringLiteral("--jobs"), 1)), batches));

    ConnectionParams params = cliConnectionParams(host, db, user);
    params.bypassFileCache = true; // a run of many stores: see ConnectionParams
    {
        Connection probe(params); // a clear error before any work starts
        if (auto r = probe.open(); !r) return reportError("store", r.errorValue());
    }
    const QStringList accounts = pv::cli::mailAccountsFromSettings(ini);

    std::vector<BatchOutcome> outcomes;
    outcomes.resize(size_t(batches));
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<qsizetype> nextBatch{0};
    std::vector<std::thread> workers;
    for (int j = 0; j < jobs; ++j) {
        workers.emplace_back([&] {
            StoreWorker worker(params, files, accounts, batch);
            for (qsizetype b; (b = nextBatch.fetch_add(1)) < batches;) {
                BatchOutcome out;
                worker.storeBatch(b, out);
                std::lock_guard lock(mutex);
                out.done = true;
                outcomes[size_t(b)] = std::move(out);
                finished.notify_all();
            }
        });
    }

    // Lines come out in the order of the files, each batch once it is committed.
    int failures = 0;
    std::optional<pv::Error> fatal;
    for (qsizetype b = 0; b < batches; ++b) {
        BatchOutcome out;
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return outcomes[size_t(b)].done; });
            out = std::move(outcomes[size_t(b)]);
        }
        if (out.fatal) {
            if (!fatal) fatal = out.fatal;
            failures += int(qMin<qsizetype>(batch, files.size() - b * batch));
            continue;
        }
        for (size_t i = 0; i < out.results.size(); ++i) {
            if (!out.results[i].ok()) ++failures;
            printLine(describe(files[b * batch + qsizetype(i)], out.results[i]));
        }
        std::fflush(stdout);
    }
    for (std::thread& t : workers)
        t.join();
    // The body search index's trigger noted every stored message; the index is brought up to
    // date once for the whole run. A missing or busy index is left to the next search.
    {
        Connection conn(params);
        if (auto tx = conn.begin(); tx) {
            auto present = pv::search::searchIndexPresent(tx.value());
            tx->rollback();
            if (present && present.value()) (void)pv::search::catchUpSearchIndex(conn);
        }
    }
    if (fatal) return reportError("store", *fatal);
    return failures == 0 ? ExitOk : ExitFailed;
}

} // namespace

PV_CLI_COMMAND("store",
               "store --db PATH [--host HOST] [--user USER] [--ini FILE] [--batch N] [--jobs N] "
               "[--files-from LIST] FILE...",
               "store mail files in the database, one line per file", runStore)
