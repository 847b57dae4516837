// postvault-cli decrypt FILE [--gpg PATH] [--out DIR] [--ini FILE]: decrypts the inline block,
// the header armor or the encrypted part of a PGP/MIME .eml through gpg and prints the
// decrypted body text; --out writes the decrypted message's attachments into DIR. Exit 0
// only when gpg succeeded. A plaintext past the run's limit (1000 times the message, at most
// 1 GB) stops the run with its message; a UTF-8 inline text is printed as it is read, so
// its size never sits in memory.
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
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace pv;

// Prints the UTF-8 text of file as printLine would, in pieces cut between characters.
Result<void> printUtf8File(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return makeError(ErrorCode::Io, in.errorString());
    // Carries the bytes held back from one chunk into the next, so a character split at a 64 KB
    // boundary is decoded whole.
    QByteArray pending;
    for (;;) {
        const QByteArray chunk = in.read(64 * 1024);
        if (chunk.isEmpty()) break;
        pending += chunk;
        // Keep an unfinished character (its lead byte and what follows) for the next piece.
        qsizetype cut = pending.size();
        // Walks back over continuation bytes (10xxxxxx) to the last byte that starts a character.
        // If that is a lead byte the cut goes before it, even when the character is complete;
        // after ASCII nothing is held back. Example: a piece ending in E6 97 is cut two bytes
        // early, and with A5 from the next chunk it decodes as 日. Four steps suffice because a
        // UTF-8 character has at most four bytes.
        for (qsizetype back = 1; back <= 4 && back <= pending.size(); ++back) {
            const auto byte = static_cast<unsigned char>(pending[pending.size() - back]);
            if ((byte & 0xC0) != 0x80) {
                if (byte >= 0xC0) cut = pending.size() - back;
                break;
            }
        }
        const QByteArray bytes = QString::fromUtf8(pending.left(cut)).toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        pending.remove(0, cut);
    }
    // read() returns an empty array at the end of the file and on failure alike, so the loop's end
    // alone does not show that all was read.
    if (in.error() != QFileDevice::NoError) return makeError(ErrorCode::Io, in.errorString());
    // Prints the held-back character, if there is one; the call is made even when pending is
    // empty, because it also ends the line.
    cli::printLine(QString::fromUtf8(pending));
    return {};
}

