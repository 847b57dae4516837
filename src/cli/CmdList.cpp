// postvault-cli list [--db DB] [--host HOST] [--user USER] [--limit N] [--format text|json]:
// the stored messages (the columns of MAIL_VIEW without MAILBODY), newest first, written as
// the rows are read: one JSON object a line, or aligned columns with --format text.
#include "cli/CliArguments.h"
#include "cli/CliDatabase.h"
#include "cli/CliOutput.h"
#include "cli/CommandRegistry.h"
#include "core/store/StoredListCursor.h"

#include <cstdio>

namespace {

using namespace pv::store;
using namespace pv::cli;

int runList(const QStringList& args) {
    const auto a = parseCommandLine(
        args, databaseOptions({{"--limit", OptionKind::Number}, formatOption()}), {});
    if (!a) return reportUsage("list", a.error());
    const auto format = outputFormatOf(*a);
    if (!format) return reportUsage("list", format.error());
    const qint64 limit = a->number(QStringLiteral("--limit"), -1);
    const auto db = cliDatabaseFor(*a, DatabaseUse::Read);
    if (!db) return reportError("list", db.errorValue());
    Connection conn(db->params);
    auto cursor = StoredListCursor::open(conn);
    if (!cursor) return reportError("list", cursor.errorValue());
    if (*format == OutputFormat::Text) {
        const QByteArray heading = mailListTextHeader();
        std::fwrite(heading.constData(), 1, size_t(heading.size()), stdout);
    }
    qint64 left = limit;
    while (!cursor->atEnd() && left != 0) {
        QByteArray page;
        auto n = cursor->fetch(left < 0 ? kListPageRows : int(qMin<qint64>(left, kListPageRows)),
                               [&](const Cursor& c) {
                                   page += mailListLine(mailViewRowFrom(c), *format);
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

PV_CLI_COMMAND("list", "list " PV_CLI_DB_USAGE " [--limit N] " PV_CLI_FORMAT_USAGE,
               "stored messages, newest first (JSON lines, or columns with --format text)", runList)
