#pragma once
// What "postvault-cli COMMAND --help", the manual pages and the shell completion say about a
// command. The options of a command are the ones its usage line names, so a command's help
// follows its usage; the texts below explain options and commands by name.

#include "cli/CommandRegistry.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace pv::cli {

// The options a usage line names ("--db", "--host", ...), each once, in order.
QStringList optionsInUsage(const char* usage);
// The value an option takes in a usage line ("DB" for "--db DB"); empty for a flag.
QString optionValueInUsage(const char* usage, const QString& option);

// One sentence on what the option does for the command; empty when there is none.
QString optionText(const QString& command, const QString& option);
// A paragraph on the command beyond its summary; empty when there is none.
QString commandDetails(const QString& command);

// The words an option's value completes from ("text", "json" for --format); empty for a
// free value. A file option is told apart by optionTakesFile / optionTakesFolder.
QStringList optionChoices(const QString& command, const QString& option);
bool optionTakesFile(const QString& command, const QString& option);
bool optionTakesFolder(const QString& command, const QString& option);
// The words of a command's first positional argument when it is a choice
// ("create", "update", ... for search-index); empty otherwise.
QStringList positionalChoices(const QString& command);

// The keys of one JSON line of list and search (the columns of MAIL_VIEW but MAILBODY), in
// the order they are written, with what each holds.
const std::vector<std::pair<const char*, const char*>>& mailViewJsonKeys();
// The keys of the JSON object of show and record, with what each holds.
const std::vector<std::pair<const char*, const char*>>& recordJsonKeys();

// The whole help of one command: usage, summary, details, its options.
QString commandHelpText(const Command& command);

} // namespace pv::cli
