// GMime first: its GLib headers use "signals" as a name, which Qt defines as a keyword.
#include <gmime/gmime.h>

#include "app/view/PartContent.h"

namespace pv::view {

namespace {

QString bareId(QString id) {
    id = id.trimmed();
    if (id.startsWith(QLatin1Char('<')) && id.endsWith(QLatin1Char('>')))
        id = id.mid(1, id.size() - 2);
    return id.trimmed();
}

} // namespace

QString partContentId(const pv::message::MimePart& part) {
    if (!part.object) return QString();
    // The raw header: GMime's own parse shortens ids that hold more than one "@", which
    // some Japanese mobile mailers write.
    const char* id = g_mime_object_get_header(part.object, "Content-ID");
    if (!id) id = g_mime_object_get_content_id(part.object);
    return id ? bareId(QString::fromUtf8(id)) : QString();
}

const pv::message::MimePart* findPartByContentId(const pv::message::MimeReader& reader,
                                                 const QString& id) {
    const QString wanted = bareId(id);
    if (wanted.isEmpty()) return nullptr;
    for (const auto& part : reader.parts()) {
        if (partContentId(part).compare(wanted, Qt::CaseInsensitive) == 0) return &part;
    }
    return nullptr;
}

QByteArray partBytes(const pv::message::MimePart& part, qint64 maxBytes) {
    if (!part.object || !GMIME_IS_PART(part.object)) return QByteArray();
    GMimeDataWrapper* wrapper = g_mime_part_get_content(GMIME_PART(part.object));
    if (!wrapper) return QByteArray();
    GByteArray* array = g_byte_array_new();
    GMimeStream* out = g_mime_stream_mem_new_with_byte_array(array);
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(out), FALSE);
    const ssize_t written = g_mime_data_wrapper_write_to_stream(wrapper, out);
    g_object_unref(out);
    QByteArray bytes;
    if (written >= 0 && qint64(array->len) <= maxBytes)
        bytes = QByteArray(reinterpret_cast<const char*>(array->data), qsizetype(array->len));
    g_byte_array_free(array, TRUE);
    return bytes;
}

} // namespace pv::view
