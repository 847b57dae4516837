/*
 * Reads and writes the recipient list and the mail template, with readAll and writeAll turning
 * file errors into Result errors. In memory, lines end in a bare LF or are separate list entries;
 * CR LF is taken off on reading and put back when a list or a text template is written.
 */
#include "core/send/ListFiles.h"

#include "core/base/TextCodec.h"
#include "core/rtf/RtfText.h"
#include "core/rtf/RtfWriter.h"

#include <QFile>
#include <QSaveFile>

namespace pv::send {
namespace {

Result<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error(QStringLiteral("ファイルを開けません: %1").arg(path), ErrorCode::Io,
                     file.errorString());
    return file.readAll();
}

// QSaveFile writes to a temporary file and replaces the target in commit(), so a failure at any of
// the three steps leaves the previous file as it was.
Result<void> writeAll(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Error(QStringLiteral("ファイルを保存できません: %1").arg(path), ErrorCode::Io,
                     file.errorString());
    return {};
}

} // namespace

Result<QStringList> readRecipientList(const QString& path) {
    auto bytes = readAll(path);
    if (!bytes) return bytes.errorValue();
    QByteArray data = *bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    if (!base::isValidUtf8(data)) return Error(kNotUtf8Message, ErrorCode::BadInput);
    QStringList entries;
    for (const QString& line : QString::fromUtf8(data).split(QLatin1Char('\n'))) {
        QString entry = line;
        // Files with LF alone are read as well. Other blanks around an entry are kept; trimming
        // only decides whether the line is empty.
        if (entry.endsWith(QLatin1Char('\r'))) entry.chop(1);
        if (!entry.trimmed().isEmpty()) entries << entry;
    }
    return entries;
}

Result<void> writeRecipientList(const QString& path, const QStringList& entries) {
    QByteArray out("\xEF\xBB\xBF");
    for (const QString& e : entries)
        out += e.toUtf8() + "\r\n";
    return writeAll(path, out);
}

Result<QString> readTemplateFile(const QString& path) {
    auto bytes = readAll(path);
    if (!bytes) return bytes.errorValue();
    // The start is tested on a trimmed copy, so blanks or line breaks before the RTF do not hide
    // it.
    if (bytes->trimmed().startsWith("{\\rtf")) {
        QString text = rtf::textFromRtf(*bytes);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        return text;
    }
    QString text = base::decodeTextFile(*bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

Result<void> writeTemplateFile(const QString& path, const QString& text) {
    if (path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
        QString t = text;
        // Expects bare LF, as readTemplateFile returns it; a CR LF already in the text would
        // become CR CR LF.
        t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        return writeAll(path, t.toUtf8());
    }
    return writeAll(path, rtf::rtfFromPlainText(text));
}

} // namespace pv::send
