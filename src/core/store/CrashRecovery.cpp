#include "core/store/CrashRecovery.h"

#include "core/store/Statement.h"

namespace pv::store {

namespace {

bool relationExists(const Transaction& tx, const char* name) {
    auto n = queryInteger(tx, QStringLiteral("select count(*) from RDB$RELATIONS where "
                                             "RDB$RELATION_NAME = '%1'")
                                  .arg(QLatin1String(name)));
    return n && n.value() > 0;
}

// Transactions the engine still has to treat as interesting: after a crash the dead ones
// lie between the oldest interesting and the oldest active transaction.
Result<qint64> deadTransactionGap(Connection& conn) {
    auto tx = conn.beginSnapshot(true, true);
    if (!tx) return tx.errorValue();
    auto oit = queryInteger(*tx, QStringLiteral("select MON$OLDEST_TRANSACTION from MON$DATABASE"));
    if (!oit) return oit.errorValue();
    auto oat = queryInteger(*tx, QStringLiteral("select MON$OLDEST_ACTIVE from MON$DATABASE"));
    if (!oat) return oat.errorValue();
    tx->rollback();
    return qMax<qint64>(0, oat.value() - oit.value() - 1);
}

struct SequenceOfTable {
    const char* sequence;
    const char* table;
    const char* column;
};

const SequenceOfTable kSequences[] = {
    {"PV_SEARCH_LOG_SEQ", "PV_SEARCH_LOG", "SEQ"},
    {"PV_SEARCH_DOC_SEQ", "PV_SEARCH_DOC", "DOC_NO"},
    {"PV_SEARCH_SEG_SEQ", "PV_SEARCH_SEGMENT", "SEG_ID"},
};

// Moves each sequence of the search index past the largest value its table holds. Sequences
// are outside transactions, so the move stands even if nothing else is committed.
Result<QStringList> advanceSequences(Connection& conn) {
    QStringList moved;
    auto tx = conn.begin();
    if (!tx) return tx.errorValue();
    for (const SequenceOfTable& s : kSequences) {
        if (!relationExists(*tx, s.table)) continue;
        auto current = queryInteger(*tx, QStringLiteral("select gen_id(%1, 0) from rdb$database")
                                             .arg(QLatin1String(s.sequence)));
        if (!current) return current.errorValue();
        auto used = queryInteger(*tx, QStringLiteral("select max(%1) from %2")
                                          .arg(QLatin1String(s.column), QLatin1String(s.table)));
        if (!used) return used.errorValue();
        if (current.value() >= used.value()) continue;
        auto step = queryInteger(*tx, QStringLiteral("select gen_id(%1, %2) from rdb$database")
                                          .arg(QLatin1String(s.sequence))
                                          .arg(used.value() - current.value()));
        if (!step) return step.errorValue();
        moved << QLatin1String(s.sequence);
    }
    if (auto c = tx->commit(); !c) return c.errorValue();
    return moved;
}

// Reads every record of the tables writers store into, on this one connection: a reader that
// meets the version of a dead transaction backs it out, so the writers that start next find
// none left. The sweep is not enough for that: a transaction that died just below the oldest
// active one does not show in the gap (measured on a server killed mid-import: after another
// run's sweep the gap read 0, and the next run's writers met the dead versions and waited on
// each other for minutes). Record headers only, no blob is read.
Result<void> readEveryRecord(Connection& conn) {
    auto tx = conn.beginSnapshot(true, true);
    if (!tx) return tx.errorValue();
    for (const char* table : {"Message_IdxTbl", "Message_DatTBL", "PV_SEARCH_LOG"}) {
        if (!relationExists(*tx, table)) continue;
        auto n =
            queryInteger(*tx, QStringLiteral("select count(*) from %1").arg(QLatin1String(table)));
        if (!n) return n.errorValue();
    }
    tx->rollback();
    return {};
}

} // namespace

Result<RecoveryReport> recoverAfterCrash(const ConnectionParams& params) {
    RecoveryReport report;
    {
        Connection conn(params);
        auto gap = deadTransactionGap(conn);
        if (!gap) return gap.errorValue();
        report.deadGap = gap.value();
    }
    // Swept every time, not only when the header shows a gap: a dead transaction right below
    // the oldest active one looks like a healthy header, and its versions then refused keys
    // of a later re-run even through one writer (seen after a server was killed). The sweep
    // reads what the reading pass below reads anyway, and removes what it finds dead.
    {
        ConnectionParams sweeping = params;
        sweeping.sweepOnAttach = true;
        Connection conn(sweeping);
        // A user who may not sweep (a server database of another owner) still imports: the
        // writers then meet the dead versions as before, which costs time, not data.
        if (auto o = conn.open(); o) report.swept = report.deadGap > 0;
    }
    Connection conn(params);
    if (auto r = readEveryRecord(conn); !r) return r.errorValue();
    auto moved = advanceSequences(conn);
    if (!moved) return moved.errorValue();
    report.sequencesMoved = moved.value();
    return report;
}

} // namespace pv::store
