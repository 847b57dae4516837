#include "core/store/FirstImportSpace.h"

#include "core/store/Schema.h"
#include "core/store/Statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <fcntl.h>
#include <unistd.h>

namespace pv::store {

namespace {

const QString kScratchTable = QStringLiteral("PV_FIRST_IMPORT_SPACE");
// Rows of the scratch table: one blob of this size each.
constexpr qint64 kScratchRowBytes = 1024 * 1024;
// Below this much space to add, the preparation costs more than it saves.
constexpr qint64 kLeastWorthReserving = 16 * 1024 * 1024;

Result<bool> hasRow(const Transaction& tx, const QString& sql) {
    auto stmt = Statement::prepare(tx, sql);
    if (!stmt) return stmt.errorValue();
    auto c = stmt->open();
    if (!c) return c.errorValue();
    auto row = c->next();
    if (!row) return row.errorValue();
    return row.value();
}

Result<void> run(Connection& conn, const QString& sql) {
    auto tx = conn.begin();
    if (!tx) return tx.errorValue();
    if (auto r = tx->execute(sql); !r) return r;
    return tx->commit();
}

// Writes what the engine handed to the file system to the disk.
Result<void> flushFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return makeError(ErrorCode::Io,
                         QStringLiteral("データベースファイルを開けません: %1").arg(path));
    const int r = ::fsync(fd);
    ::close(fd);
    if (r != 0)
        return makeError(ErrorCode::Io,
                         QStringLiteral("データベースファイルを書き出せません: %1").arg(path));
    return {};
}

// A database holding no message found with forced writes off: its preparation did not finish.
// A fresh one is made beside it and renamed over it, so the path never lacks a database.
Result<void> recreate(const QString& path) {
    const QFileInfo info(path);
    const QString fresh = info.dir().filePath(QStringLiteral(".%1.new").arg(info.fileName()));
    QFile::remove(fresh); // a leftover of an earlier attempt: ours, and never a database in use
    if (auto r = createDatabaseFile(fresh); !r) return r;
    if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(fresh);
        return makeError(ErrorCode::Io,
                         QStringLiteral("データベースファイルを作り直せません: %1").arg(path));
    }
    return {};
}

// Grows the file by about `bytes` of pages that are then free again. Forced writes are off
// for this attachment only while the database holds no message.
Result<void> reserve(const ConnectionParams& params, qint64 bytes,
                     const std::function<void(SpaceStep)>& reached) {
    ConnectionParams off = params;
    off.bypassFileCache = false; // the zeros and the pages meet in the cache: written once
    off.sweepOnAttach = false;
    off.forcedWrites = false;
    {
        Connection conn(off);
        if (auto o = conn.open(); !o) return o;
        auto state = readWriteState(conn);
        if (!state) return state.errorValue();
        if (state->holdsMessages) // never with forced writes off: switch them on and stop
            return makeError(ErrorCode::Database, QStringLiteral("database holds messages"));
        if (!state->scratchTable)
            if (auto r = run(
                    conn,
                    QStringLiteral("create table %1 (B blob sub_type binary)").arg(kScratchTable));
                !r)
                return r;
        if (reached) reached(SpaceStep::Reserving);
        {
            auto tx = conn.begin();
            if (!tx) return tx.errorValue();
            auto insert = Statement::prepare(
                *tx, QStringLiteral("insert into %1 (B) values (:B)").arg(kScratchTable));
            if (!insert) return insert.errorValue();
            insert->setBytes(QStringLiteral("B"), QByteArray(int(kScratchRowBytes), '\0'));
            for (qint64 done = 0; done < bytes; done += kScratchRowBytes)
                if (auto r = insert->execute(); !r) return r;
            if (auto r = tx->commit(); !r) return r;
        }
        if (auto r = run(conn, QStringLiteral("delete from %1").arg(kScratchTable)); !r) return r;
        {
            // Reading the deleted rows in a later transaction frees their pages.
            auto tx = conn.begin();
            if (!tx) return tx.errorValue();
            if (auto r = hasRow(*tx, QStringLiteral("select 1 from %1").arg(kScratchTable)); !r)
                return r.errorValue();
            if (auto r = tx->commit(); !r) return r;
        }
        if (auto r = run(conn, QStringLiteral("drop table %1").arg(kScratchTable)); !r) return r;
    }
    if (reached) reached(SpaceStep::Reserved);
    return {};
}

// Flush, forced writes on, flush: the state every database holding messages is in.
Result<void> forcedWritesOn(const ConnectionParams& params) {
    if (params.embedded())
        if (auto r = flushFile(params.path); !r) return r;
    ConnectionParams on = params;
    on.forcedWrites = true;
    on.sweepOnAttach = false;
    {
        Connection conn(on);
        if (auto o = conn.open(); !o) return o;
        auto state = readWriteState(conn);
        if (!state) return state.errorValue();
        if (!state->forcedWrites)
            return makeError(
                ErrorCode::Database,
                QStringLiteral("データベースの強制書き込み (forced writes) を有効にできません"));
    }
    if (params.embedded())
        if (auto r = flushFile(params.path); !r) return r;
    return {};
}

} // namespace

