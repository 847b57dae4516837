// postvault-cli list [--db DB] [--host HOST] [--user USER] [--limit N]: one JSON object per
// stored message (the columns of MAIL_VIEW without MAILBODY), newest first, written as the
// rows are read.
#include "cli/CliArguments.h"
#include "cli/CliDatabase.h"
#include "cli/CliRowJson.h"
#include "cli/CommandRegistry.h"
#include "core/store/StoredListCursor.h"

#include <cstdio>

namespace {

using namespace pv::store;
using namespace pv::cli;

int runList(const QStringList& args) {
    const auto a = parseCommandLine(
        args, {{"--db"}, {"--host"}, {"--user"}, {"--limit", OptionKind::Number}}, {});
    if (!a) return reportUsage("list", a.error());
    const qint64 limit = a->number(QStringLiteral("--limit"), -1);
    const CliDatabase db = cliDatabase(*a);
    Connection conn(db.params);
    auto cursor = StoredListCursor::open(conn);
    if (!cursor) return reportError("list", cursor.errorValue());
    qint64 left = limit;
    while (!cursor->atEnd() && left != 0) {
        QByteArray page;
        auto n = cursor->fetch(left < 0 ? kListPageRows : int(qMin<qint64>(left, kListPageRows)),
                               [&](const Cursor& c) {
                                   page += mailViewRowJson(mailViewRowFrom(c)) + '\n';
                                   return true;
                               });
        if (!n) return reportError("list", n.errorValue());
        if (left > 0) left -= n.value();
        std::fwrite(page.constData(), 1, size_t(page.size()), stdout);
        std::fflush(stdout);
    }
    return ExitOk;
}

} // namespace

PV_CLI_COMMAND("list", "list [--db DB] [--host HOST] [--user USER] [--limit N]",
               "stored messages as JSON lines, newest first", runList)
