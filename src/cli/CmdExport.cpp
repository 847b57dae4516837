// postvault-cli export [--db DB] --id ID --date DATE [--force] (OUT | --dir DIR [--template T]):
// writes one stored message file, bytes unchanged, to OUT or into DIR under the name the
// window's export proposes (the template, "[Subject]_[DateTime]" by default). An existing
// entry (a file, or a link, even one that points nowhere) is replaced only with --force, and
// then only once the new file is complete; a link is replaced itself, never written through.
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

int runExport(const QStringList& args) {
    const auto a = parseCommandLine(args,
                                    {{"--db"},
                                     {"--host"},
                                     {"--user"},
                                     {"--id", OptionKind::Text, true},
                                     {"--date", OptionKind::Text, true},
                                     {"--dir"},
                                     {"--template"},
                                     {"--force", OptionKind::Flag}},
                                    {0, 1, "OUT"});
    if (!a) return reportUsage("export", a.error());
    const QString id = a->value(QStringLiteral("--id"));
    const QString dir = a->value(QStringLiteral("--dir"));
    const bool toDir = a->has(QStringLiteral("--dir"));
    const QString out = a->positional.value(0);
    if (toDir && !out.isEmpty())
        return reportUsage("export", QStringLiteral("give OUT or --dir, not both"));
    if (!toDir && out.isEmpty())
        return reportUsage("export", QStringLiteral("missing OUT or --dir"));
    if (toDir && dir.isEmpty()) return reportUsage("export", QStringLiteral("--dir is empty"));
    if (!toDir && a->has(QStringLiteral("--template")))
        return reportUsage("export", QStringLiteral("--template goes with --dir"));
    const auto when = cliMessageDateOption(*a);
    if (!when) return reportUsage("export", when.error());
    const auto db = cliDatabaseFor(*a, DatabaseUse::Read); // no database yet: say so
    if (!db) return reportError("export", db.errorValue());
    Connection conn(db->params);
    QString target = out;
    if (toDir) {
        auto record = readStoredRecord(conn, id, *when);
        if (!record) return reportError("export", record.errorValue());
        const QString tmpl = a->has(QStringLiteral("--template"))
                                 ? a->value(QStringLiteral("--template"))
                                 : kDefaultExportTemplate;
        target = QDir(dir).filePath(
            proposedExportName(tmpl, record->Message_Subject, *when, record->SourceFile));
    }
    const bool force = a->has(QStringLiteral("--force"));
    auto r = exportStoredFile(conn, id, *when, target,
                              force ? ExistingTarget::Replace : ExistingTarget::Keep);
    if (!r && r.errorCode() == pv::ErrorCode::Exists &&
        r.error() == kExportTargetExists.arg(target))
        return reportError(
            "export",
            pv::makeError(
                pv::ErrorCode::Exists,
                QStringLiteral("ファイルが既にあります (--force で置き換えます): %1").arg(target)));
    if (!r) return reportError("export", r.errorValue());
    printLine(QStringLiteral("exported: %1 (%2 bytes)").arg(target).arg(r->size));
    return ExitOk;
}

} // namespace

PV_CLI_COMMAND("export",
               "export [--db DB] [--host HOST] [--user USER] --id ID --date \"yyyy/mm/dd "
               "hh:nn:ss\" [--force] (OUT | --dir DIR [--template T])",
               "write a stored message file unchanged (an existing file only with --force)",
               runExport)
