// postvault-cli: the command-line companion over the same core as the window.
#include "cli/CommandRegistry.h"

#include <QCoreApplication>
#include <algorithm>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Postvault"));
    QStringList args = QCoreApplication::arguments().mid(1);
    auto& list = pv::cli::commands();
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return qstrcmp(a.name, b.name) < 0; });
    if (args.isEmpty() || args.first() == QLatin1String("help") ||
        args.first() == QLatin1String("--help")) {
        pv::cli::printLine(QStringLiteral("usage: postvault-cli COMMAND [ARGS...]"));
        for (const auto& c : list)
            pv::cli::printLine(QStringLiteral("  %1").arg(QString::fromUtf8(c.usage)));
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const auto& c : list) {
        if (name == QLatin1String(c.name)) return c.run(args);
    }
    pv::cli::printError(QStringLiteral("postvault-cli: unknown command %1").arg(name));
    return 2;
}
