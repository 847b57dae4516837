// postvault-cli import PATH... [--db DB] [--host HOST] [--user USER] [--ini FILE] [--batch N]
//                     [--jobs N]
// Imports mail files, mbox files, Outlook data files (.pst, .ost), Maildir folders and folder
// trees in one run. Progress goes to standard error when it is a terminal; the summary
// (counts, messages without a Message-ID, the folders of each data file, then every refusal
// with its file, message number inside an mbox or item of a data file and reason) goes to
// standard output and is appended to import.log in the data folder. Each batch of N
// messages is one transaction; --jobs connections write at once (4 by default). SIGINT or
// SIGTERM ends the run between messages with its summary ("中止しました", exit 1); a second
// one ends it at once. A run that kept nothing of what it was given (no message stored, updated or unchanged) exits 1.
#include "cli/CliArguments.h"
#include "cli/CliDatabase.h"
#include "cli/CliRecord.h"
#include "cli/CommandRegistry.h"
#include "core/import/ImportLog.h"
#include "core/import/ImportRun.h"
#include "core/search/SearchIndex.h"
#include "core/settings/DataFolder.h"
#include "core/store/TerminationSignals.h"

#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

using namespace pv::cli;
using namespace pv::import;

QString clockText(double seconds) {
    if (seconds < 0) return QStringLiteral("--:--");
    const qint64 s = qint64(seconds + 0.5);
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2")
                           .arg(s / 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'));
}

int runImportCommand(const QStringList& args) {
    const auto a = parseCommandLine(args,
                                    {{"--db"},
                                     {"--host"},
                                     {"--user"},
                                     {"--ini", OptionKind::ExistingFile},
                                     {"--batch", OptionKind::Number, false, 1},
                                     {"--jobs", OptionKind::Number, false, 1}},
                                    {1, -1, "PATH"});
    if (!a) return reportUsage("import", a.error());
    // At the default place the first import makes the data folder and the database.
    const auto found = cliDatabaseFor(*a, DatabaseUse::Write);
    if (!found) return reportError("import", found.errorValue());
    const CliDatabase& db = found.value();
    pv::store::ConnectionParams params = db.params;
    params.bypassFileCache = true; // a run of many stores, as the store command does
    {
        pv::store::Connection probe(params); // a clear error before any work starts
        if (auto r = probe.open(); !r) return reportError("import", r.errorValue());
    }

    ImportOptions options;
    options.mailAccounts = mailAccountsFromSettings(a->value(QStringLiteral("--ini")));
    options.batchSize = int(a->number(QStringLiteral("--batch"), options.batchSize));
    options.jobs = int(qMin<qint64>(64, a->number(QStringLiteral("--jobs"), options.jobs)));

    static std::atomic<bool> cancelled{false};
    pv::store::cancelOnTerminationSignals(&cancelled);
    ImportHooks hooks;
    hooks.cancelled = [] { return cancelled.load(); };
    // Crash tests stop the run at a step of a new database's preparation.
    const QByteArray pauseAt = qgetenv("POSTVAULT_TEST_IMPORT_PAUSE");
    if (!pauseAt.isEmpty())
        hooks.spaceStep = [pauseAt](pv::store::SpaceStep step) {
            if (pauseAt != pv::store::spaceStepName(step)) return;
            std::fprintf(stderr, "paused: %s\n", pv::store::spaceStepName(step));
            std::fflush(stderr);
            for (;;)
                ::pause();
        };
    const bool terminal = isatty(fileno(stderr));
    QElapsedTimer shown;
    if (terminal) {
        hooks.progress = [&](const ImportProgress& p) {
            if (shown.isValid() && shown.elapsed() < 200) return;
            shown.start();
            std::fprintf(stderr, "\r%lld messages, %.0f/s, %s left   ",
                         static_cast<long long>(p.counts.messages()), p.messagesPerSecond(),
                         qPrintable(clockText(p.secondsLeft())));
            std::fflush(stderr);
        };
    }
    const ImportSummary summary = runImport(params, a->positional, options, hooks);
    if (terminal) std::fprintf(stderr, "\r%60s\r", "");
    // The body search index's trigger noted every stored message; the index is brought up to
    // date once for the whole run. A missing or busy index is left to the next search.
    {
        pv::store::Connection conn(params);
        if (auto tx = conn.begin(); tx) {
            auto present = pv::search::searchIndexPresent(tx.value());
            tx->rollback();
            if (present && present.value()) (void)pv::search::catchUpSearchIndex(conn);
        }
    }

    for (const QString& line : summaryLines(summary))
        printLine(line);
    // A data folder made for the log is the user's alone, as the window makes it.
    (void)pv::settings::createPrivateFolder(db.dataFolder);
    const auto log = appendImportLog(db.dataFolder, summary);
    if (!log)
        std::fprintf(stderr, "postvault-cli import: %s\n", qPrintable(errorLine(log.errorValue())));
    if (summary.fatal) return reportError("import", *summary.fatal);
    if (summary.cancelled) return ExitFailed;
    if (summary.counts.kept() == 0) {
        std::fprintf(stderr, "postvault-cli import: %s\n",
                     "取り込めたメールがありません (no message was imported)");
        return ExitFailed;
    }
    return summary.counts.refused == 0 ? ExitOk : ExitFailed;
}

} // namespace

PV_CLI_COMMAND(
    "import",
    "import PATH... [--db DB] [--host HOST] [--user USER] [--ini FILE] [--batch N] [--jobs N]",
    "import mail files, mbox files, Outlook .pst/.ost files, Maildir folders and folder trees",
    runImportCommand)
