// Switching from an embedded database to a database on the Firebird server of the
// store_fbserver fixture and back: stores land where the settings point, the folder lock is
// released while on the server and taken again on the way back; an unreachable host fails
// within the connect timeout.
#include "FbServerFixture.h"
#include "StoreOneMessage.h"
#include "core/dbsettings/DatabaseSwitch.h"
#include "core/message/MessageRecord.h"
#include "core/store/MessageStore.h"
#include "core/store/Schema.h"
#include "core/store/Statement.h"
#include "core/store/StoredListModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pv::dbsettings;
using namespace pv::store;

namespace {

// The tests need the server that the fixture describes, and keep the embedded database in a
// temporary folder of their own. Without a server they are skipped, not failed.
class ServerSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        const auto server = pvtest::fbServerFixture();
        // The skip returns from SetUp and keeps the test body from running, so the lines below can
        // use server without another check.
        if (!server) GTEST_SKIP() << pvtest::kNoFbServerFixture;
        m_serverDir = server->dir;
        m_port = server->port;
        ASSERT_GT(m_port, 0);
        m_password = std::make_shared<FixedPasswordSource>(server->password);
        ASSERT_TRUE(m_dir.isValid());
    }
    void storeOne(Connection& conn, const QString& id) {
        pv::dbsettings::test::storeOneMessage(conn, m_dir.path(), id);
    }
    // Reads the message ids through the list model, row by row, so the order is the model's own. A
    // failed open is recorded as a test failure and the reading goes on.
    QStringList listed(Connection& conn) {
        StoredListModel model;
        EXPECT_TRUE(model.open(conn).ok());
        QStringList ids;
        for (int r = 0; r < model.rowCount(); ++r)
            ids << model.textAt(r, ListField::MESSAGE_ID);
        return ids;
    }

    QString m_serverDir;
    int m_port = 0;
    std::shared_ptr<const PasswordSource> m_password;
    QTemporaryDir m_dir;
};

TEST_F(ServerSwitch, EmbeddedToServerAndBack) {
    const QString local = m_dir.filePath(QStringLiteral("Local.fdb"));
    ASSERT_TRUE(createDatabaseFile(local).ok());
    const DatabaseChoice embedded{QString(), local};
    // The process id in the file name keeps runs apart on a server folder that may outlast them.
    const DatabaseChoice server{
        QStringLiteral("127.0.0.1/%1").arg(m_port),
        QStringLiteral("%1/data/switch-%2.fdb").arg(m_serverDir).arg(::getpid())};
    {
        // The server database must exist before the switch. The inner block closes this connection
        // first, so the switch does not meet it still open.
        Connection make(paramsForChoice(server, QStringLiteral("SYSDBA"), m_password));
        ASSERT_TRUE(createDatabase(make).ok());
    }
    Connection conn(paramsForChoice(embedded, QString(), nullptr));
    pv::shell::FolderLock lock;
    ASSERT_TRUE(lock.take(local));
    // Stored before the switch, as the mark by which the embedded database is known again at the
    // end.
    storeOne(conn, QStringLiteral("<local@x>"));

    auto there =
        switchDatabase(conn, lock, {embedded, server, QStringLiteral("SYSDBA"), m_password}, {});
    ASSERT_EQ(there.kind, SwitchKind::Switched) << there.messages.join('|').toStdString();
    // The caption shows host, port and file name, without the folder on the server.
    EXPECT_EQ(
        there.caption,
        QStringLiteral("Postvault管理 -- 127.0.0.1/%1:switch-%2.fdb").arg(m_port).arg(::getpid()));
    EXPECT_FALSE(conn.params().embedded());
    // The folder lock belongs to embedded use, so none is held while the server is in use.
    EXPECT_FALSE(lock.held());
    storeOne(conn, QStringLiteral("<server@x>"));
    // Seeing this one id and not <local@x> proves that both the store and the listing went to the
    // server.
    EXPECT_EQ(listed(conn), QStringList{QStringLiteral("<server@x>")});

    // The same call with the two choices swapped; the embedded side gets no user and no password.
    auto back = switchDatabase(conn, lock, {server, embedded, QString(), nullptr}, {});
    ASSERT_EQ(back.kind, SwitchKind::Switched) << back.messages.join('|').toStdString();
    EXPECT_TRUE(conn.params().embedded());
    EXPECT_TRUE(lock.held());
    // The embedded database has kept its message and gained none from the time on the server.
    EXPECT_EQ(listed(conn), QStringList{QStringLiteral("<local@x>")});
    // Leaving the server database does not harm it: a new connection can still be made.
    EXPECT_TRUE(
        checkConnection(paramsForChoice(server, QStringLiteral("SYSDBA"), m_password)).ok());
}

TEST_F(ServerSwitch, WrongPasswordAndUnreachableHostFail) {
    const DatabaseChoice server{QStringLiteral("127.0.0.1/%1").arg(m_port),
                                QStringLiteral("%1/data/none.fdb").arg(m_serverDir)};
    EXPECT_FALSE(checkConnection(paramsForChoice(server, QStringLiteral("SYSDBA"),
                                                 std::make_shared<FixedPasswordSource>(
                                                     QStringLiteral("wrong"))))
                     .ok());
    // A documentation address nothing answers on: the connect timeout ends the wait.
    const DatabaseChoice unreachable{QStringLiteral("192.0.2.1"), QStringLiteral("/x.fdb")};
    // Unlike the other calls this one passes a fourth argument, 2, to keep the wait for the silent
    // address short.
    auto r = checkConnection(paramsForChoice(unreachable, QStringLiteral("SYSDBA"), m_password, 2));
    EXPECT_FALSE(r.ok());
}

} // namespace
