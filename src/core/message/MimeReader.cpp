/*
 * Opens a mail file with GMime and answers questions about its headers, parts and texts. load
 * scans the header block itself, then lets the parser build the message over a file stream that
 * stays open; collect and describe turn the message tree into a flat list of parts. The state
 * lives in Impl: the parts point into message, and message reads its content through stream, so a
 * new load invalidates them all. Content is decoded when asked for: partText gives it whole,
 * streamPartText in pieces, savePart straight into a file.
 */
#include "core/message/MimeReader.h"

#include "core/base/TextCodec.h"
#include "core/message/HeaderText.h"

#include <QFile>
#include <fcntl.h>
#include <gmime/gmime.h>
#include <limits>
#include <mutex>

namespace pv::message {

namespace {

// Bounds the recursion in collect; parts nested in more multiparts than this are left out of the
// list.
constexpr int kMaxDepth = 256;

void initGMime() {
    static std::once_flag once;
    // GMime has to be initialised before its other calls. Readers may be constructed in several
    // threads at once; one runs the init and the others wait for it.
    std::call_once(once, [] { g_mime_init(); });
}

// The first header of that name counts, compared without regard to case. An absent header and an
// empty one look the same here; hasHeaderOf tells them apart.
QByteArray rawHeaderOf(GMimeObject* object, const char* name) {
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    if (!list) return QByteArray();
    const int count = g_mime_header_list_get_count(list);
    for (int i = 0; i < count; ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
        if (h && g_ascii_strcasecmp(g_mime_header_get_name(h), name) == 0) {
            const char* raw = g_mime_header_get_raw_value(h);
            return raw ? QByteArray(raw) : QByteArray();
        }
    }
    return QByteArray();
}

bool hasHeaderOf(GMimeObject* object, const char* name) {
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    if (!list) return false;
    const int count = g_mime_header_list_get_count(list);
    for (int i = 0; i < count; ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
        if (h && g_ascii_strcasecmp(g_mime_header_get_name(h), name) == 0) return true;
    }
    return false;
}

// A part's content comes out with its transfer encoding undone, an attached message comes out
// whole with its headers, and a multipart gives nothing.
QByteArray writeContent(GMimeObject* object) {
    GMimeStream* mem = g_mime_stream_mem_new();
    if (GMIME_IS_PART(object)) {
        GMimeDataWrapper* wrapper = g_mime_part_get_content(GMIME_PART(object));
        if (wrapper) g_mime_data_wrapper_write_to_stream(wrapper, mem);
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (inner) g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, mem);
    }
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    // The bytes are copied because the array belongs to mem and goes away with it.
    QByteArray out(reinterpret_cast<const char*>(array->data), qsizetype(array->len));
    g_object_unref(mem);
    return out;
}

} // namespace

struct MimeReader::Impl {
    QString path;
    QByteArray headerBytes; // the header block as read, without the blank line after it
    QByteArray head;        // the first bytes of the file
    // Must stay open as long as message is in use, since the parsed parts read their content from
    // it.
    GMimeStream* stream = nullptr;
    GMimeMessage* message = nullptr;
    // Each entry carries an object pointer borrowed from message, without a reference of its own,
    // so a copy of an entry must not be used after reset.
    std::vector<MimePart> parts;
    bool loaded = false;
    qsizetype headerEnd = 0; // bytes of the header block
    int headerLines = 0;

    ~Impl() { reset(); }
    // load calls this first; scanHeaderBlock only appends to headerBytes and relies on finding it
    // empty.
    void reset() {
        path.clear();
        headerBytes.clear();
        head.clear();
        if (message) g_object_unref(message);
        if (stream) g_object_unref(stream);
        message = nullptr;
        stream = nullptr;
        parts.clear();
        loaded = false;
        headerEnd = 0;
        headerLines = 0;
    }

