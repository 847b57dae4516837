// A message file far larger than memory should hold at once stores and exports unchanged,
// streamed through the blob in segments.
#include "StoreTestSupport.h"

#include "core/store/MessageStore.h"
#include "core/store/Schema.h"
#include "core/store/StoredMessages.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

using namespace pv::store;
using namespace pv::store::test;

namespace {

// Peak resident memory of this process so far (VmHWM), in bytes.
qint64 peakResident() {
    // Returns -1 when the value can't be read, which makes the caller skip its memory check. The
    // peak never falls during a process's life, so a test compares two readings and doesn't use
    // one alone.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // The prefix is six characters long and the kernel gives the number in kB: "VmHWM:  5120
        // kB" is cut to "5120 kB", then to "5120", and comes back as 5242880 bytes.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Passing the device to addData lets the hash read the file piece by piece, so the whole file
// isn't loaded.
QByteArray sha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

} // namespace

TEST(StoreLargeFile, TwoHundredMegabytesStoreAndExportByteIdenticalInLittleMemory) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = dir.filePath(QStringLiteral("big.eml"));
    // 209715200 + 12345 = 209727545 bytes, written below as 200 full chunks and a last one of
    // 12345.
    constexpr qint64 kSize = 200LL * 1024 * 1024 + 12345; // not a multiple of a segment
    {
        // The file object lives only in this block, so its buffer is flushed and the file closed
        // before the store reads it.
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        // The seed must not be zero, because xorshift maps zero to zero and the file would then be
        // all zero bytes.
        quint32 x = 2463534242u;
        for (qint64 written = 0; written < kSize;) {
            for (char& c : chunk) { // xorshift: incompressible, deterministic
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                c = char(x);
            }
            const qint64 n = qMin<qint64>(chunk.size(), kSize - written);
            ASSERT_EQ(f.write(chunk.constData(), n), n);
            written += n;
        }
    }
    const QString db = dir.filePath(QStringLiteral("big.fdb"));
    ASSERT_TRUE(createDatabaseFile(db).ok());
    ConnectionParams p;
    p.path = db;
    Connection conn(p);
    // Taken after the source file and the database exist, so the memory they needed is already
    // part of the baseline.
    const qint64 before = peakResident();

    pv::message::MessageRecord r;
    r.Message_ID = QStringLiteral("<big@x>");
    r.Message_Date = QStringLiteral("2024/05/06 07:08:09");
    r.Message_dtype = QStringLiteral("1");
    r.SourceFile = src;
    const UpdateReport rep = DBUpdateExecute(conn, r, UpdateOptions{});
    ASSERT_EQ(rep.result.status, StoreStatus::Inserted) << rep.message.toStdString();

    const QString out = dir.filePath(QStringLiteral("out.eml"));
    auto e =
        exportStoredFile(conn, r.Message_ID, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), out);
    ASSERT_TRUE(e.ok()) << e.error().toStdString();
    EXPECT_EQ(e->size, kSize);
    // Read before the checksums are computed, so the difference covers only the store and the
    // export.
    const qint64 after = peakResident();
    EXPECT_EQ(QFileInfo(out).size(), kSize);
    EXPECT_EQ(sha256(out), sha256(src));
    // The growth allowed is 64 MiB, less than a third of the file. The check is left out when
    // either reading is unavailable.
    if (before > 0 && after > 0) {
        EXPECT_LT(after - before, 64LL * 1024 * 1024) << "peak memory grew by " << (after - before);
    }
}
