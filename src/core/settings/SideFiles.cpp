/*
 * Reads and writes small files whole, as raw bytes or as lists of lines. The text functions sit on
 * the byte functions: reading detects the encoding, decodes and then splits, while writing joins
 * the lines, settles the encoding and leaves the replacement on disk to writeBinaryFile. Failures
 * travel up as a Result, except in readFormTitle, which turns them into an empty string. No state
 * is kept between calls.
 */
#include "core/settings/SideFiles.h"

#include "core/settings/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace pv::settings {

using base::TextFileEncoding;

QString sideFilePath(const QString& dataFolder, const QString& fileName) {
    return filePathInFolder(dataFolder, fileName);
}

Result<QByteArray> readBinaryFile(const QString& path) {
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return makeError(QStringLiteral("ファイル「%1」を読み込めませんでした。\n(%2)")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
    return file.readAll();
}

Result<void> writeBinaryFile(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    const auto fail = [&](const QString& reason) {
        return makeError(QStringLiteral("ファイル「%1」に書き込めませんでした。\n(%2)")
                             .arg(QDir::toNativeSeparators(path), reason));
    };
    // The final rename needs rights on the folder rather than on the file, so a read-only target
    // is turned down explicitly here.
    if (info.exists() && (info.isDir() || !info.isWritable()))
        return fail(QStringLiteral("read-only"));
    // A temporary file renamed over the old one: a failed write leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    // The password file is always owner-only; any other file we create is owner-only too
    // (an existing file keeps the permissions its owner gave it).
    const bool ownerOnly = info.fileName().compare(kSmtpPassFile, Qt::CaseInsensitive) == 0;
    constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Set before the first byte is written, so the content does not first land in a file with
    // wider rights.
    if (ownerOnly || !info.exists()) file.setPermissions(kOwnerOnly);
    // A short write returns before commit, and the QSaveFile destructor then drops the temporary
    // file.
    if (file.write(bytes) != bytes.size() || !file.commit()) return fail(file.errorString());
    // Runs after the rename, so a failure here is reported although the new content is already in
    // place.
    if (ownerOnly && !QFile::setPermissions(path, kOwnerOnly))
        return fail(QStringLiteral("permissions"));
    return {};
}

Result<void> ensureFileExists(const QString& path) {
    if (QFileInfo::exists(path)) return {};
    // Going through writeBinaryFile gives the new empty file its owner-only permissions too.
    return writeBinaryFile(path, QByteArray());
}

Result<TextLines> readTextLines(const QString& path) {
    auto bytes = readBinaryFile(path);
    if (!bytes) return Error{bytes.error()};
    TextLines out;
    out.encoding = base::detectTextFileEncoding(*bytes);
    const QString text = base::decodeTextFile(*bytes);
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        out.lines.append(text.mid(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise add an empty line after each
        // such line.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // Text after the last line end: "a\nb" leaves start at 2 of 3 and adds "b", while "a\n" leaves
    // start equal to n and adds nothing. An empty file gives no lines.
    if (start < n) out.lines.append(text.mid(start));
    return out;
}

Result<void> writeTextLines(const QString& path, const QStringList& lines,
                            TextFileEncoding encoding) {
    QString text;
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    if (encoding == TextFileEncoding::Ansi932) {
        const QByteArray bytes = base::encodeCodePage(text, base::kCodePageShiftJis);
        // Characters code page 932 lacks, or bytes that would be read back as UTF-8:
        // UTF-8 then, so the file reads back as written.
        const bool lossy = base::decodeCodePage(bytes, base::kCodePageShiftJis) != text;
        // Plain ASCII is valid UTF-8 as well but decodes to the same text, so it stays in code
        // page 932.
        const bool misread = base::isValidUtf8(bytes) && QString::fromUtf8(bytes) != text;
        if (lossy || misread) encoding = TextFileEncoding::Utf8;
    }
    return writeBinaryFile(path, base::encodeTextFile(text, encoding));
}

QString readFormTitle(const QString& folder) {
    const auto lines = readTextLines(sideFilePath(folder, kFormTitleFile));
    // An empty file reads without error but has no lines, and first() must not be called on an
    // empty list.
    if (!lines || lines->lines.isEmpty()) return QString();
    return lines->lines.first().trimmed();
}

Result<void> writeFormTitle(const QString& dataFolder, const QString& caption) {
    return writeUtf8Lines(sideFilePath(dataFolder, kFormTitleFile), {caption});
}

void addToHistory(QStringList& history, const QString& text, int limit) {
    history.prepend(text);
    // Starts at 1 to skip the entry just added. Adding "b" to a, b, c gives b, a, b, c and then b,
    // a, c.
    for (qsizetype i = 1; i < history.size(); ++i)
        if (history[i] == text) {
            history.removeAt(i);
            break;
        }
    // A negative limit keeps everything; 0 empties the list, the new entry included.
    if (limit >= 0 && history.size() > limit) history.resize(limit);
}

} // namespace pv::settings
