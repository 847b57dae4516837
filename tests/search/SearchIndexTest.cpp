// The index against the plain scan: over a generated corpus and a table of tricky keywords
// the rows served by the index are exactly the scan's, also after another connection has
// changed and deleted messages behind the index's back, and the search falls back to the
// scan (with the right rows) when the index is missing, switched off or busy.
#include "SearchTestSupport.h"

#include "core/message/EmlReader.h"
#include "core/search/SearchIndex.h"
#include "core/store/MessageStore.h"
#include "core/store/StoredListModel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace pv::search;
using namespace pvtest::search;

namespace {

constexpr int kCorpusCount = 300;

// Generates a mail corpus and loads it into one database for the whole suite. Each failed step of
// the setup returns early and leaves s_ready false, which makes SetUp skip the tests. The second
// test changes the shared rows, so the planted counts hold only for the first; keep them in this
// order.
class SearchIndexCorpus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning here leaves both pointers null, which the deletes in the teardown accept.
        if (!QFile::exists(QStringLiteral(PV_GEN_CORPUS))) return;
        s_dir = new QTemporaryDir;
        const QString corpus = s_dir->filePath(QStringLiteral("corpus"));
        // Blocks until the generator has ended. A python3 that cannot be started gives a nonzero
        // result as well and ends in a skip.
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(PV_GEN_CORPUS), corpus, QStringLiteral("--count"),
                               QString::number(kCorpusCount), QStringLiteral("--quiet")}) != 0)
            return;
        QFile needles(corpus + QStringLiteral("/needles.json"));
        if (needles.open(QIODevice::ReadOnly)) {
            const QJsonObject n = QJsonDocument::fromJson(needles.readAll())
                                      .object()
                                      .value(QStringLiteral("needles"))
                                      .toObject();
            // The file lists, for each planted keyword, the places where it was put; only the
            // length of that list is used.
            s_zebrafish = int(n.value(QStringLiteral("zebrafish")).toArray().size());
            s_ringi = int(n.value(QStringLiteral("稟議書")).toArray().size());
        }
        const QString path = s_dir->filePath(QStringLiteral("corpus.fdb"));
        if (!pv::store::createDatabaseFile(path)) return;
        pv::store::ConnectionParams p;
        p.path = path;
        s_conn = new pv::store::Connection(p);
        auto tx = s_conn->begin();
        if (!tx) return;
        {
            pv::store::MessageWriter writer(tx.value());
            const QDir cur(corpus + QStringLiteral("/cur"));
            // Sorted by name, so the mails are written in the same order on each run.
            for (const QString& name : cur.entryList(QDir::Files, QDir::Name)) {
                const auto mail = pv::message::readEml(cur.filePath(name));
                // A lost mail is not reported here. If it held a planted keyword, the counts in
                // the first test would come out too low.
                if (mail.opened) (void)writer.write(mail.record);
            }
        }
        if (!tx->commit()) return;
        s_ready = true;
    }
    static void TearDownTestSuite() {
        delete s_conn;
        delete s_dir;
        s_conn = nullptr;
        s_dir = nullptr;
    }
    void SetUp() override {
        if (!s_ready) GTEST_SKIP() << "needs python3 and " PV_GEN_CORPUS;
    }

    // The range is so wide that the body lines alone decide, even for the message dated 2030
    // below. It is never reversed, so value() can be taken without a check.
    static SearchFilter bodyFilter(const QStringList& lines, bool andMode) {
        SearchCriteria c;
        c.fromDate = QDate(1, 1, 1);
        c.toDate = QDate(9999, 12, 30);
        c.bodyLines = lines;
        c.andMode = andMode;
        return BuildSearchFilter(c).value();
    }

    // Index and scan agree on every keyword of the table; returns the index's row count of
    // the first one.
    static void expectSameAsScan(pv::store::Connection& conn) {
        struct Keyword {
            QStringList lines;
            bool andMode;
            // Expected path, not only a hint: a scan where the index should serve fails the test
            // even if the rows are right.
            bool narrows; // the index serves it
        };
        // The index works on pairs of characters, so a single character cannot narrow anything. In
        // and mode "zebrafish" narrows and "x" is checked on what remains; in or mode a body
        // holding only "x" would be missed, so the search must scan. "fish zebra" tests the order:
        // a body with just "zebrafish" holds every pair of both pieces and still must not be
        // listed.
        const Keyword table[] = {
            {{"zebrafish"}, false, true},
            {{QStringLiteral("稟議書")}, false, true},
            {{QStringLiteral("会議")}, false, true},
            {{"Zebrafish"}, false, true},
            {{"ze"}, false, true},
            {{"the"}, false, true},
            {{"zebra fish"}, false, true},
            {{"fish zebra"}, false, true},
            {{"zebrafish", QStringLiteral("稟議書")}, false, true},
            {{"zebrafish", QStringLiteral("稟議書")}, true, true},
            {{"zebrafish", "x"}, true, true},
            {{"zebrafish", "x"}, false, false},
            {{QStringLiteral("会議\u3000資料")}, false, true},
            {{QStringLiteral("の")}, false, false},
            {{"100%"}, false, true},
            {{"a_b"}, false, true},
            {{"-->"}, false, true},
        };
        for (const Keyword& k : table) {
            SCOPED_TRACE(k.lines.join(QLatin1Char('|')).toStdString() +
                         (k.andMode ? " and" : " or"));
            const SearchFilter f = bodyFilter(k.lines, k.andMode);
            const SearchRun scan = search(conn, f, true);
            const SearchRun indexed = search(conn, f, false);
            // Compares order as well as content, since the ids come as lists.
            EXPECT_EQ(indexed.ids, scan.ids);
            EXPECT_EQ(indexed.outcome.path == SearchPath::Index, k.narrows)
                << indexed.outcome.scanReason.toStdString();
            // The stored list narrowed by the search shows the same rows.
            auto list = listFilterFor(conn, f);
            ASSERT_TRUE(list.ok()) << list.error().toStdString();
            EXPECT_EQ(list->outcome.path, indexed.outcome.path);
            // The model has to fetch everything before the rows are counted, or a partly loaded
            // list would look like missing rows.
            pv::store::StoredListModel model;
            ASSERT_TRUE(model.open(conn, {}, list->filter).ok());
            ASSERT_TRUE(model.fetchAll().ok());
            QStringList listed;
            for (int r = 0; r < model.rowCount(); ++r)
                listed << model.rowAt(r).MESSAGE_ID;
            EXPECT_EQ(listed, scan.ids);
        }
    }

    static QTemporaryDir* s_dir;
    static pv::store::Connection* s_conn;
    static bool s_ready;
    // Start at -1, which no row count can equal, so needles that could not be read make the first
    // test fail instead of passing by chance.
    static int s_zebrafish, s_ringi;
};
QTemporaryDir* SearchIndexCorpus::s_dir = nullptr;
pv::store::Connection* SearchIndexCorpus::s_conn = nullptr;
bool SearchIndexCorpus::s_ready = false;
int SearchIndexCorpus::s_zebrafish = -1;
int SearchIndexCorpus::s_ringi = -1;

