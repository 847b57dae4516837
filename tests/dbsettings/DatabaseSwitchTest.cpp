// The database switch on real embedded databases in temporary folders: the lock order, the
// put-back when another process holds the target folder, the connection check and the
// upgrade question with a stand-in tool.
#include "core/dbsettings/DatabaseSwitch.h"
#include "StoreOneMessage.h"
#include "core/message/MessageRecord.h"
#include "core/store/MessageStore.h"
#include "core/store/Schema.h"
#include "core/store/Statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv::dbsettings;
using namespace pv::store;

namespace {

// Each step that can fail gives -1, so a failure is never mistaken for an empty table. The tests
// pass connections they have not opened themselves, so begin() has to see to that.
qint64 messages(Connection& conn) {
    auto tx = conn.begin();
    if (!tx) return -1;
    auto s = Statement::prepare(*tx, QStringLiteral("select count(*) from Message_IdxTbl"));
    if (!s) return -1;
    auto c = s->open();
    if (!c || !c->next().value()) return -1;
    return c->integer(0);
}

// The two databases lie in separate folders because the lock belongs to the folder, not to the
// file. Each test starts connected to A with the lock on A's folder, and a switch then has to move
// both or leave both.
class Switch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* sub : {"a", "b"})
            QDir(m_dir.path()).mkpath(QLatin1String(sub));
        m_a = m_dir.filePath(QStringLiteral("a/A.fdb"));
        m_b = m_dir.filePath(QStringLiteral("b/B.fdb"));
        ASSERT_TRUE(createDatabaseFile(m_a).ok());
        ASSERT_TRUE(createDatabaseFile(m_b).ok());
        m_conn.setParams(paramsForChoice({QString(), m_a}, QString(), nullptr));
        ASSERT_TRUE(m_conn.open().ok());
        ASSERT_TRUE(m_lock.take(m_a));
    }
    // The helper would otherwise sleep on after the test. Waiting for its end lets the folder be
    // removed with the process gone.
    void TearDown() override {
        if (m_holder.state() != QProcess::NotRunning) {
            m_holder.kill();
            m_holder.waitForFinished();
        }
    }
    // A is the database in use in all of these; nothing but the chosen one varies.
    SwitchInputs inputs(const DatabaseChoice& chosen) const {
        return SwitchInputs{{QString(), m_a}, chosen, QString(), nullptr};
    }
    void storeOne(const QString& id) {
        pv::dbsettings::test::storeOneMessage(m_conn, m_dir.path(), id);
    }
    // Another process holding the folder's lock, as a second program copy would.
    void holdFolderOf(const QString& db) {
        // The name must be the one FolderLock uses, as the path checks in the tests show; with
        // another name the two would never collide.
        const QString lockFile = QFileInfo(db).absolutePath() + QStringLiteral("/Semafore");
        // flock runs the command once it has the exclusive lock, so the word "held" is proof that
        // the folder is taken. Waiting for that output, not for a fixed time, removes the race
        // with the switch; the sleep then keeps the lock.
        m_holder.start(QStringLiteral("flock"),
                       {QStringLiteral("-x"), lockFile, QStringLiteral("-c"),
                        QStringLiteral("echo held; sleep 60")});
        ASSERT_TRUE(m_holder.waitForReadyRead(10000)) << "flock(1) did not start";
    }

    // Declared first and so destroyed last, after the connection and the lock that use files in
    // it.
    QTemporaryDir m_dir;
    QString m_a, m_b;
    Connection m_conn;
    pv::shell::FolderLock m_lock;
    QProcess m_holder;
};

TEST_F(Switch, UnchangedKeepsConnectionAndLock) {
    // Kept to compare afterwards: choosing the database already in use must leave the lock as it
    // is.
    const int handle = m_lock.handle();
    auto out = switchDatabase(m_conn, m_lock, inputs({QString(), m_a}), {});
    EXPECT_EQ(out.kind, SwitchKind::Unchanged);
    EXPECT_TRUE(m_conn.isOpen());
    EXPECT_EQ(m_lock.handle(), handle);
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QStringLiteral("a/Semafore"))));
}

TEST_F(Switch, MovesConnectionThenLock) {
    auto out = switchDatabase(m_conn, m_lock, inputs({QString(), m_b}), {});
    ASSERT_EQ(out.kind, SwitchKind::Switched) << out.messages.join('|').toStdString();
    EXPECT_EQ(out.settings, (DatabaseChoice{QString(), m_b}));
    EXPECT_EQ(out.caption, QStringLiteral("Postvault管理 -- B.fdb"));
    EXPECT_EQ(m_conn.params().path, m_b);
    EXPECT_EQ(m_lock.path(), m_dir.filePath(QStringLiteral("b/Semafore")));
    EXPECT_TRUE(m_lock.held());
    // The lock file of the folder left behind is removed, not just unlocked.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("a/Semafore"))));
    storeOne(QStringLiteral("<in-b@x>"));
    // Reads B over a separate connection, so the count does not depend on where m_conn believes it
    // is.
    Connection b(paramsForChoice({QString(), m_b}, QString(), nullptr));
    EXPECT_EQ(messages(b), 1);
}

TEST_F(Switch, LocalhostIsEmbeddedAndTakesTheLock) {
    // The host name localhost counts as embedded, so the lock must move just as it does with an
    // empty host.
    auto out = switchDatabase(m_conn, m_lock, inputs({QStringLiteral("localhost"), m_b}), {});
    ASSERT_EQ(out.kind, SwitchKind::Switched) << out.messages.join('|').toStdString();
    EXPECT_TRUE(m_conn.params().embedded());
    EXPECT_EQ(m_lock.path(), m_dir.filePath(QStringLiteral("b/Semafore")));
}

