// The session's window-free rules: how a backup attaches a Firebird source, by the
// connection the program holds.
#include "app/session/Session.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Session, BackupAttachesTheConnectedServerDatabaseAsConnectedAndOtherFilesEmbedded) {
    pv::ui::Session none;
    EXPECT_FALSE(none.started());
    EXPECT_TRUE(none.backupAccess(QStringLiteral("/srv/pv.fdb")).host.isEmpty());

    // A server connection (refused at once: nothing listens on port 1).
    pv::ui::Session server;
    pv::store::ConnectionParams p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = 1;
    p.path = QStringLiteral("/srv/pv.fdb");
    p.user = QStringLiteral("ARCHIVE");
    p.connectTimeoutSeconds = 2;
    EXPECT_FALSE(server.connectTo(p).ok());
    ASSERT_TRUE(server.started());
    const pv::backup::DatabaseAccess same = server.backupAccess(QStringLiteral("/srv/pv.fdb"));
    EXPECT_EQ(same.host, QStringLiteral("127.0.0.1/1"));
    EXPECT_EQ(same.user, QStringLiteral("ARCHIVE"));
    EXPECT_TRUE(server.backupAccess(QStringLiteral("/srv/other.fdb")).host.isEmpty());

    // An embedded connection: every source is attached embedded.
    QTemporaryDir dir;
    pv::ui::Session embedded;
    pv::store::ConnectionParams e;
    e.path = dir.filePath(QStringLiteral("missing.fdb"));
    EXPECT_FALSE(embedded.connectTo(e).ok());
    EXPECT_TRUE(embedded.backupAccess(e.path).host.isEmpty());
    EXPECT_FALSE(embedded.storedMessageCount().ok());
}
