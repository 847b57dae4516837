// The stored-message list at 100,000 messages (PV_BENCH_LIST_COUNT to change) in a real
// embedded database: time to the first screen of rows, to scroll to the end (every page
// read), to the first screen in subject order, and memory with every row read; beside the
// queries the list used before (a full sort to the first row, COUNT(*)). The database is
// built once into bench-corpus/list-N.fdb under the current folder (short Japanese and
// Western rows with a small file each, as a list sees them; the files' size does not
// matter to a list that never reads them).
#include "core/store/Schema.h"
#include "core/store/Statement.h"
#include "core/store/StoredListModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>

using namespace pv::store;

namespace {

int rowCount() {
    const int n = qEnvironmentVariableIntValue("PV_BENCH_LIST_COUNT");
    return n > 0 ? n : 100000;
}

double statusMb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

ConnectionParams embeddedAt(const QString& path) {
    ConnectionParams params;
    params.path = path;
    return params;
}

bool fill(const QString& path, int n) {
    if (!createDatabaseFile(path).ok()) return false;
    Connection conn(embeddedAt(path));
    auto tx = conn.begin();
    if (!tx) return false;
    auto idx = Statement::prepare(
        *tx, QStringLiteral("insert into Message_IdxTbl (Message_ID, Message_Date, Account_Key, "
                            "Sender_Name, Sender_Address, Recieve_Name, Recieve_Address, "
                            "Message_Subject, Message_dtype, Message_ftype, MailBody) values "
                            "(:Id, :D, :A, :SN, :SA, :RN, :RA, :S, '1', '1', :B)"));
    auto dat = Statement::prepare(
        *tx, QStringLiteral("insert into Message_DatTBL (Message_ID, Message_Date, "
                            "Message_FileName, Message_FileExt, MailDat) values "
                            "(:Id, :D, :F, '.eml', :M)"));
    if (!idx || !dat) return false;
    const QStringList subjects = {
        QStringLiteral("【ご案内】年末年始の営業日について"), QStringLiteral("Re: 会議資料の件"),
        QStringLiteral("Weekly report"), QStringLiteral("請求書送付のお知らせ"),
        QStringLiteral("meeting notes for the quarterly review")};
    const QStringList names = {QStringLiteral("山田 太郎"), QStringLiteral("佐藤花子"),
                               QStringLiteral("John Smith"), QStringLiteral("鈴木 一郎")};
    const QDateTime start(QDate(2015, 1, 1), QTime(0, 0));
    const QByteArray body("From: a@example.jp\r\nSubject: x\r\n\r\nbody\r\n");
    for (int i = 0; i < n; ++i) {
        const QString id =
            QStringLiteral("<%1.%2@mail.example.co.jp>").arg(i).arg(i * 7919 % 100003);
        // Not in date order, as mail arrives from several accounts.
        const QDateTime when = start.addSecs(qint64((i * 48271LL) % n) * 1800);
        const QString subject = subjects[i % subjects.size()] + QStringLiteral(" #%1").arg(i);
        const QString name = names[i % names.size()];
        for (Statement* s : {&idx.value(), &dat.value()}) {
            s->setText(QStringLiteral("Id"), id);
            s->setDateTime(QStringLiteral("D"), when);
        }
        idx->setText(QStringLiteral("A"), QStringLiteral("user%1@example.jp").arg(i % 5));
        idx->setText(QStringLiteral("SN"), name);
        idx->setText(QStringLiteral("SA"), QStringLiteral("sender%1@example.com").arg(i % 97));
        idx->setText(QStringLiteral("RN"), names[(i + 1) % names.size()]);
        idx->setText(QStringLiteral("RA"), QStringLiteral("me@example.jp"));
        idx->setText(QStringLiteral("S"), subject);
        idx->setBytes(QStringLiteral("B"), QByteArray("本文 ") + QByteArray::number(i));
        dat->setText(QStringLiteral("F"), QStringLiteral("msg%1.eml").arg(i));
        dat->setBytes(QStringLiteral("M"), body);
        if (!idx->execute() || !dat->execute()) return false;
    }
    return tx->commit().ok();
}

Connection& database() {
    static Connection conn;
    if (!conn.isOpen()) {
        QDir().mkpath(QStringLiteral("bench-corpus"));
        const QString path = QDir::current().absoluteFilePath(
            QStringLiteral("bench-corpus/list-%1.fdb").arg(rowCount()));
        if (!QFile::exists(path) && !fill(path, rowCount())) {
            QFile::remove(path);
            qFatal("cannot build the list database");
        }
        conn.setParams(embeddedAt(path));
        if (!conn.open()) qFatal("cannot open the list database");
    }
    return conn;
}

// Time to the first screen: the list opened newest first (the first page read).
void BM_FirstScreenNewestFirst(benchmark::State& state) {
    Connection& conn = database();
    for (auto _ : state) {
        StoredListModel model;
        if (!model.open(conn)) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// Time to scroll to the end: every page read into the model.
void BM_ScrollToEnd(benchmark::State& state) {
    Connection& conn = database();
    const double rssBefore = statusMb("VmRSS:");
    double rssAfter = 0;
    for (auto _ : state) {
        StoredListModel model;
        if (!model.open(conn) || !model.fetchAll()) state.SkipWithError("fetch failed");
        state.counters["rows"] = model.rowCount();
        rssAfter = statusMb("VmRSS:");
    }
    state.counters["model_MB"] = rssAfter - rssBefore;
    state.counters["peak_MB"] = statusMb("VmHWM:");
}

// Title click on the subject column: the first screen in subject order.
void BM_FirstScreenBySubject(benchmark::State& state) {
    Connection& conn = database();
    for (auto _ : state) {
        StoredListModel model;
        if (!model.open(conn, ListOrder{ListField::MESSAGE_SUBJECT, false}))
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// The same on the query and count the list ran before, for comparison.
void firstRowOf(benchmark::State& state, const QString& sql) {
    Connection& conn = database();
    for (auto _ : state) {
        auto tx = conn.beginReadOnly();
        auto s = Statement::prepare(*tx, sql);
        if (!s) {
            state.SkipWithError("prepare failed");
            return;
        }
        auto c = s->open();
        benchmark::DoNotOptimize(c->next().ok());
    }
}

void BM_OldOrderFirstRow(benchmark::State& state) {
    firstRowOf(state, QStringLiteral("select ") + mailViewListColumns() +
                          QStringLiteral(" from MAIL_VIEW order by MESSAGE_DATE desc, MESSAGE_ID"));
}

void BM_CountMailView(benchmark::State& state) {
    firstRowOf(state, QStringLiteral("select count(*) from MAIL_VIEW"));
}

} // namespace

BENCHMARK(BM_FirstScreenNewestFirst)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstScreenBySubject)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OldOrderFirstRow)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CountMailView)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrollToEnd)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
