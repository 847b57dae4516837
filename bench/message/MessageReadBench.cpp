// Reading 1,000 typical messages into the message record and body selection, beside a plain
// GMime parse of the same files. The corpus is generated once (deterministic) into
// build/bench-corpus/message-1000 by the shared generator.
#include "core/message/EmlReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gmime/gmime.h>
#include <sys/resource.h>

namespace {

// The list is built by the initialiser of a static, so the folder is read once per process and
// both benchmarks walk the same files in the same name order. The presence of needles.json marks
// the corpus as generated; deleting it makes the next run generate again. An empty result is kept
// as well, so a failed generation is not retried within the process.
QStringList corpusFiles() {
    static QStringList files = [] {
        const QString out =
            QDir::current().absoluteFilePath(QStringLiteral("bench-corpus/message-1000"));
        if (!QFile::exists(out + QStringLiteral("/needles.json"))) {
            QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(PV_GEN_CORPUS), out, QStringLiteral("--count"),
                               QStringLiteral("1000"), QStringLiteral("--quiet")});
        }
        QStringList list;
        const QDir cur(out + QStringLiteral("/cur"));
        for (const QString& name : cur.entryList(QDir::Files, QDir::Name))
            list << cur.filePath(name);
        return list;
    }();
    return files;
}

// On Linux ru_maxrss is in kilobytes and is the high-water mark of the whole process. It never
// falls, so a benchmark reports at least the peak of those that ran before it.
long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_ReadRecords(benchmark::State& state) {
    const QStringList files = corpusFiles();
    if (files.isEmpty()) {
        state.SkipWithError("corpus could not be generated");
        return;
    }
    for (auto _ : state) {
        for (const QString& f : files) {
            auto r = pv::message::readEml(f);
            benchmark::DoNotOptimize(r.record.Message_Subject);
        }
    }
    // An iteration-invariant rate is multiplied by the iteration count and divided by the time:
    // 1,000 files over 10 iterations in 2 s give 5,000 msgs/s. That is why one pass's file count
    // is passed here.
    state.counters["msgs/s"] =
        benchmark::Counter(double(files.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = double(peakRssKb()) / 1024.0;
}

void BM_PlainGMimeParse(benchmark::State& state) {
    const QStringList files = corpusFiles();
    g_mime_init();
    for (auto _ : state) {
        for (const QString& f : files) {
            GMimeStream* s =
                g_mime_stream_fs_open(QFile::encodeName(f).constData(), O_RDONLY, 0, nullptr);
            if (!s) continue;
            GMimeParser* p = g_mime_parser_new_with_stream(s);
            GMimeMessage* m = g_mime_parser_construct_message(p, nullptr);
            if (m) {
                // The subject string belongs to the message, so it has to be used before the
                // message is released.
                benchmark::DoNotOptimize(g_mime_message_get_subject(m));
                g_object_unref(m);
            }
            // The parser holds its own reference to the stream, so both this reference and the one
            // from opening must be dropped, or every file would leak a stream.
            g_object_unref(p);
            g_object_unref(s);
        }
    }
    state.counters["msgs/s"] =
        benchmark::Counter(double(files.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = double(peakRssKb()) / 1024.0;
}

} // namespace

// Benchmarks run in the order they are registered. The plain parse comes first so that its peak
// memory figure does not include what readEml needed.
BENCHMARK(BM_PlainGMimeParse)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_MAIN();
