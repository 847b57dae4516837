#pragma once
// N-grams of body text for the search index: code-point bigrams and trigrams, letter case
// kept. Blanks, ideographic spaces and line ends never occur inside a keyword piece, so no
// gram spans them. A gram is a 64-bit key (three 21-bit code points; a bigram has the
// unused value 0x1FFFFF in the third place), spread over a fixed number of buckets.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace pv::search {

using GramKey = std::uint64_t;
using DocNo = std::uint32_t;

inline constexpr int kBucketCount = 4096;

// The distinct grams of a body text, in no particular order.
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
