#pragma once
// N-grams of body text for the search index: code-point bigrams and trigrams, letter case
// kept. Blanks, ideographic spaces and line ends never occur inside a keyword piece, so no
// gram spans them. A gram is a 64-bit key (three 21-bit code points; a bigram has the
// unused value 0x1FFFFF in the third place), spread over a fixed number of buckets.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <cstdint>
#include <vector>

namespace pv::search {

using GramKey = std::uint64_t;
using DocNo = std::uint32_t;

inline constexpr int kBucketCount = 4096;

// A key no text produces (its first code point is out of range): the postings of the
// documents too large to be indexed, which every search checks by the exact condition.
inline constexpr GramKey kOversizedGram = ~GramKey(0) >> 1;

// Bounds of the work spent on one document: past maxGrams distinct grams or maxBytes of
// UTF-8 text it is not indexed further but marked oversized.
struct GramLimits {
    size_t maxGrams = 262144;
    qint64 maxBytes = qint64(64) << 20;
};
GramLimits gramLimits();
// For tests: smaller limits, so a document of a few megabytes is oversized.
void setGramLimits(const GramLimits& limits);

// The distinct grams of one document, fed in pieces of any size (a UTF-8 sequence may be
// split between pieces). Memory stays within about 24 bytes per distinct gram.
class GramCollector {
public:
    explicit GramCollector(const GramLimits& limits = gramLimits());
    // Both return false once the document is oversized; what follows is then ignored.
    bool addUtf8(const char* data, qsizetype size);
    bool addText(QStringView text);
    bool oversized() const { return m_oversized; }
    // The distinct grams in no particular order, or just kOversizedGram.
    std::vector<GramKey> take();

private:
    void addCodePoint(char32_t c);
    void insert(GramKey g);
    void grow();

    GramLimits m_limits;
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
    qint64 m_bytes = 0;
    bool m_oversized = false;
    char16_t m_highSurrogate = 0;
    char32_t m_prev1 = 0, m_prev2 = 0; // the last two code points of the current run
    int m_run = 0;                     // code points in the current run (capped at 2)
    std::vector<GramKey> m_table;
    int m_bits = 0;
    std::vector<GramKey> m_grams;
};

// The distinct grams of a body text, in no particular order (kOversizedGram alone when the
// text is over the limits).
std::vector<GramKey> documentGrams(const QString& text);
// The grams that every text containing piece contains: its trigrams, or its bigram when it
// has two code points; nothing for a single code point.
std::vector<GramKey> pieceGrams(const QString& piece);

int bucketOf(GramKey gram);

// One bucket of one segment: entries (gram, ascending document numbers) sorted by gram.
// Layout per entry: the gram (8 bytes, little endian), the count and the byte length of the
// list as varints, then the first number and the gaps as varints.
class PostingWriter {
public:
    void add(GramKey gram, const std::vector<DocNo>& docs);
    const QByteArray& bytes() const { return m_bytes; }
    bool isEmpty() const { return m_bytes.isEmpty(); }

private:
    QByteArray m_bytes;
};

// Reads the entries of one bucket's bytes in order.
class PostingReader {
public:
    explicit PostingReader(const QByteArray& bytes) : m_data(bytes) {}
    // Moves to the next entry; false at the end or on damaged bytes.
    bool next();
    GramKey gram() const { return m_gram; }
    // The current entry's numbers, appended to out.
    void docs(std::vector<DocNo>& out) const;
    // Finds gram (entries are sorted); false when the bucket does not hold it.
    bool seek(GramKey gram);

private:
    const QByteArray& m_data;
    qsizetype m_pos = 0;
    GramKey m_gram = 0;
    quint64 m_count = 0;
    qsizetype m_listPos = 0;
    qsizetype m_listLen = 0;
};

} // namespace pv::search
