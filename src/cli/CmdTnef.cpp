// postvault-cli tnef FILE DIR: decodes a TNEF stream into DIR and lists the files there.
#include "cli/CommandRegistry.h"
#include "core/tnef/Streams.h"
#include "core/tnef/TnefAttachmentParser.h"
#include "core/tnef/TnefError.h"

#include <QDir>

namespace {

int runTnef(const QStringList& args) {
    if (args.size() != 2) {
        pv::cli::printError(QStringLiteral("使い方: postvault-cli tnef FILE DIR"));
        return 2;
    }
    pv::tnef::FileInputStream input(args[0]);
    if (!input.open()) {
        pv::cli::printError(QStringLiteral("ファイルを開けません: %1 (%2)")
                                .arg(QDir::toNativeSeparators(args[0]), input.errorString()));
        return 1;
    }
    QDir dir(args[1]);
    if (!dir.mkpath(QStringLiteral("."))) {
        pv::cli::printError(QStringLiteral("フォルダーを作成できません: %1")
                                .arg(QDir::toNativeSeparators(args[1])));
        return 1;
    }
    try {
        pv::tnef::TTnefAttachmentParser().Parse(input, dir.absolutePath() + QLatin1Char('/'));
    } catch (const pv::tnef::ETnefError& error) {
        pv::cli::printError(error.message());
        return 1;
    }
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : files)
        pv::cli::printLine(name);
    return 0;
}

} // namespace

PV_CLI_COMMAND("tnef", "tnef FILE DIR    decode a TNEF stream (winmail.dat) into DIR", runTnef)
