// Import throughput into an embedded database: the generated corpus (10,000 messages by
// default, PV_BENCH_STORE_COUNT to change) read and stored one transaction per message as
// the window does it, and in batches as the CLI may do it; then the list query and a body
// search on the filled database. The corpus is generated once into
// bench-corpus/store-N under the current folder.
#include "core/message/EmlReader.h"
#include "core/store/MessageStore.h"
#include "core/store/Schema.h"
#include "core/store/Statement.h"
#include "core/store/StoredMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pv::store;

namespace {

// An unset, non-numeric, zero or negative value falls back to 10,000, since the Qt call returns 0
// when it cannot parse the variable.
int corpusCount() {
    const int n = qEnvironmentVariableIntValue("PV_BENCH_STORE_COUNT");
    return n > 0 ? n : 10000;
}

// The count is part of the folder name, so runs with different counts keep separate corpora and
// never mix their files. The list is built once per process and shared by both import benchmarks.
QStringList corpusFiles() {
    static QStringList files = [] {
        const QString out = QDir::current().absoluteFilePath(
            QStringLiteral("bench-corpus/store-%1").arg(corpusCount()));
        if (!QFile::exists(out + QStringLiteral("/needles.json"))) {
            QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(PV_GEN_CORPUS), out, QStringLiteral("--count"),
                               QString::number(corpusCount()), QStringLiteral("--quiet")});
        }
        QStringList list;
        const QDir cur(out + QStringLiteral("/cur"));
        for (const QString& name : cur.entryList(QDir::Files, QDir::Name))
            list << cur.filePath(name);
        return list;
    }();
    return files;
}

double corpusMegabytes(const QStringList& files) {
    qint64 total = 0;
    for (const QString& f : files)
        total += QFileInfo(f).size();
    return double(total) / (1024.0 * 1024.0);
}

// Peak resident memory of the process (VmHWM), MB.
double peakMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    // -1 stands for an unknown peak, here when the file cannot be opened and below when it has no
    // VmHWM line.
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // The kernel gives the value in kB. From "VmHWM: 204800 kB", mid(6) drops the label,
        // trimming and splitting leave "204800", and dividing by 1024 gives 200 MB.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// A filled database kept for the query benchmarks.
QTemporaryDir& sharedDir() {
    static QTemporaryDir d;
    return d;
}
// Path set by an import benchmark once it has finished. While it is empty the query benchmarks
// have nothing to read and skip with an error.
QString filledDatabase;

bool freshDatabase(const QString& path) {
    QFile::remove(path);
    return createDatabaseFile(path).ok();
}

