// postvault-cli export --db PATH [--host HOST] [--user USER] --id ID
// --date "yyyy/mm/dd hh:nn:ss" [--force] OUT: writes one stored message file, bytes unchanged.
// An existing OUT is replaced only with --force.
#include "cli/CliArguments.h"
#include "cli/CommandRegistry.h"
#include "core/message/MessageDate.h"
#include "core/store/ConnectionRules.h"
#include "core/store/StoredMessages.h"

#include <QFileInfo>

namespace {

using namespace pv::store;
using namespace pv::cli;

int runExport(const QStringList& args) {
    const auto a = parseCommandLine(args,
                                    {{"--db", OptionKind::Text, true},
                                     {"--host"},
                                     {"--user"},
                                     {"--id", OptionKind::Text, true},
                                     {"--date", OptionKind::Text, true},
                                     {"--force", OptionKind::Flag}},
                                    {1, 1, "OUT"});
    if (!a) return reportUsage("export", a.error());
    const QString db = a->value(QStringLiteral("--db")), host = a->value(QStringLiteral("--host"));
    const QString user = a->value(QStringLiteral("--user")), id = a->value(QStringLiteral("--id"));
    const QString date = a->value(QStringLiteral("--date"));
    const QString out = a->positional.first();
    const auto when = pv::message::parseMessageDate(date);
    if (!when)
        return reportUsage(
            "export", QStringLiteral("--date needs \"yyyy/mm/dd hh:nn:ss\", not '%1'").arg(date));
    const QFileInfo target(out);
    if (target.isDir())
        return reportError("export", pv::makeError(pv::ErrorCode::Exists,
                                                   QStringLiteral("フォルダーです: %1").arg(out)));
    if (target.exists() && !a->has(QStringLiteral("--force")))
        return reportError(
            "export",
            pv::makeError(
                pv::ErrorCode::Exists,
                QStringLiteral("ファイルが既にあります (--force で置き換えます): %1").arg(out)));
    Connection conn(cliConnectionParams(host, db, user));
    auto r = exportStoredFile(conn, id, *when, out);
    if (!r) return reportError("export", r.errorValue());
    printLine(QStringLiteral("exported: %1 (%2 bytes)").arg(out).arg(r->size));
    return ExitOk;
}

} // namespace

PV_CLI_COMMAND("export",
               "export --db PATH [--host HOST] [--user USER] --id ID --date \"yyyy/mm/dd "
               "hh:nn:ss\" [--force] OUT",
               "write a stored message file unchanged (replaces OUT only with --force)", runExport)
