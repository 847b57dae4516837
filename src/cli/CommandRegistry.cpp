#include "cli/CommandRegistry.h"

#include <cstdio>

namespace pv::cli {

std::vector<Command>& commands() {
    static std::vector<Command> list;
    return list;
}

bool registerCommand(const Command& command) {
    commands().push_back(command);
    return true;
}

void printError(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
}

void printLine(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

} // namespace pv::cli
