/*
 * Runs SQL with named parameters through the Firebird client and decodes the rows that come back.
 * Preparing maps each name to one value and each marker to a position; the setters fill the
 * values, and execute() or open() packs them into a message buffer, writing blobs on the way.
 * open() yields a Cursor with a single row buffer, which next() overwrites and the getters decode.
 * Statement and Cursor keep a pointer to their transaction, which must therefore outlive their use
 * of it. Engine errors are carried back as Result values.
 */
#include "core/store/Statement.h"

#include "core/store/FbClient.h"
#include "core/store/NamedParameters.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <cstring>
#include <ibase.h>

using namespace Firebird;

namespace pv::store {

namespace {

// Character sets for varying slots: octets for Bytes values, which must reach the engine
// unconverted, and UTF-8 for text.
constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetUtf8 = 4;
// The limit counts bytes, not characters. A Japanese character usually takes three bytes in UTF-8,
// so 10922 of them make 32766 bytes and are refused by buildInput.
constexpr int kMaxVarying = 32765;

// Takes the date and time parts as they stand in dt, without converting between time zones.
ISC_TIMESTAMP encodeTimestamp(const QDateTime& dt) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    ISC_TIMESTAMP ts;
    ts.timestamp_date =
        fb::util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
    // The engine counts fractions in tenths of a millisecond, so 250 ms is passed as 2500.
    ts.timestamp_time = fb::util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()),
                                               unsigned(t.second()), unsigned(t.msec()) * 10);
    return ts;
}

QDate decodeDate(ISC_DATE date) {
    unsigned y = 0, m = 0, d = 0;
    fb::util()->decodeDate(date, &y, &m, &d);
    return QDate(int(y), int(m), int(d));
}

QTime decodeTime(ISC_TIME time) {
    unsigned h = 0, mi = 0, s = 0, frac = 0;
    fb::util()->decodeTime(time, &h, &mi, &s, &frac);
    // The tenths of a millisecond are dropped, since QTime cannot hold them: 2507 becomes 250 ms.
    return QTime(int(h), int(mi), int(s), int(frac / 10));
}

// Writes one blob from bytes or from a file, in segments; returns its id.
Result<ISC_QUAD> writeBlob(IAttachment* att, ITransaction* tra, const QByteArray* bytes,
                           const QString* path) {
    QFile file;
    // The file is opened before the blob is created, so an unreadable file leaves no blob to
    // cancel.
    if (path) {
        file.setFileName(*path);
        if (!file.open(QIODevice::ReadOnly))
            return makeError(QStringLiteral("%1: %2").arg(*path, file.errorString()));
    }
    fb::Status st;
    ISC_QUAD id{};
    fb::Ref<IBlob> blob(att->createBlob(st.get(), tra, &id, 0, nullptr));
    if (st.failed()) return st.error();
    // Discards a partly written blob. It uses a status of its own so that the error held in st is
    // not overwritten.
    auto cancel = [&] {
        blob.end([](IBlob* b) {
            fb::Status cst;
            b->cancel(cst.get());
            return !cst.failed();
        });
    };
    if (bytes) {
        // The last piece carries the remainder. Empty bytes skip the loop and leave an empty blob,
        // which is not the same as NULL.
        for (qsizetype pos = 0; pos < bytes->size(); pos += kBlobSegmentSize) {
            const qsizetype n = qMin<qsizetype>(kBlobSegmentSize, bytes->size() - pos);
            blob->putSegment(st.get(), unsigned(n), bytes->constData() + pos);
            if (st.failed()) break;
        }
    } else {
        // One chunk is reused for the whole file, so memory use does not grow with the file size.
        QByteArray chunk(kBlobSegmentSize, Qt::Uninitialized);
        for (;;) {
            const qint64 n = file.read(chunk.data(), chunk.size());
            // A negative count is a read error, while zero is the end of the file. A partly read
            // file must not be stored, so the blob is cancelled.
            if (n < 0) {
                cancel();
                return makeError(QStringLiteral("%1: %2").arg(*path, file.errorString()));
            }
            if (n == 0) break;
            blob->putSegment(st.get(), unsigned(n), chunk.constData());
            if (st.failed()) break;
        }
    }
    if (st.failed()) {
        Error e = st.error();
        cancel();
        return e;
    }
    // Closing completes the blob. Its id may be put into a row only after this has succeeded.
    blob->close(st.get());
    if (st.failed()) return st.error(); // the holder releases the blob
    // A successful close has already released the interface, so the holder must not do it again.
    blob.ended();
    return id;
}

} // namespace

