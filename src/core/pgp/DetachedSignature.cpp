/*
 * Cuts a multipart/signed message into the bytes that were signed and the signature over them, and
 * builds the gpg arguments to check the pair. findSignedParts first brings the whole message to CR
 * LF line ends, and the later steps depend on that: headerEnd looks for CR LF pairs, and part ends
 * are found by stepping back two bytes from a delimiter. The offsets from delimiterLines count
 * from the start of the body, not of the message.
 */
#include "core/pgp/DetachedSignature.h"

#include <QList>

namespace pv::pgp {

namespace {

// Every line end as CR LF (the canonical form the signature was made over).
QByteArray canonical(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size() + text.size() / 40);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        // An LF that already follows a CR is left alone, so the conversion can be repeated without
        // change. For example a, LF, b, CR LF becomes a, CR LF, b, CR LF.
        if (ch == '\n' && (i == 0 || text[i - 1] != '\r')) out.append('\r');
        out.append(ch);
    }
    return out;
}

// The offset of the body after the header block.
qsizetype headerEnd(const QByteArray& text) {
    if (text.startsWith("\r\n")) return 2; // a part without header fields
    // The four bytes are the end of the last header line plus the empty line. For "A: 1", CR LF,
    // CR LF, x the match is at 4 and the body starts at 8; -1 means that no empty line was found.
    const qsizetype crlf = text.indexOf("\r\n\r\n");
    return crlf < 0 ? -1 : crlf + 4;
}

// Returns the first field of that name, or an empty value. The name must be given in lower case,
// because just the field's side is lowered before the comparison.
QByteArray headerValue(const QByteArray& headers, const QByteArray& name) {
    const QList<QByteArray> lines = headers.split('\n');
    QByteArray value;
    bool in = false;
    for (QByteArray line : lines) {
        if (line.endsWith('\r')) line.chop(1);
        // A line starting with a space or tab continues the wanted field and is joined with one
        // space, so parameter can search the value as a single line.
        if (in && !line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
            value += ' ' + line.trimmed();
            continue;
        }
        if (in) break;
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name) {
            value = line.mid(colon + 1).trimmed();
            in = true;
        }
    }
    return value;
}

// Searches a lower-case copy but cuts the result from the original, since a boundary is
// case-sensitive. Both have the same length, so the offsets fit either one. The name must be in
// lower case.
QByteArray parameter(const QByteArray& value, const QByteArray& name) {
    const QByteArray lower = value.toLower();
    qsizetype at = 0;
    while ((at = lower.indexOf(name + '=', at)) >= 0) {
        // The match must begin a parameter: in "xboundary=1" the text "boundary=" follows an x and
        // is skipped.
        if (at > 0 && lower[at - 1] != ';' && lower[at - 1] != ' ' && lower[at - 1] != '\t') {
            ++at;
            continue;
        }
        qsizetype start = at + name.size() + 1;
        if (start < value.size() && value[start] == '"') {
            const qsizetype end = value.indexOf('"', start + 1);
            // A quoted value without its closing quote yields nothing, which findSignedParts
            // treats as a missing boundary.
            return end < 0 ? QByteArray() : value.mid(start + 1, end - start - 1);
        }
        qsizetype end = start;
        while (end < value.size() && value[end] != ';' && value[end] != ' ')
            ++end;
        return value.mid(start, end - start);
    }
    return QByteArray();
}

// Offsets of the lines "--boundary" (and "--boundary--") in body.
QList<qsizetype> delimiterLines(const QByteArray& body, const QByteArray& boundary) {
    QList<qsizetype> at;
    const QByteArray dash = "--" + boundary;
    qsizetype pos = 0;
    while (pos < body.size()) {
        qsizetype eol = body.indexOf('\n', pos);
        if (eol < 0) eol = body.size();
        QByteArray line = body.mid(pos, eol - pos);
        if (line.endsWith('\r')) line.chop(1);
        // Trimming accepts blanks after the delimiter. The stored offset is that of the line's
        // first byte, which the part ends are computed from.
        if (line.trimmed() == dash || line.trimmed() == dash + "--") at << pos;
        pos = eol + 1;
    }
    return at;
}

} // namespace

SignedParts findSignedParts(const QByteArray& message) {
    SignedParts out;
    const QByteArray text = canonical(message);
    const qsizetype bodyAt = headerEnd(text);
    if (bodyAt < 0) return out;
    const QByteArray type = headerValue(text.left(bodyAt), "content-type");
    if (!type.toLower().startsWith("multipart/signed")) return out;
    const QByteArray boundary = parameter(type, "boundary");
    if (boundary.isEmpty()) return out;
    const QByteArray body = text.mid(bodyAt);
    const QList<qsizetype> lines = delimiterLines(body, boundary);
    // Three lines are needed to enclose two parts: one before the signed data, one between the
    // parts and one after the signature.
    if (lines.size() < 3) return out;
    const auto partAt = [&](int k) {
        return body.indexOf('\n', lines[k]) + 1; // after the delimiter line
    };
    // The CR LF before a delimiter belongs to the delimiter.
    const qsizetype firstStart = partAt(0);
    const qsizetype firstEnd = lines[1] - 2;
    // With two adjacent delimiter lines the end falls before the start. For boundary b the first
    // line takes bytes 0 to 4, so the start is 5 and the end is 5 - 2 = 3, a negative length.
    if (firstEnd < firstStart) return out;
    out.signedData = body.mid(firstStart, firstEnd - firstStart);
    const QByteArray second = body.mid(partAt(1), lines[2] - 2 - partAt(1));
    const qsizetype secondBody = headerEnd(second);
    if (secondBody < 0) return out;
    QByteArray signature = second.mid(secondBody);
    // A signature in another encoding, such as plain armored text, is passed on unchanged.
    if (headerValue(second.left(secondBody), "content-transfer-encoding").toLower() == "base64")
        signature = QByteArray::fromBase64(signature);
    out.signature = signature;
    // Callers must test found: the returns above can leave signedData filled without a signature.
    out.found = !out.signature.isEmpty();
    return out;
}

// gpg expects the signature before the data it covers, so the order of the two paths matters.
QStringList gpgVerifyArguments(const QString& signature, const QString& data) {
    return {QStringLiteral("--status-fd"), QStringLiteral("1"), QStringLiteral("--verify"),
            signature, data};
}

} // namespace pv::pgp
