// postvault-cli store [--db PATH] [--host HOST] [--user USER] [--ini FILE] [--batch N]
//                    [--jobs N] [--files-from LIST] FILE...
// Stores each mail file as the store action does, through the same pipeline as import (one
// reader, each key pair to one writer, crash recovery, checked temporary files); one line
// per file once its batch is committed: "stored: FILE", "updated: FILE", "unchanged: FILE"
// (stored before with the same bytes) or "refused: FILE: reason". With --jobs above 1 the
// lines come in the order the batches are committed. The server password comes from the
// environment variable PV_DB_PASSWORD. LIST names one file per line ("-": standard input),
// for more files than a command line holds. Each batch of N files (1 by default) is one
// transaction; SIGINT or SIGTERM ends the run between files.
#include "cli/CliArguments.h"
#include "cli/CliDatabase.h"
#include "cli/CliRecord.h"
#include "cli/CommandRegistry.h"
#include "core/import/ImportLog.h"
#include "core/import/ImportRun.h"
#include "core/search/SearchIndex.h"
#include "core/store/ConnectionRules.h"
#include "core/store/IndexRow.h"
#include "core/store/TerminationSignals.h"

#include <QFile>
#include <atomic>
#include <cstdio>

namespace {

using namespace pv::store;
using namespace pv::cli;
using pv::import::ImportOutcome;

QString describe(const ImportOutcome& o) {
    const QString& file = o.where.file;
    QString line;
    switch (o.kind) {
    case ImportOutcome::Stored:
        line = QStringLiteral("stored: %1").arg(file);
        break;
    case ImportOutcome::Updated:
        line = QStringLiteral("updated: %1").arg(file);
        break;
    case ImportOutcome::Unchanged:
        return QStringLiteral("unchanged: %1").arg(file);
    case ImportOutcome::Refused:
    case ImportOutcome::Skipped:
        return QStringLiteral("refused: %1: %2").arg(pv::import::refusalPlace(o.where), o.where.reason);
    }
    if (!o.cutFields.isEmpty()) line += QLatin1Char(' ') + cutFieldsNote(o.cutFields);
    return line;
}

// One file name per line; empty lines are skipped.
pv::Result<QStringList> readFileList(const QString& listPath) {
    QFile in;
    const bool ok = listPath == QLatin1String("-")
                        ? in.open(stdin, QIODevice::ReadOnly)
                        : (in.setFileName(listPath), in.open(QIODevice::ReadOnly));
    if (!ok)
        return pv::makeError(pv::ErrorCode::Io,
                             QStringLiteral("ファイルを開けません: %1").arg(listPath));
    QStringList files;
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty()) files.append(QFile::decodeName(line));
    }
    return files;
}

int runStore(const QStringList& args) {
    const auto a = parseCommandLine(args,
                                    {{"--db"},
                                     {"--host"},
                                     {"--user"},
                                     {"--ini", OptionKind::ExistingFile},
                                     {"--batch", OptionKind::Number, false, 1},
                                     {"--jobs", OptionKind::Number, false, 1},
                                     {"--files-from", OptionKind::Text}},
                                    {0, -1, "FILE"});
    if (!a) return reportUsage("store", a.error());
    QStringList files = a->positional;
    if (a->has(QStringLiteral("--files-from"))) {
        auto listed = readFileList(a->value(QStringLiteral("--files-from")));
        if (!listed) return reportError("store", listed.errorValue());
        files += listed.value();
    }
    if (files.isEmpty()) return reportUsage("store", QStringLiteral("missing FILE"));

    // At the default place the first store makes the data folder and the database.
    const auto found = cliDatabaseFor(*a, DatabaseUse::Write);
    if (!found) return reportError("store", found.errorValue());
    const CliDatabase& db = found.value();
    ConnectionParams params = db.params;
    params.bypassFileCache = true; // a run of many stores: see ConnectionParams
    {
        Connection probe(params); // a clear error before any work starts
        if (auto r = probe.open(); !r) return reportError("store", r.errorValue());
    }
    static std::atomic<bool> cancelled{false};
    cancelOnTerminationSignals(&cancelled);

    pv::import::ImportOptions options;
    options.mailAccounts = mailAccountsFromSettings(a->value(QStringLiteral("--ini")));
    options.batchSize = int(a->number(QStringLiteral("--batch"), 1));
    options.deriveMissingIds = false; // storing named files keeps the store's rule
    // Several connections only pay when there are batches to share.
    const qint64 batches = (files.size() + options.batchSize - 1) / options.batchSize;
    options.jobs = int(qBound<qint64>(1, a->number(QStringLiteral("--jobs"), 1), qMin<qint64>(64, batches)));

    pv::import::ImportHooks hooks;
    hooks.cancelled = [] { return cancelled.load(); };
    hooks.outcome = [](const ImportOutcome& o) {
        printLine(describe(o));
        std::fflush(stdout);
    };
    const auto summary = pv::import::runImport(params, files, options, hooks);
    // The body search index's trigger noted every stored message; the index is brought up to
    // date once for the whole run. A missing or busy index is left to the next search.
    {
        Connection conn(params);
        if (auto tx = conn.begin(); tx) {
            auto present = pv::search::searchIndexPresent(tx.value());
            tx->rollback();
            if (present && present.value()) (void)pv::search::catchUpSearchIndex(conn);
        }
    }
    if (summary.fatal) return reportError("store", *summary.fatal);
    if (summary.cancelled) {
        printLine(pv::import::cancelledLine(summary));
        return ExitFailed;
    }
    return summary.counts.refused == 0 && summary.counts.skipped == 0 ? ExitOk : ExitFailed;
}

} // namespace

PV_CLI_COMMAND("store",
               "store [--db PATH] [--host HOST] [--user USER] [--ini FILE] [--batch N] [--jobs N] "
               "[--files-from LIST] FILE...",
               "store mail files in the database, one line per file", runStore)
