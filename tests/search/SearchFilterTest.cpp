// The search's meaning as a table of cases over one seeded database. Every case runs served
// by the index (when it can narrow) and by the plain scan, and both must list exactly the
// expected messages.
#include "SearchTestSupport.h"

#include "core/search/SearchFilter.h"

using namespace pv::search;
using namespace pvtest::search;

namespace {

const QString kUnused;

// The database is seeded once for the suite and kept in statics. The tests here only search it, so
// they can run in any order.
class SearchFilterTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        const QString path = s_dir->filePath(QStringLiteral("search.fdb"));
        auto created = pv::store::createDatabaseFile(path);
        ASSERT_TRUE(created.ok()) << created.error().toStdString();
        pv::store::ConnectionParams p;
        p.path = path;
        s_conn = new pv::store::Connection(p);
        // Rows as other programs may write them: NULL subjects, senders and bodies.
        writeRows(*s_conn,
                  {
                      {"m1", "2024/03/10 09:00:00", "abc", "O'Brien", "foo then bar zebrafish"},
                      {"m2", "2024/03/11 12:00:00", "xabcx", "Sato", "bar then foo"},
                      {"m3", "2024/03/12 08:00:00", "ac", std::nullopt, "Zebrafish 会議 invoice"},
                      {"m4", "2024/03/13 10:15:00", std::nullopt, "a_b", "march 稟議書を提出"},
                      {"m5", "2024/03/13 23:59:59", "", "axb", "invoice and march, axb"},
                      {"m6", "2024/03/14 00:00:00", "abc", "O'Brien", "foo bar zebrafish"},
                      {"m7", "2024/03/10 10:00:00", "50%", "x' OR 1=1 --", "会議の後で稟議書"},
                      {"m8", "2024/03/10 11:00:00", "50x", "aXb", "100% sure a_b"},
                      {"m9", "2024/03/09 00:00:00", "a_b", "O'Brien", std::nullopt},
                  });
    }
    // The connection goes first, because its database file lies inside the folder that the second
    // delete removes.
    static void TearDownTestSuite() {
        delete s_conn;
        delete s_dir;
    }
    static QTemporaryDir* s_dir;
    static pv::store::Connection* s_conn;
};
QTemporaryDir* SearchFilterTable::s_dir = nullptr;
pv::store::Connection* SearchFilterTable::s_conn = nullptr;

// An empty subject, sender or body list adds no condition. The default range ends with 13 March,
// so m6 at 00:00 on the 14th stays out unless a case sets its own dates; that is why abc lists m1
// but not m6.
struct Case {
    const char* what;
    QString subject;
    QString sender;
    QStringList body;
    bool andMode;
    QStringList expected; // newest first
    QString from = QStringLiteral("2024/03/09");
    QString to = QStringLiteral("2024/03/13");
};

