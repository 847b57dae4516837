#pragma once
// A prepared statement with named, typed parameters on one transaction, and the cursor
// of its result. Blob parameters stream from a file and blob columns stream to a device
// in segments, so a large message file never sits in memory whole.

#include "core/base/Result.h"
#include "core/store/Connection.h"
#include "core/store/FbRef.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class QIODevice;

namespace pv::store {

// Size of one blob segment moved to or from the engine (the client's limit is 64 KB).
inline constexpr int kBlobSegmentSize = 32 * 1024;

class Cursor {
public:
    Cursor() = default;
    Cursor(Cursor&& other) noexcept;
    Cursor& operator=(Cursor&& other) noexcept;
    ~Cursor();

    // Moves to the next row; false at the end.
    Result<bool> next();

    int columnCount() const { return int(m_columns.size()); }
    // Column index by (alias) name, compared without regard to case; -1 when absent.
    int indexOf(const QString& name) const;
    QString columnName(int column) const;

    bool isNull(int column) const;
    QString text(int column) const; // text, number or timestamp in text form
    std::optional<QDateTime> dateTime(int column) const;
    qint64 integer(int column) const;
    // Blob columns: read in segments.
    Result<QString> blobText(int column) const;
    Result<QByteArray> blobBytes(int column) const;
    Result<qint64> blobToDevice(int column, QIODevice& out) const;

private:
    friend class Statement;
    struct Column {
        QString name;
        unsigned type = 0;
        int scale = 0;
        unsigned length = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };
    void destroy();
    fb::Ref<Firebird::IResultSet> m_rs;
    fb::Ref<Firebird::IMessageMetadata> m_meta;
    const Transaction* m_tx = nullptr;
    std::vector<Column> m_columns;
    QByteArray m_buffer;
};

// The first column of the first row of a query as an integer: 0 when there is no row or it
// is NULL (counts, maxima, sequence values).
Result<qint64> queryInteger(const Transaction& tx, const QString& sql);

// Calls each(cursor) on every row of the cursor, in order. each returns nothing, or false to
// stop early, or a Result<void> whose error ends the walk; an error of the engine ends it too.
template <typename Each> Result<void> forEachRow(Cursor& cursor, Each&& each) {
    using Returned = std::invoke_result_t<Each&, Cursor&>;
    for (;;) {
        auto row = cursor.next();
        if (!row) return row.errorValue();
        if (!row.value()) return {};
        if constexpr (std::is_void_v<Returned>) {
            each(cursor);
        } else if constexpr (std::is_same_v<Returned, bool>) {
            if (!each(cursor)) return {};
        } else {
            if (auto r = each(cursor); !r) return r.errorValue();
        }
    }
}

// The same on the cursor a statement opened; an error opening it is returned as it is.
template <typename Each> Result<void> forEachRow(Result<Cursor> opened, Each&& each) {
    if (!opened) return opened.errorValue();
    return forEachRow(opened.value(), std::forward<Each>(each));
}

class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept = default;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    // Prepares sql (named parameters) on the transaction, which must outlive the statement.
    static Result<Statement> prepare(const Transaction& tx, const QString& sql);
    // Runs the prepared statement on a later transaction of the same connection from now on
    // (a statement outlives the transaction it was prepared on; preparing is not repeated).
    void setTransaction(const Transaction& tx) { m_tx = &tx; }

    bool hasParameter(const QString& name) const;
    void setText(const QString& name, const QString& value);
    void setDateTime(const QString& name, const QDateTime& value);
    void setInteger(const QString& name, qint64 value);
    void setBytes(const QString& name, const QByteArray& value); // as a blob
    void setBlobFile(const QString& name, const QString& path);  // streamed into a blob
    void setNull(const QString& name);

    // Runs a statement without a result set.
    Result<void> execute();
    // Rows inserted, updated or deleted by the last execute().
    quint64 affectedRows() const { return m_affected; }
    // Runs a select; the cursor must be dropped before the transaction ends.
    Result<Cursor> open();

private:
    enum class Kind { Null, Text, DateTime, Integer, Bytes, File };
    struct Value {
        Kind kind = Kind::Null;
        bool set = false;
        QString text;
        QDateTime dateTime;
        qint64 integer = 0;
        QByteArray bytes;
    };
    // One "?" of the statement: which named value fills it and what the column is.
    struct Position {
        int value = 0;
        unsigned columnType = 0; // without the null bit
        unsigned columnLength = 0;
    };
    // The message layout last built; reused while the values keep their types and fit.
    struct Layout {
        std::vector<std::pair<unsigned, unsigned>> shape; // (type, length) per position
        fb::Ref<Firebird::IMessageMetadata> meta;
        std::vector<unsigned> offsets, nullOffsets;
        unsigned length = 0;
    };
    Value* slot(const QString& name);
    Result<void> buildInput(Firebird::IMessageMetadata*& meta, QByteArray& buffer);
    void destroy();

    const Transaction* m_tx = nullptr;
    fb::Ref<Firebird::IStatement> m_stmt;
    QHash<QString, int> m_valueIndex; // upper-cased name -> index into m_values
    std::vector<Value> m_values;
    std::vector<QString> m_valueNames; // upper-cased, by index
    std::vector<Position> m_positions;
    Layout m_layout;
    quint64 m_affected = 0;
};

} // namespace pv::store