const char* spaceStepName(SpaceStep step) {
    switch (step) {
    case SpaceStep::Reserving:
        return "reserving";
    case SpaceStep::Reserved:
        return "reserved";
    case SpaceStep::ForcedWritesOn:
        return "forced-writes-on";
    }
    return "";
}

Result<DatabaseWriteState> readWriteState(Connection& conn) {
    auto tx = conn.begin();
    if (!tx) return tx.errorValue();
    DatabaseWriteState s;
    {
        auto stmt = Statement::prepare(
            *tx,
            QStringLiteral("select MON$FORCED_WRITES, MON$PAGES, MON$PAGE_SIZE from MON$DATABASE"));
        if (!stmt) return stmt.errorValue();
        auto c = stmt->open();
        if (!c) return c.errorValue();
        auto row = c->next();
        if (!row) return row.errorValue();
        if (!row.value())
            return makeError(ErrorCode::Database, QStringLiteral("MON$DATABASE is empty"));
        s.forcedWrites = c->integer(0) != 0;
        s.pages = c->integer(1);
        s.pageSize = c->integer(2);
    }
    auto relation = [&](const QString& name) {
        return hasRow(
            *tx,
            QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = '%1'").arg(name));
    };
    s.holdsMessages = false;
    for (const QString& table :
         {QStringLiteral("MESSAGE_IDXTBL"), QStringLiteral("MESSAGE_DATTBL")}) {
        auto present = relation(table);
        if (!present) return present.errorValue();
        // A database without the message tables is not ours to prepare: as if it held mail.
        if (!present.value()) {
            s.holdsMessages = true;
            continue;
        }
        auto any = hasRow(*tx, QStringLiteral("select first 1 1 from %1").arg(table));
        if (!any) return any.errorValue();
        s.holdsMessages = s.holdsMessages || any.value();
    }
    {
        auto others = hasRow(*tx, QStringLiteral("select 1 from MON$ATTACHMENTS where "
                                                 "MON$ATTACHMENT_ID <> CURRENT_CONNECTION and "
                                                 "MON$SYSTEM_FLAG = 0"));
        if (!others) return others.errorValue();
        s.othersAttached = others.value();
    }
    auto scratch = relation(kScratchTable);
    if (!scratch) return scratch.errorValue();
    s.scratchTable = scratch.value();
    tx->rollback();
    return s;
}

qint64 expectedDatabaseBytes(qint64 mailBytes) {
    // Measured on the generated corpus: pages in use 1.10 times the files (page headers,
    // the unfilled last page of each blob, data pages of small blobs at 76 % fill, index rows,
    // the search index). A little less is reserved: the last pages the import needs beyond it
    // cost the same bytes (zeros, then the page) where a page reserved and left unused costs
    // its write for nothing.
    return mailBytes + mailBytes / 12;
}

Result<SpaceReport> prepareDatabaseForImport(const ConnectionParams& params, qint64 incomingBytes,
                                             const std::function<void(SpaceStep)>& reached) {
    SpaceReport report;
    if (!params.embedded()) return report;
    ConnectionParams plain = params;
    plain.bypassFileCache = false;
    plain.sweepOnAttach = false;
    plain.forcedWrites.reset();
    DatabaseWriteState state;
    {
        Connection conn(plain);
        if (auto o = conn.open(); !o) return o.errorValue();
        auto s = readWriteState(conn);
        if (!s) return s.errorValue();
        state = s.value();
    }
    if (!state.forcedWrites) {
        if (state.holdsMessages || state.othersAttached) {
            if (auto r = forcedWritesOn(plain); !r) return r.errorValue();
            report.forcedWritesTurnedOn = true;
            return report;
        }
        if (auto r = recreate(params.path); !r) return r.errorValue();
        report.recreated = true;
        Connection conn(plain);
        if (auto o = conn.open(); !o) return o.errorValue();
        auto s = readWriteState(conn);
        if (!s) return s.errorValue();
        state = s.value();
    }
    if (state.holdsMessages || state.othersAttached) return report;
    const qint64 have = state.pages * state.pageSize;
    const qint64 missing = expectedDatabaseBytes(incomingBytes) - have;
    if (missing < kLeastWorthReserving) return report;
    // Never fill the disk for it: the space is reserved only while it leaves as much free.
    const QStorageInfo disk(QFileInfo(params.path).absolutePath());
    if (disk.isValid() && disk.bytesAvailable() < 2 * missing) return report;
    const auto reserved = reserve(plain, missing, reached);
    // Whatever happened, no message is written with forced writes off.
    if (auto r = forcedWritesOn(plain); !r) return r.errorValue();
    if (reached) reached(SpaceStep::ForcedWritesOn);
    if (reserved) report.reservedBytes = missing;
    return report;
}

} // namespace pv::store
