// postvault-cli export [--db DB] --id ID --date DATE (OUT | --dir DIR [--template T]):
// writes one stored message file, bytes unchanged, to OUT or into DIR under the name the
// window's export proposes (the template, "[Subject]_[DateTime]" by default). An existing
// file is replaced only once the new one is complete.
#include "cli/CliArguments.h"
#include "cli/CliDatabase.h"
#include "cli/CommandRegistry.h"
#include "core/store/ExportName.h"
#include "core/store/StoredMessages.h"
#include "core/store/StoredRecord.h"

#include <QDir>

namespace {

using namespace pv::store;
using namespace pv::cli;

const QString kUsage = QStringLiteral(
    "usage: postvault-cli export [--db DB] [--host HOST] --id ID --date \"yyyy/mm/dd hh:nn:ss\" "
    "(OUT | --dir DIR [--template T])");

int runExport(const QStringList& args) {
    const CliArguments a =
        parseArguments(args, {"--db", "--host", "--user", "--id", "--date", "--dir", "--template"});
    const QString id = a.value(QStringLiteral("--id"));
    const QString date = a.value(QStringLiteral("--date"));
    const QString dir = a.value(QStringLiteral("--dir"));
    const bool toDir = a.has(QStringLiteral("--dir"));
    const QString out = a.positional.value(0);
    if (!a.has(QStringLiteral("--id")) || date.isEmpty() || !a.unknown.isEmpty() ||
        toDir == !out.isEmpty() || a.positional.size() > 1 ||
        (!toDir && a.has(QStringLiteral("--template"))) || (toDir && dir.isEmpty())) {
        printError(kUsage);
        return 2;
    }
    const auto when = cliMessageDate(date);
    if (!when) {
        printError(QStringLiteral("'%1' は正しい日付と時刻ではありません").arg(date));
        return 2;
    }
    Connection conn(cliDatabase(a).params);
    QString target = out;
    if (toDir) {
        auto record = readStoredRecord(conn, id, *when);
        if (!record) {
            printError(record.error());
            return 1;
        }
        const QString tmpl = a.has(QStringLiteral("--template"))
                                 ? a.value(QStringLiteral("--template"))
                                 : kDefaultExportTemplate;
        target = QDir(dir).filePath(
            proposedExportName(tmpl, record->Message_Subject, *when, record->SourceFile));
    }
    auto r = exportStoredFile(conn, id, *when, target);
    if (!r) {
        printError(r.error());
        return 1;
    }
    printLine(QStringLiteral("exported: %1 (%2 bytes)").arg(target).arg(r->size));
    return 0;
}

} // namespace

PV_CLI_COMMAND("export",
               "export [--db DB] --id ID --date DATE (OUT | --dir DIR [--template T])   write a "
               "stored message file",
               runExport)