TEST_F(SearchFilterTable, EachCaseListsExactlyItsMessagesByIndexAndByScan) {
    // Every row in the default range, newest first. Three fall on 10 March and are ordered by
    // time: m8 at 11:00, m7 at 10:00, m1 at 09:00.
    const QStringList all = {"m5", "m4", "m3", "m2", "m8", "m7", "m1", "m9"};
    // Most rows exist to catch one wrong reading. If % were a wildcard, 50% would also list m8
    // with 50x; if _ were one, the sender a_b would also list m5 with axb. A * must add no
    // condition at all, since in SQL a NULL is not like '%' and m4 would drop out. In or mode a
    // blank line turned into a pattern would match any body that is not NULL, so it has to be
    // skipped.
    const Case cases[] = {
        {"subject * lists empty and NULL subjects too", "*", {}, {}, false, all},
        {"empty subject adds no condition", {}, {}, {}, false, all},
        {"abc without wildcards is exact", "abc", {}, {}, false, {"m1"}},
        {"*abc* contains", "*abc*", {}, {}, false, {"m2", "m1"}},
        {"a?c matches abc, not ac", "a?c", {}, {}, false, {"m1"}},
        {"a quote in the sender", {}, "O'Brien", {}, false, {"m1", "m9"}},
        {"50% is literal", "50%", {}, {}, false, {"m7"}},
        {"a_b is literal in the sender", {}, "a_b", {}, false, {"m4"}},
        {"a_b is literal in the subject", "a_b", {}, {}, false, {"m9"}},
        {"an injection attempt matches literally", {}, "x' OR 1=1 --", {}, false, {"m7"}},
        {"sender * lists NULL senders", {}, "*", {}, false, all},
        {"foo bar means foo, later bar", {}, {}, {"foo bar"}, false, {"m1"}},
        {"or joins lines", {}, {}, {"invoice", "march"}, false, {"m5", "m4", "m3"}},
        {"and joins lines", {}, {}, {"invoice", "march"}, true, {"m5"}},
        {"a blank middle line is skipped in or",
         {},
         {},
         {"invoice", "  ", "march"},
         false,
         {"m5", "m4", "m3"}},
        {"a blank middle line is skipped in and", {}, {}, {"invoice", "", "march"}, true, {"m5"}},
        {"U+3000 joins like a blank", {}, {}, {QStringLiteral("会議\u3000稟議書")}, false, {"m7"}},
        {"稟議書", {}, {}, {QStringLiteral("稟議書")}, false, {"m4", "m7"}},
        {"two-character Japanese word", {}, {}, {QStringLiteral("会議")}, false, {"m3", "m7"}},
        {"Zebrafish: case counts", {}, {}, {"Zebrafish"}, false, {"m3"}},
        {"zebrafish: case counts", {}, {}, {"zebrafish"}, false, {"m1"}},
        {"% in a body line is literal", {}, {}, {"100%"}, false, {"m8"}},
        {"_ in a body line is literal", {}, {}, {"a_b"}, false, {"m8"}},
        {"the last day whole, the next day not",
         {},
         {},
         {},
         false,
         {"m5", "m4"},
         "2024/03/13",
         "2024/03/13"},
        {"the first day from 00:00", {}, {}, {}, false, {"m9"}, "2024/03/09", "2024/03/09"},
        {"the next day at 00:00 alone", {}, {}, {}, false, {"m6"}, "2024/03/14", "2024/03/14"},
        {"a single character keyword (scan)", {}, {}, {"会"}, false, {"m3", "m7"}},
        {"subject, sender and body together", "*abc*", "O'Brien", {"zebrafish"}, false, {"m1"}},
    };
    // The trace names the case, because a failure inside the loop would otherwise show only the
    // shared lines below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SearchCriteria crit;
        crit.fromDate = QDate::fromString(c.from, QStringLiteral("yyyy/MM/dd"));
        crit.toDate = QDate::fromString(c.to, QStringLiteral("yyyy/MM/dd"));
        crit.subject = c.subject;
        crit.senderName = c.sender;
        crit.bodyLines = c.body;
        crit.andMode = c.andMode;
        auto f = BuildSearchFilter(crit);
        ASSERT_TRUE(f.ok()) << f.error().toStdString();
        ASSERT_TRUE(f->filter.validate().ok());
        // The last argument true forces the scan; false lets the index serve the search where it
        // can.
        const SearchRun scan = search(*s_conn, f.value(), true);
        const SearchRun indexed = search(*s_conn, f.value(), false);
        // Both runs are held against the written list, not against each other, so a mistake shared
        // by both paths still shows. The comparison includes the order.
        EXPECT_EQ(scan.ids, c.expected);
        EXPECT_EQ(indexed.ids, c.expected);
    }
}

// The three typed texts each leave a recognisable trace: 1=1 from the subject, drop from the
// sender, 'a' from the body line. None may appear in the SQL text, so the values have to reach the
// database apart from it.
TEST_F(SearchFilterTable, TypedTextNeverEntersTheCondition) {
    SearchCriteria crit;
    crit.fromDate = QDate(2024, 3, 1);
    crit.toDate = QDate(2024, 3, 31);
    crit.subject = QStringLiteral("x' OR 1=1 --");
    crit.senderName = QStringLiteral("'); drop table Message_IdxTbl; --");
    crit.bodyLines = {QStringLiteral("a' or 'a'='a")};
    auto f = BuildSearchFilter(crit);
    ASSERT_TRUE(f.ok());
    const QString condition = f->filter.condition();
    EXPECT_FALSE(condition.contains(QLatin1String("1=1")));
    EXPECT_FALSE(condition.contains(QLatin1String("drop")));
    EXPECT_FALSE(condition.contains(QLatin1String("'a'")));
    // The range covers all nine rows, so an OR that took effect would list some. The subject's
    // text is stored in m7 only as a sender and therefore matches nothing here.
    EXPECT_TRUE(search(*s_conn, f.value(), true).ids.isEmpty());
}

// Needs no database, as the range is refused while the filter is built. Equal days are allowed;
// the table above searches single days.
TEST(SearchFilterBuild, AReversedRangeIsRefusedWithTheDialogsMessage) {
    SearchCriteria crit;
    crit.fromDate = QDate(2024, 3, 14);
    crit.toDate = QDate(2024, 3, 13);
    auto f = BuildSearchFilter(crit);
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.error(), kReversedRange);
}

TEST(SearchFilterBuild, PatternsAndPieces) {
    // Typed wildcards become SQL ones, * to % and ? to _, while a typed %, _ or backslash gets a
    // backslash in front so that it stays literal.
    EXPECT_EQ(likePatternFromWildcards(QStringLiteral("a*b?c%d_e\\f")),
              QStringLiteral("a%b_c\\%d\\_e\\\\f"));
    // Runs of blanks and blanks at the ends give no empty pieces, and U+3000 separates like a
    // space.
    EXPECT_EQ(keywordPieces(QStringLiteral("  foo bar\u3000baz  ")),
              (QStringList{"foo", "bar", "baz"}));
    // Pieces are joined by % in their order, which gives "foo, later 5%". The escaping must happen
    // per piece, before the joining, or the joining % would be escaped too.
    EXPECT_EQ(likePatternFromPieces({"foo", "5%"}), QStringLiteral("%foo%5\\%%"));
    EXPECT_TRUE(keywordPieces(QStringLiteral(" \u3000 ")).isEmpty());
}

} // namespace
