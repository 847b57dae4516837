/*
 * Builds compound files in memory with writeCompoundFile and checks that CompoundFile gives the
 * same streams back, and that damaged files end in an error. The helpers work on the raw bytes:
 * they look up header fields, directory entries and the FAT so that a test can overwrite a single
 * value. Their offset arithmetic assumes 512-byte sectors, so it fits version 3 files and not
 * version 4. One further test opens containers from the corpus and is skipped when they are
 * absent.
 */
#include "core/msg/CompoundFile.h"
#include "core/msg/MsgWriter.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace pv::msg;
using pv::Result;

namespace {

// Gives each stream recognisable content: seed 1 starts 1, 32, 63. As 31 is odd, 256 bytes in a
// row all differ, so shifted data shows up.
QByteArray pattern(int size, int seed) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed) & 0xFF);
    return b;
}

// Root with a regular-sector stream, a mini stream and a storage holding one more stream.
QByteArray sampleFile(int version = 3) {
    StorageNode root;
    root.isStorage = true;
    // The format keeps streams below 4096 bytes in the mini stream, so 10000 bytes go to regular
    // sectors (20 of 512 bytes) and the 100 bytes of Small to mini sectors.
    root.children.push_back({QStringLiteral("Big"), false, pattern(10000, 1), {}});
    root.children.push_back({QStringLiteral("Small"), false, pattern(100, 2), {}});
    StorageNode sub{QStringLiteral("Sub"), true, {}, {}};
    sub.children.push_back({QStringLiteral("Inner"), false, pattern(5000, 3), {}});
    root.children.push_back(sub);
    return writeCompoundFile(root, version);
}

// Reads a little-endian value. There is no bounds check, so off + 4 must lie within the file.
quint32 get32(const QByteArray& b, qsizetype off) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + off;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The counterpart of get32: 5000 (0x1388) is stored as 88 13 00 00.
void set32(QByteArray& b, qsizetype off, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b[off + i] = char((v >> (8 * i)) & 0xFF);
}

// File offset of the directory entry named name (the writer keeps the directory contiguous).
qsizetype entryOffset(const QByteArray& file, const QString& name) {
    // Header field 0x30 holds the first directory sector. Sector n starts at (n + 1) * 512 because
    // the header takes up the first 512 bytes: sector 2 is at 1536.
    const qsizetype dir = (qsizetype(get32(file, 0x30)) + 1) * 512;
    for (qsizetype off = dir; off + 128 <= file.size(); off += 128) {
        // An entry is 128 bytes long and begins with its UTF-16 name. Just name.size() characters
        // are compared, so an entry whose name merely starts with name matches too.
        const QString n = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(file.constData() + off), name.size());
        if (n == name) return off;
    }
    return -1;
}

// Offset of the first FAT sector, whose number is in the first DIFAT slot of the header. The FAT
// entry of sector n follows at 4 * n, for n below 128.
qsizetype fatOffset(const QByteArray& file) {
    return (qsizetype(get32(file, 0x4C)) + 1) * 512;
}

// Opens the file and reads every stream; the first error, or empty when all went well.
QString readAll(const QByteArray& data) {
    // Opening alone does not touch every stream, so damage inside a chain may first show when that
    // stream is read.
    Result<CompoundFile> cf = CompoundFile::open(data);
    if (!cf) return cf.error();
    for (int id = 0; id < cf->entryCount(); ++id)
        if (cf->entry(id).type == EntryType::Stream)
            if (Result<QByteArray> s = cf->readStream(id); !s) return s.error();
    return {};
}

} // namespace

TEST(CompoundFile, WrittenFileReadsBack) {
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        Result<CompoundFile> cf = CompoundFile::open(sampleFile(version));
        ASSERT_TRUE(cf.ok()) << cf.error().toStdString();
        EXPECT_EQ(cf->majorVersion(), version);
        // ASSERT macros need a function returning void, so a missing stream is reported with
        // EXPECT and returned as an empty array, which then fails the comparison as well.
        auto stream = [&](int storage, const char* name) {
            const std::optional<int> id = cf->child(storage, QString::fromLatin1(name));
            EXPECT_TRUE(id.has_value()) << name;
            return id ? cf->readStream(*id).value() : QByteArray();
        };
        EXPECT_EQ(stream(CompoundFile::kRootId, "big"), pattern(10000, 1)); // names ignore case
        EXPECT_EQ(stream(CompoundFile::kRootId, "Small"), pattern(100, 2));
        const std::optional<int> sub = cf->child(CompoundFile::kRootId, u"Sub");
        ASSERT_TRUE(sub.has_value());
        EXPECT_EQ(stream(*sub, "Inner"), pattern(5000, 3));
    }
}