// Agreement with the scan cannot reveal a message that both miss, so the hits are also counted
// against what the generator planted.
TEST_F(SearchIndexCorpus, IndexServesExactlyTheScansRowsAndFindsEveryPlantedNeedle) {
    expectSameAsScan(*s_conn);
    const SearchRun zebrafish = search(*s_conn, bodyFilter({"zebrafish"}, false), false);
    EXPECT_EQ(zebrafish.outcome.path, SearchPath::Index);
    EXPECT_EQ(zebrafish.ids.size(), s_zebrafish);
    const SearchRun ringi = search(*s_conn, bodyFilter({QStringLiteral("稟議書")}, false), false);
    EXPECT_EQ(ringi.ids.size(), s_ringi);
}

TEST_F(SearchIndexCorpus, ChangesByASecondConnectionAreSeenBeforeTheIndexAnswers) {
    pv::store::Connection other(s_conn->params());
    // Another program rewrites bodies, deletes messages and adds one.
    QStringList ids;
    {
        // Reads the keys in a block of its own, so cursor, statement and transaction are gone
        // before the same connection starts to write.
        auto tx = other.begin();
        ASSERT_TRUE(tx.ok());
        auto s = pv::store::Statement::prepare(
            tx.value(), QStringLiteral("select first 6 Message_ID, Message_Date from "
                                       "Message_IdxTbl order by Message_ID"));
        ASSERT_TRUE(s.ok());
        auto c = s->open();
        ASSERT_TRUE(c.ok());
        while (c->next().value())
            ids << c->text(0) + QLatin1Char('\t') +
                       c->dateTime(1)->toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    }
    ASSERT_EQ(ids.size(), 6);
    // Splits an entry back into id at [0] and date text at [1], in the format the seeded rows use.
    // Rows 0 to 2 are rewritten, 3 and 4 deleted, and 5 is kept for the busy case.
    const auto key = [&](int i) { return ids[i].split(QLatin1Char('\t')); };
    // Covers each way an index can go stale: a body gains the keyword, turns NULL, loses its text,
    // or belongs to a new message.
    writeRows(other, {{key(0)[0], key(0)[1], "s", "n", "now about zebrafish and 稟議書"},
                      {key(1)[0], key(1)[1], "s", "n", std::nullopt},
                      {key(2)[0], key(2)[1], "s", "n", "nothing here"},
                      {"<new@example.com>", "2030/01/01 00:00:00", "s", "n", "zebrafish 会議"}});
    deleteRow(other, key(3)[0], key(3)[1]);
    deleteRow(other, key(4)[0], key(4)[1]);
    // The whole table again: entries left from old bodies would add rows, and changes not yet
    // applied would lose some.
    expectSameAsScan(*s_conn);
    const SearchRun zebrafish = search(*s_conn, bodyFilter({"zebrafish"}, false), false);
    EXPECT_EQ(zebrafish.outcome.path, SearchPath::Index);
    EXPECT_TRUE(zebrafish.ids.contains(key(0)[0]));
    // Dated 2030, the new message is the newest and must come first. value(0) gives an empty
    // string instead of failing on an empty list.
    EXPECT_EQ(zebrafish.ids.value(0), QStringLiteral("<new@example.com>"));

    // A change made while another connection holds the index's upkeep lock: the search
    // cannot apply it and scans, with the right rows.
    writeRows(other, {{key(5)[0], key(5)[1], "s", "n", "zebrafish once more"}});
    auto holder = other.beginSnapshot(false, true);
    ASSERT_TRUE(holder.ok());
    // The update is left uncommitted on purpose, so the row stays locked until the rollback below.
    ASSERT_TRUE(holder
                    ->execute(QStringLiteral("update PV_SEARCH_STATE set GENERATION = "
                                             "GENERATION + 1 where ID = 1"))
                    .ok());
    const SearchFilter f = bodyFilter({"zebrafish"}, false);
    const SearchRun busy = search(*s_conn, f, false);
    EXPECT_EQ(busy.outcome.path, SearchPath::Scan);
    EXPECT_EQ(busy.outcome.scanReason, QStringLiteral("index busy"));
    EXPECT_EQ(busy.ids, search(*s_conn, f, true).ids);
    EXPECT_TRUE(busy.ids.contains(key(5)[0]));
    // Frees the row and undoes the GENERATION step. The next search can then apply the waiting
    // change and answer from the index with the same rows.
    holder->rollback();
    const SearchRun after = search(*s_conn, f, false);
    EXPECT_EQ(after.outcome.path, SearchPath::Index);
    EXPECT_EQ(after.ids, busy.ids);
}

