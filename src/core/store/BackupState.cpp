/*
 * Reads and releases the engine's backup state through short queries, each in a transaction of its
 * own. A live run marks its attachment with a session variable; endAbandonedBackup reads the state
 * first, then looks for that mark on other attachments, and runs END BACKUP only when the state is
 * not normal and no mark is found. The mark therefore has to be set before the database is frozen,
 * or another connection could take the live run for an abandoned one.
 */
#include "core/store/BackupState.h"

#include "core/store/Statement.h"

namespace pv::store {

namespace {

constexpr auto kRunVariable = "PV_BACKUP_RUN";

// One integer from a query without parameters, in a transaction of its own (the monitoring
// tables are read as of the transaction's start, so every call sees the present).
Result<qint64> integerOf(Connection& conn, const QString& sql) {
    auto tx = conn.begin();
    if (!tx) return tx.errorValue();
    auto stmt = Statement::prepare(*tx, sql);
    if (!stmt) return stmt.errorValue();
    auto cursor = stmt->open();
    if (!cursor) return cursor.errorValue();
    auto row = cursor->next();
    if (!row) return row.errorValue();
    // A query that returns no row yields 0, which readBackupState maps to Normal.
    const qint64 value = row.value() ? cursor->integer(0) : 0;
    // The cursor is dropped before the transaction it was opened in ends.
    cursor = Cursor();
    if (auto r = tx->commit(); !r) return r.errorValue();
    return value;
}

} // namespace

Result<BackupState> readBackupState(Connection& conn) {
    auto state = integerOf(conn, QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE"));
    if (!state) return state.errorValue();
    switch (state.value()) {
    case 0:
        return BackupState::Normal;
    case 1:
        return BackupState::Stalled;
    // 2 and every other value count as Merge, so an unfamiliar state is not mistaken for a normal
    // one.
    default:
        return BackupState::Merge;
    }
}

Result<void> markBackupRun(Connection& conn) {
    // USER_SESSION variables belong to the attachment, so the mark outlives the commit inside
    // integerOf; the number the query returns is not needed.
    auto r = integerOf(conn, QStringLiteral("select rdb$set_context('USER_SESSION', '%1', '1') "
                                            "from rdb$database")
                                 .arg(QLatin1String(kRunVariable)));
    if (!r) return r.errorValue();
    return {};
}

Result<bool> backupRunAttached(Connection& conn) {
    // Leaving out current_connection keeps a connection that marked itself from being counted as
    // another run.
    auto n = integerOf(conn, QStringLiteral("select count(*) from MON$CONTEXT_VARIABLES "
                                            "where MON$VARIABLE_NAME = '%1' and "
                                            "MON$ATTACHMENT_ID <> current_connection")
                                 .arg(QLatin1String(kRunVariable)));
    if (!n) return n.errorValue();
    return n.value() > 0;
}

Result<bool> endAbandonedBackup(Connection& conn) {
    auto state = readBackupState(conn);
    if (!state) return state.errorValue();
    if (state.value() == BackupState::Normal) return false;
    auto held = backupRunAttached(conn);
    if (!held) return held.errorValue();
    if (held.value()) return false;
    auto tx = conn.begin();
    if (!tx) return tx.errorValue();
    if (auto r = tx->execute(QStringLiteral("ALTER DATABASE END BACKUP")); !r)
        return makeError(ErrorCode::Database,
                         kBackupStateNotEnded + QStringLiteral(": ") + r.error(), r.error());
    if (auto r = tx->commit(); !r)
        return makeError(ErrorCode::Database,
                         kBackupStateNotEnded + QStringLiteral(": ") + r.error(), r.error());
    return true;
}

} // namespace pv::store
