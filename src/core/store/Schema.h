#pragma once
// The message database schema (sql/schema.sql, compiled in) and the creation of a new,
// empty database with it. Existing databases are never altered.

#include "core/base/Result.h"
#include "core/store/Connection.h"

#include <QString>
#include <QStringList>

namespace pv::store {

// The creation script as shipped in sql/schema.sql.
QString schemaScript();
// The script's statements, comments removed, without the closing ";".
QStringList splitScript(const QString& script);

// Creates a database file at params.path (embedded) or on the server, with character set
// UTF8, page size 16384 and the schema. Refuses an existing file. The connection is left
// open on the new database.
Result<void> createDatabase(Connection& conn);
// Convenience for a local file: refuses an existing file before asking the engine.
Result<void> createDatabaseFile(const QString& path);

} // namespace pv::store