// Uses a database of its own, since it drops the index and switches off its trigger.
TEST(SearchIndexLifecycle, MissingOrSwitchedOffIndexFallsBackToTheScanAndCanBeAddedAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.fdb"));
    ASSERT_TRUE(pv::store::createDatabaseFile(path).ok());
    pv::store::ConnectionParams p;
    p.path = path;
    pv::store::Connection conn(p);
    writeRows(conn, {{"a", "2024/01/01 10:00:00", "s", "n", "zebrafish"},
                     {"b", "2024/01/02 10:00:00", "s", "n", "no fish"}});
    SearchCriteria c;
    c.fromDate = QDate(2024, 1, 1);
    c.toDate = QDate(2024, 1, 31);
    c.bodyLines = {"zebrafish"};
    const SearchFilter f = BuildSearchFilter(c).value();
    // A newly created database already has the index; without this check the later fallbacks would
    // prove nothing.
    EXPECT_EQ(search(conn, f, false).outcome.path, SearchPath::Index);

    // An older copy of the program, or a database from before the index: no objects.
    ASSERT_TRUE(dropSearchIndex(conn).ok());
    // Written while no index exists to notice it. The search after the index is added again finds
    // "c" only if creation reads the messages already stored.
    writeRows(conn, {{"c", "2024/01/03 10:00:00", "s", "n", "zebrafish again"}});
    SearchRun run = search(conn, f, false);
    EXPECT_EQ(run.outcome.path, SearchPath::Scan);
    EXPECT_EQ(run.outcome.scanReason, QStringLiteral("no index"));
    EXPECT_EQ(run.ids, (QStringList{"c", "a"}));

    // Added again on request: every stored message is indexed.
    ASSERT_TRUE(createSearchIndex(conn).ok());
    // A second creation is refused while the index exists.
    EXPECT_FALSE(createSearchIndex(conn).ok());
    run = search(conn, f, false);
    EXPECT_EQ(run.outcome.path, SearchPath::Index);
    EXPECT_EQ(run.ids, (QStringList{"c", "a"}));

    // A trigger switched off would let changes pass unnoticed: the index is not trusted.
    {
        // The commit is needed for the inactive trigger to count for the write and the search that
        // follow.
        auto tx = conn.begin();
        ASSERT_TRUE(tx.ok());
        ASSERT_TRUE(tx->execute(QStringLiteral("alter trigger PV_SEARCH_CAPTURE inactive")).ok());
        ASSERT_TRUE(tx->commit().ok());
    }
    writeRows(conn, {{"d", "2024/01/04 10:00:00", "s", "n", "zebrafish unseen"}});
    // An answer from the index would lack "d", which was written unnoticed, so the right path here
    // is the scan.
    run = search(conn, f, false);
    EXPECT_EQ(run.outcome.path, SearchPath::Scan);
    EXPECT_EQ(run.ids, (QStringList{"d", "c", "a"}));
}

