// postvault-cli search-index --db DB create|update|status|drop: the body search index of a
// database. A database made by this program has it from the start; an existing one gets it
// only here (or when the user answers Yes in the window). update applies every change
// noted since the last search; status prints its size beside the database's.
#include "cli/CliArguments.h"
#include "cli/CommandRegistry.h"
#include "core/search/SearchIndex.h"

#include <QFileInfo>

namespace {

using namespace pv::cli;
using namespace pv::search;

int runSearchIndex(const QStringList& args) {
    const CliArguments a = parseArguments(args, {"--db", "--host", "--user"});
    const QString db = a.value(QStringLiteral("--db"));
    if (db.isEmpty() || a.positional.size() != 1 || !a.unknown.isEmpty()) {
        printError(QStringLiteral("usage: postvault-cli search-index --db DB "
                                  "create|update|status|drop"));
        return 2;
    }
    pv::store::Connection conn(
        cliConnectionParams(a.value(QStringLiteral("--host")), db, a.value(QStringLiteral("--user"))));
    const QString verb = a.positional.front();
    const auto progress = [](qint64 done, qint64 total) {
        printError(QStringLiteral("search index: %1 / %2").arg(done).arg(total));
    };
    if (verb == QLatin1String("create")) {
        if (auto r = createSearchIndex(conn, progress); !r) {
            printError(r.error());
            return 1;
        }
        return 0;
    }
    if (verb == QLatin1String("drop")) {
        if (auto r = dropSearchIndex(conn); !r) {
            printError(r.error());
            return 1;
        }
        return 0;
    }
    if (verb == QLatin1String("update")) {
        auto r = catchUpSearchIndex(conn, -1, progress);
        if (!r) {
            printError(r.error());
            return 1;
        }
        if (r->busy) {
            printError(QStringLiteral("search index: another connection is updating it"));
            return 1;
        }
        return 0;
    }
    if (verb == QLatin1String("status")) {
        auto tx = conn.begin();
        if (!tx) {
            printError(tx.error());
            return 1;
        }
        auto present = searchIndexPresent(*tx);
        tx->rollback();
        if (!present) {
            printError(present.error());
            return 1;
        }
        if (!present.value()) {
            printLine(QStringLiteral("{\"present\":false}"));
            return 0;
        }
        auto s = searchIndexStats(conn);
        if (!s) {
            printError(s.error());
            return 1;
        }
        const qint64 fileSize = a.value(QStringLiteral("--host")).isEmpty() ? QFileInfo(db).size() : -1;
        printLine(QStringLiteral("{\"present\":true,\"documents\":%1,\"segments\":%2,"
                                 "\"posting_rows\":%3,\"posting_bytes\":%4,\"pending\":%5,"
                                 "\"database_bytes\":%6}")
                      .arg(s->documents)
                      .arg(s->segments)
                      .arg(s->postingRows)
                      .arg(s->postingBytes)
                      .arg(s->pendingChanges)
                      .arg(fileSize));
        return 0;
    }
    printError(QStringLiteral("search-index: unknown action %1").arg(verb));
    return 2;
}

} // namespace

PV_CLI_COMMAND("search-index", "search-index --db DB create|update|status|drop   the body search index",
               runSearchIndex)