// Arguments, input file, PGP data and the gpg path are checked before a work folder exists. gpg
// then writes into that folder, and the result takes one of two paths: inline text is printed
// directly, while an encrypted part is parsed as a message of its own, with optional attachments.
// The body goes out through printLine, saved-file notes and the signature status through
// printError.
int runDecrypt(const QStringList& args) {
    const auto parsed = cli::parseCommandLine(
        args, {{"--gpg"}, {"--out"}, {"--ini", cli::OptionKind::ExistingFile}}, {1, 1, "FILE"});
    if (!parsed) return cli::reportUsage("decrypt", parsed.error());
    const cli::CliArguments& a = *parsed;
    const auto fail = [](ErrorCode code, const QString& text) {
        return cli::reportError("decrypt", makeError(code, text));
    };
    const QString file = a.positional[0];
    const QString iniFile = a.value(QStringLiteral("--ini"));
    // --gpg wins over the GPGPath setting; an unset GPGPath arrives as "Dummy Data", not as an
    // empty string.
    const QString gpgParameter =
        a.has(QStringLiteral("--gpg"))
            ? a.value(QStringLiteral("--gpg"))
            : cli::parameterFromSettings(iniFile, QStringLiteral("GPGPath"));
    if (!QFileInfo(file).isFile())
        return fail(ErrorCode::NotFound,
                    QStringLiteral("ファイルを開けません: %1").arg(QDir::toNativeSeparators(file)));
    const message::EmlReadResult eml = message::readEml(file);
    if (!eml.opened) return fail(ErrorCode::Io, eml.error);
    const pgp::PgpInput input = pgp::findPgpInput(eml);
    if (input.kind == pgp::PgpInput::Kind::None) return fail(ErrorCode::BadInput, pgp::kNotGpgData);
    // The kind of input only selects the message for a missing path; the lookup itself gets the
    // same parameter.
    const auto gpg = pgp::resolveGpgPath(gpgParameter, input.kind == pgp::PgpInput::Kind::InlineText
                                                           ? pgp::kGpg2PathMissing
                                                           : pgp::kGpgPathMissing);
    if (!gpg.ok()) return fail(ErrorCode::NotFound, gpg.error());
    // Declared before the run and the decrypted view, so it is destroyed after them, on the early
    // returns too.
    QTemporaryDir work; // 0700, removed at the end with whatever is left in it
    if (!work.isValid())
        return fail(ErrorCode::Io, QStringLiteral("作業フォルダーを作成できません"));
    pgp::GpgFiles files;
    if (input.kind == pgp::PgpInput::Kind::EncryptedPart) {
        files = pgp::gpgFilesForEntry(work.path(), input.caption);
        // A caption that matches no part becomes an error whose text is the caption itself.
        const message::MimePart* part = message::FindMessagePart(*eml.reader, input.caption);
        const Result<void> saved = part ? eml.reader->savePart(*part, files.input)
                                        : Result<void>(makeError(input.caption));
        if (!saved.ok()) return fail(ErrorCode::Io, saved.error());
        // The check reads the saved file, so it has to follow savePart; a part without armor gets
        // the same message as a mail without PGP data.
        const pgp::ArmorCheck armor = pgp::checkArmor(files.input);
        if (!armor.armored) return fail(ErrorCode::BadInput, pgp::kNotGpgData);
    } else {
        files = pgp::gpgFilesForMessage(work.path(), file);
        const Result<void> written = pgp::writePrivateText(files.input, input.armoredText);
        if (!written.ok()) return fail(ErrorCode::Io, written.error());
    }
    pgp::GpgRun run(*gpg, files);
    const pgp::GpgOutcome outcome = pgp::runToEnd(run, pgp::kWatchdogMs);
    // Nothing has been printed up to here, so a failed run leaves no partial text in the output.
    if (!outcome.succeeded()) return fail(ErrorCode::Failed, outcome.failureText());
    // Kept for the end of the command; the encrypted-part path may still replace it with the
    // status of an inner signature.
    QString signature = pgp::signatureStatusText(outcome.report);
    if (input.kind != pgp::PgpInput::Kind::EncryptedPart) {
        if (input.jis) {
            // JIS text is taken into memory and decoded whole, unlike the UTF-8 branch, which
            // prints the output file piece by piece.
            cli::printLine(pgp::decodeInlineOutput(run.takeOutput(), true));
        } else {
            // The result is held until removeFiles has run, so the plaintext file is removed on a
            // read error as well.
            const Result<void> printed = printUtf8File(files.output);
            run.removeFiles();
            if (!printed.ok()) return cli::reportError("decrypt", printed.errorValue());
        }
    } else {
        const auto params =
            pgp::extractParamsFrom(cli::parameterFromSettings(iniFile, QStringLiteral("DLMTDStr1")),
                                   cli::parameterFromSettings(iniFile, QStringLiteral("RemoveLF")));
        // The raw bytes are needed for the detached signature check below, after removeFiles, so
        // they are read now. The inner block closes the file before readDecryptedMessage opens it
        // by path.
        QByteArray decrypted;
        {
            QFile output(files.output);
            if (output.open(QIODevice::ReadOnly)) decrypted = output.readAll();
        }
        auto view = pgp::readDecryptedMessage(files.output, pgp::DecryptFlow::Show, params);
        run.removeFiles();
        if (!view.ok()) return fail(ErrorCode::BadInput, view.error());
        // Only when gpg itself reported no signature is an inner one looked for; a status it did
        // report is kept.
        if (outcome.report.signature == pgp::SignatureState::None) {
            // A signed message inside the encryption: its detached signature on its own.
            if (const auto verified =
                    pgp::verifyDetachedSignature(*gpg, work.path(), decrypted, pgp::kWatchdogMs))
                signature = pgp::signatureStatusText(*verified);
        }
        // HTML is preferred over plain text; with neither, an empty line is printed.
        cli::printLine(view->html ? *view->html : view->text.value_or(QString()));
        if (a.has(QStringLiteral("--out"))) {
            const QString out = a.value(QStringLiteral("--out"));
            // mkpath creates missing parents and also succeeds when the folder already exists.
            if (!QDir().mkpath(out))
                return fail(ErrorCode::Io,
                            QStringLiteral("フォルダーを作成できません: %1").arg(out));
            const auto source = attachments::AttachmentSource::mimeMessage(view->reader);
            for (const message::MimePart& part : view->reader->parts()) {
                if (part.kind != message::MimePart::Kind::Attachment) continue;
                const QString target = base::uniquePathInside(out, part.fileName);
                // savePart writes to the path writeReplacing hands it, not to target directly.
                const Result<void> saved = attachments::writeReplacing(
                    target, [&](const QString& tmp) { return view->reader->savePart(part, tmp); });
                // The first failure ends the command: attachments saved before it stay in the
                // folder, and the signature line is not reached.
                if (!saved.ok()) return cli::reportError("decrypt", saved.errorValue());
                cli::printError(
                    QStringLiteral("保存しました: %1").arg(QDir::toNativeSeparators(target)));
            }
        }
    }
    // An empty status prints nothing, and the text does not affect the exit code.
    if (!signature.isEmpty()) cli::printError(signature);
    return cli::ExitOk;
}

} // namespace

PV_CLI_COMMAND(
    "decrypt", "decrypt FILE [--gpg PATH] [--out DIR] [--ini FILE]",
    "print the decrypted text of a PGP message through gpg; --out writes its attachments",
    runDecrypt)
