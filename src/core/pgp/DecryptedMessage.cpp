/*
 * Turns gpg's output file into what a flow shows or saves, and handles the armored texts around a
 * run. readDecryptedMessage loads the file into a MimeReader and then goes one of two ways.
 * Without parts it tries ExtractBase64Section and falls back to the plain body lines; with parts
 * it walks them in order, collecting attachment rows and one text. The reader stays in the
 * returned view through a shared pointer, so it outlives the call. The armor helpers and
 * writePrivateText are independent of that path and keep no state between calls.
 */
#include "core/pgp/DecryptedMessage.h"

#include "core/base/TextCodec.h"
#include "core/message/BodySelection.h"
#include "core/pgp/GpgTexts.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace pv::pgp {

using message::MimePart;
using message::MimeReader;

ExtractParams extractParamsFrom(const QString& dlmtdStr1, const QString& removeLF) {
    ExtractParams p;
    // The placeholder text counts as unset just like an empty value, so the struct's own default
    // delimiter stays in place.
    if (!dlmtdStr1.isEmpty() && dlmtdStr1 != QLatin1String("Dummy Data")) p.delimiter = dlmtdStr1;
    p.removeLF = removeLF == QLatin1String("1");
    return p;
}

std::optional<QString> ExtractBase64Section(const QStringList& lines, const ExtractParams& params,
                                            bool searchBoundary) {
    QString delimiter = params.delimiter;
    if (searchBoundary) {
        // Lines are looked at in pairs, so the last line is not tried as a start: it has no
        // follower that could hold the boundary.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            if (!lines[i].contains(QLatin1String("multipart/alternative;"), Qt::CaseInsensitive))
                continue;
            if (!lines[i + 1].contains(QLatin1String("boundary=\""), Qt::CaseInsensitive)) continue;
            delimiter = lines[i + 1].trimmed();
            // Builds the delimiter as it appears in the body. The line boundary="=-=A=-=" first
            // becomes --=-=A=-=" and the next replacement drops the closing quote, which leaves
            // --=-=A=-= to search for.
            delimiter.replace(QLatin1String("boundary=\""), QLatin1String("--"),
                              Qt::CaseInsensitive);
            delimiter.replace(QLatin1String("=-=\""), QLatin1String("=-="), Qt::CaseInsensitive);
            break;
        }
    }
    // An empty string is contained in every line, so without this check the first line would pass
    // for a delimiter.
    if (delimiter.isEmpty()) return std::nullopt;
    qsizetype first = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(delimiter, Qt::CaseInsensitive)) {
            first = i;
            break;
        }
    }
    if (first < 0) return std::nullopt;
    QStringList section;
    // Collects up to the next delimiter line, or to the end of the body when no second one
    // follows.
    for (qsizetype i = first + 1; i < lines.size(); ++i) {
        if (lines[i].contains(delimiter, Qt::CaseInsensitive)) break;
        section << lines[i];
    }
    const QString joined = section.join(QStringLiteral("\r\n"));
    // The section has to name base64 somewhere; what follows the first such word is taken as the
    // data, and the 6 below is the length of that word.
    const qsizetype at = joined.indexOf(QLatin1String("base64"));
    if (at < 0) return std::nullopt;
    QByteArray alphabet;
    // Keeps the base64 characters and the padding, which drops the line breaks put in by the join.
    // A rest of CR LF, CR LF, SGk=, CR LF shrinks to SGk= and decodes to Hi.
    for (QChar c : QStringView(joined).mid(at + 6)) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            u == '+' || u == '/' || u == '=')
            alphabet.append(char(u));
    }
    QString text = QString::fromUtf8(QByteArray::fromBase64(alphabet));
    if (params.removeLF) text = message::NormalizeLineBreaks(text);
    return text;
}

namespace {

// The result includes the dot: a.tar.gz gives .gz. The signature test comes first, so
// OpenPGP_signature.asc gives .dat and not .asc. A name ending in a dot has nothing after it and
// gets .dat too.
QString entryIconExtension(const QString& name) {
    if (name.contains(QLatin1String("OpenPGP_signature"))) return QStringLiteral(".dat");
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && dot + 1 < name.size() ? name.mid(dot) : QStringLiteral(".dat");
}

QStringList bodyLinesOf(const MimeReader& reader) {
    return message::splitLines(reader.bodyText());
}

} // namespace

