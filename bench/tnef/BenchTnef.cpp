// Decode throughput of TTnefAttachmentParser (file in, files out) with peak memory:
// one stream of about 100 MB holding one attachment, one with 1,000 small attachments, and one
// with 8,000 attachments of one name (each numbered on from the last: goal under 1 s).
// Run each case in its own process (--benchmark_filter) so maxrss_MB belongs to that case.
#include "core/tnef/Streams.h"
#include "core/tnef/TnefAttachmentParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace pv::tnef;

namespace {

// Low byte first, the byte order of the whole stream: 0x3707 goes out as 07 37.
void putU16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}
// Low byte first as well: 0x00069002 becomes 02 90 06 00.
void putU32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// Writes attributes straight to a file so building the stream needs no memory either.
class StreamFile {
public:
    // Starts the file afresh with the 32-bit TNEF signature and a 16-bit key of 0, so attributes
    // can follow directly. The QFile member closes the file when the object is destroyed; a stream
    // is complete on disk only after that.
    explicit StreamFile(const QString& path) : m_file(path) {
        m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray h;
        putU32(h, 0x223E9F78);
        putU16(h, 0);
        m_file.write(h);
    }
    // Writes one attribute: header, value, then a checksum that is the sum of the value's bytes
    // modulo 65536. Fourteen bytes of 1 add up to 14, stored as 0E 00.
    void attribute(quint8 level, quint32 id, const QByteArray& value) {
        header(level, id, quint32(value.size()));
        m_file.write(value);
        quint16 sum = 0;
        for (char c : value)
            sum = quint16(sum + quint8(c));
        QByteArray t;
        putU16(t, sum);
        m_file.write(t);
    }
    // A large agAttachData value produced block by block.
    void bigData(qint64 size) {
        // The length goes out before the data exists, so size must fit in 32 bits.
        header(2, 0x0006800F, quint32(size));
        QByteArray block(1 << 20, '\0');
        // The low byte of i * 31 repeats every 256 bytes; mixing in i >> 8 makes neighbouring runs
        // of 256 differ.
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 31) ^ (i >> 8));
        // The last write is cut to what is left; 100 MB comes out as exactly 100 full blocks.
        for (qint64 left = size; left > 0; left -= block.size())
            m_file.write(block.constData(), std::min<qint64>(left, block.size()));
        m_file.write(QByteArray(2, '\0'));
    }
    // One attachment is three attributes in this order: a 14-byte value, the data, and a property
    // list that carries the name.
    void attachment(const QByteArray& name, const QByteArray& data) {
        attribute(2, 0x00069002, QByteArray(14, '\1'));
        attribute(2, 0x0006800F, data);
        QByteArray props;
        putU32(props, 1);
        putU16(props, 0x001E);
        putU16(props, 0x3707);
        putU32(props, 1);
        // The stored length counts the closing zero but not the padding. For "same.txt" it is 9;
        // the 16 bytes before the name make 25 in all, padded to 28.
        putU32(props, quint32(name.size() + 1));
        props.append(name);
        props.append('\0');
        while (props.size() % 4 != 0)
            props.append('\0');
        attribute(2, 0x00069005, props);
    }

private:
    // Nine bytes: one for the level, four for the id, four for the length of the value alone,
    // without the checksum.
    void header(quint8 level, quint32 id, quint32 length) {
        QByteArray h;
        h.append(char(level));
        putU32(h, id);
        putU32(h, length);
        m_file.write(h);
    }
    QFile m_file;
};

// One folder for the whole process, removed with its contents at exit. The streams in it are built
// once and reused when the library calls a benchmark function again.
QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

QString makeOneLarge() {
    const QString path = workDir().filePath("large.tnef");
    if (!QFile::exists(path)) {
        // The inner scope ends before the path is returned, which closes the file with all its
        // data written.
        StreamFile s(path);
        s.attribute(2, 0x00069002, QByteArray(14, '\1'));
        s.bigData(100LL * 1024 * 1024);
        QByteArray props;
        // A property count of 0: this attachment carries no name in its list.
        putU32(props, 0);
        s.attribute(2, 0x00069005, props);
    }
    return path;
}

QString makeManySmall() {
    const QString path = workDir().filePath("many.tnef");
    if (!QFile::exists(path)) {
        StreamFile s(path);
        QByteArray data(8 * 1024, 'x');
        // The number makes each name different, so no two files of this stream compete for one
        // name.
        for (int i = 0; i < 1000; ++i)
            s.attachment(QByteArray("attachment-") + QByteArray::number(i) + ".txt", data);
    }
    return path;
}

QString makeManySameName() {
    const QString path = workDir().filePath("same-name.tnef");
    if (!QFile::exists(path)) {
        StreamFile s(path);
        QByteArray data(16, 'x');
        for (int i = 0; i < 8000; ++i)
            s.attachment(QByteArray("same.txt"), data);
    }
    return path;
}

double maxRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Shared loop of the decoding cases. Throughput is measured on the bytes of the stream read, not
// on the files written.
void decodeLoop(benchmark::State& state, const QString& path) {
    const qint64 bytes = QFileInfo(path).size();
    const QString out = workDir().filePath("out");
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied outside the timing, so each round meets an empty folder; files left from the
        // round before would change the work of naming new ones.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        state.ResumeTiming();
        FileInputStream in(path);
        in.open();
        TTnefAttachmentParser().Parse(in, out + QLatin1Char('/'));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["stream_MB"] = double(bytes) / (1024.0 * 1024.0);
    // Counts what the last round left, as the folder is emptied only at the start of a round.
    state.counters["files"] = double(QDir(out).entryList(QDir::Files).size());
    state.counters["maxrss_MB"] = maxRssMb();
}

void BM_OneLargeAttachment(benchmark::State& state) {
    decodeLoop(state, makeOneLarge());
}
void BM_ThousandSmallAttachments(benchmark::State& state) {
    decodeLoop(state, makeManySmall());
}

// The same stream decoded by the tnef program (package tnef, a benchmark peer only), in this
// run: "tnef -f STREAM -C DIR --overwrite", process start included.
void tnefProgramLoop(benchmark::State& state, const QString& path) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tnef"));
    // Without the program the case is reported as skipped and the other cases still run.
    if (program.isEmpty()) {
        state.SkipWithError("the tnef program is not installed");
        return;
    }
    const QString out = workDir().filePath("out-tnef");
    for (auto _ : state) {
        state.PauseTiming();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        state.ResumeTiming();
        QProcess::execute(program, {QStringLiteral("-f"), path, QStringLiteral("-C"), out,
                                    QStringLiteral("--overwrite")});
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
    state.counters["files"] = double(QDir(out).entryList(QDir::Files).size());
}

void BM_ThousandSmallAttachments_TnefProgram(benchmark::State& state) {
    tnefProgramLoop(state, makeManySmall());
}

void BM_EightThousandSameName(benchmark::State& state) {
    decodeLoop(state, makeManySameName());
}

} // namespace

BENCHMARK(BM_OneLargeAttachment)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ThousandSmallAttachments)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
// The work happens in a child process, whose CPU time is not counted for this one, so wall time is
// needed here; the matching parser case uses it too, to be comparable.
BENCHMARK(BM_ThousandSmallAttachments_TnefProgram)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3)
    ->UseRealTime();
BENCHMARK(BM_EightThousandSameName)->Unit(benchmark::kMillisecond)->MinTime(3);

BENCHMARK_MAIN();
