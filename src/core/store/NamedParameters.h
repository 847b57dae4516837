#pragma once
// Statements are written with named parameters (":Message_ID"); the client takes
// positional markers. This turns one into the other and remembers the names in order.

#include "core/base/Result.h"

#include <QString>
#include <vector>

namespace pv::store {

struct PositionalSql {
    QString sql;                // the text with every ":Name" replaced by "?"
    std::vector<QString> names; // parameter name for each "?", upper-cased; may repeat
};

// Leaves string literals, quoted identifiers and comments untouched. Fails on a bare
// "?" (positional and named markers are not mixed) or an unterminated literal.
Result<PositionalSql> translateNamedParameters(const QString& sql);

} // namespace pv::store
