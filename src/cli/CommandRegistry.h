#pragma once
// postvault-cli subcommands: each Cmd*.cpp file registers one command with PV_CLI_COMMAND.
// Every command ends with one of the exit codes below and reports a failure on standard
// error in one line worded after the error's kind.

#include "core/base/Result.h"

#include <QStringList>
#include <vector>

namespace pv::cli {

// The exit codes of every command.
enum ExitCode : int {
    ExitOk = 0,     // the work was done
    ExitFailed = 1, // the work failed (also: some files of a store were refused)
    ExitUsage = 2,  // the command line does not fit the command; nothing was done
};

struct Command {
    const char* name;
    const char* usage;                   // "record FILE [--ini FILE]"
    const char* summary;                 // what it does, for "postvault-cli help"
    int (*run)(const QStringList& args); // args after the command name; returns the exit code
};

std::vector<Command>& commands();
bool registerCommand(const Command& command);
const Command* findCommand(const QString& name);

// The exit code of an error: ExitUsage for a usage error, ExitFailed for every other kind.
int exitCodeFor(ErrorCode code);
// The word that opens an error line: "not found", "not a mail file", "database error", ...
QString errorKindWord(ErrorCode code);
// The one line an error gives: "KIND: message (detail)", line breaks turned into blanks.
QString errorLine(const Error& error);

// Prints "postvault-cli COMMAND: KIND: message" to standard error; returns exitCodeFor.
int reportError(const char* command, const Error& error);
// Prints "postvault-cli COMMAND: why" and the command's usage line; returns ExitUsage. When
// why is kHelpRequest ("--help" or "-h" on the line) it prints the command's help on
// standard output instead and returns ExitOk.
int reportUsage(const char* command, const QString& why);

// Writes one line to standard error (UTF-8).
void printError(const QString& text);
// Writes text to standard output (UTF-8), adding a line end.
void printLine(const QString& text);

} // namespace pv::cli

#define PV_CLI_CONCAT2(a, b) a##b
#define PV_CLI_CONCAT(a, b) PV_CLI_CONCAT2(a, b)
#define PV_CLI_COMMAND(name, usage, summary, fn)                                                   \
    static const bool PV_CLI_CONCAT(pvCliRegistered_, __LINE__) =                                  \
        ::pv::cli::registerCommand({name, usage, summary, fn});