    // Reads the header block from the start of the file: lines up to the first empty one.
    void scanHeaderBlock(QFile& file) {
        int lines = 0;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            // The length is taken without the line end so that "\r\n" and "\n" both count as the
            // empty line; the line itself is stored with its end.
            qsizetype len = line.size();
            if (len > 0 && line[len - 1] == '\n') --len;
            if (len > 0 && line[len - 1] == '\r') --len;
            if (len == 0) break;
            headerBytes += line;
            ++lines;
        }
        // "A: 1\r\nB: 2\r\n\r\n" gives 12 bytes and 2 lines. The empty line is in neither number,
        // so the raw lines from that count on begin with it.
        headerEnd = headerBytes.size();
        headerLines = lines;
    }

    void collect(GMimeObject* object, int depth) {
        if (!object || depth > kMaxDepth) return;
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* mp = GMIME_MULTIPART(object);
            const int count = g_mime_multipart_get_count(mp);
            // Going depth first lists the parts in the order they stand in the message. Multiparts
            // themselves are not listed, and an attached message is one entry that is not entered.
            for (int i = 0; i < count; ++i)
                collect(g_mime_multipart_get_part(mp, i), depth + 1);
            return;
        }
        if (isPhantomPart(object)) return;
        parts.push_back(describe(object));
    }

    // A boundary line at the very end of a message without its closing "--" makes an empty
    // part with no headers; it is no part of the message and must not replace its body.
    static bool isPhantomPart(GMimeObject* object) {
        GMimeHeaderList* list = g_mime_object_get_header_list(object);
        // One header is enough to make the part real, so content is read here only for parts
        // without headers.
        if (list && g_mime_header_list_get_count(list) > 0) return false;
        return writeContent(object).trimmed().isEmpty();
    }

    static MimePart describe(GMimeObject* object) {
        MimePart part;
        part.object = object;
        const QByteArray rawType = rawHeaderOf(object, "Content-Type");
        GMimeContentType* ct = g_mime_object_get_content_type(object);
        if (ct) {
            gchar* mt = g_mime_content_type_get_mime_type(ct);
            part.mimeType = QString::fromUtf8(mt).toLower();
            g_free(mt);
        }
        if (part.mimeType.isEmpty()) part.mimeType = QStringLiteral("text/plain");
        part.contentType = rawType.isEmpty() ? part.mimeType : rawHeaderToText(rawType).trimmed();
        const QByteArray rawDisp = rawHeaderOf(object, "Content-Disposition");
        // The name is sought in Content-Disposition, then in Content-Type, and only then taken
        // from GMime, so that the project's own header decoding has precedence.
        part.fileName = headerParameter(rawDisp, "filename");
        if (part.fileName.isEmpty()) part.fileName = headerParameter(rawType, "name");
        if (part.fileName.isEmpty() && GMIME_IS_PART(object)) {
            if (const char* fn = g_mime_part_get_filename(GMIME_PART(object)))
                part.fileName = QString::fromUtf8(fn);
        }
        part.fileName = part.fileName.trimmed();
        part.description = decodeHeaderValue(rawHeaderOf(object, "Content-Description"));
        const QString disposition =
            rawHeaderToText(rawDisp).section(QLatin1Char(';'), 0, 0).trimmed().toLower();
        const bool textLike = part.mimeType.startsWith(QLatin1String("text/"));
        // A file name alone makes an attachment: text/plain with name="a.txt" and no disposition
        // is one. So is image/png without a name, because it is not text.
        const bool isAttachment = GMIME_IS_MESSAGE_PART(object) ||
                                  disposition == QLatin1String("attachment") ||
                                  !part.fileName.isEmpty() || !textLike;
        part.kind = isAttachment ? MimePart::Kind::Attachment : MimePart::Kind::Text;
        return part;
    }
};

MimeReader::MimeReader() : d(std::make_unique<Impl>()) {
    initGMime();
}
MimeReader::~MimeReader() = default;

Result<void> MimeReader::load(const QString& path) {
    d->reset();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return makeError(ErrorCode::Io, QStringLiteral("ファイルを開けません: %1").arg(path));
    d->path = path;
    // As many bytes as looksLikeMail examines (kMailCheckPrefix), so fileView gives that check the
    // same answer as the whole file would.
    d->head = file.read(64 * 1024);
    // The read above moved the position, and the header scan has to begin at the first line.
    file.seek(0);
    d->scanHeaderBlock(file);
    file.close();
    // The parser reads the file through a file stream and keeps only the positions of the
    // parts (persistent stream): headers and text parts are read when asked for, attachments
    // when saved, so memory does not follow the size of the message.
    const QByteArray native = QFile::encodeName(path);
    GError* error = nullptr;
    d->stream = g_mime_stream_fs_open(native.constData(), O_RDONLY, 0, &error);
    if (!d->stream) {
        if (error) g_error_free(error);
        return makeError(ErrorCode::Io, QStringLiteral("ファイルを開けません: %1").arg(path));
    }
    GMimeParser* parser = g_mime_parser_new_with_stream(d->stream);
    g_mime_parser_set_format(parser, GMIME_FORMAT_MESSAGE);
    g_mime_parser_set_persist_stream(parser, TRUE); // parts refer to the buffer, no copies
    d->message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    // Set even when the parser returned no message; the methods that need one test for it and
    // return empty values.
    d->loaded = true;
    if (d->message) {
        GMimeObject* body = g_mime_message_get_mime_part(d->message);
        if (body && GMIME_IS_MULTIPART(body)) {
            d->collect(body, 0);
        } else if (body) {
            // A single part that is itself an attachment (a bare PDF mail) lists as one part.
            MimePart only = Impl::describe(body);
            // A text body that merely carries a file name is not listed: parts stays empty and
            // selectBody shows it as the body. It is listed when its disposition says attachment.
            // Inside a multipart the name alone would make it an attachment.
            if (only.kind == MimePart::Kind::Attachment &&
                !only.mimeType.startsWith(QLatin1String("text/")))
                d->parts.push_back(only);
            else if (only.kind == MimePart::Kind::Attachment &&
                     rawHeaderToText(rawHeaderOf(body, "Content-Disposition"))
                         .trimmed()
                         .startsWith(QLatin1String("attachment"), Qt::CaseInsensitive))
                d->parts.push_back(only);
        }
    }
    return {};
}

