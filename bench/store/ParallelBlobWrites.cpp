// Whether the page writes of several connections to one database overlap: THREADS embedded
// connections (file cache bypassed, forced writes on, as the import connection) each store
// their share of FILES as blobs, 25 to a transaction, into one table or into a table each.
//
//     bench_parallel_blobs DB THREADS 0|1 FILE_LIST
//
// 1 gives every connection its own table, so no data page, pointer page or index is shared.
// DB is made anew. Prints the time and files per second.
#include "core/store/Connection.h"
#include "core/store/Schema.h"
#include "core/store/Statement.h"

#include <QFile>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace pv::store;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DB THREADS 0|1 FILE_LIST\n", argv[0]);
        return 2;
    }
    const QString db = QString::fromLocal8Bit(argv[1]);
    const int threads = std::max(1, std::min(16, atoi(argv[2])));
    const bool tableEach = atoi(argv[3]) != 0;
    QFile list(QString::fromLocal8Bit(argv[4]));
    if (!list.open(QIODevice::ReadOnly)) return 1;
    const QStringList files =
        QString::fromLocal8Bit(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QFile::remove(db);
    if (!createDatabaseFile(db)) return 1;
    ConnectionParams params;
    params.path = db;
    params.bypassFileCache = true;
    {
        Connection conn(params);
        auto tx = conn.begin();
        if (!tx) return 1;
        for (int t = 0; t < threads; ++t)
            if (!tx->execute(QStringLiteral("create table PV_BENCH_T%1 (ID integer not null "
                                            "primary key, DAT blob sub_type 0)")
                                 .arg(t)))
                return 1;
        if (!tx->commit()) return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    std::vector<QString> errors(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            Connection conn(params);
            const QString sql = QStringLiteral("insert into PV_BENCH_T%1 (ID, DAT) values (:I, :D)")
                                    .arg(tableEach ? t : 0);
            for (qsizetype i = t; i < files.size();) {
                auto tx = conn.begin();
                if (!tx) return void(errors[size_t(t)] = tx.error());
                auto insert = Statement::prepare(*tx, sql);
                if (!insert) return void(errors[size_t(t)] = insert.error());
                for (int k = 0; k < 25 && i < files.size(); ++k, i += threads) {
                    insert->setInteger(QStringLiteral("I"), i);
                    insert->setBlobFile(QStringLiteral("D"), files[i]);
                    if (auto r = insert->execute(); !r) return void(errors[size_t(t)] = r.error());
                }
                if (auto r = tx->commit(); !r) return void(errors[size_t(t)] = r.error());
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const QString& e : errors)
        if (!e.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(e));
            return 1;
        }
    std::printf("%d connection(s), %s: %lld files in %.2f s, %.0f files/s\n", threads,
                tableEach ? "a table each" : "one table", qlonglong(files.size()), secs,
                double(files.size()) / secs);
    return 0;
}
