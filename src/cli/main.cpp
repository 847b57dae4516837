// postvault-cli: the command-line companion over the same core as the window.
#include "cli/CliDocs.h"
#include "cli/CommandRegistry.h"
#include "cli/CommandsModule.h"
#include "cli/DocsGenerator.h"
#include "core/settings/DataFolder.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

using pv::cli::Command;

// The program's own commands and, when needed, those of the commands module, by name.
std::vector<Command> withModuleCommands(QString* error) {
    // This is a separate vector, so appending and sorting leave the registry's own list as it was.
    std::vector<Command> all = pv::cli::commands();
    // A null result is not fatal: the program's own commands still come back, and main reads the
    // error text to choose the exit code.
    if (const std::vector<Command>* more = pv::cli::loadCommandsModule(error))
        all.insert(all.end(), more->begin(), more->end());
    // Names compare byte by byte, so uppercase sorts before lowercase, and equal names end up in
    // no fixed order.
    std::sort(all.begin(), all.end(),
              [](const auto& a, const auto& b) { return qstrcmp(a.name, b.name) < 0; });
    return all;
}

// The caller picks the output function, so the same text serves as requested help and as the
// answer to a missing command.
void printHelp(const std::vector<Command>& list, void (*print)(const QString&)) {
    print(QStringLiteral("usage: postvault-cli COMMAND [ARGS...]\n"
                         "       postvault-cli COMMAND --help | --help | --version"));
    // Both texts go into one arg() call, so a "%1" or "%2" inside a usage string is not
    // substituted again.
    for (const auto& c : list)
        print(QStringLiteral("  %1\n      %2")
                  .arg(QString::fromUtf8(c.usage), QString::fromUtf8(c.summary)));
    print(QStringLiteral("exit codes: 0 done, 1 failed, 2 usage error"));
}

bool isOneOf(const QString& word, const char* a, const char* b) {
    return word == QLatin1String(a) || word == QLatin1String(b);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Postvault"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PV_PROJECT_VERSION));
    QStringList args = QCoreApplication::arguments().mid(1);
    // Only the first word counts, and the answer comes before the data folder or the commands
    // module is touched.
    if (!args.isEmpty() && isOneOf(args.first(), "--version", "-V")) {
        pv::cli::printLine(QStringLiteral("postvault-cli (Postvault) " PV_PROJECT_VERSION));
        return pv::cli::ExitOk;
    }
    // A data folder an older version left readable by others is owner-only again.
    {
        auto locations = pv::settings::DataLocations::fromSystem();
        locations.exeName = QStringLiteral("postvault");
        pv::settings::restrictOwnDataFolder(pv::settings::resolveDataFolder(locations));
    }
    const bool help = !args.isEmpty() && (args.first() == QLatin1String("help") ||
                                          isOneOf(args.first(), "--help", "-h"));
    if (help) args.removeFirst();
    // "help COMMAND" is "COMMAND --help".
    const QString name = args.isEmpty() ? QString() : args.takeFirst();
    // For "help X Y", name is X and args becomes just "--help"; Y is dropped.
    if (help && !name.isEmpty()) args = QStringList{QStringLiteral("--help")};
    // Commands found here run without loading the module, so a module that fails to load cannot
    // stop them.
    if (const Command* own = name.isEmpty() ? nullptr : pv::cli::findCommand(name))
        return own->run(args);

    QString moduleError;
    const std::vector<Command> all = withModuleCommands(&moduleError);
    if (!moduleError.isEmpty())
        pv::cli::printError(
            QStringLiteral("postvault-cli: the commands module cannot be loaded: %1")
                .arg(moduleError));
    // The build's manual pages and completion, never without the module's commands.
    if (name == QLatin1String("--generate"))
        return moduleError.isEmpty() ? pv::cli::writeGeneratedFile(all, args) : pv::cli::ExitFailed;
    if (name.isEmpty()) {
        printHelp(all, help ? pv::cli::printLine : pv::cli::printError);
        // Requested help still lists what could be gathered, but the exit code reports a module
        // that did not load.
        if (help) return moduleError.isEmpty() ? pv::cli::ExitOk : pv::cli::ExitFailed;
        return pv::cli::ExitUsage;
    }
    for (const Command& c : all)
        if (name == QLatin1String(c.name)) return c.run(args);
    // This must precede the "unknown command" message: without the module, the name cannot be
    // called unknown, and the load error is already printed.
    if (!moduleError.isEmpty()) return pv::cli::ExitFailed;
    pv::cli::printError(QStringLiteral("postvault-cli: unknown command %1").arg(name));
    pv::cli::printError(QStringLiteral("usage: postvault-cli COMMAND [ARGS...] (postvault-cli "
                                       "help lists the commands)"));
    return pv::cli::ExitUsage;
}
