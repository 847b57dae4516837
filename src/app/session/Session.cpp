/*
 * Ties the settings, the folder lock and the database connection of one run together. openSettings
 * comes first, since the lock and the start-up both read host and path from the store it makes.
 * The lock state is copied into plain members that are refreshed whenever the lock is taken,
 * released, abandoned or exchanged. A closed connection object is kept, so its parameters can
 * still be read.
 */
#include "app/session/Session.h"
#include "core/shell/LogCategories.h"

#include "core/dbsettings/ServerPassword.h"
#include "core/store/DatabaseCheck.h"

#include <QFileInfo>

namespace pv::ui {

Session::Session() = default;
Session::~Session() = default;

void Session::openSettings(const pv::settings::DataLocations& locations) {
    m_store = std::make_unique<pv::settings::SettingsStore>(locations);
}

void Session::takeDatabaseLock() {
    const pv::settings::Settings& v = settings();
    m_embedded = pv::settings::isEmbeddedHost(v.Ldb_Host1);
    m_locked = false;
    // The state begins as not held, so a server database, an empty path or a missing file leaves
    // false and -1.
    m_lockHandle = -1;
    if (m_embedded && !v.Ldb_Path1.isEmpty() && QFileInfo(v.Ldb_Path1).isFile()) {
        m_locked = m_lock.take(v.Ldb_Path1);
        m_lockHandle = m_lock.handle();
    }
}

void Session::releaseDatabaseLock() {
    if (m_embedded) m_lock.release();
    m_locked = false;
    m_lockHandle = -1;
}

bool Session::retakeDatabaseLock() {
    // The release goes first because it tests m_embedded, which takeDatabaseLock overwrites from
    // the settings now in force.
    releaseDatabaseLock();
    takeDatabaseLock();
    return m_locked;
}

void Session::abandonDatabaseLock() {
    m_lock.abandon();
    m_locked = false;
    m_lockHandle = -1;
}

void Session::lockChanged() {
    m_locked = m_lock.held();
    m_lockHandle = m_lock.handle();
    m_embedded = m_lock.held(); // the close releases the lock of an embedded database
}

pv::store::StartupResult Session::start() {
    pv::settings::Settings& v = settings();
    pv::store::StartupInputs in;
    in.host = v.Ldb_Host1;
    in.path = v.Ldb_Path1;
    in.dataFolder = dataFolder();
    in.user = v.Ldb_User1;
    in.password = std::make_shared<pv::dbsettings::ServerPasswordSource>(v.Ldb_User1, v.Ldb_Host1);
    in.admin = {QStringLiteral("SYSDBA"), in.password};
    m_connection = std::make_unique<pv::store::Connection>();
    pv::store::StartupResult r = pv::store::runStartupSequence(*m_connection, in);
    qCDebug(pv::log::store) << "start-up:"
                            << (pv::settings::isEmbeddedHost(in.host) ? "embedded" : "server")
                            << "database" << (r.newPath.isEmpty() ? in.path : r.newPath)
                            << "connected" << r.connected << "upgraded" << r.upgraded;
    for (const QString& m : r.messages)
        qCWarning(pv::log::store) << "start-up:" << m;
    if (!r.newPath.isEmpty() && r.newPath != v.Ldb_Path1) {
        // The new path is stored before the lock is retaken, because takeDatabaseLock reads
        // Ldb_Path1.
        v.setDatabase(v.Ldb_Host1, r.newPath);
        // The first database lies in a folder nobody locked yet.
        if (pv::settings::isEmbeddedHost(v.Ldb_Host1)) retakeDatabaseLock();
    }
    return r;
}

pv::Result<void> Session::connectTo(const pv::store::ConnectionParams& params) {
    // The connection object stays even when open() fails, so started() is then true although
    // nothing is open.
    m_connection = std::make_unique<pv::store::Connection>(params);
    qCDebug(pv::log::store) << "connecting to" << params.path;
    return m_connection->open();
}

pv::store::ConnectionParams Session::connectionParams() const {
    return m_connection ? m_connection->params() : pv::store::ConnectionParams{};
}

void Session::closeConnection() {
    if (!m_connection) return;
    qCDebug(pv::log::store) << "closing the connection to" << m_connection->params().path;
    m_connection->close();
}

pv::backup::DatabaseAccess Session::backupAccess(const QString& sourcePath) const {
    pv::backup::DatabaseAccess access;
    if (!m_connection) return access;
    const pv::store::ConnectionParams& p = m_connection->params();
    if (!p.embedded() &&
        QFileInfo(sourcePath).absoluteFilePath() == QFileInfo(p.path).absoluteFilePath()) {
        // Port 0 means none was given: host "db" with port 3051 gives "db/3051", with port 0 just
        // "db".
        access.host = p.port ? QStringLiteral("%1/%2").arg(p.host).arg(p.port) : p.host;
        access.user = p.user;
        access.password = p.password;
    }
    return access;
}

pv::Result<qint64> Session::storedMessageCount() {
    // Having a connection object is not enough, since it outlives closeConnection.
    if (!m_connection || !m_connection->isOpen())
        return pv::makeError(QStringLiteral("データベースに接続していません。"));
    return pv::store::storedMessageCount(*m_connection);
}

} // namespace pv::ui
