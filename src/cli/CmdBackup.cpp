// postvault-cli backup SRC... --to DIR [--id TEXT] [--delimiter _|-|スペース|無し]
// [--date yyyymmdd] [--host HOST] [--force]: copies files into the backup folder under the
// renaming rule; Firebird databases are copied consistently (through the server on HOST when
// given). One line per source, then the summary; exit code 1 when any copy failed.
#include "cli/CliArguments.h"
#include "cli/CommandRegistry.h"
#include "core/backup/BackupRun.h"
#include "core/store/PasswordSource.h"

#include <QDate>
#include <QFileInfo>

namespace {

using namespace pv::backup;
using namespace pv::cli;

const QString kUsage = QStringLiteral(
    "usage: postvault-cli backup SRC... --to DIR [--id TEXT] [--delimiter _|-|スペース|無し] "
    "[--date yyyymmdd] [--host HOST] [--force]");

int delimiterChoice(const QString& text) {
    if (text == QLatin1String("_")) return 0;
    if (text == QLatin1String("-")) return 1;
    if (text == QLatin1String(" ") || text == QStringLiteral("スペース")) return 2;
    if (text == QStringLiteral("無し")) return 3;
    return -1;
}

int runBackup(const QStringList& args) {
    const CliArguments a =
        parseArguments(args, {"--to", "--id", "--delimiter", "--date", "--host", "--user"});
    QStringList flags = a.unknown;
    const bool force = flags.removeAll(QStringLiteral("--force")) > 0;
    const int choice = delimiterChoice(a.has(QStringLiteral("--delimiter"))
                                           ? a.value(QStringLiteral("--delimiter"))
                                           : QStringLiteral("_"));
    if (!flags.isEmpty() || a.positional.isEmpty() || !a.has(QStringLiteral("--to")) ||
        choice < 0) {
        printError(kUsage);
        return 2;
    }
    BatchSettings settings;
    settings.backupFolder = a.value(QStringLiteral("--to"));
    settings.naming.identifier = a.value(QStringLiteral("--id")).trimmed();
    settings.naming.header = !settings.naming.identifier.isEmpty();
    settings.naming.delimiter = delimiterForChoice(choice);
    if (a.has(QStringLiteral("--date"))) {
        settings.naming.footer = true;
        settings.naming.date =
            QDate::fromString(a.value(QStringLiteral("--date")), QStringLiteral("yyyyMMdd"));
        if (!settings.naming.date.isValid()) {
            printError(QStringLiteral("'%1' は yyyymmdd の日付ではありません")
                           .arg(a.value(QStringLiteral("--date"))));
            return 2;
        }
    }
    if (settings.naming.header && !isPlainIdentifier(settings.naming.identifier)) {
        printError(kIdentifierNotPlain);
        return 2;
    }
    if (auto r = checkBackupFolder(settings.backupFolder); !r) {
        printError(r.error() + QStringLiteral(": ") + settings.backupFolder);
        return 1;
    }
    DatabaseAccess access;
    access.host = a.value(QStringLiteral("--host"));
    if (a.has(QStringLiteral("--user"))) access.user = a.value(QStringLiteral("--user"));
    access.password = std::make_shared<pv::store::EnvironmentPasswordSource>();
    const QString tool = findNbackupTool();

    BatchSummary summary;
    for (const QString& source : a.positional) {
        const EntryPlan plan = planEntry(QFileInfo(source).absoluteFilePath(), settings);
        const bool copy =
            plan.step == PlanStep::Copy || (plan.step == PlanStep::AskOverwrite && force);
        if (!copy) {
            const QString reason = plan.step == PlanStep::AskOverwrite
                                       ? QStringLiteral("コピー先が既にあります (--force で上書き)")
                                       : skipReason(plan.step);
            summary.skip(plan, reason);
            printLine(QStringLiteral("skipped: %1 (%2)").arg(source, reason));
            continue;
        }
        if (auto r = copyPlannedEntry(plan, access, tool, {}); !r) {
            summary.failed.append({plan.source, r.error()});
            printLine(QStringLiteral("failed: %1 (%2)").arg(source, r.error()));
            continue;
        }
        summary.copied << plan.target;
        printLine(QStringLiteral("copied: %1 -> %2").arg(source, plan.destination));
    }
    printLine(summary.text());
    return summary.failed.isEmpty() ? 0 : 1;
}

} // namespace

PV_CLI_COMMAND("backup",
               "backup SRC... --to DIR [--id TEXT] [--delimiter _|-|スペース|無し] "
               "[--date yyyymmdd] [--host HOST] [--force]   copy database files to a backup folder",
               runBackup)