TEST(CompoundFile, ManyFatSectorsThroughTheDifat) {
    // Over 109 FAT sectors (about 7 MB of 512-byte sectors): the DIFAT chain lists the rest.
    StorageNode root;
    root.isStorage = true;
    // 8 MiB fill 16384 sectors of 512 bytes. A FAT sector maps 128 of them, so the data alone
    // needs 128 FAT sectors, 19 more than the header can list.
    root.children.push_back({QStringLiteral("Huge"), false, pattern(8 * 1024 * 1024, 7), {}});
    const QByteArray file = writeCompoundFile(root);
    // Confirms from the header's FAT and DIFAT sector counts that the file really needs the chain;
    // otherwise the read below would prove nothing about it.
    ASSERT_GT(get32(file, 0x2C), 109u);
    ASSERT_GE(get32(file, 0x48), 1u);
    Result<CompoundFile> cf = CompoundFile::open(file);
    ASSERT_TRUE(cf.ok()) << cf.error().toStdString();
    Result<QByteArray> data = cf->readStream(*cf->child(CompoundFile::kRootId, u"Huge"));
    ASSERT_TRUE(data.ok()) << data.error().toStdString();
    EXPECT_TRUE(*data == pattern(8 * 1024 * 1024, 7));
}

TEST(CompoundFile, CorpusContainersOfBothSectorSizes) {
    const QString dir = QStringLiteral(PV_CORPORA_DIR "/msg/hiraoka/test2/");
    if (!QFile::exists(dir))
        GTEST_SKIP() << "corpus folder " << dir.toStdString() << " not present";
    for (const char* name : {"Small.bin", "Normal.bin"}) {
        QFile f(dir + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        Result<CompoundFile> cf = CompoundFile::open(f.readAll());
        ASSERT_TRUE(cf.ok()) << name << ": " << cf.error().toStdString();
        const std::optional<int> id = cf->child(CompoundFile::kRootId, u"File");
        ASSERT_TRUE(id.has_value()) << name;
        Result<QByteArray> data = cf->readStream(*id);
        ASSERT_TRUE(data.ok()) << name << ": " << data.error().toStdString();
        EXPECT_FALSE(data->isEmpty()) << name;
    }
}

TEST(CompoundFile, DamageIsAnErrorNeverACrash) {
    const QByteArray good = sampleFile();
    // The undamaged file must read without an error, or the cases below would pass whatever their
    // damage does.
    ASSERT_TRUE(readAll(good).isEmpty());
    const qsizetype big = entryOffset(good, QStringLiteral("Big"));
    const qsizetype small = entryOffset(good, QStringLiteral("Small"));
    const qsizetype root = entryOffset(good, QStringLiteral("Root Entry"));
    ASSERT_GT(big, 0);
    ASSERT_GT(small, 0);
    // In a directory entry, offset 116 is the start sector, 120 the size, 68 the left sibling and
    // 76 the child.
    const quint32 bigStart = get32(good, big + 116);

    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
    };
    // Each case changes one thing. The FAT loop links the fourth sector of Big back to its first,
    // which relies on the writer placing Big in consecutive sectors. Small takes two 64-byte mini
    // sectors, so mini sector 5000 is far outside. The directory loop makes the root, entry 0, its
    // own child. The bad sector size is an exponent: 20 would mean sectors of 1 MiB.
    const Case cases[] = {
        {"not a compound file", [](QByteArray& f) { f = "hello, this is text"; }},
        {"truncated to the header", [](QByteArray& f) { f.truncate(600); }},
        {"truncated in the middle", [](QByteArray& f) { f.truncate(f.size() / 2); }},
        {"FAT loop", [&](QByteArray& f) { set32(f, fatOffset(f) + 4 * (bigStart + 3), bigStart); }},
        {"sector index past the end", [&](QByteArray& f) { set32(f, big + 116, 0x00FFFFF0); }},
        {"chain into a sector past the end",
         [&](QByteArray& f) { set32(f, fatOffset(f) + 4 * (bigStart + 1), 0x00FFFFF0); }},
        {"stream larger than the file", [&](QByteArray& f) { set32(f, big + 120, 0x7FFFFFF0); }},
        {"mini sector past the mini stream", [&](QByteArray& f) { set32(f, small + 116, 5000); }},
        {"directory loop", [&](QByteArray& f) { set32(f, root + 76, 0); }},
        {"sibling link past the directory", [&](QByteArray& f) { set32(f, big + 68, 9999); }},
        {"FAT sector past the end", [](QByteArray& f) { set32(f, 0x4C, 0x00FFFFF0); }},
        {"FAT count larger than the file", [](QByteArray& f) { set32(f, 0x2C, 0x10000); }},
        {"DIFAT loop",
         [](QByteArray& f) {
             // Claim more FAT sectors than the header lists and chain the DIFAT to itself.
             set32(f, 0x2C, 3);
             // Slot 0 keeps the real FAT sector. With the other 108 slots free and a count of 3,
             // the reader has to go on to the DIFAT chain.
             for (int i = 1; i < 109; ++i)
                 set32(f, 0x4C + 4 * i, 0xFFFFFFFF);
             set32(f, 0x44, 2);
             set32(f, 0x48, 1);
             // Sector 2 starts at 3 * 512. Its first 127 slots are marked free, and the last one,
             // at 127 * 4 = 508, is the link to the next DIFAT sector: here sector 2 again.
             for (int i = 0; i < 127; ++i)
                 set32(f, 3 * 512 + 4 * i, 0xFFFFFFFF);
             set32(f, 3 * 512 + 508, 2);
         }},
        {"bad sector size", [](QByteArray& f) { f[0x1E] = 20; }},
    };
    for (const Case& c : cases) {
        // Damage goes into a fresh copy, so cases do not add up and the offsets taken from good
        // stay valid.
        QByteArray file = good;
        c.damage(file);
        EXPECT_FALSE(readAll(file).isEmpty()) << c.name;
    }
}
