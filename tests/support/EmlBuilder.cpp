/*
 * Assembles mail text from an ordered list of header fields and one body. The setters return the
 * builder so that calls chain, and build() joins the fields, an empty line and the body without
 * changing any state. Both body setters also write Content-Type through header(), so the last one
 * called decides the type as well as the content.
 */
#include "EmlBuilder.h"

namespace pvtest {

// Initialized at run time through textPart(), so static initializers in other source files cannot
// rely on these two being ready.
const QByteArray kPlainPart = textPart("text/plain; charset=utf-8", "こんにちは、本文です。");
const QByteArray kHtmlPart =
    textPart("text/html; charset=utf-8", "<html><body><p>HTML本文です</p></body></html>");

EmlBuilder EmlBuilder::standard() {
    EmlBuilder b;
    b.header("From", "=?UTF-8?B?5bGx55Sw?= <yamada@example.jp>")
        .header("To", "Sato <sato@example.jp>")
        .header("Subject", "=?UTF-8?B?44OG44K544OI?=")
        .header("Message-Id", "<v1@example.jp>")
        .header("Date", "Tue, 5 Mar 2024 10:00:00 +0900")
        .header("MIME-Version", "1.0");
    return b;
}

EmlBuilder& EmlBuilder::header(const QByteArray& name, const QByteArray& value) {
    // Replacing in place keeps the field's position and its first spelling: "Subject" set again as
    // "subject" is still written as "Subject".
    for (auto& h : m_headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return *this;
        }
    }
    m_headers.append({name, value});
    return *this;
}

EmlBuilder& EmlBuilder::without(const QByteArray& name) {
    m_headers.removeIf(
        [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    return *this;
}

EmlBuilder& EmlBuilder::body(const QByteArray& contentType, const QByteArray& body) {
    header("Content-Type", contentType);
    m_body = body + "\r\n";
    return *this;
}

EmlBuilder& EmlBuilder::multipart(const QByteArray& subtype, const QList<QByteArray>& parts,
                                  const QByteArray& boundary) {
    header("Content-Type", "multipart/" + subtype + "; boundary=\"" + boundary + "\"");
    m_body.clear();
    // The CR LF added after a part belongs to the next delimiter line, so a textPart() of "x" ends
    // as "x", CR LF, CR LF, "--BB--".
    for (const QByteArray& p : parts)
        m_body += "--" + boundary + "\r\n" + p + "\r\n";
    m_body += "--" + boundary + "--\r\n";
    return *this;
}

QByteArray EmlBuilder::build() const {
    QByteArray out;
    for (const auto& h : m_headers)
        out += h.first + ": " + h.second + "\r\n";
    return out + "\r\n" + m_body;
}

QByteArray textPart(const QByteArray& contentType, const QByteArray& text) {
    return "Content-Type: " + contentType + "\r\n\r\n" + text + "\r\n";
}

QByteArray attachmentPart(const QByteArray& type, const QByteArray& name) {
    QByteArray p = "Content-Type: " + type + "\r\n";
    // Tests for null, not empty: an empty but non-null name still writes the field, with
    // filename="".
    if (!name.isNull()) p += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
    return p + "Content-Transfer-Encoding: base64\r\n\r\nSGVsbG8=\r\n";
}

} // namespace pvtest
