#include "core/store/Connection.h"

#include "core/store/EngineErrors.h"
#include "core/store/FbClient.h"

#include <atomic>
#include <ibase.h>

using namespace Firebird;

namespace pv::store {

std::optional<QString> EnvironmentPasswordSource::password() const {
    const QByteArray name = m_variable.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(name.constData())) return std::nullopt;
    return qEnvironmentVariable(name.constData());
}

QString ConnectionParams::connectionString() const {
    if (embedded()) return path;
    QString s = host;
    if (port > 0) s += QLatin1Char('/') + QString::number(port);
    return s + QLatin1Char(':') + path;
}

// ---- Transaction ----

Transaction::Transaction(Transaction&& other) noexcept
    : m_conn(std::exchange(other.m_conn, nullptr)), m_tra(std::move(other.m_tra)) {}

Transaction& Transaction::operator=(Transaction&& other) noexcept {
    if (this != &other) {
        rollback();
        m_conn = std::exchange(other.m_conn, nullptr);
        m_tra = std::move(other.m_tra);
    }
    return *this;
}

Transaction::~Transaction() {
    rollback();
}

Result<void> Transaction::commit() {
    if (!m_tra) return makeError(QStringLiteral("no active transaction"));
    fb::Status st;
    m_tra->commit(st.get());
    if (st.failed()) {
        Error e = st.error();
        rollback();
        return e;
    }
    m_tra.ended();
    return {};
}

void Transaction::rollback() {
    m_tra.end([](ITransaction* t) {
        fb::Status st;
        t->rollback(st.get());
        return !st.failed();
    });
}

Result<void> Transaction::execute(const QString& sql) {
    if (!m_tra || !m_conn || !m_conn->handle())
        return makeError(QStringLiteral("no active transaction"));
    fb::Status st;
    const QByteArray text = sql.toUtf8();
    m_conn->handle()->execute(st.get(), m_tra.get(), 0, text.constData(), SQL_DIALECT_V6, nullptr,
                              nullptr, nullptr, nullptr);
    if (st.failed()) return st.error();
    return {};
}

// ---- Connection ----

Connection::~Connection() {
    close();
}

Result<void> Connection::open() {
    if (m_att) return {};
    return attach(false);
}

Result<void> Connection::create() {
    close();
    return attach(true);
}

Result<void> Connection::attach(bool createNew) {
    if (m_params.path.isEmpty()) return makeError(QStringLiteral("database path is empty"));
    fb::Status st;
    fb::Ref<IXpbBuilder> dpb(fb::util()->getXpbBuilder(st.get(), IXpbBuilder::DPB, nullptr, 0));
    if (st.failed()) return st.error();
    // The embedded engine trusts the name it is given: always the owner, SYSDBA.
    const QByteArray user =
        (m_params.embedded() || m_params.user.isEmpty() ? QStringLiteral("SYSDBA") : m_params.user)
            .toUtf8();
    dpb->insertString(st.get(), isc_dpb_user_name, user.constData());
    dpb->insertString(st.get(), isc_dpb_lc_ctype, "UTF8");
    // The path is passed as UTF-8 whatever the process locale, so a database in a folder
    // with a Japanese name opens.
    dpb->insertTag(st.get(), isc_dpb_utf8_filename);
    if (m_params.embedded()) {
        // Never fall through to a server (or a loopback) when the engine plugin is missing.
        QByteArray config("Providers=Engine12");
        // The engine writes each page synchronously (forced writes). Through the file system
        // cache, a page write lands in a large cache folio left by the engine's zero-filling
        // of new file space and the whole folio goes to disk again; past the cache (direct
        // I/O, still synchronous) only the page itself is written.
        if (m_params.bypassFileCache) config += "\nFileSystemCacheThreshold=1";
        dpb->insertString(st.get(), isc_dpb_config, config.constData());
    } else if (m_params.password) {
        if (const auto pw = m_params.password->password()) {
            QByteArray bytes = pw->toUtf8();
            dpb->insertString(st.get(), isc_dpb_password, bytes.constData());
            bytes.fill('\0');
        }
    }
    if (!m_params.embedded() && m_params.connectTimeoutSeconds > 0)
        dpb->insertInt(st.get(), isc_dpb_connect_timeout, m_params.connectTimeoutSeconds);
    if (m_params.sweepOnAttach && !createNew) dpb->insertInt(st.get(), isc_dpb_sweep, isc_dpb_records);
    if (createNew) {
        dpb->insertInt(st.get(), isc_dpb_page_size, 16384); // fewer page writes per large blob
        dpb->insertString(st.get(), isc_dpb_set_db_charset, "UTF8");
        dpb->insertInt(st.get(), isc_dpb_sql_dialect, 3);
    }
    if (st.failed()) return st.error();
    const QByteArray target = m_params.connectionString().toUtf8();
    fb::Ref<IProvider> provider(fb::master()->getDispatcher());
    const unsigned len = dpb->getBufferLength(st.get());
    const unsigned char* buf = dpb->getBuffer(st.get());
    fb::Ref<IAttachment> att(
        createNew ? provider->createDatabase(st.get(), target.constData(), len, buf)
                  : provider->attachDatabase(st.get(), target.constData(), len, buf));
    if (st.failed()) return st.error();
    m_att = std::move(att);
    static std::atomic<quint64> serials{0};
    m_serial = ++serials;
    return {};
}

void Connection::close() {
    m_att.end([](IAttachment* a) {
        fb::Status st;
        a->detach(st.get());
        return !st.failed();
    });
}

bool Connection::dropLostAttachment(const Result<Transaction>& failed) {
    if (!m_att || !isConnectionLost(failed.errorValue().detail)) return false;
    close(); // the next open() attaches again
    return true;
}

Result<Transaction> Connection::begin() {
    auto t = beginOnce();
    if (!t && dropLostAttachment(t)) t = beginOnce();
    return t;
}

Result<Transaction> Connection::beginOnce() {
    if (auto r = open(); !r) return r.errorValue();
    fb::Status st;
    fb::Ref<IXpbBuilder> tpb(fb::util()->getXpbBuilder(st.get(), IXpbBuilder::TPB, nullptr, 0));
    if (st.failed()) return st.error();
    tpb->insertTag(st.get(), isc_tpb_write);
    tpb->insertTag(st.get(), isc_tpb_read_committed);
    tpb->insertTag(st.get(), isc_tpb_rec_version);
    tpb->insertTag(st.get(), isc_tpb_wait);
    tpb->insertInt(st.get(), isc_tpb_lock_timeout, 15);
    ITransaction* tra = nullptr;
    if (!st.failed())
        tra = m_att->startTransaction(st.get(), tpb->getBufferLength(st.get()),
                                      tpb->getBuffer(st.get()));
    if (st.failed()) return st.error();
    return Transaction(this, tra);
}

} // namespace pv::store
