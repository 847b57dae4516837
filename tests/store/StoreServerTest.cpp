// The store layer through a real Firebird server on 127.0.0.1, started for this test by
// tools/fbserver (ctest fixture store_fbserver) with its own port and SYSDBA password.
#include "FbServerFixture.h"
#include "StoreTestSupport.h"

#include "core/store/ConnectionRules.h"
#include "core/store/MessageStore.h"
#include "core/store/Schema.h"
#include "core/store/StoredMessages.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <unistd.h>

using namespace pv::store;
using namespace pv::store::test;

namespace {

// Tests here need a running server and are skipped without one. SetUp takes the folder and port
// from the server fixture and puts the password into the environment, and params() turns these
// into settings for one named database.
class ServerStore : public ::testing::Test {
protected:
    void SetUp() override {
        const auto server = pvtest::fbServerFixture();
        // The skip returns from SetUp at once and the test body is not run, so the server's
        // details are only used when they exist.
        if (!server) GTEST_SKIP() << pvtest::kNoFbServerFixture;
        m_serverDir = server->dir;
        m_port = server->port;
        ASSERT_GT(m_port, 0) << "no server port in " << m_serverDir.toStdString();
        // Set before a test opens a connection, because params() carries no password of its own
        // and only hands over an EnvironmentPasswordSource.
        qputenv("PV_DB_PASSWORD", server->password.toUtf8());
        ASSERT_TRUE(m_dir.isValid());
    }

    ConnectionParams params(const QString& name) const {
        // The process id keeps runs against the same server apart, and the name keeps the tests
        // apart: "store" in process 4242 gives data/store-4242.fdb. Calling this twice with the
        // same name in one run gives the same database, which the password test relies on.
        const ConnectionTarget t = ApplyConnectionSettings(
            QStringLiteral("127.0.0.1/%1").arg(m_port),
            QStringLiteral("%1/data/%2-%3.fdb").arg(m_serverDir).arg(name).arg(::getpid()));
        return connectionParamsFor(t, QStringLiteral("SYSDBA"),
                                   std::make_shared<EnvironmentPasswordSource>());
    }

    QString m_serverDir;
    int m_port = 0;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ServerStore, StoreUpdateListAndExportThroughTheServer) {
    Connection conn(params(QStringLiteral("store")));
    // Guards the purpose of the test: with an embedded connection the rest could pass without
    // using the server.
    EXPECT_FALSE(conn.params().embedded());
    auto created = createDatabase(conn);
    ASSERT_TRUE(created.ok()) << created.error().toStdString();

    // The id, subject and file name are not ASCII, so they also check the character set of the
    // connection. The 300000 bytes exceed the 65535 that one Firebird blob segment can hold, so
    // the file has to cross in several segments.
    pv::message::MessageRecord r = makeRecord(m_dir.path(), QStringLiteral("<サーバー@x>"),
                                              QStringLiteral("2024/07/08 09:10:11"),
                                              QStringLiteral("件名.eml"), QByteArray(300000, 'q'));
    r.Message_Subject = QStringLiteral("サーバー経由の件名①");
    EXPECT_EQ(DBUpdateExecute(conn, r, UpdateOptions{}).result.status, StoreStatus::Inserted);
    // The id and date stay the same and only the file changes, so the second store must update the
    // rows already there. Going from 300000 bytes to 7 also shows, in the export below, that no
    // tail of the old content remains.
    writeFile(r.SourceFile, "changed");
    EXPECT_EQ(DBUpdateExecute(conn, r, UpdateOptions{}).result.status, StoreStatus::Updated);
    EXPECT_EQ(countRows(conn, QStringLiteral("Message_IdxTbl")), 1);
    EXPECT_EQ(countRows(conn, QStringLiteral("Message_DatTBL")), 1);

    // Closed and reopened: the rows are on the server.
    conn.close();
    std::vector<MailViewRow> rows;
    // The connection was closed just above and is not opened here, so the read itself has to
    // connect again.
    ASSERT_TRUE(forEachStoredMessage(conn, [&](const MailViewRow& v) {
                    rows.push_back(v);
                    return true;
                }).ok());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].MESSAGE_SUBJECT, r.Message_Subject);
    EXPECT_EQ(rows[0].MESSAGE_FILENAME, QStringLiteral("件名.eml"));
    const QString out = m_dir.filePath(QStringLiteral("out.eml"));
    // The date comes from the row just read, which shows that a listed date finds its message
    // again when used as part of the key.
    ASSERT_TRUE(exportStoredFile(conn, r.Message_ID, rows[0].MESSAGE_DATE, out).ok());
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("changed"));
}

TEST_F(ServerStore, WrongOrMissingPasswordFailsWithTheEngineText) {
    {
        // Creates the database and disconnects at the end of the block. The failures below
        // therefore come from the login or the address and not from a missing database.
        Connection conn(params(QStringLiteral("pw")));
        ASSERT_TRUE(createDatabase(conn).ok());
    }
    ConnectionParams wrong = params(QStringLiteral("pw"));
    wrong.password = std::make_shared<FixedPasswordSource>(QStringLiteral("not-the-password"));
    Connection conn(wrong);
    auto r = conn.open();
    ASSERT_FALSE(r.ok());
    // Looks for a piece of Firebird's own login message, so the engine's text must reach the
    // caller and not be replaced by a general one.
    EXPECT_TRUE(r.error().contains(QStringLiteral("user name and password")))
        << r.error().toStdString();

    ConnectionParams none = params(QStringLiteral("pw"));
    // Without a password source, open() has to return an error. The same connection object takes
    // new settings after each failed attempt.
    none.password.reset();
    conn.setParams(none);
    EXPECT_FALSE(conn.open().ok());

    // A server that is not there: a clear error, no hang.
    ConnectionParams gone = params(QStringLiteral("pw"));
    // Only the port differs from working settings. Nothing normally listens on port 1, so the
    // connection is refused.
    gone.port = 1;
    conn.setParams(gone);
    EXPECT_FALSE(conn.open().ok());
}
