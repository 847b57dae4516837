#pragma once
// What kind of trouble an engine error text names, for callers that react to it: a
// connection the server dropped (the server stopped or died; nothing more can be done on
// it) and contention between writers of one database (a lock conflict, a deadlock, an update
// conflict, a lock wait that timed out), which a second try after a pause gets past.

#include <QString>

namespace pv::store {

// The text the window and the CLI give for work stopped by a lost server connection.
inline const QString kServerConnectionLost =
    QStringLiteral("データベースサーバーとの接続が切れました。サーバーが停止した可能性があります");

// A server that cannot be reached at all (not running, wrong port).
inline const QString kServerUnreachable =
    QStringLiteral("データベースサーバーに接続できません。サーバーが停止している可能性があります");

bool isConnectionLost(const QString& engineText);
bool isServerUnreachable(const QString& engineText);

// The user's text for an engine error: for a lost or unreachable server one of the two texts
// above followed by the engine's in brackets, else the engine's text.
QString engineErrorText(const QString& engineText);
bool isContention(const QString& engineText);

} // namespace pv::store
