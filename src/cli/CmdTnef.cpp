// postvault-cli tnef FILE DIR: decodes a TNEF stream into DIR and lists the files there.
#include "cli/CliArguments.h"
#include "cli/CommandRegistry.h"
#include "core/tnef/Streams.h"
#include "core/tnef/TnefAttachmentParser.h"
#include "core/tnef/TnefError.h"

#include <QDir>

namespace {

using namespace pv::cli;

int runTnef(const QStringList& args) {
    const auto a = parseCommandLine(args, {}, {2, 2, "FILE DIR"});
    if (!a) return reportUsage("tnef", a.error());
    const QString file = a->positional[0];
    pv::tnef::FileInputStream input(file);
    // Opening comes before the folder is made, so an unreadable FILE leaves no new DIR behind.
    if (!input.open())
        return reportError(
            "tnef",
            pv::makeError(
                pv::ErrorCode::Io,
                QStringLiteral("ファイルを開けません: %1").arg(QDir::toNativeSeparators(file)),
                input.errorString()));
    QDir dir(a->positional[1]);
    // The path "." stands for dir itself: missing parents are made too, and a folder that already
    // exists counts as success.
    if (!dir.mkpath(QStringLiteral(".")))
        return reportError("tnef", pv::makeError(pv::ErrorCode::Io,
                                                 QStringLiteral("フォルダーを作成できません: %1")
                                                     .arg(QDir::toNativeSeparators(dir.path()))));
    try {
        pv::tnef::TTnefAttachmentParser().Parse(input, dir.absolutePath() + QLatin1Char('/'));
    } catch (const pv::tnef::ETnefError& error) {
        // A decoding error ends the command with exit code 1 and no listing; nothing here removes
        // what is already in DIR.
        return reportError("tnef", pv::makeError(pv::ErrorCode::BadInput, error.message()));
    }
    // The list is read back from the folder, not from the parser, so files that lay in DIR before
    // are printed as well; subfolders are not.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : files)
        printLine(name);
    return ExitOk;
}

} // namespace

PV_CLI_COMMAND("tnef", "tnef FILE DIR", "decode a TNEF stream (winmail.dat) into DIR", runTnef)
