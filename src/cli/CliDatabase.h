#pragma once
// The database a command works on: --db (with --host and --user) when given, otherwise the
// database of the settings in force ([MailDB] Server and DBPath of the data folder's
// settings file, the data folder's first database when no path is set), as the window uses.
// Every database command takes the same three options (databaseOptions, PV_CLI_DB_USAGE).

#include "cli/CliArguments.h"
#include "core/store/Connection.h"

#include <QDateTime>
#include <initializer_list>
#include <optional>

namespace pv::cli {

// The usage text of the database options, for a command's usage line.
#define PV_CLI_DB_USAGE "[--db DB] [--host HOST] [--user USER]"

// --db, --host and --user, followed by the command's own options.
std::vector<OptionSpec> databaseOptions(std::initializer_list<OptionSpec> more = {});

struct CliDatabase {
    store::ConnectionParams params;
    QString description;       // for messages: the path, or host:path
    bool defaultPlace = false; // the data folder's first database: nothing named one
    QString dataFolder;        // the data folder in force
};

CliDatabase cliDatabase(const CliArguments& args);

enum class DatabaseUse { Read, Write };

// cliDatabase, made ready for the use. An embedded database file that is not there is "not
// found" with how to make one, except that a writing command at the default place first
// creates the data folder (owner-only) and the database, as the window's first start does.
Result<CliDatabase> cliDatabaseFor(const CliArguments& args, DatabaseUse use);

// The data folder for this start (resolveDataFolder for the program "postvault").
QString cliDataFolder();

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
