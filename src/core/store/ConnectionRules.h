#pragma once
// How the database settings (host, file path) become connection parameters and the main
// window caption, and the caption's copy in $FormTitle.txt for a second program copy.

#include "core/store/Connection.h"

#include <QString>

namespace pv::store {

inline const QString kAppTitle = QStringLiteral("Postvault管理");
// Seconds a server may take to accept a connection.
inline constexpr int kServerConnectTimeoutSeconds = 10;

struct ConnectionTarget {
    bool embedded = true;
    QString database; // "Database": the file path
    QString server;   // "Server": the host, empty for the embedded engine
    QString caption;  // main window caption
};

// The last component of a path written with '/' or '\\'.
QString databaseFileName(const QString& path);

// Ldb_Host1 empty or containing "localhost" (any case): embedded; otherwise a server.
ConnectionTarget ApplyConnectionSettings(const QString& ldbHost, const QString& ldbPath);

// Connection parameters for a target; the server part may carry "host/port".
ConnectionParams connectionParamsFor(const ConnectionTarget& target, const QString& user,
                                     std::shared_ptr<const PasswordSource> password);

// Writes caption as one line, UTF-8 with byte-order mark, to "$FormTitle.txt" in the data
// folder. Errors are ignored (the result only says whether it worked).
bool SaveFormTitle(const QString& dataFolder, const QString& caption);

} // namespace pv::store