Result<DecryptedView> readDecryptedMessage(const QString& outputPath, DecryptFlow flow,
                                           const ExtractParams& params) {
    DecryptedView view;
    view.reader = std::make_shared<MimeReader>();
    const Result<void> loaded = view.reader->load(outputPath);
    // A load error is passed on as it is, and the half-filled view is dropped.
    if (!loaded.ok()) return makeError(loaded.error());
    MimeReader& reader = *view.reader;
    view.hasParts = reader.hasParts() && !reader.parts().empty();
    if (!view.hasParts) {
        const QStringList body = bodyLinesOf(reader);
        // Just the show flow lets the message's own boundary line replace the configured
        // delimiter; both save flows search with params.delimiter.
        const auto section = ExtractBase64Section(body, params, flow == DecryptFlow::Show);
        if (flow == DecryptFlow::Show)
            view.text = section ? *section : body.join(QStringLiteral("\r\n"));
        else
            view.saveLines = section ? message::splitLines(*section) : body;
        return view;
    }
    // Leaving before the loop means that entries and saveLines stay empty while hasParts is true,
    // which is how a caller can tell this case from an empty body.
    if (flow == DecryptFlow::SaveListII) return view; // a decrypted attachment with parts: nothing
    bool textShown = false;
    for (MimePart& part : reader.parts()) {
        if (part.kind == MimePart::Kind::Attachment) {
            // The name is set on the part before the row is built, so that the part and its row
            // agree; the row's icon extension then comes out as .dat.
            if (part.fileName.isEmpty()) part.fileName = QStringLiteral("ver.dat");
            view.entries.append({part.fileName, entryIconExtension(part.fileName)});
            continue;
        }
        // This test stands after the attachment branch, so attachments that follow the chosen text
        // still get their rows.
        if (textShown) continue;
        const bool html = part.mimeType == QLatin1String("text/html");
        const bool plain = part.mimeType == QLatin1String("text/plain");
        if (!html && !plain) continue;
        if (flow == DecryptFlow::Show) {
            textShown = true;
            if (html)
                view.html = reader.partText(part);
            else
                view.text = message::splitLines(reader.partText(part)).join(QStringLiteral("\r\n"));
        } else if (plain) {
            // A save takes plain text alone. An HTML part met earlier leaves textShown false, so
            // in a message with HTML first and plain text second the second part is saved, while
            // the show flow would have taken the first.
            textShown = true;
            view.saveLines = message::splitLines(reader.partText(part));
        }
    }
    return view;
}

QString decodeInlineOutput(const QByteArray& bytes, bool jis) {
    return jis ? base::decodeIso2022Jp(bytes) : QString::fromUtf8(bytes);
}

QString rebuildHeaderArmor(const MimeReader& reader) {
    // The raw lines of the file: a block that starts with the armor line is no header block
    // to the MIME parser, which then has no body either.
    const QStringList all = message::splitLines(QString::fromUtf8(reader.fileBytes()));
    // Finds the first empty line. When there is none, blank equals the line count and the body
    // copied below is empty.
    qsizetype blank = 0;
    while (blank < all.size() && !all[blank].isEmpty())
        ++blank;
    QStringList lines;
    // Other header lines are left out: armor line, Version line, empty line, data comes back as
    // armor line, empty line, data.
    for (qsizetype i = 0; i < blank; ++i) {
        if (all[i].contains(kArmorLine)) lines << all[i];
    }
    if (lines.isEmpty()) return QString();
    // The empty string becomes the blank line that separates the armor's header from its data once
    // the lines are joined.
    lines << QString();
    lines << all.mid(blank + 1);
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

ArmorCheck checkArmor(const QString& path) {
    ArmorCheck check;
    QFile file(path);
    // A file that cannot be opened gives the default result, which is not armored with an empty
    // header block.
    if (!file.open(QIODevice::ReadOnly)) return check;
    QStringList lines;
    while (!file.atEnd()) {
        // The size limit bounds the memory for one read; a longer line arrives in several pieces,
        // each of which counts as a line below.
        QByteArray line = file.readLine(64 * 1024);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // Line ends are already cut off here, so a line of just CR LF also ends the header block.
        if (line.isEmpty()) break;
        lines << QString::fromUtf8(line);
        // Stops a file without an empty line from being read whole. The test follows the append,
        // so at most 1001 lines are kept, and an armor line further down is not seen.
        if (lines.size() > 1000) break;
    }
    check.headerBlock = lines.join(QStringLiteral("\r\n"));
    check.armored = check.headerBlock.contains(kArmorLine);
    return check;
}

Result<void> writePrivateText(const QString& path, const QString& text) {
    QFile file(path);
    // Opening creates or empties the file, and the owner-only mode is requested before the text is
    // written, not after it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return makeError(QStringLiteral("ファイルを書き込めません: %1").arg(path));
    ::chmod(QFile::encodeName(path).constData(), 0600);
    const QByteArray bytes = text.toUtf8();
    // A short write counts as a failure, just like an error return of -1.
    if (file.write(bytes) != bytes.size())
        return makeError(QStringLiteral("ファイルを書き込めません: %1").arg(path));
    return {};
}

} // namespace pv::pgp
