#pragma once
// The database a command works on: --db (with --host and --user) when given, otherwise the
// database of the settings in force ([MailDB] Server and DBPath of the data folder's
// settings file, the data folder's first database when no path is set), as the window uses.

#include "cli/CliArguments.h"
#include "core/store/Connection.h"

#include <QDateTime>
#include <optional>

namespace pv::cli {

struct CliDatabase {
    store::ConnectionParams params;
    QString description; // for messages: the path, or host:path
};

CliDatabase cliDatabase(const CliArguments& args);

// The connection a command opens: embedded for a bare path, a server with --host; the server
// password comes from PV_DB_PASSWORD.
store::ConnectionParams cliConnectionParams(const QString& host, const QString& path,
                                            const QString& user);

// "yyyy/mm/dd hh:nn:ss" (or the date alone) as given to --date; nullopt when it is not a date.
std::optional<QDateTime> cliMessageDate(const QString& text);

// The --date of a command that names one stored message; a text that is not a date is a
// usage error saying what --date takes.
Result<QDateTime> cliMessageDateOption(const CliArguments& args);

} // namespace pv::cli