TEST_F(Switch, HeldTargetFolderPutsEverythingBack) {
    // The lock has to be taken before the switch is tried, so that the switch is the one refused.
    holdFolderOf(m_b);
    auto out = switchDatabase(m_conn, m_lock, inputs({QString(), m_b}), {});
    EXPECT_EQ(out.kind, SwitchKind::LockRefused);
    EXPECT_EQ(out.messages, QStringList{kLockRefused});
    // Settings, caption, connection and lock must all name A again; one left on B would show the
    // user one database while mail goes to another.
    EXPECT_EQ(out.settings, (DatabaseChoice{QString(), m_a}));
    EXPECT_EQ(out.caption, QStringLiteral("Postvault管理 -- A.fdb"));
    EXPECT_EQ(m_conn.params().path, m_a);
    EXPECT_TRUE(m_lock.held());
    EXPECT_EQ(m_lock.path(), m_dir.filePath(QStringLiteral("a/Semafore")));
    // The next store lands in the old database.
    storeOne(QStringLiteral("<still-a@x>"));
    // The message is found through m_conn and, below, B is still empty: 1 and 0.
    EXPECT_EQ(messages(m_conn), 1);
    m_conn.close();
    Connection b(paramsForChoice({QString(), m_b}, QString(), nullptr));
    EXPECT_EQ(messages(b), 0);
}

// A failed connection is not put back, unlike a refused lock: the new path stays in the parameters
// and the connection stays closed.
TEST_F(Switch, MissingTargetLeavesNoConnectionUnderTheNewSettings) {
    const QString missing = m_dir.filePath(QStringLiteral("b/none.fdb"));
    auto out = switchDatabase(m_conn, m_lock, inputs({QString(), missing}), {});
    EXPECT_EQ(out.kind, SwitchKind::ConnectFailed);
    EXPECT_EQ(out.caption, kNoConnectionCaption);
    EXPECT_FALSE(out.dbConnectEnabled);
    ASSERT_EQ(out.messages.size(), 1);
    // The start alone is compared, since the text after it may vary with the database library.
    EXPECT_TRUE(out.messages[0].startsWith(kCannotConnect));
    EXPECT_FALSE(m_conn.isOpen());
    EXPECT_EQ(m_conn.params().path, missing);
    // Nothing goes to the old database under the new caption.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(Switch, ConnectionCheckChangesNothing) {
    EXPECT_FALSE(checkConnection(paramsForChoice({}, QString(), nullptr)).ok()); // empty boxes
    // A check that succeeds on B must still leave the connection and the lock on A, as the next
    // lines verify.
    EXPECT_TRUE(checkConnection(paramsForChoice({QString(), m_b}, QString(), nullptr)).ok());
    EXPECT_EQ(m_conn.params().path, m_a);
    EXPECT_TRUE(m_conn.isOpen());
    EXPECT_EQ(m_lock.path(), m_dir.filePath(QStringLiteral("a/Semafore")));
}

TEST_F(Switch, UpgradeReportsTheToolsResult) {
    // Two shell scripts play the upgrade tool: one writes to stderr and ends with 3, the other
    // ends with 0.
    const struct {
        const char* script;
        bool ok;
    } cases[] = {{"#!/bin/sh\necho 'gfix: cannot upgrade' >&2\nexit 3\n", false},
                 {"#!/bin/sh\nexit 0\n", true}};
    for (const auto& c : cases) {
        // A new connection and lock for each pass, so the second does not start from where the
        // first one ended.
        Connection conn(paramsForChoice({QString(), m_a}, QString(), nullptr));
        pv::shell::FolderLock lock;
        const QString tool = m_dir.filePath(QStringLiteral("gfix-stand-in"));
        QFile f(tool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.script);
        // Closed before it is run: the script must be fully written, and the system can refuse to
        // execute a file still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QString asked;
        UpgradeHooks hooks;
        // Always true, so the question comes up whatever format the real database has.
        hooks.needsUpgrade = [](const DatabaseFormat&) { return true; };
        // Keeps the question for the checks below and answers yes, without which the tool would
        // have no reason to run.
        hooks.askUpgrade = [&](const QString& q) {
            asked = q;
            return true;
        };
        hooks.toolPath = tool;
        // This test works with its own lock, so the fixture's is given up. On the second pass
        // there is nothing left to release.
        m_lock.release();
        SwitchInputs in{{QString(), m_a}, {QString(), m_b}, QString(), nullptr};
        auto out = switchDatabase(conn, lock, in, hooks);
        EXPECT_TRUE(asked.startsWith(QStringLiteral("【データベース名】：\r\n")))
            << asked.toStdString();
        EXPECT_TRUE(asked.endsWith(QStringLiteral("\r\nFirebird 5.0 バージョンに更新しますか?")));
        ASSERT_EQ(out.messages.size(), 1);
        if (c.ok) {
            EXPECT_EQ(out.messages[0], kUpgradeDone);
        } else {
            EXPECT_TRUE(out.messages[0].startsWith(kUpgradeFailed))
                << out.messages[0].toStdString();
            // What the tool wrote to stderr must reach the user, not just the fact that it failed.
            EXPECT_TRUE(out.messages[0].contains(QStringLiteral("cannot upgrade")));
        }
        // Expected in both cases: a failed upgrade is reported but does not undo the switch.
        EXPECT_EQ(out.kind, SwitchKind::Switched);
        // Frees B's folder before the next pass asks for it with a new lock.
        lock.release();
    }
}

} // namespace
