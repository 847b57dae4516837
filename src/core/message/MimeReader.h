#pragma once
// MimeReader: a mail file parsed by GMime, offering what the message record and the body
// display rely on. Header text is decoded by our own decoders from the raw values, because
// GMime's own header decoding garbles Windows-extended Japanese.

#include "core/base/Result.h"
#include "core/message/Addresses.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

typedef struct _GMimeObject GMimeObject;

namespace pv::message {

struct MimePart {
    enum class Kind { Text, Attachment };
    Kind kind = Kind::Text;
    QString contentType;           // the Content-Type value as text ("text/plain" when absent)
    QString mimeType;              // "type/subtype", lower case
    QString fileName;              // may be overwritten by the display ("ver.dat")
    QString description;           // Content-Description, decoded
    GMimeObject* object = nullptr; // owned by the reader

    bool isText() const { return kind == Kind::Text; }
};

class MimeReader {
public:
    MimeReader();
    ~MimeReader();
    MimeReader(const MimeReader&) = delete;
    MimeReader& operator=(const MimeReader&) = delete;

    // Loads a whole message (headers and body). An error when the file cannot be read;
    // a file that does not parse as a mail loads as an empty message.
    Result<void> load(const QString& path);
    bool isLoaded() const;

    // The file's bytes, read again from the file (for the raw text buffers).
    QByteArray fileBytes() const;
    // The start of the file (its first 64 KB), for telling a mail from another file; valid
    // while the reader holds this message. The whole file is never held in memory.
    QByteArrayView fileView() const;

    // Raw value of the first header of that name (case-insensitive), folding kept; empty when
    // absent.
    QByteArray rawHeader(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The raw value unfolded, as text (encoded words not decoded).
    QString header(const QByteArray& name) const;
    // Number of physical lines of the header block, and the block as text.
    int headerLineCount() const;
    QString headerBlock() const;

    // The "Date" header as local date-time; invalid when absent or unreadable.
    QDateTime date() const;
    Mailbox from() const;
    QString subject() const;

    // Single-part messages: the decoded body text.
    bool hasParts() const;
    QString bodyText() const;
    // Single-part messages: the body as a part, for the calls that take one.
    MimePart bodyPart() const;

    // MIME parts in document order (multipart containers left out).
    std::vector<MimePart>& parts();
    const std::vector<MimePart>& parts() const;

    // Decoded text of a text part (transfer encoding and charset).
    QString partText(const MimePart& part) const;
    // Writes an attachment's decoded content to a file, in blocks.
    Result<void> savePart(const MimePart& part, const QString& path) const;

    // The bytes of a part as it stands in the message (before its transfer decoding).
    qint64 encodedSize(const MimePart& part) const;
    // The decoded text of a text part in pieces of about a megabyte, each ending at a line
    // end where the text has one within a few megabytes, so that no piece splits a character
    // of the part's charset; `each` returns false to stop. Memory stays bounded by the piece
    // whatever the size of the part.
    Result<void> streamPartText(const MimePart& part,
                                const std::function<bool(QStringView)>& each) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace pv::message
