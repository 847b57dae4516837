#include "cli/CommandRegistry.h"

#include "cli/CliArguments.h"
#include "cli/CliDocs.h"

#include <cstdio>

namespace pv::cli {

// A static local is built on first use, so a registration from another source file's static
// initialiser never meets an unbuilt vector.
std::vector<Command>& commands() {
    static std::vector<Command> list;
    return list;
}

bool registerCommand(const Command& command) {
    commands().push_back(command);
    return true;
}

const Command* findCommand(const QString& name) {
    // The result points into the vector, so a later registration may invalidate it; of two equal
    // names the first registered wins.
    for (const Command& c : commands())
        if (name == QLatin1String(c.name)) return &c;
    return nullptr;
}

int exitCodeFor(ErrorCode code) {
    return code == ErrorCode::Usage ? ExitUsage : ExitFailed;
}

QString errorKindWord(ErrorCode code) {
    switch (code) {
    case ErrorCode::NotFound:
        return QStringLiteral("not found");
    case ErrorCode::BadInput:
        return QStringLiteral("unreadable");
    case ErrorCode::NotAMail:
        return QStringLiteral("not a mail file");
    case ErrorCode::Exists:
        return QStringLiteral("exists");
    case ErrorCode::Database:
        return QStringLiteral("database error");
    case ErrorCode::Io:
        return QStringLiteral("I/O error");
    case ErrorCode::Usage:
        return QStringLiteral("usage error");
    case ErrorCode::Failed:
        break;
    }
    return QStringLiteral("failed");
}

QString errorLine(const Error& error) {
    QString text = error.message;
    // The detail is added only when the message does not already hold it: "open failed" with
    // "denied" gives "open failed (denied)".
    if (!error.detail.isEmpty() && !text.contains(error.detail))
        text += text.isEmpty() ? error.detail : QStringLiteral(" (") + error.detail + u')';
    // CR LF goes first so that a pair becomes one blank, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return errorKindWord(error.code) + QStringLiteral(": ") + text.trimmed();
}

int reportError(const char* command, const Error& error) {
    printError(
        QStringLiteral("postvault-cli %1: %2").arg(QLatin1String(command), errorLine(error)));
    return exitCodeFor(error.code);
}

int reportUsage(const char* command, const QString& why) {
    const Command* c = findCommand(QLatin1String(command));
    if (why == kHelpRequest && c) {
        printLine(commandHelpText(*c));
        return ExitOk;
    }
    printError(QStringLiteral("postvault-cli %1: %2").arg(QLatin1String(command), why));
    if (c) printError(QStringLiteral("usage: postvault-cli %1").arg(QString::fromUtf8(c->usage)));
    return ExitUsage;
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
