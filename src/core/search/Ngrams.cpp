#include "core/search/Ngrams.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pv::search {

namespace {

// Fills the third place in a pair's key. It fits 21 bits but lies above the last code point,
// 0x10FFFF, so a pair never equals a triple.
constexpr GramKey kNoCodePoint = 0x1FFFFF;

bool breaksGrams(char32_t c) {
    return c == U' ' || c == U'\u3000' || c == U'\r' || c == U'\n';
}

GramKey gramOf(char32_t a, char32_t b, char32_t c) {
    // Three fields of 21 bits use 63 bits, leaving the top bit clear and making keys sort by their
    // characters.
    return (GramKey(a) << 42) | (GramKey(b) << 21) | GramKey(c);
}

// Code points of text; a lone surrogate stands for itself, as the engine keeps it.
std::vector<char32_t> codePoints(const QString& text) {
    std::vector<char32_t> out;
    out.reserve(size_t(text.size()));
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())) {
            out.push_back(QChar::surrogateToUcs4(u, p[i + 1].unicode()));
            ++i;
        } else {
            out.push_back(u);
        }
    }
    return out;
}

// Seven bits per byte, lowest first, with the high bit meaning that more follow: 300 becomes 0xAC
// 0x02.
void putVarint(QByteArray& out, quint64 v) {
    while (v >= 0x80) {
        out += char((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += char(v);
}

// Fails when the input ends inside a number or ten bytes pass without a final one.
bool getVarint(const QByteArray& in, qsizetype& pos, quint64& v) {
    v = 0;
    int shift = 0;
    while (pos < in.size() && shift < 64) {
        const auto b = quint8(in[pos++]);
        v |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
        shift += 7;
    }
    return false;
}

} // namespace

namespace {
constexpr GramKey kEmptySlot = ~GramKey(0); // no gram has its top bit set
GramLimits g_limits;
} // namespace

GramLimits gramLimits() {
    return g_limits;
}
void setGramLimits(const GramLimits& limits) {
    g_limits = limits;
}

GramCollector::GramCollector(const GramLimits& limits) : m_limits(limits) {
    m_bits = 10;
    m_table.assign(size_t(1) << m_bits, kEmptySlot);
}

bool GramCollector::addUtf8(const char* data, qsizetype size) {
    if (m_oversized) return false;
    m_bytes += size;
    if (m_bytes > m_limits.maxBytes) {
        m_oversized = true;
        return false;
    }
    const QString text = m_decoder.decode(QByteArrayView(data, size));
    return addText(text);
}

bool GramCollector::addText(QStringView text) {
    for (const QChar qc : text) {
        if (m_oversized) return false;
        const char16_t u = qc.unicode();
        if (m_highSurrogate) {
            const char16_t high = std::exchange(m_highSurrogate, 0);
            if (QChar::isLowSurrogate(u)) {
                addCodePoint(QChar::surrogateToUcs4(high, u));
                continue;
            }
            addCodePoint(high); // a lone surrogate stands for itself, as the engine keeps it
        }
        if (QChar::isHighSurrogate(u))
            m_highSurrogate = u;
        else
            addCodePoint(u);
    }
    return !m_oversized;
}

void GramCollector::addCodePoint(char32_t c) {
    if (breaksGrams(c)) {
        m_run = 0;
        return;
    }
    if (m_run >= 1) insert(gramOf(m_prev1, c, kNoCodePoint));
    if (m_run >= 2) insert(gramOf(m_prev2, m_prev1, c));
    m_prev2 = m_prev1;
    m_prev1 = c;
    if (m_run < 2) ++m_run;
}

void GramCollector::insert(GramKey g) {
    if (m_oversized) return;
    size_t mask = m_table.size() - 1;
    size_t i = size_t((g * 0x9E3779B97F4A7C15ULL) >> (64 - m_bits));
    while (m_table[i] != kEmptySlot) {
        if (m_table[i] == g) return;
        i = (i + 1) & mask;
    }
    if (m_grams.size() >= m_limits.maxGrams) {
        m_oversized = true;
        return;
    }
    m_table[i] = g;
    m_grams.push_back(g);
    if (m_grams.size() * 2 > m_table.size()) grow();
}

void GramCollector::grow() {
    ++m_bits;
    m_table.assign(size_t(1) << m_bits, kEmptySlot);
    const size_t mask = m_table.size() - 1;
    for (const GramKey g : m_grams) {
        size_t i = size_t((g * 0x9E3779B97F4A7C15ULL) >> (64 - m_bits));
        while (m_table[i] != kEmptySlot)
            i = (i + 1) & mask;
        m_table[i] = g;
    }
}

std::vector<GramKey> GramCollector::take() {
    if (m_highSurrogate) addCodePoint(std::exchange(m_highSurrogate, 0));
    std::vector<GramKey>().swap(m_table);
    if (m_oversized) {
        std::vector<GramKey>().swap(m_grams);
        return {kOversizedGram};
    }
    return std::move(m_grams);
}

std::vector<GramKey> documentGrams(const QString& text) {
    GramCollector collector;
    collector.addText(text);
    return collector.take();
}

std::vector<GramKey> pieceGrams(const QString& piece) {
    const std::vector<char32_t> cps = codePoints(piece);
    std::vector<GramKey> grams;
    // Only a two-character piece uses a pair key. "abcd" gives abc and bcd, and a single character
    // gives no grams at all.
    if (cps.size() == 2) {
        grams.push_back(gramOf(cps[0], cps[1], kNoCodePoint));
    } else {
        for (size_t k = 0; k + 2 < cps.size(); ++k)
            grams.push_back(gramOf(cps[k], cps[k + 1], cps[k + 2]));
    }
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    return grams;
}

int bucketOf(GramKey gram) {
    // splitmix64's finaliser: neighbouring grams land in unrelated buckets.
    GramKey z = gram + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // The mask picks a valid bucket evenly only while kBucketCount is a power of two.
    return int(z & GramKey(kBucketCount - 1));
}

// An entry is the key in eight bytes, low byte first, then the document count, the list's byte
// length and the list. Documents must be ascending, as only gaps are stored: 5, 9, 12 becomes 5,
// 4, 3.
void PostingWriter::add(GramKey gram, const std::vector<DocNo>& docs) {
    if (docs.empty()) return;
    QByteArray list;
    DocNo previous = 0;
    for (const DocNo d : docs) {
        putVarint(list, d - previous);
        previous = d;
    }
    char key[8];
    for (int i = 0; i < 8; ++i)
        key[i] = char((gram >> (8 * i)) & 0xFF);
    m_bytes.append(key, 8);
    putVarint(m_bytes, docs.size());
    putVarint(m_bytes, quint64(list.size()));
    m_bytes += list;
}

bool PostingReader::next() {
    // The stored length lets the reader jump over a list that docs() never decoded.
    m_pos = m_listPos + m_listLen;
    if (m_pos + 8 > m_data.size()) return false;
    GramKey g = 0;
    for (int i = 0; i < 8; ++i)
        g |= GramKey(quint8(m_data[m_pos + i])) << (8 * i);
    m_pos += 8;
    quint64 len = 0;
    if (!getVarint(m_data, m_pos, m_count) || !getVarint(m_data, m_pos, len)) return false;
    // A list that claims more bytes than remain ends the reading, and the current entry's fields
    // stay unchanged.
    if (qsizetype(len) > m_data.size() - m_pos) return false;
    m_gram = g;
    m_listPos = m_pos;
    m_listLen = qsizetype(len);
    return true;
}

// Adds the gaps up again and appends to out without clearing it, so several lists can be gathered
// in one vector.
void PostingReader::docs(std::vector<DocNo>& out) const {
    qsizetype pos = m_listPos;
    const qsizetype end = m_listPos + m_listLen;
    quint64 value = 0;
    DocNo current = 0;
    out.reserve(out.size() + size_t(m_count));
    while (pos < end && getVarint(m_data, pos, value)) {
        current += DocNo(value);
        out.push_back(current);
    }
}

// Searches from the entry after the current one and gives up at the first larger key, so keys
// already passed are not found again.
bool PostingReader::seek(GramKey gram) {
    while (next()) {
        if (m_gram == gram) return true;
        if (m_gram > gram) return false;
    }
    return false;
}

} // namespace pv::search
