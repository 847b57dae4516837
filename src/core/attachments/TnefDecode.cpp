/*
 * Saves the message part behind each caption as a working copy, decodes that copy into a shared
 * output folder, and gathers file names and error texts. decodeTnefAttachments drives the loop,
 * while decodeTnefFile turns a failed open, folder creation or parse into a returned text, so one
 * bad stream does not stop the next. The folder is listed again after each decode, so new names
 * follow caption order.
 */
#include "core/attachments/TnefDecode.h"

#include "core/attachments/AttachmentFiles.h"
#include "core/base/FileNames.h"
#include "core/message/BodySelection.h"
#include "core/tnef/Streams.h"
#include "core/tnef/TnefAttachmentParser.h"
#include "core/tnef/TnefError.h"

#include <QDir>
#include <QFile>

namespace pv::attachments {

QString tnefOutputFolder(const QString& workFolder) {
    return QDir(workFolder).filePath(QStringLiteral("2nd"));
}

QStringList filesInFolder(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// An empty return means success. Of the exceptions Parse may raise, only ETnefError becomes text
// here.
QString decodeTnefFile(const QString& path, const QString& outDir) {
    tnef::FileInputStream input(path);
    if (!input.open()) return QStringLiteral("ファイルを開けません: %1").arg(input.errorString());
    if (!QDir().mkpath(outDir)) return QStringLiteral("フォルダーを作成できません: %1").arg(outDir);
    try {
        tnef::TTnefAttachmentParser().Parse(input, QDir(outDir).absolutePath() + QLatin1Char('/'));
    } catch (const tnef::ETnefError& error) {
        return error.message();
    }
    return QString();
}

TnefDecodeResult decodeTnefAttachments(const message::MimeReader& reader,
                                       const QStringList& tnefCaptions, const QString& workFolder) {
    TnefDecodeResult result;
    const QString out = tnefOutputFolder(workFolder);
    // The second removal runs only when the first fails, and the flag is set only when both do.
    // Decoding goes on either way.
    if (QFileInfo::exists(out) && !QDir(out).removeRecursively() &&
        !QDir(out).removeRecursively()) {
        result.oldFolderLeft = true;
    }
    const QString inputs = QDir(workFolder).filePath(QStringLiteral("tnef"));
    makePrivateFolder(inputs);
    makePrivateFolder(out);
    for (const QString& caption : tnefCaptions) {
        const message::MimePart* part = message::FindMessagePart(reader, caption);
        if (!part) {
            result.errors << QStringLiteral("%1: 添付ファイルが見つかりません").arg(caption);
            continue;
        }
        const QString copy = base::pathInside(inputs, caption);
        const Result<void> saved = reader.savePart(*part, copy);
        if (!saved.ok()) {
            result.errors << QStringLiteral("%1: %2").arg(caption, saved.error());
            continue;
        }
        const QString error = decodeTnefFile(copy, out);
        QFile::remove(copy);
        if (!error.isEmpty()) result.errors << QStringLiteral("%1: %2").arg(caption, error);
        // Files written before an error stay and are listed, as the decoder leaves them.
        for (const QString& name : filesInFolder(out)) {
            // Each listing covers the whole folder. If a.txt came from the first caption and the
            // second adds b.txt, only b.txt is appended.
            if (!result.files.contains(name)) result.files << name;
        }
    }
    return result;
}

} // namespace pv::attachments