// ---- Statement ----

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The handle held so far is freed before the other one is taken over, or it would be lost.
        // The name table stores indexes rather than pointers, so it stays valid when the values
        // move.
        destroy();
        m_tx = other.m_tx;
        m_stmt = std::move(other.m_stmt);
        m_valueIndex = std::move(other.m_valueIndex);
        m_values = std::move(other.m_values);
        m_valueNames = std::move(other.m_valueNames);
        m_positions = std::move(other.m_positions);
        m_layout = std::move(other.m_layout);
        m_affected = other.m_affected;
    }
    return *this;
}

Statement::~Statement() {
    destroy();
}

// Serves both the destructor and the move assignment. The cached layout goes first, then the
// statement handle. An error from free() is not reported, since neither caller could return it.
void Statement::destroy() {
    m_layout = Layout{};
    m_stmt.end([](IStatement* s) {
        fb::Status st;
        s->free(st.get());
        return !st.failed();
    });
}

Result<Statement> Statement::prepare(const Transaction& tx, const QString& sql) {
    if (!tx.active() || !tx.connection() || !tx.connection()->handle())
        return makeError(QStringLiteral("no active transaction"));
    auto translated = translateNamedParameters(sql);
    if (!translated) return makeError(translated.error());
    fb::Status st;
    const QByteArray text = translated->sql.toUtf8();
    // From here s owns the handle, so each early return below also frees the statement.
    Statement s;
    // A length of 0 tells the client that the text ends at its null character.
    s.m_stmt.reset(tx.connection()->handle()->prepare(st.get(), tx.handle(), 0, text.constData(),
                                                      SQL_DIALECT_V6,
                                                      IStatement::PREPARE_PREFETCH_METADATA));
    if (st.failed()) return st.error();
    // Just the address is kept: the transaction must stay alive and in place until the statement
    // is destroyed or moved to another one.
    s.m_tx = &tx;
    // The column types of the parameters are looked up once, here.
    fb::Ref<IMessageMetadata> in(s.m_stmt->getInputMetadata(st.get()));
    if (st.failed()) return st.error();
    const unsigned count = in->getCount(st.get());
    // The loop pairs the marker at i with the name at i, which makes sense only if both counts
    // agree.
    if (count != translated->names.size())
        return makeError(QStringLiteral("parameter count mismatch"));
    // A repeated name shares one value. With the names A, B, A the values are A and B, and the
    // positions refer to 0, 1, 0, so setting A once fills both markers.
    for (unsigned i = 0; i < count; ++i) {
        const QString& name = translated->names[i];
        auto it = s.m_valueIndex.constFind(name);
        int index = 0;
        if (it == s.m_valueIndex.constEnd()) {
            index = int(s.m_values.size());
            s.m_valueIndex.insert(name, index);
            s.m_values.emplace_back();
            s.m_valueNames.push_back(name);
        } else {
            index = it.value();
        }
        Position p;
        p.value = index;
        // The lowest bit of a type code says whether the column is nullable. It is masked out so
        // that the type can be compared with constants such as SQL_BLOB.
        p.columnType = in->getType(st.get(), i) & ~1u;
        p.columnLength = in->getLength(st.get(), i);
        s.m_positions.push_back(p);
    }
    if (st.failed()) return st.error();
    return s;
}

bool Statement::hasParameter(const QString& name) const {
    // The names were upper-cased during translation, so the lookup does the same and "Message_ID"
    // finds "MESSAGE_ID".
    return m_valueIndex.contains(name.toUpper());
}

// Returns null for an unknown name. The pointer stays good between calls because values are added
// during preparation and not by the setters.
Statement::Value* Statement::slot(const QString& name) {
    const auto it = m_valueIndex.constFind(name.toUpper());
    return it == m_valueIndex.constEnd() ? nullptr : &m_values[size_t(it.value())];
}

