#pragma once
// Builds the text of a mail for tests: header fields in order, then either one body or
// the parts of a multipart body. Lines end in CR LF.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace pvtest {

class EmlBuilder {
public:
    // No header fields at all.
    EmlBuilder() = default;
    // From, To, Subject (Japanese, encoded), Message-Id, Date and MIME-Version of an ordinary mail.
    static EmlBuilder standard();

    // Sets a header field (the first one of that name is replaced, else one is added).
    EmlBuilder& header(const QByteArray& name, const QByteArray& value);
    // Removes every header field of that name.
    EmlBuilder& without(const QByteArray& name);
    // A single body of the given Content-Type ("text/plain; charset=utf-8", ...).
    EmlBuilder& body(const QByteArray& contentType, const QByteArray& body);
    // A multipart body of the given subtype ("mixed", "alternative") from whole parts
    // (their own header fields, an empty line, their content).
    EmlBuilder& multipart(const QByteArray& subtype, const QList<QByteArray>& parts,
                          const QByteArray& boundary = "BB");

    QByteArray build() const;

private:
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
};

// Parts of a multipart body.
QByteArray textPart(const QByteArray& contentType, const QByteArray& text);
// A base64 attachment; a null name gives a part without Content-Disposition.
QByteArray attachmentPart(const QByteArray& type, const QByteArray& name);

// The plain and HTML parts most view tests show.
extern const QByteArray kPlainPart;
extern const QByteArray kHtmlPart;

} // namespace pvtest
