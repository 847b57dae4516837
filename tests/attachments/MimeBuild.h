#pragma once
// Builds small multipart mail files for the attachment tests: a text part, then attachment
// parts with the names, types and bytes a test needs, base64 encoded.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace pv::test {

struct MimeAttachment {
    QByteArray name; // raw filename parameter value (quoted in the header)
    QByteArray type = "application/octet-stream";
    QByteArray bytes;
};

inline QByteArray multipartMail(const QList<MimeAttachment>& attachments,
                                const QByteArray& text = "See the attachments.\r\n") {
    QByteArray m = "From: Alice <alice@example.org>\r\nTo: bob@example.net\r\n"
                   "Subject: attachments\r\nDate: Mon, 21 Dec 2026 10:00:00 +0900\r\n"
                   "Message-ID: <att-test@example.org>\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"BOUNDARY\"\r\n\r\n"
                   "--BOUNDARY\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
                   text;
    for (const MimeAttachment& a : attachments) {
        m += "--BOUNDARY\r\nContent-Type: " + a.type +
             "\r\nContent-Transfer-Encoding: base64\r\n"
             "Content-Disposition: attachment; filename=\"" +
             a.name + "\"\r\n\r\n";
        const QByteArray b64 = a.bytes.toBase64();
        for (qsizetype i = 0; i < b64.size(); i += 76)
            m += b64.mid(i, 76) + "\r\n";
    }
    m += "--BOUNDARY--\r\n";
    return m;
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

} // namespace pv::test
