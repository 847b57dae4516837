// Reading 1,000 .msg files: the corpus samples repeated in turn, each read from disk into
// the record (the whole .msg load without the window), and the compound file alone.
#include "core/msg/CompoundFile.h"
#include "core/msg/MsgReader.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>

namespace {

constexpr int kFiles = 1000;

// Subfolders are searched too. QDirIterator promises no order, so the paths are sorted to make
// every run read the samples in the same sequence.
QStringList corpusFiles() {
    QStringList files;
    QDirIterator it(QStringLiteral(PV_CORPORA_DIR "/msg"), {QStringLiteral("*.msg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

void readRecords(benchmark::State& state) {
    const QStringList files = corpusFiles();
    if (files.isEmpty()) {
        state.SkipWithError("no .msg corpus");
        return;
    }
    const QStringList accounts = {QStringLiteral("Taro Outlook <taro@example.jp>")};
    // Summed over all iterations, because SetBytesProcessed expects the total for the whole run
    // and not the bytes of one pass.
    qint64 bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            // The index wraps round the samples: with 3 files, i = 0, 1, 2, 3 reads samples 0, 1,
            // 2, 0, and the first is read 334 times in a pass of 1,000. The empty check above
            // keeps the divisor from being zero.
            const QString& path = files[i % files.size()];
            pv::msg::MsgReadResult r = pv::msg::readMsgMessage(path, {accounts, true});
            benchmark::DoNotOptimize(r.record.MailBody.size());
            bytes += QFileInfo(path).size();
        }
    }
    state.SetBytesProcessed(bytes);
    // kIsRate only divides by the time, so the iterations have to be multiplied in here, unlike
    // with an iteration-invariant rate.
    state.counters["files"] = benchmark::Counter(double(kFiles) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
// Arg 0: as Outlook behaves (files without transport headers end early); 1: every file
// loaded to the end.
BENCHMARK(readRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void openContainers(benchmark::State& state) {
    const QStringList files = corpusFiles();
    if (files.isEmpty()) {
        state.SkipWithError("no .msg corpus");
        return;
    }
    // The samples are loaded before the timed loop, so disk reads stay out of the figure and only
    // the opening of the compound file from memory is measured.
    std::vector<QByteArray> data;
    for (const QString& f : files) {
        QFile file(f);
        if (file.open(QIODevice::ReadOnly)) data.push_back(file.readAll());
    }
    for (auto _ : state)
        for (int i = 0; i < kFiles; ++i) {
            auto cf = pv::msg::CompoundFile::open(data[size_t(i) % data.size()]);
            // Using the result keeps the compiler from dropping the call as dead code.
            benchmark::DoNotOptimize(cf.ok());
        }
    state.counters["files"] = benchmark::Counter(double(kFiles) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(openContainers)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
