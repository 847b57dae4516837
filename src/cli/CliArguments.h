#pragma once
// Options of the postvault-cli commands: "--name VALUE" pairs for the names a command takes,
// everything else positional; an unknown "--" word is kept apart so a command can refuse it.

#include "core/store/Connection.h"

#include <QHash>
#include <QStringList>
#include <initializer_list>

namespace pv::cli {

struct CliArguments {
    QHash<QString, QString> options; // "--db" -> value
    QStringList positional;
    QStringList unknown; // "--" words that are not options of the command, or lack a value

    bool has(const QString& name) const { return options.contains(name); }
    QString value(const QString& name) const { return options.value(name); }
};

CliArguments parseArguments(const QStringList& args,
                            std::initializer_list<const char*> valueOptions);

// The connection a command opens: embedded for a bare path, a server with --host; the server
// password comes from PV_DB_PASSWORD.
store::ConnectionParams cliConnectionParams(const QString& host, const QString& path,
                                            const QString& user);

} // namespace pv::cli