bool MimeReader::isLoaded() const {
    return d->loaded;
}
QByteArray MimeReader::fileBytes() const {
    QFile file(d->path);
    // The file is read afresh on each call, as only its first bytes are kept; if it can no longer
    // be opened the result is empty.
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

QByteArrayView MimeReader::fileView() const {
    // The view points into head and is good until the next load.
    return QByteArrayView(d->head);
}

// GMime keeps the Content-* headers of a message on its top-level part.
QByteArray MimeReader::rawHeader(const QByteArray& name) const {
    if (!d->message) return QByteArray();
    GMimeObject* top = GMIME_OBJECT(d->message);
    // Presence is tested before the value, so an empty header on the message still hides one of
    // the same name on its body part.
    if (hasHeaderOf(top, name.constData())) return rawHeaderOf(top, name.constData());
    if (GMimeObject* body = g_mime_message_get_mime_part(d->message))
        return rawHeaderOf(body, name.constData());
    return QByteArray();
}

bool MimeReader::hasHeader(const QByteArray& name) const {
    if (!d->message) return false;
    if (hasHeaderOf(GMIME_OBJECT(d->message), name.constData())) return true;
    GMimeObject* body = g_mime_message_get_mime_part(d->message);
    return body && hasHeaderOf(body, name.constData());
}

QString MimeReader::header(const QByteArray& name) const {
    return rawHeaderToText(rawHeader(name)).trimmed();
}

int MimeReader::headerLineCount() const {
    return d->headerLines;
}

QString MimeReader::headerBlock() const {
    return base::decodeAnsi(QByteArrayView(d->headerBytes).first(d->headerEnd));
}

QDateTime MimeReader::date() const {
    if (!d->message || !hasHeader("Date")) return QDateTime();
    GDateTime* dt = g_mime_message_get_date(d->message);
    if (!dt) return QDateTime();
    // The sender's offset is lost in favour of local time: 12:34:56 +0000 becomes 21:34:56 on a
    // machine at UTC+9.
    return QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(dt)).toLocalTime();
}

Mailbox MimeReader::from() const {
    return firstMailbox(rawHeader("From"));
}

QString MimeReader::subject() const {
    return decodeHeaderValue(rawHeader("Subject"));
}

bool MimeReader::hasParts() const {
    return !d->parts.empty();
}

QString MimeReader::bodyText() const {
    if (!d->message) return QString();
    GMimeObject* body = g_mime_message_get_mime_part(d->message);
    if (!body) return QString();
    MimePart part = Impl::describe(body);
    return partText(part);
}

MimePart MimeReader::bodyPart() const {
    if (!d->message) return MimePart();
    GMimeObject* body = g_mime_message_get_mime_part(d->message);
    return body ? Impl::describe(body) : MimePart();
}

qint64 MimeReader::encodedSize(const MimePart& part) const {
    // Attached messages count as 0 bytes, so no limit finds them too large.
    if (!part.object || !GMIME_IS_PART(part.object)) return 0;
    GMimeDataWrapper* w = g_mime_part_get_content(GMIME_PART(part.object));
    GMimeStream* raw = w ? g_mime_data_wrapper_get_stream(w) : nullptr;
    // This is the length before decoding: in base64, 3 bytes of text count as 4.
    return raw ? qint64(g_mime_stream_length(raw)) : 0;
}

