/*
 * Builds a complete MIME message as bytes with CR LF line ends. buildMessage fills the From, To
 * and Subject fields through setRawHeader, lets GMime write the date and message id, and adds the
 * body and attachments as base64 parts. Text is turned into bytes by encodeForMail, for the body
 * as well as for the encoded words of the header, so GMime only receives finished bytes. GMime
 * objects are held in GPtr, which drops its reference on every way out.
 */
#include "core/send/MessageBuilder.h"

#include "core/send/MailCharset.h"
#include "core/send/TextPreparation.h"

#include <gmime/gmime.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <mutex>

namespace pv::send {
namespace {

// GMime must be initialised before its first use; call_once keeps this to a single time even with
// several threads.
void ensureGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

struct GObjectUnref {
    void operator()(gpointer o) const {
        if (o) g_object_unref(o);
    }
};
// Owns one reference. The GMime containers take a reference of their own, so a GPtr may go out of
// scope after its object was added.
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

bool isPlainHeaderText(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7E) return false;
    }
    // Plain text containing "=?" could be taken for an encoded word by the reader, so it is
    // encoded too.
    return !text.contains(QLatin1String("=?"));
}

// Sets a header and gives it our own folded, already encoded value, so GMime does not
// re-encode it with the system's ISO-2022-JP converter.
void setRawHeader(GMimeObject* object, const char* name, const QByteArray& rawValue) {
    // The "x" is a placeholder: it creates the header, whose raw value is then replaced.
    g_mime_object_set_header(object, name, "x", nullptr);
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    GMimeHeader* header = g_mime_header_list_get_header(list, name);
    // A raw value is written as it stands after the colon, so it needs its own leading blank and
    // closing line break.
    const QByteArray value = " " + rawValue + "\n";
    g_mime_header_set_raw_value(header, value.constData());
}

GMimeDataWrapper* wrapperOver(const QByteArray& bytes) {
    // The memory stream copies the buffer, so the caller's bytes need not outlive the wrapper.
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), bytes.size()));
    return g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT);
}

// All line ends go to a single LF first, so that none is doubled: "a\r\nb\rc\n" gives
// "a\r\nb\r\nc\r\n".
QString withCrLf(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

} // namespace

// firstLineRoom is what the field name leaves of a 76-character line: "Subject: " takes 9 and
// leaves 67.
QByteArray encodedWords(const QString& text, const QString& charset, int firstLineRoom) {
    if (isPlainHeaderText(text)) {
        // Plain text folds at its own blanks (unfolding gives it back unchanged).
        const QList<QByteArray> tokens = text.toLatin1().split(' ');
        QByteArray out = tokens.first();
        qsizetype lineLength = out.size();
        int room = firstLineRoom;
        for (qsizetype i = 1; i < tokens.size(); ++i) {
            // The 1 is the joining blank. With room 67 and 60 characters written, a token of 6
            // still fits (67) and one of 7 is folded (68).
            if (lineLength > 0 && lineLength + 1 + tokens[i].size() > room) {
                out += "\n " + tokens[i];
                lineLength = 1 + tokens[i].size();
                room = 76;
            } else {
                out += ' ' + tokens[i];
                lineLength += 1 + tokens[i].size();
            }
        }
        return out;
    }
    const QByteArray label = charset.toUpper().toLatin1();
    const QByteArray prefix = "=?" + label + "?B?";
    // Each word holds whole characters and, for ISO-2022-JP, starts and ends in ASCII; a word
    // is at most 75 characters, and a line at most 76: the first word shares its line with
    // the field name, the others follow a folding blank.
    auto payloadFor = [&](int room) {
        // Base64 turns 3 bytes into 4 characters. For ISO-2022-JP the prefix is 16 long and "?="
        // adds 2: room 67 leaves 49 characters, so 12 groups or 36 bytes; a full word of 75 leaves
        // 57, so 42 bytes. The lower bound of 3 keeps one group even when the room is tiny.
        const int chars = std::min(room, 75) - int(prefix.size()) - 2;
        return std::max(chars / 4 * 3, 3);
    };
    int maxPayload = payloadFor(firstLineRoom);
    QList<QByteArray> words;
    QString chunk;
    auto bytesOf = [&](const QString& s) { return encodeForMail(s, charset).bytes; };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair, or a half-width katakana with its voicing mark (one letter once
        // widened), is never split between two words.
        const char16_t next = i + 1 < text.size() ? text[i + 1].unicode() : 0;
        const bool pair = (text[i].isHighSurrogate() && i + 1 < text.size()) ||
                          (text[i].unicode() >= 0xFF61 && text[i].unicode() <= 0xFF9D &&
                           (next == 0xFF9E || next == 0xFF9F));
        const QString ch = text.mid(i, pair ? 2 : 1);
        if (pair) ++i;
        // The chunk is encoded afresh with each added character, so the escape sequences are
        // counted: 15 kanji take 3 + 30 + 3 = 36 bytes and just fill the first Subject word. An
        // empty chunk is never written out, so one oversized character cannot cause an empty word.
        if (!chunk.isEmpty() && bytesOf(chunk + ch).size() > maxPayload) {
            // Only the first word shares its line with the field name; later ones get the full
            // size.
            maxPayload = payloadFor(75);
            words << prefix + bytesOf(chunk).toBase64() + "?=";
            chunk.clear();
        }
        chunk += ch;
    }
    if (!chunk.isEmpty()) words << prefix + bytesOf(chunk).toBase64() + "?=";
    // Readers drop the blank between neighbouring encoded words, so the text joins up again
    // without a gap.
    return words.join("\n ");
}