// A name the statement does not have is ignored, as a parameter list would.
void Statement::setText(const QString& name, const QString& value) {
    if (Value* v = slot(name)) {
        v->kind = Kind::Text;
        // The mark survives an execution, so a reused statement sends the previous value again for
        // a parameter that is not set anew.
        v->set = true;
        v->text = value;
    }
}

void Statement::setDateTime(const QString& name, const QDateTime& value) {
    if (Value* v = slot(name)) {
        v->kind = Kind::DateTime;
        v->set = true;
        v->dateTime = value;
    }
}

void Statement::setInteger(const QString& name, qint64 value) {
    if (Value* v = slot(name)) {
        v->kind = Kind::Integer;
        v->set = true;
        v->integer = value;
    }
}

void Statement::setBytes(const QString& name, const QByteArray& value) {
    if (Value* v = slot(name)) {
        v->kind = Kind::Bytes;
        v->set = true;
        v->bytes = value;
    }
}

// Just the path is kept, in the same field as ordinary text, with kind telling them apart. The
// file is read when the statement runs, so it must still exist then, and each run reads it again.
void Statement::setBlobFile(const QString& name, const QString& path) {
    if (Value* v = slot(name)) {
        v->kind = Kind::File;
        v->set = true;
        v->text = path;
    }
}

// NULL has to be asked for: a parameter that was never set makes buildInput fail instead of being
// sent as NULL.
void Statement::setNull(const QString& name) {
    if (Value* v = slot(name)) {
        v->kind = Kind::Null;
        v->set = true;
    }
}

