#pragma once
// The manual pages postvault(1) and postvault-cli(1) and the bash completion of postvault-cli,
// written at build time from the command registry, so they name every command and option
// the program has ("postvault-cli --generate KIND FILE", KIND one of man-cli, man-app,
// bash-completion).

#include "cli/CommandRegistry.h"

#include <QString>
#include <vector>

namespace pv::cli {

QString cliManualPage(const std::vector<Command>& commands);
QString appManualPage();
QString bashCompletion(const std::vector<Command>& commands);

// args: KIND FILE. Writes the file (UTF-8); the exit code of the run.
int writeGeneratedFile(const std::vector<Command>& commands, const QStringList& args);

} // namespace pv::cli
