#pragma once
// A condition on the rows of the stored-message list, made by the search and applied by the
// list query. The condition is SQL over the columns of MAIL_VIEW, put together by code from
// fixed fragments only (column names, operators, sub-selects of the program's own tables and
// ":Name" parameter markers); every value that comes from a user travels as a named bound
// value, so no input can change what the statement does.
//
//   ListFilter f;
//   f.require(QStringLiteral("upper(MESSAGE_SUBJECT) containing upper(:Subject)"))
//    .bindText(QStringLiteral("Subject"), typedText);
//   f.require(QStringLiteral("MESSAGE_DATE >= :DateFrom"))
//    .bindDateTime(QStringLiteral("DateFrom"), from);
//
// Conditions added with require() are joined with AND, each in parentheses. An empty filter
// lets every row through.

#include "core/base/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>

namespace pv::store {

class Statement;

class ListFilter {
public:
    struct Value {
        enum class Kind { Text, DateTime, Integer } kind = Kind::Text;
        QString text;
        QDateTime dateTime;
        qint64 integer = 0;
    };

    // Adds one condition. fragment must come from the program's own fixed texts; values
    // appear in it only as ":Name" markers.
    ListFilter& require(const QString& fragment);
    ListFilter& bindText(const QString& name, const QString& value);
    ListFilter& bindDateTime(const QString& name, const QDateTime& value);
    ListFilter& bindInteger(const QString& name, qint64 value);

    bool isEmpty() const { return m_conditions.isEmpty(); }

    // The rows the list reads from: MAIL_VIEW unless a fixed text of the program names a
    // derived table with MAIL_VIEW's columns (the search's index hands the list its
    // candidates this way, so the engine starts from them instead of walking every row).
    ListFilter& readFrom(const QString& fixedSource);
    QString source() const;
    // "(a) and (b)"; empty for an empty filter.
    QString condition() const;
    const std::map<QString, Value>& values() const { return m_values; }

    // Every marker of the condition has a value and every value a marker (names compared
    // without regard to case, as the statement does).
    Result<void> validate() const;
    // Binds every value to stmt, which was prepared with condition() in its text.
    void bindTo(Statement& stmt) const;

    friend bool operator==(const ListFilter&, const ListFilter&);

private:
    QStringList m_conditions;
    std::map<QString, Value> m_values; // key: the name as given
    QString m_source;
};

} // namespace pv::store
