// The entry of postvault-cli-commands.so: the commands its Cmd*.cpp files registered.
#include "cli/CommandsModule.h"

extern "C" __attribute__((visibility("default"))) const std::vector<pv::cli::Command>*
pvCliModuleCommands() {
    return &pv::cli::commands();
}
