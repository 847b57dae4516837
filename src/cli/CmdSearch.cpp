// postvault-cli search [--db DB] [--from yyyy/mm/dd] [--to yyyy/mm/dd] [--subject P]
// [--sender P] [--body LINE]... [--and] [--scan] [--timing]: the stored messages the search
// dialog would list, as the JSON lines of list, newest first. Dates default to the whole
// range. --scan forces the plain scan; --timing prints "search: N rows in X ms (index)" or
// "(scan)" on standard error, timed inside the process after connecting.
#include "cli/CliArguments.h"
#include "cli/CliRowJson.h"
#include "cli/CommandRegistry.h"
#include "core/search/SearchFilter.h"
#include "core/search/SearchRunner.h"

#include <QElapsedTimer>
#include <cstdio>

namespace {

using namespace pv::cli;
using namespace pv::search;

const char kUsage[] = "usage: postvault-cli search --db DB [--from yyyy/mm/dd] [--to yyyy/mm/dd] "
                      "[--subject P] [--sender P] [--body LINE]... [--and] [--scan] [--timing]";

int runSearchCommand(const QStringList& args) {
    QString db, host, user, from, to;
    SearchCriteria criteria;
    bool scanOnly = false, timing = false, bad = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        const auto take = [&](QString& into) {
            if (hasValue)
                into = args[++i];
            else
                bad = true;
        };
        if (a == QLatin1String("--db")) take(db);
        else if (a == QLatin1String("--from")) take(from);
        else if (a == QLatin1String("--to")) take(to);
        else if (a == QLatin1String("--subject")) take(criteria.subject);
        else if (a == QLatin1String("--sender")) take(criteria.senderName);
        else if (a == QLatin1String("--body")) {
            QString line;
            take(line);
            criteria.bodyLines << line;
        } else if (a == QLatin1String("--and")) criteria.andMode = true;
        else if (a == QLatin1String("--scan")) scanOnly = true;
        else if (a == QLatin1String("--timing")) timing = true;
        else bad = true;
    }
    const auto readDate = [&](const QString& text, const QDate& fallback) {
        if (text.isEmpty()) return fallback;
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
        if (!d.isValid()) bad = true;
        return d;
    };
    // The whole range the engine's timestamps can hold.
    criteria.fromDate = readDate(from, QDate(1, 1, 1));
    criteria.toDate = readDate(to, QDate(9999, 12, 30));
    if (bad || db.isEmpty()) {
        printError(QString::fromLatin1(kUsage));
        return 2;
    }
    auto filter = BuildSearchFilter(criteria);
    if (!filter) {
        printError(filter.error());
        return 2;
    }
    pv::store::Connection conn(cliConnectionParams(host, db, user));
    if (auto r = conn.open(); !r) {
        printError(r.error());
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    SearchOptions options;
    options.forceScan = scanOnly;
    auto outcome = runSearch(conn, filter.value(), options, [](const pv::store::MailViewRow& row) {
        printLine(mailViewRowJson(row));
        return true;
    });
    std::fflush(stdout);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (!outcome) {
        printError(outcome.error());
        return 1;
    }
    if (timing) {
        printError(QStringLiteral("search: %1 rows in %2 ms (%3)")
                       .arg(outcome->rows)
                       .arg(ms, 0, 'f', 1)
                       .arg(outcome->path == SearchPath::Index ? QStringLiteral("index")
                                                               : QStringLiteral("scan")));
    }
    return 0;
}

} // namespace

PV_CLI_COMMAND("search",
               "search --db DB [--from yyyy/mm/dd] [--to yyyy/mm/dd] [--subject P] [--sender P] "
               "[--body LINE]... [--and] [--scan] [--timing]   stored messages that match, as "
               "JSON lines",
               runSearchCommand)
