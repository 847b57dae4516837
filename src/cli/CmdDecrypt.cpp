// postvault-cli decrypt FILE [--gpg PATH] [--out DIR] [--ini FILE]: decrypts the inline block,
// the header armor or the encrypted part of a PGP/MIME .eml through gpg and prints the
// decrypted body text; --out writes the decrypted message's attachments into DIR. Exit 0
// only when gpg succeeded.
#include "cli/CliArguments.h"
#include "cli/CliRecord.h"
#include "cli/CommandRegistry.h"
#include "core/attachments/AttachmentFiles.h"
#include "core/base/FileNames.h"
#include "core/message/EmlReader.h"
#include "core/pgp/DecryptedMessage.h"
#include "core/pgp/GpgRun.h"
#include "core/pgp/GpgTexts.h"
#include "core/pgp/PgpInput.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace pv;

int runDecrypt(const QStringList& args) {
    const cli::CliArguments a = cli::parseArguments(args, {"--gpg", "--out", "--ini"});
    if (a.positional.size() != 1 || !a.unknown.isEmpty()) {
        cli::printError(QStringLiteral(
            "使い方: postvault-cli decrypt FILE [--gpg PATH] [--out DIR] [--ini FILE]"));
        return 2;
    }
    const QString file = a.positional[0];
    const QString iniFile = a.value(QStringLiteral("--ini"));
    const QString gpgParameter =
        a.has(QStringLiteral("--gpg"))
            ? a.value(QStringLiteral("--gpg"))
            : cli::parameterFromSettings(iniFile, QStringLiteral("GPGPath"));
    if (!QFileInfo(file).isFile()) {
        cli::printError(
            QStringLiteral("ファイルを開けません: %1").arg(QDir::toNativeSeparators(file)));
        return 1;
    }
    const message::EmlReadResult eml = message::readEml(file);
    if (!eml.opened) {
        cli::printError(eml.error);
        return 1;
    }
    const pgp::PgpInput input = pgp::findPgpInput(eml);
    if (input.kind == pgp::PgpInput::Kind::None) {
        cli::printError(pgp::kNotGpgData);
        return 1;
    }
    const auto gpg = pgp::resolveGpgPath(gpgParameter, input.kind == pgp::PgpInput::Kind::InlineText
                                                           ? pgp::kGpg2PathMissing
                                                           : pgp::kGpgPathMissing);
    if (!gpg.ok()) {
        cli::printError(gpg.error());
        return 1;
    }
    QTemporaryDir work; // 0700, removed at the end with whatever is left in it
    if (!work.isValid()) {
        cli::printError(QStringLiteral("作業フォルダーを作成できません"));
        return 1;
    }
    pgp::GpgFiles files;
    if (input.kind == pgp::PgpInput::Kind::EncryptedPart) {
        files = pgp::gpgFilesForEntry(work.path(), input.caption);
        const message::MimePart* part = message::FindMessagePart(*eml.reader, input.caption);
        const Result<void> saved = part ? eml.reader->savePart(*part, files.input)
                                        : Result<void>(makeError(input.caption));
        if (!saved.ok()) {
            cli::printError(saved.error());
            return 1;
        }
        const pgp::ArmorCheck armor = pgp::checkArmor(files.input);
        if (!armor.armored) {
            cli::printError(armor.headerBlock);
            cli::printError(pgp::kNotGpgData);
            return 1;
        }
    } else {
        files = pgp::gpgFilesForMessage(work.path(), file);
        const Result<void> written = pgp::writePrivateText(files.input, input.armoredText);
        if (!written.ok()) {
            cli::printError(written.error());
            return 1;
        }
    }
    pgp::GpgRun run(*gpg, files);
    const pgp::GpgOutcome outcome = pgp::runToEnd(run, pgp::kWatchdogMs);
    if (!outcome.succeeded()) {
        cli::printError(outcome.failureText());
        return 1;
    }
    const QString signature = pgp::signatureStatusText(outcome.report);
    if (input.kind != pgp::PgpInput::Kind::EncryptedPart) {
        cli::printLine(pgp::decodeInlineOutput(run.takeOutput(), input.jis));
    } else {
        const auto params =
            pgp::extractParamsFrom(cli::parameterFromSettings(iniFile, QStringLiteral("DLMTDStr1")),
                                   cli::parameterFromSettings(iniFile, QStringLiteral("RemoveLF")));
        auto view = pgp::readDecryptedMessage(files.output, pgp::DecryptFlow::Show, params);
        run.removeFiles();
        if (!view.ok()) {
            cli::printError(view.error());
            return 1;
        }
        cli::printLine(view->html ? *view->html : view->text.value_or(QString()));
        if (a.has(QStringLiteral("--out"))) {
            const QString out = a.value(QStringLiteral("--out"));
            if (!QDir().mkpath(out)) {
                cli::printError(QStringLiteral("フォルダーを作成できません: %1").arg(out));
                return 1;
            }
            const auto source = attachments::AttachmentSource::mimeMessage(view->reader);
            for (const message::MimePart& part : view->reader->parts()) {
                if (part.kind != message::MimePart::Kind::Attachment) continue;
                const QString target = base::uniquePathInside(out, part.fileName);
                const Result<void> saved = attachments::writeReplacing(
                    target, [&](const QString& tmp) { return view->reader->savePart(part, tmp); });
                if (!saved.ok()) {
                    cli::printError(saved.error());
                    return 1;
                }
                cli::printError(
                    QStringLiteral("保存しました: %1").arg(QDir::toNativeSeparators(target)));
            }
        }
    }
    if (!signature.isEmpty()) cli::printError(signature);
    return 0;
}

} // namespace

PV_CLI_COMMAND("decrypt",
               "decrypt FILE [--gpg PATH] [--out DIR]   print the decrypted text of a PGP message",
               runDecrypt)
