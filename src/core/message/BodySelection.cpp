/*
 * Walks the parts a MimeReader lists, in order, and turns them into a BodySelection; a message
 * with no listed parts goes by its Content-Type instead. In the walk a later text part overwrites
 * an earlier one of its kind, while steps keeps the whole sequence. Plain texts pass through
 * splitLines and joinLines, which leave LF as the one line end. FindMessagePart matches names that
 * selectBody may have written back into the reader, so look-ups by row caption belong after
 * selectBody.
 */
#include "core/message/BodySelection.h"

#include <QFileInfo>

namespace pv::message {

namespace {


// The result keeps its dot: "a.tar.gz" gives ".gz", while "name." and "dir.d/file" give an empty
// string.
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == name.size() - 1) return QString();
    const QString ext = name.mid(dot);
    if (ext.contains(QLatin1Char('/')) || ext.contains(QLatin1Char('\\'))) return QString();
    return ext;
}

QString joinLines(const QStringList& lines) {
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QStringList splitLines(const QString& text) {
    QString t = text;
    // CR LF goes first; if the single CR were replaced before it, "a\r\nb" would become three
    // lines instead of two.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    // A final line end closes the last line and opens no new one: "a\n" is one line, "a\n\n" two,
    // an empty text none.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

BodySelection selectBody(MimeReader& reader, qint64 textLimit) {
    BodySelection s;
    const auto tooLarge = [&](const MimePart& part) {
        return textLimit >= 0 && reader.encodedSize(part) > textLimit;
    };
    if (reader.hasParts()) {
        int counter = 0;
        for (MimePart& part : reader.parts()) {
            if (part.kind == MimePart::Kind::Attachment) {
                s.finalPage = 1;
                QString iconExt;
                if (part.fileName.isEmpty()) {
                    // part is a reference into the reader's list, so the substitute name stays
                    // there and FindMessagePart can match the row's caption.
                    part.fileName = QStringLiteral("ver.dat");
                    iconExt = QStringLiteral(".dat");
                } else if (const QString ext = extensionOf(part.fileName); !ext.isEmpty()) {
                    iconExt = ext;
                    s.openActionsEnabled = true;
                } else {
                    iconExt = QStringLiteral(".dat");
                }
                const bool tnef = part.contentType.contains(QLatin1String("application/ms-tnef"),
                                                            Qt::CaseInsensitive);
                // counter equals the row's index in attachments and serves the icon and the step
                // alike, so it must grow with each append.
                s.attachments.append({part.fileName, counter, iconExt, tnef});
                s.steps.append({BodyStep::Kind::Attachment, counter, true});
                ++counter;
                if (tnef) {
                    s.tnefFlag = true;
                    s.tnefAttachments.append(part.fileName);
                } else {
                    s.tnefFlag = false;
                }
            } else if (part.contentType.contains(QLatin1String("text/html"), Qt::CaseInsensitive)) {
                s.mDatType = 2;
                s.html = tooLarge(part) ? QString() : reader.partText(part);
                s.finalPage = 0;
                s.steps.append({BodyStep::Kind::Html, -1, true});
            } else if (part.contentType.contains(QLatin1String("text/plain"),
                                                 Qt::CaseInsensitive)) {
                s.mDatType = 1;
                if (tooLarge(part)) {
                    s.finalPage = 0;
                    s.steps.append({BodyStep::Kind::Plain, -1, true});
                    // The caller streams from this copy; plainText is set but empty, which still
                    // says that a plain body was shown.
                    s.oversizedPlain = part;
                    s.plainText = QString();
                    continue;
                }
                // A small plain part replaces an oversized one met earlier, which must then not be
                // streamed over it.
                s.oversizedPlain.reset();
                const QStringList lines = splitLines(reader.partText(part));
                s.finalPage = 0;
                s.steps.append({BodyStep::Kind::Plain, -1, true});
                for (qsizetype i = 0; i < lines.size(); ++i) {
                    if (lines[i].contains(kPgpArmor)) {
                        s.pgpFound = true;
                        const auto jis = [&](qsizetype k) {
                            return k < lines.size() &&
                                   lines[k].contains(QLatin1String("iso-2022-jp"),
                                                     Qt::CaseInsensitive);
                        };
                        // The charset is looked for in the two lines after the armor line; jis
                        // checks the bounds, as the armor may end the text.
                        s.jisFlag = jis(i + 1) || jis(i + 2);
                        break;
                    }
                }
                // Until decryption replaces it, the armored text shows as it stands.
                s.plainText = joinLines(lines);
            }
        }
        return s;
    }
    s.mDatType = 1;
    // Armored text saved on its own has its first line in what the reader takes for the header
    // block, so the body text alone would not reveal it.
    if (reader.headerBlock().contains(kPgpArmor)) {
        s.pgpFound = true;
        s.plainText = joinLines(splitLines(reader.bodyText()));
        s.steps.append({BodyStep::Kind::Plain, -1, false});
        return s;
    }
    // A message without Content-Type is plain text by the MIME default, so its body shows.
    const QString contentType = reader.hasHeader("Content-Type") ? reader.header("Content-Type")
                                                                 : QStringLiteral("text/plain");
    if (contentType.contains(QLatin1String("text/plain"), Qt::CaseInsensitive)) {
        // A single-part plain body fills the text view without switching pages.
        if (const MimePart body = reader.bodyPart(); tooLarge(body)) {
            s.oversizedPlain = body;
            s.plainText = QString();
            s.steps.append({BodyStep::Kind::Plain, -1, false});
            return s;
        }
        s.plainText = joinLines(splitLines(reader.bodyText()));
        s.steps.append({BodyStep::Kind::Plain, -1, false});
        if (s.plainText->contains(kPgpArmor)) s.pgpFound = true;
    } else if (contentType.contains(QLatin1String("text/html"), Qt::CaseInsensitive)) {
        s.mDatType = 2;
        s.html = tooLarge(reader.bodyPart()) ? QString() : reader.bodyText();
        s.finalPage = 0;
        s.steps.append({BodyStep::Kind::Html, -1, true});
    }
    return s;
}

QString SafeAttachmentName(const QString& name) {
    QString out = name;
    out.replace(QLatin1Char('/'), QLatin1Char('_'));
    return out;
}

// The pointer leads into the reader's own list and is good until the reader loads again or is
// destroyed.
const MimePart* FindMessagePart(const MimeReader& reader, const QString& name) {
    for (const MimePart& part : reader.parts()) {
        if (part.kind != MimePart::Kind::Attachment) continue;
        if (part.fileName == name ||
            SafeAttachmentName(part.description + QStringLiteral(".dat")) == name)
            return &part;
    }
    return nullptr;
}

QString NormalizeLineBreaks(const QString& text) {
    QString out = text;
    // This pass can create pairs for the next one: "\r\n\n\r\n" becomes "\r\n\r\n" here and "\r\n"
    // below. In the reverse order the pair would remain.
    out.replace(QLatin1String("\r\n\n"), QLatin1String("\r\n"));
    // Replaced text is not scanned again, so four CR LF in a row end as two.
    out.replace(QLatin1String("\r\n\r\n"), QLatin1String("\r\n"));
    return out;
}

} // namespace pv::message
