// postvault-cli: the command-line companion over the same core as the window.
#include "cli/CommandRegistry.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

void printHelp(void (*print)(const QString&)) {
    print(QStringLiteral("usage: postvault-cli COMMAND [ARGS...]"));
    for (const auto& c : pv::cli::commands())
        print(QStringLiteral("  %1\n      %2")
                  .arg(QString::fromUtf8(c.usage), QString::fromUtf8(c.summary)));
    print(QStringLiteral("exit codes: 0 done, 1 failed, 2 usage error"));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Postvault"));
    QStringList args = QCoreApplication::arguments().mid(1);
    auto& list = pv::cli::commands();
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return qstrcmp(a.name, b.name) < 0; });
    if (args.isEmpty()) {
        printHelp(pv::cli::printError);
        return pv::cli::ExitUsage;
    }
    if (args.first() == QLatin1String("help") || args.first() == QLatin1String("--help")) {
        printHelp(pv::cli::printLine);
        return pv::cli::ExitOk;
    }
    const QString name = args.takeFirst();
    if (const pv::cli::Command* c = pv::cli::findCommand(name)) return c->run(args);
    pv::cli::printError(QStringLiteral("postvault-cli: unknown command %1").arg(name));
    pv::cli::printError(QStringLiteral("usage: postvault-cli COMMAND [ARGS...] (postvault-cli "
                                       "help lists the commands)"));
    return pv::cli::ExitUsage;
}
