#pragma once
// Session: what one run of the window works on. It owns the settings store of the data
// folder in use, the database folder lock and the one database connection with its state
// (not started, started and open, started and closed). Every window part reaches the
// connection through it (PartContext::session()), never by searching the window.

#include "core/backup/BackupCopy.h"
#include "core/settings/Settings.h"
#include "core/shell/FolderLock.h"
#include "core/store/Connection.h"
#include "core/store/Startup.h"

#include <memory>

namespace pv::ui {

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- settings ---
    // Makes the settings store of the data folder chosen by locations (not yet loaded).
    void openSettings(const pv::settings::DataLocations& locations);
    bool hasSettings() const { return m_store != nullptr; }
    pv::settings::SettingsStore& store() { return *m_store; }
    const pv::settings::SettingsStore& store() const { return *m_store; }
    pv::settings::Settings& settings() { return m_store->values; }
    QString dataFolder() const { return m_store ? m_store->MyAppDataPath : QString(); }

    // --- the database folder lock (embedded databases only) ---
    // Takes the lock of the folder of Ldb_Path1 when the database is embedded and its file
    // is there; the state below follows.
    void takeDatabaseLock();
    void releaseDatabaseLock();
    bool retakeDatabaseLock(); // released and taken again; true when now held
    // Lets go of the handle but leaves the file (a restarted copy takes it again at once).
    void abandonDatabaseLock();
    // The lock was exchanged by a database switch: the state follows it.
    void lockChanged();
    pv::shell::FolderLock& lock() { return m_lock; }
    bool embedded() const { return m_embedded; }    // emb_Flg
    bool locked() const { return m_locked; }        // Semafore_Flg
    int lockHandle() const { return m_lockHandle; } // SemaforeHandle, -1 when not held

    // --- the connection ---
    // Runs the database start-up with the settings in force on a new connection: a first
    // database in the data folder (then kept as Ldb_Path1 and its folder locked), the
    // connection, the structure check. The window shows the result.
    pv::store::StartupResult start();
    // A connection to the database of params without the start-up steps (a part's test).
    pv::Result<void> connectTo(const pv::store::ConnectionParams& params);
    bool started() const { return m_connection != nullptr; }
    // The connection once started (open or not); nullptr before (a run without database).
    pv::store::Connection* connection() { return m_connection.get(); }
    // The parameters of the database in use (empty before the start).
    pv::store::ConnectionParams connectionParams() const;
    // Closes the connection when there is one (it can be opened again).
    void closeConnection();
    // How a backup attaches a Firebird source: the connected server database the way the
    // program is connected to it (host with port, user, password); any other file as an
    // embedded one.
    pv::backup::DatabaseAccess backupAccess(const QString& sourcePath) const;
    // The stored messages of the open database (an error when none is open).
    pv::Result<qint64> storedMessageCount();

private:
    std::unique_ptr<pv::settings::SettingsStore> m_store;
    pv::shell::FolderLock m_lock;
    bool m_embedded = false;
    bool m_locked = false;
    int m_lockHandle = -1;
    std::unique_ptr<pv::store::Connection> m_connection;
};

} // namespace pv::ui
