#include "core/message/MailFileCheck.h"

namespace pv::message {

namespace {

// A header field name: printable US-ASCII except ":" (RFC 5322 ftext).
bool isFieldNameChar(char c) {
    return c >= 33 && c <= 126 && c != ':';
}

} // namespace

bool looksLikeMail(QByteArrayView bytes) {
    // Only the start decides, so a huge file (a mapped one included) is never read whole.
    bytes = bytes.first(qMin(bytes.size(), kMailCheckPrefix));
    qsizetype pos = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) pos = 3;
    if (bytes.sliced(pos).startsWith("From ")) { // mbox separator line
        const qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0) return false;
        pos = end + 1;
    }
    // The first line decides: a header field "Name: value" without NUL bytes. Later lines
    // are not judged; a damaged line further down ends the header block for the reader.
    qsizetype end = bytes.indexOf('\n', pos);
    if (end < 0) end = bytes.size();
    QByteArrayView line = bytes.sliced(pos, end - pos);
    if (line.endsWith('\r')) line.chop(1);
    if (line.contains('\0')) return false;
    // Armored PGP text saved on its own: its armor stands where the header block would, and
    // the load decrypts it.
    if (line.startsWith("-----BEGIN PGP ")) return true;
    qsizetype n = 0;
    while (n < line.size() && isFieldNameChar(line[n]))
        ++n;
    return n > 0 && n < line.size() && line[n] == ':';
}

} // namespace pv::message
