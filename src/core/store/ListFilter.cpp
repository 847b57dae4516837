/*
 * Gathers SQL conditions and the values for their named markers, then renders the condition text,
 * checks that markers and values match, and binds the values to a statement. Names stay as the
 * caller spelled them in the map and are upper-cased for the comparison in validate(). bindTo()
 * does no matching of its own, so validate() is the step that finds a missing or surplus value
 * beforehand.
 */
#include "core/store/ListFilter.h"

#include "core/store/NamedParameters.h"
#include "core/store/Statement.h"

#include <set>

namespace pv::store {

ListFilter& ListFilter::require(const QString& fragment) {
    if (!fragment.trimmed().isEmpty()) m_conditions << fragment.trimmed();
    return *this;
}

ListFilter& ListFilter::bindText(const QString& name, const QString& value) {
    // Replaces an earlier value of the same name, whatever its kind.
    m_values[name] = Value{Value::Kind::Text, value, {}, 0};
    return *this;
}

ListFilter& ListFilter::bindDateTime(const QString& name, const QDateTime& value) {
    m_values[name] = Value{Value::Kind::DateTime, {}, value, 0};
    return *this;
}

ListFilter& ListFilter::bindInteger(const QString& name, qint64 value) {
    m_values[name] = Value{Value::Kind::Integer, {}, {}, value};
    return *this;
}

ListFilter& ListFilter::readFrom(const QString& fixedSource) {
    m_source = fixedSource;
    return *this;
}

QString ListFilter::source() const {
    return m_source.isEmpty() ? QStringLiteral("MAIL_VIEW") : m_source;
}

QString ListFilter::condition() const {
    QStringList parts;
    // The parentheses keep an "or" inside its fragment: "a or b" and "c" give "(a or b) and (c)".
    for (const QString& c : m_conditions)
        parts << QLatin1Char('(') + c + QLatin1Char(')');
    return parts.join(QLatin1String(" and "));
}

Result<void> ListFilter::validate() const {
    if (isEmpty()) {
        if (!m_values.empty()) return makeError(QStringLiteral("filter values without condition"));
        return {};
    }
    auto sql = translateNamedParameters(condition());
    if (!sql) return makeError(sql.error());
    // A set, because a marker may occur several times and still needs one value.
    const std::set<QString> used(sql->names.begin(), sql->names.end());
    std::set<QString> bound;
    for (const auto& [name, value] : m_values)
        bound.insert(name.toUpper());
    for (const QString& n : used)
        if (!bound.count(n)) return makeError(QStringLiteral("filter value missing: ") + n);
    for (const QString& n : bound)
        if (!used.count(n)) return makeError(QStringLiteral("filter value unused: ") + n);
    return {};
}

void ListFilter::bindTo(Statement& stmt) const {
    for (const auto& [name, v] : m_values) {
        switch (v.kind) {
        case Value::Kind::Text:
            stmt.setText(name, v.text);
            break;
        case Value::Kind::DateTime:
            stmt.setDateTime(name, v.dateTime);
            break;
        case Value::Kind::Integer:
            stmt.setInteger(name, v.integer);
            break;
        }
    }
}

bool operator==(const ListFilter& a, const ListFilter& b) {
    if (a.m_conditions != b.m_conditions || a.m_source != b.m_source ||
        a.m_values.size() != b.m_values.size())
        return false;
    // The sizes are equal at this point, so j cannot run past its end, and both maps iterate in
    // key order, so entries can be compared pair by pair.
    for (auto i = a.m_values.begin(), j = b.m_values.begin(); i != a.m_values.end(); ++i, ++j) {
        if (i->first != j->first || i->second.kind != j->second.kind ||
            i->second.text != j->second.text || i->second.dateTime != j->second.dateTime ||
            i->second.integer != j->second.integer)
            return false;
    }
    return true;
}

} // namespace pv::store