Result<QByteArray> buildMessage(const MailContent& content) {
    ensureGMime();
    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    GMimeObject* object = GMIME_OBJECT(message.get());

    // The addresses were checked before the run; a line break here would add header fields.
    for (const QString* a : {&content.fromAddress, &content.toAddress})
        for (const QChar c : *a)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                return Error(QStringLiteral("アドレスに制御文字が含まれています"),
                             ErrorCode::BadInput);
    QByteArray from = content.fromAddress.toUtf8();
    if (!content.fromName.isEmpty())
        from = encodedWords(content.fromName, content.charset, 76 - 6) + "\n <" + from + ">";
    setRawHeader(object, "From", from);
    setRawHeader(object, "To", content.toAddress.toUtf8());
    setRawHeader(object, "Subject", encodedWords(content.subject, content.charset, 76 - 9));

    // The Date field carries the local offset (+0900 in Japan), as mail programs write it.
    const QDateTime when = content.date.isValid() ? content.date : QDateTime::currentDateTime();
    GDateTime* date = g_date_time_new_from_unix_local(when.toSecsSinceEpoch());
    g_mime_message_set_date(message.get(), date);
    // The message holds its own reference to the date.
    g_date_time_unref(date);
    const qsizetype at = content.fromAddress.lastIndexOf(QLatin1Char('@'));
    const QByteArray domain =
        at >= 0 ? content.fromAddress.mid(at + 1).toUtf8() : QByteArray("localhost");
    char* id = g_mime_utils_generate_message_id(domain.constData());
    g_mime_message_set_message_id(message.get(), id);
    g_free(id);

    GPtr<GMimeTextPart> text(g_mime_text_part_new_with_subtype("plain"));
    {
        // Line ends are settled before encoding; once the body is base64, the newline option used
        // below no longer reaches them.
        const QByteArray body = encodeForMail(withCrLf(content.body), content.charset).bytes;
        GPtr<GMimeDataWrapper> wrapper(wrapperOver(body));
        g_mime_part_set_content(GMIME_PART(text.get()), wrapper.get());
        g_mime_object_set_content_type_parameter(GMIME_OBJECT(text.get()), "charset",
                                                 content.charset.toUpper().toLatin1().constData());
        // Base64 keeps the escape bytes of ISO-2022-JP and long lines out of the transmitted text.
        g_mime_part_set_content_encoding(GMIME_PART(text.get()), GMIME_CONTENT_ENCODING_BASE64);
    }

    if (content.attachments.isEmpty()) {
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(text.get()));
    } else {
        GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        // The text goes in first, so that it comes before the attachments.
        g_mime_multipart_add(mixed.get(), GMIME_OBJECT(text.get()));
        for (const QString& path : content.attachments) {
            QFile file(path);
            // One unreadable attachment gives up the whole message, so no mail leaves without a
            // file it should carry.
            if (!file.open(QIODevice::ReadOnly))
                return Error(QStringLiteral("添付ファイルを読めません: %1").arg(path),
                             ErrorCode::Io, file.errorString());
            const QByteArray data = file.readAll();
            GPtr<GMimePart> part(g_mime_part_new_with_type("application", "octet-stream"));
            GPtr<GMimeDataWrapper> wrapper(wrapperOver(data));
            g_mime_part_set_content(part.get(), wrapper.get());
            g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
            // Only the file name is passed on, without the directories of the sender's machine.
            const QString name = NormaliseMailText(QFileInfo(path).fileName());
            g_mime_part_set_filename(part.get(), name.toUtf8().constData());
            g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
        }
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
    }

    GMimeFormatOptions* options = g_mime_format_options_new();
    // This also turns the bare "\n" folds written by encodedWords and setRawHeader into CR LF.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    // Names of attachments as encoded words too: the form Japanese mail programs read.
    g_mime_format_options_set_param_encoding_method(options, GMIME_PARAM_ENCODING_METHOD_RFC2047);
    char* written = g_mime_object_to_string(object, options);
    g_mime_format_options_free(options);
    // Copies up to the first NUL. The parts are base64, so their binary content cannot cut the
    // message short.
    QByteArray out(written);
    g_free(written);
    return out;
}

} // namespace pv::send
