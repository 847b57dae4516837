#pragma once
// Most postvault-cli commands live in the module postvault-cli-commands.so (beside the program
// in the build tree, under lib/postvault when installed):
// they bring the mail, database, PGP and sending libraries, whose loading alone takes about
// 15 ms. The program itself holds the commands that need only Qt Core and light core code
// (tnef), so those start in a few milliseconds; the module is loaded only when a command the
// program does not hold is asked for, or for the list of all commands.

#include "cli/CommandRegistry.h"

#include <QString>
#include <vector>

namespace pv::cli {

// The module's one exported function: the commands it registered.
inline constexpr const char kCommandsModuleEntry[] = "pvCliModuleCommands";
using CommandsModuleEntry = const std::vector<Command>* (*)();

// Loads the module from the program's own files (lib/postvault of the installed prefix, or
// beside the program in the build tree; never from a search path); nullptr with the loader's
// reason in *error when it is missing or unusable.
const std::vector<Command>* loadCommandsModule(QString* error);

} // namespace pv::cli
