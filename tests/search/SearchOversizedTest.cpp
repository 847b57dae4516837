// A body too large to index whole (here tens of megabytes against lowered limits; in use a
// body of hundreds of megabytes): the index reads it in pieces, stops at its limits and marks
// it, the mark makes it a candidate of every search, and every search still gives the scan's
// rows. Also: the streamed gram collector gives the same grams wherever the pieces split.
#include "SearchTestSupport.h"

#include "core/search/Ngrams.h"
#include "core/search/SearchIndex.h"
#include "core/store/StoredListModel.h"

#include <algorithm>

using namespace pv::search;
using namespace pvtest::search;

namespace {

// Restores the default limits when a test ends.
struct LimitsGuard {
    explicit LimitsGuard(const GramLimits& l) : saved(gramLimits()) { setGramLimits(l); }
    ~LimitsGuard() { setGramLimits(saved); }
    GramLimits saved;
};

// One line (no line break) of three-syllable Hangul words, so it holds many distinct grams
// and none of the needles; needle is placed after about at characters.
QString giantLine(qsizetype chars, qsizetype at, const QString& needle) {
    QString out;
    out.reserve(chars + 64);
    quint32 x = 12345;
    for (; out.size() < chars;) {
        if (out.size() >= at && !needle.isEmpty()) {
            out += needle + QLatin1Char(' ');
            at = chars * 2;
        }
        for (int k = 0; k < 3; ++k) {
            x = x * 1103515245u + 12345u;
            out += QChar(char16_t(0xAC00 + (x >> 8) % 11172));
        }
        out += QLatin1Char(' ');
    }
    return out;
}

SearchFilter bodyFilter(const QStringList& lines, bool andMode) {
    SearchCriteria c;
    c.fromDate = QDate(1, 1, 1);
    c.toDate = QDate(9999, 12, 30);
    c.bodyLines = lines;
    c.andMode = andMode;
    return BuildSearchFilter(c).value();
}

TEST(SearchOversized, GiantBodiesAreMarkedAndEverySearchStillGivesTheScansRows) {
    const LimitsGuard limits(GramLimits{20000, qint64(8) << 20});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("giant.fdb"));
    ASSERT_TRUE(pv::store::createDatabaseFile(path).ok());
    pv::store::ConnectionParams p;
    p.path = path;
    pv::store::Connection conn(p);
    // Over the byte limit (20 MB of UTF-8, the needle near its end), over the gram limit
    // only (2.5 MB), and ordinary bodies.
    writeRows(conn, {{"giant", "2024/01/05 10:00:00", "s", "n",
                      giantLine(qsizetype(8) << 20, qsizetype(15) << 19,
                                QStringLiteral("zebrafish 会議"))},
                     {"wide", "2024/01/04 10:00:00", "s", "n",
                      giantLine(qsizetype(1) << 20, 1000, QStringLiteral("稟議書"))},
                     {"small", "2024/01/03 10:00:00", "s", "n", "zebrafish and 会議"},
                     {"other", "2024/01/02 10:00:00", "s", "n", "nothing to see"},
                     {"empty", "2024/01/01 10:00:00", "s", "n", std::nullopt}});
    auto caught = catchUpSearchIndex(conn);
    ASSERT_TRUE(caught.ok()) << caught.error().toStdString();
    EXPECT_TRUE(caught->complete);

    struct Case {
        QStringList lines;
        bool andMode;
        QStringList rows; // expected, newest first
    };
    const Case table[] = {
        {{"zebrafish"}, false, {"giant", "small"}},
        {{QStringLiteral("会議")}, false, {"giant", "small"}},
        {{QStringLiteral("稟議書")}, false, {"wide"}},
        {{"nothing"}, false, {"other"}},
        {{"zebrafish", QStringLiteral("稟議書")}, false, {"giant", "wide", "small"}},
        {{"zebrafish", QStringLiteral("会議")}, true, {"giant", "small"}},
        {{"zebra fish"}, false, {"giant", "small"}},
        {{"absent"}, false, {}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.lines.join(QLatin1Char('|')).toStdString());
        const SearchFilter f = bodyFilter(c.lines, c.andMode);
        const SearchRun scan = search(conn, f, true);
        const SearchRun indexed = search(conn, f, false);
        EXPECT_EQ(scan.ids, c.rows);
        EXPECT_EQ(indexed.ids, scan.ids);
        EXPECT_EQ(indexed.outcome.path, SearchPath::Index)
            << indexed.outcome.scanReason.toStdString();
        // The stored list narrowed by the search (the window's way), through the candidates
        // and through the plain condition: the giants are decided outside the engine's LIKE.
        for (const size_t most : {size_t(20000), size_t(0)}) {
            SearchOptions options;
            options.maxCandidates = most;
            auto list = listFilterFor(conn, f, options);
            ASSERT_TRUE(list.ok()) << list.error().toStdString();
            pv::store::StoredListModel model;
            ASSERT_TRUE(model.open(conn, {}, list->filter).ok());
            ASSERT_TRUE(model.fetchAll().ok());
            QStringList listed;
            for (int r = 0; r < model.rowCount(); ++r)
                listed << model.rowAt(r).MESSAGE_ID;
            EXPECT_EQ(listed, scan.ids) << "candidates at most " << most;
        }
    }

    // Both large bodies carry the mark (and nothing else); the small ones do not.
    auto tx = conn.beginSnapshot(true, true);
    ASSERT_TRUE(tx.ok());
    auto set = candidateDocuments(tx.value(), {BodyKeyword{{"absent"}}}, false);
    ASSERT_TRUE(set.ok());
    ASSERT_TRUE(set->has_value());
    EXPECT_EQ((*set)->oversized.size(), 2u);
    EXPECT_EQ((*set)->docs, (*set)->oversized);
    // The marks lift the index's version, so an older program (which reads version 1 only
    // and would not propose marked bodies) takes the index as absent and scans.
    auto version = pv::store::Statement::prepare(
        tx.value(), QStringLiteral("select FORMAT_VERSION from PV_SEARCH_STATE where ID = 1"));
    ASSERT_TRUE(version.ok());
    auto row = version->open();
    ASSERT_TRUE(row.ok());
    ASSERT_TRUE(row->next().value());
    EXPECT_EQ(row->integer(0), 2);
}

TEST(SearchOversized, CollectorGivesTheSameGramsWhereverPiecesSplitAndStopsAtItsLimits) {
    const QString text = QStringLiteral("Ab c\u3000会議の資料 \U0001F41F\U0001F41Fx\r\nzebrafish");
    const QByteArray utf8 = text.toUtf8();
    auto whole = documentGrams(text);
    std::sort(whole.begin(), whole.end());
    for (qsizetype cut = 1; cut < utf8.size(); ++cut) {
        GramCollector c;
        c.addUtf8(utf8.constData(), cut);
        c.addUtf8(utf8.constData() + cut, utf8.size() - cut);
        auto grams = c.take();
        std::sort(grams.begin(), grams.end());
        EXPECT_EQ(grams, whole) << "cut at byte " << cut;
    }
    GramCollector few(GramLimits{3, 1 << 20});
    EXPECT_FALSE(few.addText(QStringLiteral("abcdef")));
    EXPECT_EQ(few.take(), std::vector<GramKey>{kOversizedGram});
    GramCollector shortBytes(GramLimits{1000, 4});
    EXPECT_FALSE(shortBytes.addUtf8("abcdef", 6));
    EXPECT_EQ(shortBytes.take(), std::vector<GramKey>{kOversizedGram});
}

} // namespace