// Works in two passes: the first checks the values and settles the type and length of each slot,
// the second fills the buffer and writes the blobs. A value of the wrong kind is thus found before
// any blob is created. The returned meta belongs to m_layout and must not be released by the
// caller; without parameters it is null and the buffer is empty.
Result<void> Statement::buildInput(IMessageMetadata*& meta, QByteArray& buffer) {
    meta = nullptr;
    buffer.clear();
    const size_t count = m_positions.size();
    if (count == 0) return {};
    fb::Status st;

    // Our own message layout: text travels as UTF-8 varying, the engine converts and
    // checks lengths against the columns (a too long value is an error, never cut). A text
    // slot is at least as long as its column, so the layout of one message fits the next.
    std::vector<QByteArray> texts(count);
    // Type and length of each slot; together they decide whether the cached layout still fits.
    std::vector<std::pair<unsigned, unsigned>> shape(count);
    for (size_t i = 0; i < count; ++i) {
        const Position& p = m_positions[i];
        const Value& v = m_values[size_t(p.value)];
        if (!v.set)
            return makeError(
                QStringLiteral("parameter :%1 has no value").arg(m_valueNames[size_t(p.value)]));
        // A blob column gets the same shape for text, bytes, a file or NULL, so switching between
        // them needs no new layout.
        if (p.columnType == SQL_BLOB) {
            if (v.kind != Kind::Null && v.kind != Kind::Text && v.kind != Kind::Bytes &&
                v.kind != Kind::File)
                return makeError(QStringLiteral("parameter :%1 needs text or a file")
                                     .arg(m_valueNames[size_t(p.value)]));
            shape[i] = {SQL_BLOB, 0};
            continue;
        }
        // The kind of the value, not the column, decides the slot type here, and the engine
        // converts. NULL has no type of its own and borrows the column's.
        switch (v.kind) {
        case Kind::Null:
            shape[i] = {p.columnType, p.columnLength};
            break;
        case Kind::Text:
        case Kind::Bytes: {
            texts[i] = v.kind == Kind::Text ? v.text.toUtf8() : v.bytes;
            if (texts[i].size() > kMaxVarying)
                return makeError(QStringLiteral("値が列の長さを超えています(%1)")
                                     .arg(m_valueNames[size_t(p.value)]));
            // The slot takes the larger of column and text, up to the limit. For a column of 200
            // bytes, a text of 50 gets 200, and one of 300 gets 300, so the engine sees the whole
            // value and can refuse it.
            const unsigned room = qMin<unsigned>(
                kMaxVarying, qMax<unsigned>(p.columnLength, unsigned(texts[i].size())));
            // The bit 0x10000 lies above the type codes and marks octets in the shape alone; it is
            // not passed to the engine. The length is kept at 1 or more.
            shape[i] = {v.kind == Kind::Text ? SQL_VARYING : SQL_VARYING | 0x10000u,
                        qMax(1u, room)};
            break;
        }
        case Kind::DateTime:
            shape[i] = {SQL_TIMESTAMP, 0};
            break;
        case Kind::Integer:
            shape[i] = {SQL_INT64, 0};
            break;
        case Kind::File:
            return makeError(
                QStringLiteral("parameter :%1 is not a blob").arg(m_valueNames[size_t(p.value)]));
        }
    }

    // A statement run again with the same kinds of value skips the metadata calls. A text longer
    // than its slot or a change of kind on a column that is not a blob can alter the shape and
    // force a new layout.
    if (!m_layout.meta || m_layout.shape != shape) {
        Layout layout;
        fb::Ref<IMessageMetadata> in(m_stmt->getInputMetadata(st.get()));
        if (st.failed()) return st.error();
        fb::Ref<IMetadataBuilder> b(in->getBuilder(st.get()));
        if (st.failed()) return st.error();
        for (unsigned i = 0; i < count && !st.failed(); ++i) {
            const auto [type, length] = shape[i];
            if (type == SQL_BLOB) {
                // Adding 1 sets the nullable bit. Each slot gets it, so NULL can be signalled
                // through the indicator.
                b->setType(st.get(), i, SQL_BLOB + 1);
            } else if ((type & 0xffffu) == SQL_VARYING) {
                b->setType(st.get(), i, SQL_VARYING + 1);
                b->setLength(st.get(), i, length);
                b->setCharSet(st.get(), i, (type & 0x10000u) ? kCharsetOctets : kCharsetUtf8);
            } else if (type == SQL_INT64) {
                b->setType(st.get(), i, SQL_INT64 + 1);
                b->setScale(st.get(), i, 0);
            } else {
                // Timestamps come here, as do NULLs whose column type has no branch above.
                b->setType(st.get(), i, type | 1u);
            }
        }
        if (st.failed()) return st.error();
        layout.meta.reset(b->getMetadata(st.get()));
        if (st.failed()) return st.error();
        // Length and offsets are read from the finished metadata, because they depend on the types
        // and lengths set before.
        layout.length = layout.meta->getMessageLength(st.get());
        for (unsigned i = 0; i < count; ++i) {
            layout.offsets.push_back(layout.meta->getOffset(st.get(), i));
            layout.nullOffsets.push_back(layout.meta->getNullOffset(st.get(), i));
        }
        if (st.failed()) return st.error();
        layout.shape = std::move(shape);
        // The member is replaced after the last check, so a failure while building leaves the
        // earlier layout usable.
        m_layout = std::move(layout);
    }

    buffer = QByteArray(int(m_layout.length), '\0');
    IAttachment* att = m_tx->connection()->handle();
    for (size_t i = 0; i < count; ++i) {
        const Position& p = m_positions[i];
        const Value& v = m_values[size_t(p.value)];
        char* data = buffer.data() + m_layout.offsets[i];
        // The indicator is -1 for NULL and 0 for a value. The data of a NULL slot stays zero.
        short* nullFlag = reinterpret_cast<short*>(buffer.data() + m_layout.nullOffsets[i]);
        *nullFlag = v.kind == Kind::Null ? -1 : 0;
        if (v.kind == Kind::Null) continue;
        // The row message carries just the blob's id. The content is sent beforehand in the same
        // transaction, and if that fails the statement is not run.
        if (p.columnType == SQL_BLOB) {
            QByteArray utf8;
            const QByteArray* bytes = nullptr;
            const QString* path = nullptr;
            if (v.kind == Kind::Text) {
                utf8 = v.text.toUtf8();
                bytes = &utf8;
            } else if (v.kind == Kind::Bytes) {
                bytes = &v.bytes;
            } else {
                path = &v.text;
            }
            auto id = writeBlob(att, m_tx->handle(), bytes, path);
            if (!id) return makeError(id.error());
            std::memcpy(data, &id.value(), sizeof(ISC_QUAD));
            continue;
        }
        switch (v.kind) {
        case Kind::Text:
        case Kind::Bytes: {
            // A varying value is a two-byte length followed by the bytes: "abc" is stored as 3 and
            // then three bytes from data + 2. The first pass limited the size, so it fits in 16
            // bits.
            const auto len = quint16(texts[i].size());
            std::memcpy(data, &len, sizeof len);
            std::memcpy(data + 2, texts[i].constData(), len);
            break;
        }
        case Kind::DateTime: {
            const ISC_TIMESTAMP ts = encodeTimestamp(v.dateTime);
            std::memcpy(data, &ts, sizeof ts);
            break;
        }
        case Kind::Integer: {
            const ISC_INT64 n = v.integer;
            std::memcpy(data, &n, sizeof n);
            break;
        }
        // Nothing is left for this branch: NULL was skipped above, and a file for a column that is
        // not a blob was refused in the first pass.
        default:
            break;
        }
    }
    meta = m_layout.meta.get();
    return {};
}

