// postvault-cli search [--db DB] [--host HOST] [--user USER] [--from yyyy/mm/dd]
// [--to yyyy/mm/dd] [--subject P] [--sender P] [--body LINE]... [--and] [--scan] [--timing]
// [--format text|json]: the stored messages the search dialog would list, as list writes
// them, newest first. Dates default to the whole range. --scan forces the engine's plain
// scan; --timing prints "search: N rows in X ms (index)" (", exact" when the index alone
// decided the keywords, ", walk" when the list was walked) or "(scan: reason)" on standard
// error, timed inside the process after connecting.
#include "cli/CliArguments.h"
#include "cli/CliDatabase.h"
#include "cli/CliOutput.h"
#include "cli/CommandRegistry.h"
#include "core/search/SearchFilter.h"
#include "core/search/SearchRunner.h"

#include <QElapsedTimer>
#include <cstdio>
#include <optional>

namespace {

using namespace pv::cli;
using namespace pv::search;

int runSearchCommand(const QStringList& args) {
    const auto a = parseCommandLine(args,
                                    databaseOptions({{"--from"},
                                                     {"--to"},
                                                     {"--subject"},
                                                     {"--sender"},
                                                     {"--body", OptionKind::Text, false, 0, true},
                                                     {"--and", OptionKind::Flag},
                                                     {"--scan", OptionKind::Flag},
                                                     {"--timing", OptionKind::Flag},
                                                     formatOption()}),
                                    {});
    if (!a) return reportUsage("search", a.error());
    const auto format = outputFormatOf(*a);
    if (!format) return reportUsage("search", format.error());
    SearchCriteria criteria;
    criteria.bodyLines = a->values(QStringLiteral("--body"));
    const auto readDate = [&](const char* option, const QDate& fallback) -> std::optional<QDate> {
        const QString text = a->value(QLatin1String(option));
        if (!a->has(QLatin1String(option))) return fallback;
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
        if (!d.isValid()) return std::nullopt;
        return d;
    };
    // Without dates the whole range the engine's timestamps can hold.
    const auto from = readDate("--from", QDate(1, 1, 1));
    const auto to = readDate("--to", QDate(9999, 12, 30));
    if (!from) return reportUsage("search", QStringLiteral("--from is not a yyyy/mm/dd date"));
    if (!to) return reportUsage("search", QStringLiteral("--to is not a yyyy/mm/dd date"));
    criteria.fromDate = *from;
    criteria.toDate = *to;
    criteria.subject = a->value(QStringLiteral("--subject"));
    criteria.senderName = a->value(QStringLiteral("--sender"));
    criteria.andMode = a->has(QStringLiteral("--and"));
    auto filter = BuildSearchFilter(criteria);
    if (!filter) return reportUsage("search", filter.error());

    // The C library looks at the zone file again for every timestamp unless TZ names it:
    // one file status per listed row.
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
    const auto db = cliDatabaseFor(*a, DatabaseUse::Read);
    if (!db) return reportError("search", db.errorValue());
    pv::store::Connection conn(db->params);
    if (auto r = conn.open(); !r) return reportError("search", r.errorValue());
    QElapsedTimer clock;
    clock.start();
    SearchOptions options;
    options.forceScan = a->has(QStringLiteral("--scan"));
    QByteArray pending = *format == OutputFormat::Text ? mailListTextHeader() : QByteArray();
    auto outcome = runSearch(conn, filter.value(), options, [&](const pv::store::MailViewRow& row) {
        pending += mailListLine(row, *format);
        if (pending.size() > 65536) {
            std::fwrite(pending.constData(), 1, size_t(pending.size()), stdout);
            pending.clear();
        }
        return true;
    });
    std::fwrite(pending.constData(), 1, size_t(pending.size()), stdout);
    std::fflush(stdout);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (!outcome) return reportError("search", outcome.errorValue());
    if (a->has(QStringLiteral("--timing"))) {
        printError(QStringLiteral("search: %1 rows in %2 ms (%3)")
                       .arg(outcome->rows)
                       .arg(ms, 0, 'f', 1)
                       .arg(outcome->path == SearchPath::Index
                                ? QStringLiteral("index") +
                                      (outcome->exact ? QStringLiteral(", exact") : QString()) +
                                      (outcome->walked ? QStringLiteral(", walk") : QString())
                                : QStringLiteral("scan: ") + outcome->scanReason));
    }
    return ExitOk;
}

} // namespace

PV_CLI_COMMAND("search",
               "search " PV_CLI_DB_USAGE " [--from yyyy/mm/dd] [--to yyyy/mm/dd] [--subject P] "
               "[--sender P] [--body LINE]... [--and] [--scan] [--timing] " PV_CLI_FORMAT_USAGE,
               "stored messages that match, written as list writes them", runSearchCommand)