// The text yields just two grams, "Ab" and "会議": the lone "c" has no partner, and the second "Ab"
// adds nothing.
TEST(SearchNgrams, GramsSkipSeparatorsAndKeepCase) {
    auto grams = documentGrams(QStringLiteral("Ab c\u3000会議 Ab"));
    // Both adjacent_find, as a test for duplicates, and binary_search below need sorted input.
    std::sort(grams.begin(), grams.end());
    EXPECT_EQ(std::adjacent_find(grams.begin(), grams.end()), grams.end()); // distinct
    const auto ab = pieceGrams(QStringLiteral("Ab"));
    const auto kaigi = pieceGrams(QStringLiteral("会議"));
    ASSERT_EQ(ab.size(), 1u);
    EXPECT_TRUE(std::binary_search(grams.begin(), grams.end(), ab[0]));
    EXPECT_TRUE(std::binary_search(grams.begin(), grams.end(), kaigi[0]));
    EXPECT_FALSE(std::binary_search(grams.begin(), grams.end(), pieceGrams("ab")[0]));
    // "bc" would turn up only if the blank were dropped and its neighbours joined.
    EXPECT_FALSE(std::binary_search(grams.begin(), grams.end(), pieceGrams("bc")[0]));
    EXPECT_TRUE(pieceGrams(QStringLiteral("会")).empty());
    // A character outside the basic plane is one code point.
    EXPECT_EQ(pieceGrams(QStringLiteral("\U0001F41F\U0001F41F")).size(), 1u);
}

// Writes two lists under the keys 5 and 9 and reads them back. The numbers 300 and 70000 do not
// fit into one and two bytes, so wider values are covered too.
TEST(SearchNgrams, PostingsRoundTrip) {
    PostingWriter w;
    w.add(5, {1, 2, 300, 70000});
    w.add(9, {4});
    PostingReader r(w.bytes());
    // Reaching 9 means stepping over the whole list of 5 without losing the place.
    ASSERT_TRUE(r.seek(9));
    std::vector<DocNo> docs;
    r.docs(docs);
    EXPECT_EQ(docs, (std::vector<DocNo>{4}));
    PostingReader r2(w.bytes());
    ASSERT_TRUE(r2.seek(5));
    // Emptied first, so the comparison holds whether docs() appends or replaces.
    docs.clear();
    r2.docs(docs);
    EXPECT_EQ(docs, (std::vector<DocNo>{1, 2, 300, 70000}));
    PostingReader r3(w.bytes());
    // 7 lies between the stored keys; seek has to report it as absent and not settle on 9.
    EXPECT_FALSE(r3.seek(7));
}

} // namespace
