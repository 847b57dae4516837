// bench_search [CORPUS_DIR]: the search benchmark. Imports the generated corpus (10,000
// messages; generated into bench-corpus/search-10000 when no folder is given) into two
// databases in the same run, one without and one with the body index, then times searches
// to the first screen (50 rows) and to the last row, by the index and by the scan, on that
// database and on a 100,000-message database made of ten copies of its rows. Every search
// is checked: the index's rows equal the scan's, and the needles' counts equal needles.json.
// Prints a Markdown table; set PV_BENCH_KEEP=1 to keep the databases in bench-db/.
#include "core/message/EmlReader.h"
#include "core/search/SearchIndex.h"
#include "core/search/SearchRunner.h"
#include "core/store/MessageStore.h"
#include "core/store/Schema.h"
#include "core/store/Statement.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cstdio>

using namespace pv::search;
using namespace pv::store;

namespace {

// Rows that must have arrived before a search counts as having filled the first screen.
constexpr int kFirstScreen = 50;
// Odd, so the median is a measured value: after sorting 5 runs it is element 5 / 2 = 2, with two
// runs on either side.
constexpr int kRepeats = 5;
constexpr int kBatch = 500;

void say(const QString& text) {
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    // Flushed line by line so the rows show up as they are measured even when the output goes to a
    // pipe, and so that those already printed survive a later qFatal, which aborts the process.
    std::fflush(stdout);
}

double ms(qint64 ns) {
    return double(ns) / 1e6;
}

Connection openDb(const QString& path) {
    ConnectionParams p;
    p.path = path;
    return Connection(p);
}

// Imports the files in batches of kBatch messages per transaction, as postvault-cli store
// does; with the index, the trigger notes every message and the index is brought up to date
// once at the end of the run (inside the timed part). Returns the whole time and, through
// catchUpMs, the part the index's catch-up took.
double importCorpus(const QString& db, const QStringList& files, bool withIndex,
                    double* catchUpMs = nullptr) {
    // Every import starts from a new file, so a second run to the same path measures the same work
    // as the first.
    QFile::remove(db);
    if (auto r = createDatabaseFile(db); !r) qFatal("%s", qPrintable(r.error()));
    ConnectionParams params;
    params.path = db;
    params.bypassFileCache = true; // as the CLI's batch import
    Connection conn(params);
    // A new database comes with the search index, so the plain variant has to drop it. This
    // happens before the timer starts and costs the plain import nothing.
    if (!withIndex) {
        if (auto r = dropSearchIndex(conn); !r) qFatal("%s", qPrintable(r.error()));
    }
    QElapsedTimer t;
    t.start();
    // With 1,200 files the transactions cover 0 to 499, 500 to 999 and 1000 to 1199; qMin cuts the
    // last one short.
    for (qsizetype from = 0; from < files.size(); from += kBatch) {
        auto tx = conn.begin();
        if (!tx) qFatal("%s", qPrintable(tx.error()));
        {
            MessageWriter writer(tx.value());
            for (qsizetype i = from; i < qMin<qsizetype>(from + kBatch, files.size()); ++i) {
                const auto mail = pv::message::readEml(files[i]);
                if (mail.opened) (void)writer.write(mail.record);
            }
        }
        if (auto r = tx->commit(); !r) qFatal("%s", qPrintable(r.error()));
    }
    if (withIndex) {
        // The catch-up is timed as a difference on the running clock, so catchUpMs is a share of
        // the returned time and must not be added to it.
        const qint64 before = t.nsecsElapsed();
        auto r = catchUpSearchIndex(conn);
        if (!r) qFatal("%s", qPrintable(r.error()));
        if (catchUpMs) *catchUpMs = ms(t.nsecsElapsed() - before);
    }
    return ms(t.nsecsElapsed());
}

// Ten copies of every row (identifiers and dates made distinct), with a small file row each.
void makeLarge(const QString& source, const QString& target, int copies) {
    QFile::remove(target);
    if (auto r = createDatabaseFile(target); !r) qFatal("%s", qPrintable(r.error()));
    Connection from = openDb(source), to = openDb(target);
    auto rtx = from.begin();
    auto read = Statement::prepare(
        rtx.value(),
        QStringLiteral(
            "select Message_ID, Message_Date, Account_Key, Sender_Name, Sender_Address, "
            "Recieve_Name, Recieve_Address, Message_Subject, MailBody from Message_IdxTbl"));
    if (!read) qFatal("%s", qPrintable(read.error()));
    auto c = read->open();
    struct Row {
        QStringList text;
        QDateTime date;
        QString body;
    };
    // All source rows are held in memory, so the source is queried once however many copies are
    // written, and reading it does not alternate with the inserts.
    std::vector<Row> rows;
    while (c->next().value()) {
        Row r;
        // Columns 1 (date) and 8 (body) are read by their own typed calls below, so the positions
        // in text shift against the select: text[0] is Message_ID, text[1] is Account_Key, and so
        // on up to text[6], Message_Subject. The inserts rely on this order, so a change to the
        // select list must be carried through to both places.
        for (int i : {0, 2, 3, 4, 5, 6, 7})
            r.text << c->text(i);
        r.date = c->dateTime(1).value_or(QDateTime());
        // A null body stays a null string and is not read as a blob.
        r.body = c->isNull(8) ? QString() : c->blobText(8).value();
        rows.push_back(std::move(r));
    }
    // The same 2 KB of filler is stored for every message; no search in this benchmark looks at
    // it.
    const QByteArray file(2048, 'x');
    // One transaction per copy, with both statements prepared anew because they belong to that
    // transaction. From 10,000 source rows each commit covers 10,000 messages and their file rows.
    for (int k = 0; k < copies; ++k) {
        auto tx = to.begin();
        auto idx = Statement::prepare(
            tx.value(),
            QStringLiteral(
                "insert into Message_IdxTbl (Message_ID, Message_Date, Account_Key, Sender_Name, "
                "Sender_Address, Recieve_Name, Recieve_Address, Message_Subject, Message_dtype, "
                "Message_ftype, MailBody) values (:I, :D, :A, :SN, :SA, :RN, :RA, :S, '1', '1', "
                ":B)"));
        auto dat = Statement::prepare(
            tx.value(),
            QStringLiteral(
                "insert into Message_DatTBL (Message_ID, Message_Date, Message_FileName, "
                "Message_FileExt, MailDat) values (:I, :D, :F, '.eml', :M)"));
        if (!idx || !dat) qFatal("prepare");
        for (const Row& r : rows) {
            // Copy 0 keeps the source identifier and later copies get a suffix, so "abc" becomes
            // "abc#1" to "abc#9" in ten copies.
            const QString id = k == 0 ? r.text[0] : r.text[0] + QStringLiteral("#%1").arg(k);
            // Each copy lies 11 years after the one before: a message of 2020 is dated 2031 in
            // copy 1 and 2119 in copy 9. February 29 becomes February 28 where the target year has
            // no leap day, and an invalid date stays invalid.
            const QDateTime date = r.date.addYears(11 * k);
            idx->setText(QStringLiteral("I"), id);
            idx->setDateTime(QStringLiteral("D"), date);
            idx->setText(QStringLiteral("A"), r.text[1]);
            idx->setText(QStringLiteral("SN"), r.text[2]);
            idx->setText(QStringLiteral("SA"), r.text[3]);
            idx->setText(QStringLiteral("RN"), r.text[4]);
            idx->setText(QStringLiteral("RA"), r.text[5]);
            idx->setText(QStringLiteral("S"), r.text[6]);
            idx->setText(QStringLiteral("B"), r.body);
            if (auto e = idx->execute(); !e) qFatal("%s", qPrintable(e.error()));
            dat->setText(QStringLiteral("I"), id);
            dat->setDateTime(QStringLiteral("D"), date);
            dat->setText(QStringLiteral("F"), QStringLiteral("m%1.eml").arg(k));
            dat->setBytes(QStringLiteral("M"), file);
            if (auto e = dat->execute(); !e) qFatal("%s", qPrintable(e.error()));
        }
        if (auto e = tx->commit(); !e) qFatal("%s", qPrintable(e.error()));
    }
}

// One row of the result table. The default dates span practically the whole range a QDate query
// can need, so a query that leaves them alone is not narrowed by date.
struct Query {
    QString name;
    QStringList lines;
    bool andMode = false;
    QDate from{1, 1, 1}, to{9999, 12, 30};
    qint64 expected = -1; // planted count, -1: not planted
};

// Result of one search, with times in milliseconds. The identifiers are kept in the order they
// arrived, since the index and the scan are compared by sequence.
struct Timing {
    double first = 0, all = 0;
    qint64 rows = 0;
    QStringList ids;
    SearchOutcome outcome;
};

// Runs one search to its last row, noting on the way when the first screen was full. The caller's
// statement cache is passed in, so repeated calls can reuse statements and the medians are not
// dominated by preparing them.
Timing timeOnce(Connection& conn, const SearchFilter& f, bool scan, SearchStatements& cache) {
    Timing t;
    SearchOptions o;
    o.forceScan = scan;
    o.statements = &cache;
    QElapsedTimer clock;
    clock.start();
    auto r = runSearch(conn, f, o, [&](const MailViewRow& row) {
        t.ids << row.MESSAGE_ID;
        // The equality holds for one row only, the fiftieth, so the time is taken once and later
        // rows do not overwrite it.
        if (t.ids.size() == kFirstScreen) t.first = ms(clock.nsecsElapsed());
        // Returning true asks for the next row; the search has to run to the end for the total
        // time and the row comparison.
        return true;
    });
    t.all = ms(clock.nsecsElapsed());
    if (!r) qFatal("%s", qPrintable(r.error()));
    // With fewer than 50 rows the screen is complete only once the search knows there are no more.
    // A search that finds 12 rows in 3 ms therefore reports 3 ms for both times.
    if (t.ids.size() < kFirstScreen) t.first = t.all;
    t.rows = t.ids.size();
    t.outcome = r.value();
    return t;
}

// The two times get separate medians. Runs are sorted by first-screen time and the middle one
// supplies first, the rows, the identifiers and the outcome; its total is then replaced by the
// median of all totals. First times of 3, 1, 2, 5 and 4 ms give 3 ms, while the total may come
// from another run.
Timing median(Connection& conn, const SearchFilter& f, bool scan, SearchStatements& cache) {
    std::vector<Timing> runs;
    for (int i = 0; i < kRepeats; ++i)
        runs.push_back(timeOnce(conn, f, scan, cache));
    std::sort(runs.begin(), runs.end(),
              [](const Timing& a, const Timing& b) { return a.first < b.first; });
    Timing m = runs[kRepeats / 2];
    std::vector<double> alls;
    for (const Timing& r : runs)
        alls.push_back(r.all);
    std::sort(alls.begin(), alls.end());
    m.all = alls[kRepeats / 2];
    return m;
}

// Measures every query both ways and prints a row for each. It returns false if any query
// disagreed, but carries on after a mismatch so that the table is complete; main turns the result
// into the exit code.
bool searchTable(const QString& label, const QString& db, const std::vector<Query>& queries) {
    Connection conn = openDb(db);
    SearchStatements cache;
    bool ok = true;
    say(QStringLiteral("\n%1\n").arg(label));
    say(QStringLiteral("| search | rows | planted | index: first screen | index: all rows | scan: "
                       "first screen | scan: all rows | same rows |"));
    say(QStringLiteral("|---|---|---|---|---|---|---|---|"));
    for (const Query& q : queries) {
        SearchCriteria c;
        c.fromDate = q.from;
        c.toDate = q.to;
        c.bodyLines = q.lines;
        c.andMode = q.andMode;
        const SearchFilter f = BuildSearchFilter(c).value();
        (void)timeOnce(conn, f, false, cache); // warm: statements prepared, pages cached
        (void)timeOnce(conn, f, true, cache);
        const Timing idx = median(conn, f, false, cache);
        const Timing scan = median(conn, f, true, cache);
        // Compares the lists element by element, so the same messages in a different order also
        // count as a mismatch.
        const bool same = idx.ids == scan.ids;
        // A query without a planted count passes this test. Only the index's count is compared,
        // because a scan with another count already fails the test for equal rows.
        const bool recall = q.expected < 0 || idx.rows == q.expected;
        ok = ok && same && recall;
        say(QStringLiteral("| %1 | %2 | %3 | %4 ms (%5) | %6 ms | %7 ms | %8 ms | %9 |")
                .arg(q.name)
                .arg(idx.rows)
                .arg(q.expected < 0 ? QStringLiteral("-") : QString::number(q.expected))
                .arg(idx.first, 0, 'f', 2)
                .arg(idx.outcome.path == SearchPath::Index
                         ? QStringLiteral("index")
                         : QStringLiteral("scan: ") + idx.outcome.scanReason)
                .arg(idx.all, 0, 'f', 1)
                .arg(scan.first, 0, 'f', 1)
                .arg(scan.all, 0, 'f', 1)
                .arg(same && recall ? QStringLiteral("yes") : QStringLiteral("NO")));
    }
    auto s = searchIndexStats(conn);
    conn.close();
    // The statistics are extra information: if they cannot be read the line is left out and the
    // result of the checks stands.
    if (s) {
        // The share compares posting bytes with the whole file: 20 MB of postings in a 160 MB
        // database print as 12.5 %.
        const double dbBytes = double(QFileInfo(db).size());
        say(QStringLiteral("\nindex: %1 documents, %2 segments, %3 posting rows, %4 MB of postings "
                           "= %5 % of the database file (%6 MB)")
                .arg(s->documents)
                .arg(s->segments)
                .arg(s->postingRows)
                .arg(double(s->postingBytes) / 1048576.0, 0, 'f', 1)
                .arg(100.0 * double(s->postingBytes) / dbBytes, 0, 'f', 1)
                .arg(dbBytes / 1048576.0, 0, 'f', 0));
    }
    return ok;
}

} // namespace

