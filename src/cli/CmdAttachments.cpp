// postvault-cli attachments FILE DIR [--tnef]: writes every attachment of an .eml or .msg into
// DIR under its plain name (made unique), and with --tnef decodes each TNEF part into a
// subfolder beside it; one line per file written.
#include "cli/CliArguments.h"
#include "cli/CommandRegistry.h"
#include "core/attachments/AttachmentFiles.h"
#include "core/attachments/TnefDecode.h"
#include "core/base/FileNames.h"
#include "core/message/EmlReader.h"
#include "core/msg/OutlookItem.h"

#include <QDir>
#include <QFileInfo>

namespace {

using namespace pv;

// One file that was written, kept so that TNEF decoding can run after all attachments are saved.
// The flag stays false for attachments of a .msg, so --tnef has no effect on those.
struct Saved {
    QString path;
    bool tnef = false;
};

// Saves the attachments first and decodes TNEF parts afterwards. Problems with the input file or
// the folder end the command at once, while a single attachment that fails is counted and the rest
// are still written.
int runAttachments(const QStringList& args) {
    const auto a =
        cli::parseCommandLine(args, {{"--tnef", cli::OptionKind::Flag}}, {2, 2, "FILE DIR"});
    if (!a) return cli::reportUsage("attachments", a.error());
    const bool decodeTnef = a->has(QStringLiteral("--tnef"));
    const QString file = a->positional[0];
    QDir dir(a->positional[1]);
    // A path that exists but is not a regular file, such as a folder, gives NotAMail; a path that
    // does not exist gives NotFound.
    if (!QFileInfo(file).isFile())
        return cli::reportError(
            "attachments",
            makeError(
                QFileInfo::exists(file) ? ErrorCode::NotAMail : ErrorCode::NotFound,
                QStringLiteral("ファイルを開けません: %1").arg(QDir::toNativeSeparators(file))));
    // Creates the folder with any missing parents, and succeeds when it is already there.
    if (!dir.mkpath(QStringLiteral(".")))
        return cli::reportError(
            "attachments",
            makeError(ErrorCode::Io, QStringLiteral("フォルダーを作成できません: %1")
                                         .arg(QDir::toNativeSeparators(dir.path()))));
    int failures = 0;
    QList<Saved> saved;
    // Both branches report through this, so a path is printed and remembered for decoding only if
    // its write succeeded.
    const auto report = [&](const QString& path, const Result<void>& r, bool tnef) {
        if (r.ok()) {
            cli::printLine(QDir::toNativeSeparators(path));
            saved.append({path, tnef});
        } else {
            cli::printError(QStringLiteral("postvault-cli attachments: %1")
                                .arg(cli::errorLine(r.errorValue())));
            ++failures;
        }
    };
    if (file.endsWith(QLatin1String(".msg"), Qt::CaseInsensitive)) {
        auto item = msg::OpenSharedItem(file);
        if (!item.ok()) return cli::reportError("attachments", item.errorValue());
        const msg::OlAttachments list = item->Attachments();
        // The attachment list counts from 1, as Outlook's own collections do, so the last index is
        // Count itself.
        for (int i = 1; i <= list.Count(); ++i) {
            auto attachment = list.Item(i);
            if (!attachment.ok()) {
                cli::printError(QStringLiteral("postvault-cli attachments: %1")
                                    .arg(cli::errorLine(attachment.errorValue())));
                ++failures;
                continue;
            }
            // Worked out just before each write, so that files saved earlier in this run are taken
            // into account when the name is made unique.
            const QString target = base::uniquePathInside(dir.path(), attachment->DisplayName());
            // The attachment is saved to the temporary path that writeReplacing supplies, not
            // straight to the target.
            report(target,
                   attachments::writeReplacing(
                       target, [&](const QString& tmp) { return attachment->SaveAsFile(tmp); }),
                   false);
        }
    } else {
        message::EmlReadResult eml = message::readEml(file);
        // Both are needed: the entries come from the parsed body, but the bytes are saved through
        // the reader.
        if (!eml.opened || !eml.reader)
            return cli::reportError("attachments", makeError(eml.errorCode, eml.error));
        // Each attachment part itself, so two parts of one name are both written.
        int index = 0;
        for (const message::MimePart& part : eml.reader->parts()) {
            if (part.kind != message::MimePart::Kind::Attachment) continue;
            // Entries are paired with attachment parts by position, so index moves on for
            // attachment parts and not for others. If the parts outnumber the entries, the extra
            // ones use their own fileName and are not treated as TNEF: with 2 entries, the third
            // part has index 2 and gets no entry.
            const message::AttachmentEntry* entry =
                index < eml.body.attachments.size() ? &eml.body.attachments[index] : nullptr;
            ++index;
            const QString name = entry ? entry->name : part.fileName;
            const QString target = base::uniquePathInside(dir.path(), name);
            report(target,
                   attachments::writeReplacing(
                       target, [&](const QString& tmp) { return eml.reader->savePart(part, tmp); }),
                   entry && entry->tnef);
        }
    }
    if (decodeTnef) {
        for (const Saved& s : std::as_const(saved)) {
            if (!s.tnef) continue;
            // The folder name is built from the saved name, so winmail.dat goes to
            // winmail.dat_tnef, and it too is made unique in DIR.
            const QString out = base::uniquePathInside(dir.path(), QFileInfo(s.path).fileName() +
                                                                       QStringLiteral("_tnef"));
            const QString error = attachments::decodeTnefFile(s.path, out);
            // Listed before the error is looked at, so files that were decoded ahead of a failure
            // are still reported.
            for (const QString& name : attachments::filesInFolder(out))
                cli::printLine(QDir::toNativeSeparators(QDir(out).filePath(name)));
            if (!error.isEmpty()) {
                cli::printError(QStringLiteral("postvault-cli attachments: unreadable: %1: %2")
                                    .arg(QFileInfo(s.path).fileName(), error));
                ++failures;
            }
        }
    }
    // One failed attachment or TNEF part is enough for ExitFailed, even though the other files
    // were written.
    return failures == 0 ? cli::ExitOk : cli::ExitFailed;
}

} // namespace

PV_CLI_COMMAND("attachments", "attachments FILE DIR [--tnef]",
               "write the attachments of an .eml or .msg into DIR", runAttachments)