Result<void> Statement::execute() {
    if (!m_stmt) return makeError(QStringLiteral("statement not prepared"));
    // Cleared first, so that a failed run does not leave the count of the previous one.
    m_affected = 0;
    IMessageMetadata* meta = nullptr;
    QByteArray buffer;
    if (auto r = buildInput(meta, buffer); !r) return r;
    fb::Status st;
    m_stmt->execute(st.get(), m_tx->handle(), meta, buffer.isEmpty() ? nullptr : buffer.data(),
                    nullptr, nullptr);
    if (st.failed()) return st.error();
    m_affected = m_stmt->getAffectedRecords(st.get());
    return {};
}

// Parameters are packed as for execute(), but rows are received in the engine's own output layout.
// The conversion is therefore left to the Cursor getters, which go by the column types recorded
// here.
Result<Cursor> Statement::open() {
    if (!m_stmt) return makeError(QStringLiteral("statement not prepared"));
    IMessageMetadata* meta = nullptr;
    QByteArray buffer;
    if (auto r = buildInput(meta, buffer); !r) return makeError(r.error());
    fb::Status st;
    fb::Ref<IMessageMetadata> out(m_stmt->getOutputMetadata(st.get()));
    if (st.failed()) return st.error();
    fb::Ref<IResultSet> rs(m_stmt->openCursor(
        st.get(), m_tx->handle(), meta, buffer.isEmpty() ? nullptr : buffer.data(), out.get(), 0));
    if (st.failed()) return st.error();
    Cursor c;
    c.m_tx = m_tx;
    const unsigned count = out->getCount(st.get());
    for (unsigned i = 0; i < count; ++i) {
        Cursor::Column col;
        const char* alias = out->getAlias(st.get(), i);
        // The alias wins, so a column renamed in the query is found under its new name; without
        // one the field name is used.
        col.name = QString::fromUtf8(alias && *alias ? alias : out->getField(st.get(), i));
        col.type = out->getType(st.get(), i) & ~1u;
        col.scale = out->getScale(st.get(), i);
        col.length = out->getLength(st.get(), i);
        col.offset = out->getOffset(st.get(), i);
        col.nullOffset = out->getNullOffset(st.get(), i);
        c.m_columns.push_back(col);
    }
    // A single buffer holds the current row, and the column offsets recorded above point into it.
    c.m_buffer = QByteArray(int(out->getMessageLength(st.get())), '\0');
    if (st.failed()) return st.error();
    // The result set is handed over after the last check; until then the local holder is
    // responsible for it.
    c.m_rs = std::move(rs);
    c.m_meta = std::move(out);
    return c;
}

// ---- Cursor ----

Cursor::Cursor(Cursor&& other) noexcept
    : m_rs(std::move(other.m_rs)), m_meta(std::move(other.m_meta)), m_tx(other.m_tx),
      m_columns(std::move(other.m_columns)), m_buffer(std::move(other.m_buffer)) {}