Result<void> MimeReader::streamPartText(const MimePart& part,
                                        const std::function<bool(QStringView)>& each) const {
    if (!part.object || !GMIME_IS_PART(part.object)) return {};
    GMimeDataWrapper* w = g_mime_part_get_content(GMIME_PART(part.object));
    GMimeStream* raw = w ? g_mime_data_wrapper_get_stream(w) : nullptr;
    if (!raw) return {};
    // The stream is shared with other reads of this part, which may have left it at its end.
    g_mime_stream_reset(raw);
    GMimeStream* decoded = g_mime_stream_filter_new(raw);
    GMimeFilter* decoder = g_mime_filter_basic_new(g_mime_data_wrapper_get_encoding(w), FALSE);
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded), decoder);
    // The filter stream holds its own reference to the decoder.
    g_object_unref(decoder);
    const QByteArray charset =
        headerParameter(rawHeaderOf(part.object, "Content-Type"), "charset").toLatin1();

    constexpr qsizetype kPiece = 1 << 20;
    constexpr qsizetype kLongestCut = 4 << 20; // a longer line is cut where it stands
    // Bytes freed of their transfer encoding but not yet handed out. They go out up to a line end
    // where possible, because each piece is converted to text on its own and a multi-byte
    // character cut in two would be lost.
    QByteArray pending;
    qsizetype lineEnd = -1; // in pending
    QByteArray buffer(kPiece, Qt::Uninitialized);
    bool going = true;
    bool failed = false;
    auto emit = [&](qsizetype upTo) {
        // The text is made before its bytes leave pending. The callback gets a view of this local
        // string and must not keep it after returning.
        const QString text = base::decodeCharset(QByteArrayView(pending).first(upTo), charset);
        pending.remove(0, upTo);
        going = each(text);
    };
    while (going) {
        const gssize n = g_mime_stream_read(decoded, buffer.data(), size_t(buffer.size()));
        if (n < 0) {
            failed = true;
            break;
        }
        // A filter can take in bytes and give none back yet, so a read of 0 ends the loop only
        // together with the end of the stream.
        if (n == 0 && g_mime_stream_eos(decoded)) break;
        // The last line end so far, looked for in the new bytes only.
        const QByteArrayView added(buffer.constData(), n);
        // Counted from the start of pending, so this must come before the append: with 1000 bytes
        // pending and a line end at 20 in the new ones, lineEnd is 1020.
        if (const qsizetype at = added.lastIndexOf('\n'); at >= 0) lineEnd = pending.size() + at;
        pending.append(added.data(), n);
        if (pending.size() < kPiece) continue;
        if (lineEnd >= 0) {
            emit(lineEnd + 1);
            // What is left in pending lies after the last line end and therefore contains none.
            lineEnd = -1;
        } else if (pending.size() >= kLongestCut) {
            // No line end for megabytes: cut before a UTF-8 lead byte at least.
            qsizetype cut = pending.size();
            // Steps back over continuation bytes, then over their lead byte. If pending ends in E3
            // 81, two bytes of a three-byte character, the loop passes 81 and the next test passes
            // E3, so both wait for the next piece. A complete last character is held back too and
            // goes out later.
            while (cut > pending.size() - 4 && (uchar(pending[cut - 1]) & 0xC0) == 0x80)
                --cut;
            if (cut > 0 && uchar(pending[cut - 1]) >= 0xC0) --cut;
            emit(cut);
        }
    }
    // After a read error or a stop by the callback the rest is dropped. A stop still returns
    // success, so the caller has to remember its own reason, as writeBodyText does with
    // writeFailed.
    if (going && !failed && !pending.isEmpty()) emit(pending.size());
    g_object_unref(decoded);
    if (failed)
        return makeError(ErrorCode::Io, QStringLiteral("メールファイルを読み込めませんでした"));
    return {};
}

// Writable so that selectBody can put substitute file names into the list itself.
std::vector<MimePart>& MimeReader::parts() {
    return d->parts;
}
const std::vector<MimePart>& MimeReader::parts() const {
    return d->parts;
}

QString MimeReader::partText(const MimePart& part) const {
    if (!part.object) return QString();
    // Holds the whole content in memory, once as bytes and once as text; streamPartText is the way
    // for large bodies.
    const QByteArray content = writeContent(part.object);
    const QString charset = headerParameter(rawHeaderOf(part.object, "Content-Type"), "charset");
    return base::decodeCharset(content, charset.toLatin1());
}

Result<void> MimeReader::savePart(const MimePart& part, const QString& path) const {
    if (!part.object)
        return makeError(ErrorCode::NotFound, QStringLiteral("添付ファイルがありません"));
    const QByteArray native = QFile::encodeName(path);
    // An existing file at path is emptied first, and a part without content leaves an empty file.
    GMimeStream* out =
        g_mime_stream_fs_open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644, nullptr);
    if (!out)
        return makeError(ErrorCode::Io, QStringLiteral("ファイルに書き込めません: %1").arg(path));
    ssize_t written = 0;
    if (GMIME_IS_PART(part.object)) {
        if (GMimeDataWrapper* w = g_mime_part_get_content(GMIME_PART(part.object)))
            written = g_mime_data_wrapper_write_to_stream(w, out);
    } else if (GMIME_IS_MESSAGE_PART(part.object)) {
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part.object)))
            written = g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, out);
    }
    // Releasing the stream reports no error, so the flush result has to be fetched before it; a
    // failed flush counts as a failed write.
    const int flushed = g_mime_stream_flush(out);
    g_object_unref(out);
    if (written < 0 || flushed != 0)
        return makeError(ErrorCode::Io, QStringLiteral("ファイルに書き込めません: %1").arg(path));
    return {};
}

} // namespace pv::message