// Called after the loop, when the connection of the last iteration is gone. The rates take the
// amount of one pass, which the library multiplies by the iterations; failures are those of the
// last iteration, as each one resets the count.
void finish(benchmark::State& state, const QStringList& files, int failures, const QString& db) {
    state.counters["msgs/s"] =
        benchmark::Counter(double(files.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] =
        benchmark::Counter(corpusMegabytes(files), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["failures"] = failures;
    state.counters["peak_rss_MB"] = peakMb();
    state.counters["db_MB"] = double(QFileInfo(db).size()) / (1024.0 * 1024.0);
}

void BM_ImportTransactionPerMessage(benchmark::State& state) {
    const QStringList files = corpusFiles();
    if (files.isEmpty()) return state.SkipWithError("corpus could not be generated");
    const QString db = sharedDir().filePath(QStringLiteral("per-message.fdb"));
    int failures = 0;
    for (auto _ : state) {
        // Creating and opening the database is kept out of the time. The connection is destroyed
        // at the end of the loop body with the clock running, so closing it is counted.
        state.PauseTiming();
        if (!freshDatabase(db)) return state.SkipWithError("cannot create database");
        ConnectionParams p;
        p.path = db;
        Connection conn(p);
        (void)conn.open();
        failures = 0;
        state.ResumeTiming();
        for (const QString& f : files) {
            const auto eml = pv::message::readEml(f);
            // No transaction is begun here: the call gets the bare connection for each message,
            // which is what sets this benchmark apart from the batched one.
            const UpdateReport r = DBUpdateExecute(conn, eml.record, UpdateOptions{});
            failures += r.result.ok() ? 0 : 1;
        }
    }
    finish(state, files, failures, db);
    // Set unconditionally, while the batched import fills it only if it is still empty. The
    // queries therefore prefer this database but also work when a filter selects the batched
    // import alone.
    filledDatabase = db;
}

void BM_ImportBatched(benchmark::State& state) {
    const QStringList files = corpusFiles();
    if (files.isEmpty()) return state.SkipWithError("corpus could not be generated");
    const int batch = int(state.range(0));
    const QString db = sharedDir().filePath(QStringLiteral("batched.fdb"));
    int failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!freshDatabase(db)) return state.SkipWithError("cannot create database");
        ConnectionParams p;
        p.path = db;
        Connection conn(p);
        (void)conn.open();
        failures = 0;
        state.ResumeTiming();
        // With a batch of 100, 10,000 files make 100 transactions; the inner bound stops at the
        // end of the list if the last batch is shorter.
        for (qsizetype start = 0; start < files.size(); start += batch) {
            auto tx = conn.begin();
            MessageWriter writer(tx.value());
            for (qsizetype i = start; i < qMin<qsizetype>(start + batch, files.size()); ++i) {
                const auto eml = pv::message::readEml(files[i]);
                failures += writer.write(eml.record).ok() ? 0 : 1;
            }
            // A failed commit loses all the messages of its transaction, so it weighs as a whole
            // batch and not as one failure.
            if (!tx->commit()) failures += batch;
        }
    }
    finish(state, files, failures, db);
    if (filledDatabase.isEmpty()) filledDatabase = db;
}

void BM_ListAllRows(benchmark::State& state) {
    if (filledDatabase.isEmpty())
        return state.SkipWithError("no filled database (run the import benchmarks first)");
    ConnectionParams p;
    p.path = filledDatabase;
    Connection conn(p);
    qint64 rows = 0;
    for (auto _ : state) {
        // Reset for each iteration so that rows is the count of one pass, which the
        // iteration-invariant rate below requires.
        rows = 0;
        (void)forEachStoredMessage(conn, [&](const MailViewRow&) {
            ++rows;
            return true;
        });
    }
    state.counters["rows"] = double(rows);
    state.counters["rows/s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BodyLikeScan(benchmark::State& state) {
    if (filledDatabase.isEmpty())
        return state.SkipWithError("no filled database (run the import benchmarks first)");
    ConnectionParams p;
    p.path = filledDatabase;
    Connection conn(p);
    double bodyMb = 0;
    {
        auto tx = conn.begin();
        auto s = Statement::prepare(
            *tx, QStringLiteral("select sum(octet_length(MAILBODY)) from Message_IdxTbl"));
        auto c = s->open();
        (void)c->next();
        bodyMb = double(c->integer(0)) / (1024.0 * 1024.0);
    }
    qint64 hits = 0;
    for (auto _ : state) {
        auto tx = conn.begin();
        // Transaction, statement and cursor are made anew in each iteration, so preparing the
        // query is part of the time.
        auto s = Statement::prepare(
            *tx, QStringLiteral("select count(*) from MAIL_VIEW where MAILBODY like :w"));
        // The leading % rules out an ordinary index lookup, so the bodies themselves have to be
        // searched.
        s->setText(QStringLiteral("w"), QStringLiteral("%zebrafish%"));
        auto c = s->open();
        (void)c->next();
        hits = c->integer(0);
    }
    state.counters["body_MB/s"] =
        benchmark::Counter(bodyMb, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["hits"] = double(hits);
    state.counters["body_MB"] = bodyMb;
}

} // namespace

// One iteration already stores the whole corpus. Real time is used because much of an import is
// spent waiting for the disk, which CPU time would hide. Registration order matters here: the
// imports must come before the two query benchmarks, which read the database they leave behind.
BENCHMARK(BM_ImportTransactionPerMessage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ImportBatched)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ListAllRows)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BodyLikeScan)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
