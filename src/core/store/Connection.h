#pragma once
// The one database connection of the program over the Firebird client: embedded (a bare
// path, opened in this process by the engine plugin) or through a server (host, port,
// path). Transactions are explicit; one logical operation runs in one transaction.

#include "core/base/Result.h"
#include "core/store/FbRef.h"
#include "core/store/PasswordSource.h"

#include <QString>
#include <memory>

namespace pv::store {

struct ConnectionParams {
    QString host; // empty: embedded
    int port = 0; // 0: the client's default service (gds_db, 3050)
    QString path; // database file path (on the server for a server connection)
    QString user = QStringLiteral("SYSDBA");
    std::shared_ptr<const PasswordSource> password; // server connections only
    // Embedded connections that write much (batch import): database pages go to disk past
    // the file system cache, so each synchronous page write costs one page of disk writes.
    bool bypassFileCache = false;
    int connectTimeoutSeconds = 0; // server connections: give up after this long (0: the client's default)
    // The attachment sweeps the database before it is usable: the record versions of
    // transactions that died with their process are removed (see CrashRecovery.h).
    bool sweepOnAttach = false;

    bool embedded() const { return host.isEmpty(); }
    // The client's connection string: the path, or "host/port:path".
    QString connectionString() const;
};

class Connection;

// A transaction on a connection; rolled back when dropped without commit().
class Transaction {
public:
    Transaction() = default;
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&& other) noexcept;
    ~Transaction();

    bool active() const { return bool(m_tra); }
    Result<void> commit();
    void rollback();
    // Runs a statement without parameters or result (DDL, savepoints).
    Result<void> execute(const QString& sql);

    Firebird::ITransaction* handle() const { return m_tra.get(); }
    Connection* connection() const { return m_conn; }

private:
    friend class Connection;
    Transaction(Connection* conn, Firebird::ITransaction* tra) : m_conn(conn), m_tra(tra) {}
    Connection* m_conn = nullptr;
    fb::Ref<Firebird::ITransaction> m_tra;
};

class Connection {
public:
    Connection() = default;
    explicit Connection(ConnectionParams params) : m_params(std::move(params)) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    const ConnectionParams& params() const { return m_params; }
    // Changes the parameters; the connection must be closed.
    void setParams(ConnectionParams params) { m_params = std::move(params); }

    Result<void> open();
    void close();
    bool isOpen() const { return bool(m_att); }
    // Opens the connection first when it is closed.
    Result<Transaction> begin();
    // A read-only, read-committed transaction for long-lived reading (the stored-message
    // list keeps one open while it is shown): it never holds back garbage collection and
    // never takes write locks. Opens the connection first when it is closed.
    Result<Transaction> beginReadOnly();

    // Creates a new database file with the given parameters (page size 16384, UTF8) and
    // leaves this connection open on it. Fails when the file exists.
    Result<void> create();

    // A snapshot transaction: every read sees the database as it was when it started. With
    // wait false a lock conflict fails at once instead of waiting (upkeep work that another
    // user is already doing is skipped, not queued). Opens the connection first when closed.
    Result<Transaction> beginSnapshot(bool readOnly, bool wait);

    Firebird::IAttachment* handle() const { return m_att.get(); }
    // A number no other attachment of this process had: caches of prepared statements tell
    // a new attachment from the one they were prepared on by it (a handle may be reused).
    quint64 attachSerial() const { return m_serial; }

private:
    Result<void> attach(bool createNew);
    // The begin functions once; the public ones attach again once when the server dropped
    // the attachment (it was restarted since), so the next piece of work goes on.
    Result<Transaction> beginOnce();
    Result<Transaction> beginReadOnlyOnce();
    Result<Transaction> beginSnapshotOnce(bool readOnly, bool wait);
    bool dropLostAttachment(const Result<Transaction>& failed);
    ConnectionParams m_params;
    fb::Ref<Firebird::IAttachment> m_att;
    quint64 m_serial = 0;
};

} // namespace pv::store
