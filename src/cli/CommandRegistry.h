#pragma once
// postvault-cli subcommands: each Cmd*.cpp file registers one command with PV_CLI_COMMAND.

#include <QStringList>
#include <vector>

namespace pv::cli {

struct Command {
    const char* name;
    const char* usage;                   // one line shown by "postvault-cli help"
    int (*run)(const QStringList& args); // args after the command name; returns the exit code
};

std::vector<Command>& commands();
bool registerCommand(const Command& command);

// Writes one line to standard error (UTF-8).
void printError(const QString& text);
// Writes text to standard output (UTF-8), adding a line end.
void printLine(const QString& text);

} // namespace pv::cli

#define PV_CLI_CONCAT2(a, b) a##b
#define PV_CLI_CONCAT(a, b) PV_CLI_CONCAT2(a, b)
#define PV_CLI_COMMAND(name, usage, fn)                                                            \
    static const bool PV_CLI_CONCAT(pvCliRegistered_, __LINE__) =                                  \
        ::pv::cli::registerCommand({name, usage, fn});
