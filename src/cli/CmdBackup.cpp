// postvault-cli backup SRC... --to DIR [--id TEXT] [--delimiter _|-|スペース|無し]
// [--date yyyymmdd] [--host HOST] [--force]: copies files into the backup folder under the
// renaming rule; Firebird databases are copied consistently (through the server on HOST when
// given). One line per source, then the summary; exit code 1 when any copy failed or a named
// source is missing. What the run repaired of a killed earlier run (a database left frozen,
// temporary copies) is reported on "note:" lines.
//
// POSTVAULT_TEST_BACKUP_PAUSE=STEP (attached, begin-issued, frozen, copying, copied,
// released) stops the run at that step of a database copy until it is killed: the crash
// tests kill it there.
#include "cli/CliArguments.h"
#include "cli/CommandRegistry.h"
#include "core/backup/BackupRun.h"
#include "core/store/PasswordSource.h"

#include <QDate>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace {

using namespace pv::backup;
using namespace pv::cli;

// Gives the index that delimiterForChoice expects, or -1 for a text that is not a choice. A single
// blank and the word スペース both give 2. An empty text gives -1, so having no delimiter must be
// asked for as 無し.
int delimiterChoice(const QString& text) {
    if (text == QLatin1String("_")) return 0;
    if (text == QLatin1String("-")) return 1;
    if (text == QLatin1String(" ") || text == QStringLiteral("スペース")) return 2;
    if (text == QStringLiteral("無し")) return 3;
    return -1;
}

const char* stepName(BackupStep step) {
    switch (step) {
    case BackupStep::Attached:
        return "attached";
    case BackupStep::BeginIssued:
        return "begin-issued";
    case BackupStep::Frozen:
        return "frozen";
    case BackupStep::Copying:
        return "copying";
    case BackupStep::Copied:
        return "copied";
    case BackupStep::Released:
        return "released";
    }
    return "";
}

CopyHooks cliHooks() {
    CopyHooks hooks;
    hooks.note = [](const QString& text) { printLine(QStringLiteral("note: ") + text); };
    const QByteArray pauseAt = qgetenv("POSTVAULT_TEST_BACKUP_PAUSE");
    if (!pauseAt.isEmpty())
        hooks.reached = [pauseAt](BackupStep step) {
            if (pauseAt != stepName(step)) return;
            std::fprintf(stderr, "paused: %s\n", stepName(step));
            std::fflush(stderr);
            for (;;)
                ::pause();
        };
    return hooks;
}

int runBackup(const QStringList& args) {
    const auto parsed = parseCommandLine(args,
                                         {{"--to", OptionKind::Text, true},
                                          {"--id"},
                                          {"--delimiter"},
                                          {"--date"},
                                          {"--host"},
                                          {"--user"},
                                          {"--force", OptionKind::Flag}},
                                         {1, -1, "SRC"});
    if (!parsed) return reportUsage("backup", parsed.error());
    const CliArguments& a = *parsed;
    const bool force = a.has(QStringLiteral("--force"));
    const int choice = delimiterChoice(a.has(QStringLiteral("--delimiter"))
                                           ? a.value(QStringLiteral("--delimiter"))
                                           : QStringLiteral("_"));
    if (choice < 0)
        return reportUsage("backup", QStringLiteral("--delimiter is one of _ - スペース 無し"));
    BatchSettings settings;
    settings.backupFolder = a.value(QStringLiteral("--to"));
    settings.naming.identifier = a.value(QStringLiteral("--id")).trimmed();
    settings.naming.header = !settings.naming.identifier.isEmpty();
    settings.naming.delimiter = delimiterForChoice(choice);
    if (a.has(QStringLiteral("--date"))) {
        settings.naming.footer = true;
        settings.naming.date =
            QDate::fromString(a.value(QStringLiteral("--date")), QStringLiteral("yyyyMMdd"));
        if (!settings.naming.date.isValid())
            return reportUsage("backup", QStringLiteral("'%1' は yyyymmdd の日付ではありません")
                                             .arg(a.value(QStringLiteral("--date"))));
    }
    if (settings.naming.header && !isPlainIdentifier(settings.naming.identifier))
        return reportUsage("backup", kIdentifierNotPlain);
    if (auto r = checkBackupFolder(settings.backupFolder); !r)
        return reportError("backup",
                           pv::makeError(pv::ErrorCode::NotFound,
                                         r.error() + QStringLiteral(": ") + settings.backupFolder));
    DatabaseAccess access;
    access.host = a.value(QStringLiteral("--host"));
    if (a.has(QStringLiteral("--user"))) access.user = a.value(QStringLiteral("--user"));
    access.password = std::make_shared<pv::store::EnvironmentPasswordSource>();
    const QString tool = findNbackupTool();
    const CopyHooks hooks = cliHooks();

    BatchSummary summary;
    for (const QString& source : a.positional) {
        const EntryPlan plan = planEntry(QFileInfo(source).absoluteFilePath(), settings);
        const bool copy =
            plan.step == PlanStep::Copy || (plan.step == PlanStep::AskOverwrite && force);
        if (plan.step == PlanStep::SourceMissing) {
            // A file named on the command line that is not there is an error, not a skip.
            const QString reason = skipReason(plan.step);
            summary.failed.append({plan.source, reason});
            printLine(QStringLiteral("failed: %1 (%2)").arg(source, reason));
            continue;
        }
        if (!copy) {
            const QString reason = plan.step == PlanStep::AskOverwrite
                                       ? QStringLiteral("コピー先が既にあります (--force で上書き)")
                                       : skipReason(plan.step);
            summary.skip(plan, reason);
            printLine(QStringLiteral("skipped: %1 (%2)").arg(source, reason));
            continue;
        }
        if (auto r = copyPlannedEntry(plan, access, tool, hooks); !r) {
            summary.failed.append({plan.source, r.error()});
            printLine(QStringLiteral("failed: %1 (%2)").arg(source, r.error()));
            continue;
        }
        summary.copied << plan.target;
        printLine(QStringLiteral("copied: %1 -> %2").arg(source, plan.destination));
    }
    printLine(summary.text());
    return summary.failed.isEmpty() ? ExitOk : ExitFailed;
}

} // namespace

PV_CLI_COMMAND("backup",
               "backup SRC... --to DIR [--id TEXT] [--delimiter _|-|スペース|無し] "
               "[--date yyyymmdd] [--host HOST] [--user USER] [--force]",
               "copy files and databases into a backup folder under the renaming rule", runBackup)
