#pragma once
// The database the settings name ([MailDB] Server, DBPath, User), read the same way by the
// window and the command line, and the one rule for "is this the embedded engine?".

#include "core/settings/IniFile.h"

#include <QString>

namespace pv::settings {

// Ldb_Host1 empty or containing "localhost" (any case): the embedded engine on the file
// DBPath; any other host is a database server.
bool isEmbeddedHost(const QString& host);

struct DatabaseTarget {
    QString host; // Server ("localhost" when not set)
    QString path; // DBPath (empty: none chosen yet)
    QString user; // User
    bool embedded() const { return isEmbeddedHost(host); }
};

// [MailDB] of a settings file; userDefault when User is not there.
DatabaseTarget readDatabaseTarget(const IniFile& ini, const QString& userDefault);

} // namespace pv::settings