Cursor& Cursor::operator=(Cursor&& other) noexcept {
    if (this != &other) {
        // Closes the result set held so far before its replacement arrives.
        destroy();
        m_rs = std::move(other.m_rs);
        m_meta = std::move(other.m_meta);
        m_tx = other.m_tx;
        m_columns = std::move(other.m_columns);
        m_buffer = std::move(other.m_buffer);
    }
    return *this;
}

Cursor::~Cursor() {
    destroy();
}

// The result set is closed before the metadata that describes its rows is let go.
void Cursor::destroy() {
    m_rs.end([](IResultSet* rs) {
        fb::Status st;
        rs->close(st.get());
        return !st.failed();
    });
    m_meta.reset();
}

// Returns true when a row was read and false at the end or without a result set. Each call
// overwrites the buffer, so values needed from the previous row must be taken out first.
Result<bool> Cursor::next() {
    if (!m_rs) return false;
    fb::Status st;
    const int r = m_rs->fetchNext(st.get(), m_buffer.data());
    if (st.failed()) return st.error();
    return r == IStatus::RESULT_OK;
}

// Ignores case and returns the first match if a name occurs twice. The -1 for an unknown name can
// be passed on: isNull() treats it as NULL, so text() gives an empty string and integer() gives 0.
int Cursor::indexOf(const QString& name) const {
    for (int i = 0; i < columnCount(); ++i) {
        if (m_columns[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QString Cursor::columnName(int column) const {
    return column >= 0 && column < columnCount() ? m_columns[size_t(column)].name : QString();
}

bool Cursor::isNull(int column) const {
    // A column out of range counts as NULL. integer(), text() and dateTime() rely on this call as
    // their range check before they index m_columns.
    if (column < 0 || column >= columnCount()) return true;
    const Column& c = m_columns[size_t(column)];
    short flag = 0;
    std::memcpy(&flag, m_buffer.constData() + c.nullOffset, sizeof flag);
    return flag != 0;
}

// The scale is not applied: 12.50 in a column of scale -2 is held as 1250 and returned as 1250.
// Use text() for the decimal form.
qint64 Cursor::integer(int column) const {
    if (isNull(column)) return 0;
    const Column& c = m_columns[size_t(column)];
    const char* p = m_buffer.constData() + c.offset;
    switch (c.type) {
    case SQL_SHORT: {
        qint16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case SQL_LONG: {
        qint32 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case SQL_INT64: {
        qint64 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default:
        // Other types go through their text, so "42" gives 42, while "3.5" or "abc" gives 0.
        // text() calls back just for the three integer types handled above, so the two cannot
        // loop.
        return text(column).toLongLong();
    }
}

std::optional<QDateTime> Cursor::dateTime(int column) const {
    if (isNull(column)) return std::nullopt;
    const Column& c = m_columns[size_t(column)];
    const char* p = m_buffer.constData() + c.offset;
    if (c.type == SQL_TIMESTAMP) {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, sizeof ts);
        return QDateTime(decodeDate(ts.timestamp_date), decodeTime(ts.timestamp_time));
    }
    if (c.type == SQL_TYPE_DATE) {
        ISC_DATE d;
        std::memcpy(&d, p, sizeof d);
        // A column without a time of day is read as midnight.
        return QDateTime(decodeDate(d), QTime(0, 0));
    }
    return std::nullopt;
}

QString Cursor::text(int column) const {
    if (isNull(column)) return QString();
    const Column& c = m_columns[size_t(column)];
    const char* p = m_buffer.constData() + c.offset;
    switch (c.type) {
    case SQL_VARYING: {
        quint16 len;
        std::memcpy(&len, p, sizeof len);
        // The stored length is capped at the column's length, so the read stays inside the slot.
        return QString::fromUtf8(p + 2, qMin<int>(len, int(c.length)));
    }
    case SQL_TEXT: {
        // Fixed-length columns are padded with blanks, which are removed here; blanks that were
        // part of the stored value go with them.
        QByteArray raw(p, int(c.length));
        while (raw.endsWith(' '))
            raw.chop(1);
        return QString::fromUtf8(raw);
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 v = integer(column);
        if (c.scale >= 0) return QString::number(v);
        // A negative scale counts the decimals. For 1250 with scale -2 the divisor is 100, giving
        // 12 and "50", so "12.50". The fraction is padded on the left, which turns 5 into "05".
        qint64 div = 1;
        for (int i = 0; i < -c.scale; ++i)
            div *= 10;
        const QString frac = QString::number(qAbs(v % div)).rightJustified(-c.scale, u'0');
        // For -5 with scale -2 the whole part is 0 and has lost the sign, so the minus is added by
        // hand to give "-0.05". For -1250 the whole part -12 already carries it.
        return QStringLiteral("%1%2.%3")
            .arg(v < 0 && v / div == 0 ? QStringLiteral("-") : QString())
            .arg(v / div)
            .arg(frac);
    }
    case SQL_FLOAT: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return QString::number(double(v));
    }
    case SQL_DOUBLE: {
        double v;
        std::memcpy(&v, p, sizeof v);
        // QString::number keeps six significant digits by default, so 1234567 is shown as
        // "1.23457e+06".
        return QString::number(v);
    }
    case SQL_BOOLEAN:
        return *p ? QStringLiteral("true") : QStringLiteral("false");
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
        // dateTime() has a value for these two types once NULL is ruled out, so it can be
        // dereferenced. A pure date ends in 00:00:00.
        return dateTime(column)->toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    default:
        // Blobs end up here as well; their content is read through blobText(), blobBytes() or
        // blobToDevice().
        return QString();
    }
}

Result<qint64> Cursor::blobToDevice(int column, QIODevice& out) const {
    if (column < 0 || column >= columnCount() || m_columns[size_t(column)].type != SQL_BLOB)
        return makeError(QStringLiteral("column %1 is not a blob").arg(column));
    // NULL gives 0 and writes nothing, just like an empty blob; callers that need the difference
    // must ask isNull().
    if (isNull(column)) return qint64(0);
    ISC_QUAD id;
    // The id comes from the current row, so the blob has to be read before next() replaces it.
    std::memcpy(&id, m_buffer.constData() + m_columns[size_t(column)].offset, sizeof id);
    fb::Status st;
    fb::Ref<IBlob> blob(
        m_tx->connection()->handle()->openBlob(st.get(), m_tx->handle(), &id, 0, nullptr));
    if (st.failed()) return st.error();
    QByteArray chunk(kBlobSegmentSize, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        unsigned got = 0;
        const int r = blob->getSegment(st.get(), unsigned(chunk.size()), chunk.data(), &got);
        // A segment longer than the chunk arrives in parts over several calls. That result is
        // neither an error nor the end, so the loop simply continues.
        if (st.failed() || r == IStatus::RESULT_NO_DATA) break;
        // A short write counts as a failure, though the device may already hold part of the blob
        // by then.
        if (out.write(chunk.constData(), got) != qint64(got)) return makeError(out.errorString());
        total += got;
    }
    if (st.failed()) return st.error();
    blob.end([](IBlob* b) {
        fb::Status cst;
        b->close(cst.get());
        return !cst.failed();
    });
    return total;
}

// Collects the whole blob in memory; for large content blobToDevice() can stream to a file
// instead.
Result<QByteArray> Cursor::blobBytes(int column) const {
    QByteArray bytes;
    QBuffer sink(&bytes);
    sink.open(QIODevice::WriteOnly);
    auto r = blobToDevice(column, sink);
    if (!r) return makeError(r.error());
    return bytes;
}

Result<QString> Cursor::blobText(int column) const {
    auto r = blobBytes(column);
    if (!r) return makeError(r.error());
    // Decoding waits until the bytes are complete, so a character split between two segments is
    // still read correctly.
    return QString::fromUtf8(r.value());
}

// Reads the first column of the first row. No row and NULL both give 0, so a caller cannot tell
// them from a stored 0. The cursor is declared after the statement and is therefore closed before
// it.
Result<qint64> queryInteger(const Transaction& tx, const QString& sql) {
    auto stmt = Statement::prepare(tx, sql);
    if (!stmt) return stmt.errorValue();
    auto c = stmt->open();
    if (!c) return c.errorValue();
    auto row = c->next();
    if (!row) return row.errorValue();
    if (!row.value() || c->isNull(0)) return qint64(0);
    return c->integer(0);
}

} // namespace pv::store
