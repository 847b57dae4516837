// Reading an Outlook data file item by item into .msg files, each written to disk as the
// import does (pffexport, the peer, writes its text and attachment files too): the whole
// walk of each sample file per iteration, open included.
#include "core/pst/PstFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void readPst(benchmark::State& state, const char* name) {
    const QString path = QStringLiteral(PV_CORPORA_DIR "/pst/") + QLatin1String(name);
    QTemporaryDir out;
    qint64 items = 0, bytes = 0;
    for (auto _ : state) {
        auto file = pv::pst::PstFile::open(path);
        if (!file) {
            state.SkipWithError("pst corpus not present");
            return;
        }
        while (auto item = (*file)->next()) {
            QFile f(out.filePath(QStringLiteral("%1.msg").arg(item->number)));
            if (f.open(QIODevice::WriteOnly)) f.write(item->msg);
            bytes += item->msg.size();
            ++items;
        }
    }
    state.counters["items/s"] = benchmark::Counter(double(items), benchmark::Counter::kIsRate);
    state.counters["msg MB/s"] =
        benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(readPst, outlook, "outlook.pst")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readPst, distList, "dist-list.pst")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
