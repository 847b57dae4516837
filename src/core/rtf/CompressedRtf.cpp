#include "core/rtf/CompressedRtf.h"

#include <array>

namespace pv::rtf {

namespace {

constexpr quint32 kCompressed = 0x75465A4C;   // "LZFu"
constexpr quint32 kUncompressed = 0x414C454D; // "MELA"
constexpr int kDictionarySize = 4096;

// The dictionary starts out holding this text; writing resumes after it.
constexpr char kPrebuffer[] =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
    "\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0"
    "\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
constexpr int kPrebufferSize = sizeof(kPrebuffer) - 1;
static_assert(kPrebufferSize == 207);

const std::array<quint32, 256>& crcTable() {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

quint32 le32(QByteArrayView b, qsizetype off) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + off;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

Error damaged(const char* what) {
    return makeError(QStringLiteral("圧縮RTFが壊れています (%1)").arg(QLatin1String(what)));
}

} // namespace

quint32 compressedRtfCrc(QByteArrayView data, quint32 crc) {
    const auto& table = crcTable();
    for (char ch : data)
        crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
    return crc;
}

Result<QByteArray> decompressRtf(QByteArrayView in) {
    if (in.size() < 16) return damaged("header");
    const quint32 compSize = le32(in, 0);
    const quint32 rawSize = le32(in, 4);
    const quint32 kind = le32(in, 8);
    const quint32 crc = le32(in, 12);
    if (kind == kUncompressed) {
        // Stored form: rawSize bytes follow the header (writers set compSize loosely here).
        if (qsizetype(rawSize) > in.size() - 16) return damaged("size");
        return QByteArray(in.data() + 16, qsizetype(rawSize));
    }
    // compSize counts the bytes after its own field; a value past the data is truncation.
    if (compSize < 12 || qsizetype(compSize) > in.size() - 4) return damaged("size");
    const QByteArrayView body = in.sliced(16, qsizetype(compSize) - 12);
    if (kind != kCompressed) return damaged("kind");
    if (compressedRtfCrc(body) != crc) return damaged("CRC");

    std::array<char, kDictionarySize> dict{};
    std::copy(kPrebuffer, kPrebuffer + kPrebufferSize, dict.begin());
    int writePos = kPrebufferSize;
    // The output is never larger than 8*17 bytes per 17 input bytes; rawSize is only a hint.
    QByteArray out(std::min<qsizetype>(rawSize, body.size() * 8 + 16), Qt::Uninitialized);
    qsizetype n = 0;
    auto put = [&](char c) {
        if (n == out.size()) out.resize(out.size() * 2 + 64);
        out.data()[n++] = c;
        dict[size_t(writePos)] = c;
        writePos = (writePos + 1) & (kDictionarySize - 1);
    };
    qsizetype pos = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    while (pos < body.size()) {
        const unsigned control = p[pos++];
        for (int bit = 0; bit < 8 && pos < body.size(); ++bit) {
            if (!(control & (1u << bit))) {
                put(char(p[pos++]));
                continue;
            }
            if (pos + 2 > body.size()) return damaged("reference");
            const unsigned ref = unsigned(p[pos]) << 8 | p[pos + 1];
            pos += 2;
            const int offset = int(ref >> 4);
            const int length = int(ref & 0x0F) + 2;
            if (offset == writePos) { // end of the compressed stream
                out.truncate(n);
                return out;
            }
            for (int i = 0; i < length; ++i)
                put(dict[size_t((offset + i) & (kDictionarySize - 1))]);
        }
    }
    out.truncate(n);
    return out; // some writers omit the end marker; the CRC already vouched for the data
}

} // namespace pv::rtf
