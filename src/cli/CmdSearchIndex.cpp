// postvault-cli search-index [--db DB] [--host HOST] [--user USER] create|update|status|drop: the
// body search index of a database. A database made by this program has it from the start; an
// existing one gets it only here (or when the user answers Yes in the window). update applies every
// change noted since the last search; status prints its size beside the database's.
#include "cli/CliArguments.h"
#include "cli/CliDatabase.h"
#include "cli/CommandRegistry.h"
#include "core/search/SearchIndex.h"

#include <QFileInfo>

namespace {

using namespace pv::cli;
using namespace pv::search;

// Each action's branch returns by itself, so the last line is reached only by a word that matched
// none of them. Progress and errors stay off standard output, which carries only the JSON line of
// status.
int runSearchIndex(const QStringList& args) {
    const auto a = parseCommandLine(args, databaseOptions(), {1, 1, "create|update|status|drop"});
    if (!a) return reportUsage("search-index", a.error());
    // Read is asked for even by create and drop: they change an existing database, and a missing
    // one is to be reported, not made as import makes it.
    const auto found = cliDatabaseFor(*a, DatabaseUse::Read);
    if (!found) return reportError("search-index", found.errorValue());
    const CliDatabase& db = found.value();
    pv::store::Connection conn(db.params);
    const QString verb = a->positional.front();
    const auto progress = [](qint64 done, qint64 total) {
        printError(QStringLiteral("search index: %1 / %2").arg(done).arg(total));
    };
    if (verb == QLatin1String("create")) {
        if (auto r = createSearchIndex(conn, progress); !r)
            return reportError("search-index", r.errorValue());
        return ExitOk;
    }
    if (verb == QLatin1String("drop")) {
        if (auto r = dropSearchIndex(conn); !r) return reportError("search-index", r.errorValue());
        return ExitOk;
    }
    if (verb == QLatin1String("update")) {
        auto r = catchUpSearchIndex(conn, -1, progress);
        if (!r) return reportError("search-index", r.errorValue());
        // A busy index arrives as a successful result with a flag set, so the check above does not
        // catch it; without this one the command would exit as if the update had been done.
        if (r->busy)
            return reportError("search-index", pv::Error(QStringLiteral(
                                                   "another connection is updating the index")));
        return ExitOk;
    }
    if (verb == QLatin1String("status")) {
        bool present = false;
        {
            // The block ends the life of the transaction before searchIndexStats gets the same
            // connection; only the flag is carried out of it.
            auto tx = conn.begin();
            if (!tx) return reportError("search-index", tx.errorValue());
            auto p = searchIndexPresent(tx.value());
            if (!p) return reportError("search-index", p.errorValue());
            present = p.value();
        }
        // No index is an answer, not an error: the exit code is ExitOk and the other keys are left
        // out, so a reader must look at "present" first.
        if (!present) {
            printLine(QStringLiteral("{\"present\":false}"));
            return ExitOk;
        }
        auto s = searchIndexStats(conn);
        if (!s) return reportError("search-index", s.errorValue());
        // A database behind a server has no local file to measure, so its line ends with
        // "database_bytes":-1.
        const qint64 fileSize =
            db.params.embedded() ? QFileInfo(db.params.path).size() : qint64(-1);
        // Each arg() fills the lowest-numbered marker left, so the calls must keep the order of
        // the keys.
        printLine(QStringLiteral("{\"present\":true,\"documents\":%1,\"segments\":%2,"
                                 "\"posting_rows\":%3,\"posting_bytes\":%4,\"pending\":%5,"
                                 "\"database_bytes\":%6}")
                      .arg(s->documents)
                      .arg(s->segments)
                      .arg(s->postingRows)
                      .arg(s->postingBytes)
                      .arg(s->pendingChanges)
                      .arg(fileSize));
        return ExitOk;
    }
    // The action is checked only after the database lookup, so a mistyped one with no database
    // reports the database error instead.
    return reportUsage("search-index", QStringLiteral("unknown action ") + verb);
}

} // namespace

PV_CLI_COMMAND("search-index", "search-index " PV_CLI_DB_USAGE " create|update|status|drop",
               "the body search index of a database", runSearchIndex)
