/*
 * Feeds decompressRtf two byte arrays with known output, then damaged copies of the first, then
 * sample pairs from a corpus folder. A Result is tested with ok() before its value is read, so a
 * failed decompression ends the test with its error text. The arrays are const and shared between
 * tests, which is why the damage cases work on copies.
 */
#include "core/rtf/CompressedRtf.h"

#include <QFile>
#include <gtest/gtest.h>

using pv::Result;
using pv::rtf::decompressRtf;

namespace {

// Takes int because values such as 0xf1 would be a narrowing error in a list of signed char.
// Appending byte by byte also keeps the embedded zeros.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// A file that cannot be opened reads as empty, so a missing sample fails the comparison instead of
// being skipped.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kRtfDir = QStringLiteral(PV_CORPORA_DIR "/msg/sicos/MsgReaderTests/SampleFiles/rtf/");

// The two worked examples of the compressed RTF format description.
const QByteArray kSimple =
    bytes({0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xf1,
           0xc5, 0xc7, 0xa7, 0x03, 0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67, 0x31, 0x32,
           0x35, 0x42, 0x32, 0x0a, 0xf3, 0x20, 0x68, 0x65, 0x6c, 0x09, 0x00, 0x20, 0x62,
           0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f, 0xa0});
const QByteArray kRepeated = bytes({0x1a, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x00, 0x00, 0x4c, 0x5a,
                                    0x46, 0x75, 0xe2, 0xd4, 0x4b, 0x51, 0x41, 0x00, 0x04, 0x20,
                                    0x57, 0x58, 0x59, 0x5a, 0x0d, 0x6e, 0x7d, 0x01, 0x0e, 0xb0});

} // namespace

TEST(CompressedRtf, WorkedExamplesDecompress) {
    Result<QByteArray> a = decompressRtf(kSimple);
    ASSERT_TRUE(a.ok()) << a.error().toStdString();
    EXPECT_EQ(*a, QByteArray("{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n"));
    // A reference that overlaps the bytes it is producing.
    Result<QByteArray> b = decompressRtf(kRepeated);
    ASSERT_TRUE(b.ok()) << b.error().toStdString();
    EXPECT_EQ(*b, QByteArray("{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}"));
}

TEST(CompressedRtf, DamageIsAnError) {
    // Each copy carries one kind of damage. Byte 20 lies behind the 16-byte header, so flipping a
    // bit there leaves the stored checksum wrong for the data.
    QByteArray badCrc = kSimple;
    badCrc[20] = char(badCrc[20] ^ 0x01);
    QByteArray badKind = kSimple;
    badKind[8] = 'X';
    const QByteArray cases[] = {kSimple.left(10), kSimple.left(kSimple.size() - 3), badCrc, badKind,
                                QByteArray()};
    for (const QByteArray& c : cases)
        EXPECT_FALSE(decompressRtf(c).ok()) << c.toHex().toStdString();
}

TEST(CompressedRtf, CorpusSamplesMatchTheirRtf) {
    if (!QFile::exists(kRtfDir))
        GTEST_SKIP() << "corpus folder " << kRtfDir.toStdString() << " not present";
    for (const char* name : {"LZFu", "MELA"}) {
        const QByteArray in = readFile(kRtfDir + QLatin1String(name) + QLatin1String(".bin"));
        const QByteArray want = readFile(kRtfDir + QLatin1String(name) + QLatin1String(".rtf"));
        Result<QByteArray> out = decompressRtf(in);
        ASSERT_TRUE(out.ok()) << name << ": " << out.error().toStdString();
        // The expected files carry "\n\r" line ends where the data has "\r\n" (a line-end
        // conversion in their source); line ends aside they must agree byte for byte.
        EXPECT_EQ(QByteArray(*out).replace('\r', ""), QByteArray(want).replace('\r', "")) << name;
        // Stripping '\r' above would also hide a lost or extra one; the equal size rules that out.
        EXPECT_EQ(out->size(), want.size()) << name;
    }
}
