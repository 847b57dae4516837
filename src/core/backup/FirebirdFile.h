#pragma once
// Recognising a Firebird database file by its header page, so a database is never copied
// byte by byte while it may be written.

#include <QString>

namespace pv::backup {

// True when the file starts with a Firebird header page: page type 1, a page size that is a
// power of two from 1 KB to 32 KB, and an on-disk structure number with the Firebird flag.
bool isFirebirdDatabaseFile(const QString& path);

} // namespace pv::backup
