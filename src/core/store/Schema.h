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
// The script's statements, comments removed, without the closing terminator (";", or the
// one a "SET TERM" line chose).
QStringList splitScript(const QString& script);
// The part of the shipped script between the lines "-- NAME: begin" and "-- NAME: end"
// (objects that an existing database may gain later); empty when there is none.
QString schemaSection(const QString& name);

// Creates a database file at params.path (embedded) or on the server, with character set
// UTF8, page size 16384 and the schema. Refuses an existing file. The connection is left
// open on the new database.
Result<void> createDatabase(Connection& conn);
// Convenience for a local file: refuses an existing file before asking the engine.
Result<void> createDatabaseFile(const QString& path);

} // namespace pv::store