// Finds or generates the corpus, builds the databases unless they are reused, then searches the
// small and the large one. The exit code is 0 only if every search in both tables passed its
// checks, so a script can use the benchmark as a test too.
int main(int argc, char** argv) {
    QString corpus = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (corpus.isEmpty()) {
        corpus = QDir::current().absoluteFilePath(QStringLiteral("bench-corpus/search-10000"));
        // Generation is tried only for the default folder. A folder given on the command line must
        // already hold needles.json, or the program stops just below.
        if (!QFile::exists(corpus + QStringLiteral("/needles.json")))
            QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(PV_GEN_CORPUS), corpus, QStringLiteral("--count"),
                               QStringLiteral("10000"), QStringLiteral("--quiet")});
    }
    QFile nf(corpus + QStringLiteral("/needles.json"));
    if (!nf.open(QIODevice::ReadOnly)) qFatal("no needles.json in %s", qPrintable(corpus));
    const QJsonObject needles =
        QJsonDocument::fromJson(nf.readAll()).object().value(QStringLiteral("needles")).toObject();
    // The planted count is the length of the term's array. A term missing from the file yields an
    // empty array and so an expected count of 0, which is checked, unlike -1.
    const qint64 zebrafish = needles.value(QStringLiteral("zebrafish")).toArray().size();
    const qint64 ringi = needles.value(QStringLiteral("稟議書")).toArray().size();
    QStringList files;
    const QDir cur(corpus + QStringLiteral("/cur"));
    for (const QString& name : cur.entryList(QDir::Files, QDir::Name))
        files << cur.filePath(name);

    const QString work = QDir::current().absoluteFilePath(QStringLiteral("bench-db"));
    QDir().mkpath(work);
    const QString plain = work + QStringLiteral("/plain.fdb"),
                  indexed = work + QStringLiteral("/indexed.fdb");
    const QString large = work + QStringLiteral("/large.fdb");

    // Reuse needs the variable and both searched databases. plain.fdb is not asked for, because
    // only the import comparison uses it. The work folder is removed at the end unless
    // PV_BENCH_KEEP is set, so a run can only reuse what an earlier run was told to keep.
    const bool reuse = qEnvironmentVariableIsSet("PV_BENCH_REUSE") && QFile::exists(indexed) &&
                       QFile::exists(large);
    if (!reuse) {
        // Read every file once so both imports find the page cache alike.
        for (const QString& f : files)
            (void)pv::message::readEml(f);
        // Runs in the order plain, indexed, indexed, plain, so a drift of the machine's speed
        // falls on both alike.
        double catch1 = 0, catch2 = 0;
        const double plain1 = importCorpus(plain, files, false);
        const double indexed1 = importCorpus(indexed, files, true, &catch1);
        // This rebuilds the file made by the run before it, and it is this second copy that is
        // searched and used as the source of the large database.
        const double indexed2 = importCorpus(indexed, files, true, &catch2);
        const double plain2 = importCorpus(plain, files, false);
        say(QStringLiteral("## import of %1 messages (batches of %2)\n")
                .arg(files.size())
                .arg(kBatch));
        say(QStringLiteral("| run | without index | with index (of it: index catch-up) | ratio "
                           "|\n|---|---|---|---|"));
        // Times arrive in milliseconds and are printed in seconds. The ratio is indexed over
        // plain: 60 s against 50 s prints 1.200, an import 20 % slower with the index.
        say(QStringLiteral("| 1 | %1 s | %2 s (%3 s) | %4 |")
                .arg(plain1 / 1000, 0, 'f', 2)
                .arg(indexed1 / 1000, 0, 'f', 2)
                .arg(catch1 / 1000, 0, 'f', 2)
                .arg(indexed1 / plain1, 0, 'f', 3));
        say(QStringLiteral("| 2 | %1 s | %2 s (%3 s) | %4 |")
                .arg(plain2 / 1000, 0, 'f', 2)
                .arg(indexed2 / 1000, 0, 'f', 2)
                .arg(catch2 / 1000, 0, 'f', 2)
                .arg(indexed2 / plain2, 0, 'f', 3));
        // The ratio of the summed times, not the mean of the two ratios, so the longer run weighs
        // more.
        say(QStringLiteral("| both | %1 s | %2 s | %3 |")
                .arg((plain1 + plain2) / 1000, 0, 'f', 2)
                .arg((indexed1 + indexed2) / 1000, 0, 'f', 2)
                .arg((indexed1 + indexed2) / (plain1 + plain2), 0, 'f', 3));
        say(QStringLiteral("\ndatabase file without index %1 MB, with index %2 MB")
                .arg(double(QFileInfo(plain).size()) / 1048576.0, 0, 'f', 1)
                .arg(double(QFileInfo(indexed).size()) / 1048576.0, 0, 'f', 1));
    }

    // The factor scales the planted counts to the number of copies: 7 planted messages must give
    // 70 rows in the tenfold database. The "or" query expects the sum of both counts, which holds
    // only while no message contains both terms. Queries with -1 are checked only for equal rows
    // between index and scan.
    const auto queries = [&](int factor) {
        return std::vector<Query>{
            {QStringLiteral("zebrafish"),
             {QStringLiteral("zebrafish")},
             false,
             {1, 1, 1},
             {9999, 12, 30},
             zebrafish * factor},
            {QStringLiteral("稟議書"),
             {QStringLiteral("稟議書")},
             false,
             {1, 1, 1},
             {9999, 12, 30},
             ringi * factor},
            {QStringLiteral("会議 (two characters)"),
             {QStringLiteral("会議")},
             false,
             {1, 1, 1},
             {9999, 12, 30},
             -1},
            {QStringLiteral("zebrafish or 稟議書"),
             {QStringLiteral("zebrafish"), QStringLiteral("稟議書")},
             false,
             {1, 1, 1},
             {9999, 12, 30},
             (zebrafish + ringi) * factor},
            {QStringLiteral("and: zebrafish + the"),
             {QStringLiteral("zebrafish"), QStringLiteral("the")},
             true,
             {1, 1, 1},
             {9999, 12, 30},
             -1},
            {QStringLiteral("and: 会議 + 資料"),
             {QStringLiteral("会議"), QStringLiteral("資料")},
             true,
             {1, 1, 1},
             {9999, 12, 30},
             -1},
            {QStringLiteral("date only (March 2020)"), {}, false, {2020, 3, 1}, {2020, 3, 31}, -1},
        };
    };
    bool ok = searchTable(QStringLiteral("## search, %1 messages").arg(files.size()), indexed,
                          queries(1));

    if (!reuse) {
        QElapsedTimer t;
        t.start();
        // Has to follow the imports, as it reads the rows of the indexed database. The copies are
        // inserted with the index present, so the trigger logs them and the catch-up below has
        // work to do.
        makeLarge(indexed, large, 10);
        const double fill = ms(t.nsecsElapsed());
        t.restart();
        {
            // The connection lives in this block, so the time taken for the build includes closing
            // it.
            Connection conn = openDb(large);
            auto r = catchUpSearchIndex(conn);
            if (!r) qFatal("%s", qPrintable(r.error()));
        }
        const double build = ms(t.nsecsElapsed());
        say(QStringLiteral(
                "\n100,000-message database: rows written in %1 s, index brought up to date "
                "from the trigger's log in %2 s")
                .arg(fill / 1000, 0, 'f', 1)
                .arg(build / 1000, 0, 'f', 1));
    }
    // The call stands on the left of && so that the large table is always measured. With ok first,
    // a failure in the small table would skip it.
    ok = searchTable(QStringLiteral("## search, %1 messages").arg(files.size() * 10), large,
                     queries(10)) &&
         ok;
    // Runs after both tables, when searchTable has closed its connections, and deletes all three
    // databases.
    if (!qEnvironmentVariableIsSet("PV_BENCH_KEEP")) QDir(work).removeRecursively();
    return ok ? 0 : 1;
}
