// Copies of real files and real embedded databases: through a temporary file, consistent
// while another connection writes, the engine released after a failed copy, a database held
// by another process left alone; the repairs of a killed run (a freeze no live run holds, its
// temporary files) and the freeze of a live run left alone.
#include "../store/StoreTestSupport.h"

#include "core/backup/BackupCopy.h"
#include "core/backup/BackupRun.h"
#include "core/backup/FirebirdFile.h"
#include "core/store/BackupState.h"
#include "core/store/MessageStore.h"
#include "core/store/Schema.h"
#include "core/store/Startup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace pv::backup;
using namespace pv::store;
using namespace pv::store::test;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ConnectionParams embedded(const QString& path) {
    ConnectionParams p;
    p.path = path;
    return p;
}

QStringList leftovers(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral(".*part-*")}, QDir::Files | QDir::Hidden);
}

class BackupCopy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The engine reads its lock folder once per process: one folder for the whole run.
        static QTemporaryDir lockFolder;
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lockFolder.path()));
        m_out = m_dir.filePath(QStringLiteral("out"));
        QDir().mkpath(m_out);
        m_tool = findNbackupTool();
        ASSERT_FALSE(m_tool.isEmpty()) << "nbackup is part of the Firebird utilities";
    }
    QString makeDatabase(const QString& name, int messages) {
        const QString path = m_dir.filePath(name);
        auto r = createDatabaseFile(path);
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        Connection conn(embedded(path));
        EXPECT_TRUE(conn.open().ok());
        for (int i = 0; i < messages; ++i)
            storeOne(conn, i);
        return path;
    }
    void storeOne(Connection& conn, int i) {
        const auto rec = makeRecord(
            m_dir.path(), QStringLiteral("id-%1").arg(i),
            QStringLiteral("2024/01/%1 10:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
            QStringLiteral("m%1.eml").arg(i % 4), QByteArray(64 * 1024, 'a' + i % 26));
        EXPECT_TRUE(DBUpdateExecute(conn, rec, UpdateOptions{}).result.ok());
    }
    static qint64 messageCount(const QString& path) {
        Connection conn(embedded(path));
        if (auto r = conn.open(); !r) {
            ADD_FAILURE() << r.error().toStdString();
            return -1;
        }
        return countRows(conn, QStringLiteral("Message_IdxTbl"));
    }
    // gfix -v -full with no error counted. Warnings of unused ("orphan") pages are allowed:
    // pages a writer had allocated but not linked at the moment of the freeze are free space.
    static bool checksClean(const QString& path, QString* output) {
        QProcess gfix;
        gfix.setProcessChannelMode(QProcess::MergedChannels);
        gfix.start(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), path,
                                            QStringLiteral("-user"), QStringLiteral("SYSDBA")});
        gfix.waitForFinished(120000);
        *output = QString::fromLocal8Bit(gfix.readAll());
        static const QRegularExpression counted(
            QStringLiteral("Number of .* errors\\s*:\\s*[1-9]"));
        return gfix.exitStatus() == QProcess::NormalExit && gfix.exitCode() == 0 &&
               !output->contains(counted);
    }

    QTemporaryDir m_dir;
    QString m_out, m_tool;
};

TEST_F(BackupCopy, PlainFileIsCopiedWholeOwnerOnlyAndAFailedOverwriteKeepsTheOldCopy) {
    const QString src =
        writeFile(m_dir.filePath(QStringLiteral("notes.txt")), QByteArray(9 * 1024 * 1024, 'n'));
    const QString dst = QDir(m_out).filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(copyThroughTemporary(src, dst, {}).ok());
    EXPECT_EQ(readAll(dst), readAll(src));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dst).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    writeFile(src, QByteArray(9 * 1024 * 1024, 'm'));
    int chunks = 0;
    CopyHooks failing;
    failing.cancelled = [&] { return ++chunks > 1; };
    auto r = copyThroughTemporary(src, dst, failing);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(readAll(dst), QByteArray(9 * 1024 * 1024, 'n')); // the earlier backup survives
    EXPECT_TRUE(leftovers(m_out).isEmpty());
}

TEST_F(BackupCopy, LiveDatabaseCopyChecksCleanAndHoldsTheCommittedMessages) {
    const QString db = makeDatabase(QStringLiteral("MAIL.FDB"), 150);
    ASSERT_TRUE(isFirebirdDatabaseFile(db));
    EXPECT_FALSE(
        isFirebirdDatabaseFile(writeFile(m_dir.filePath(QStringLiteral("x.fdb")), "plain text")));

    // Another connection of this process keeps storing while the copy runs.
    std::atomic<bool> stop{false};
    std::atomic<int> stored{0};
    std::thread writer([&] {
        Connection conn(embedded(db));
        if (!conn.open()) return;
        for (int i = 1000; !stop; ++i) {
            storeOne(conn, i);
            ++stored;
        }
    });
    while (stored < 5)
        std::this_thread::yield();
    const qint64 committedBefore = 150 + stored;

    EntryPlan plan = planEntry(
        db,
        {{true, true, QStringLiteral("【完了】"), QStringLiteral("_"), QDate(2024, 1, 31)}, m_out});
    ASSERT_EQ(plan.step, PlanStep::Copy);
    EXPECT_EQ(plan.target, QStringLiteral("【完了】_MAIL_20240131.FDB"));
    auto r = copyPlannedEntry(plan, {}, m_tool, {});
    stop = true;
    writer.join();
    ASSERT_TRUE(r.ok()) << r.error().toStdString();

    QString output;
    EXPECT_TRUE(checksClean(plan.destination, &output)) << output.toStdString();
    const qint64 copied = messageCount(plan.destination);
    EXPECT_GE(copied, committedBefore);
    EXPECT_LE(copied, 150 + stored);
    EXPECT_FALSE(QFile::exists(db + QStringLiteral(".delta")));
}

TEST_F(BackupCopy, TheEngineIsReleasedAfterAFailedCopy) {
    const QString db = makeDatabase(QStringLiteral("MAIL.FDB"), 40);
    const QString dst = QDir(m_out).filePath(QStringLiteral("MAIL.FDB"));
    CopyHooks cancelAtOnce;
    cancelAtOnce.cancelled = [] { return true; };
    EXPECT_FALSE(copyDatabase(db, dst, {}, m_tool, cancelAtOnce).ok());
    EXPECT_FALSE(QFile::exists(dst));
    EXPECT_TRUE(leftovers(m_out).isEmpty());

    // Back in normal state: no delta file, and the monitoring table says so.
    EXPECT_FALSE(QFile::exists(db + QStringLiteral(".delta")));
    Connection conn(embedded(db));
    ASSERT_TRUE(conn.open().ok());
    EXPECT_EQ(
        countRows(conn, QStringLiteral("MON$DATABASE"), QStringLiteral("MON$BACKUP_STATE = 0")), 1);
}

TEST_F(BackupCopy, ADatabaseHeldByAnotherProcessIsNotCopied) {
    const QString db = makeDatabase(QStringLiteral("HELD.FDB"), 1);
    QProcess holder;
    holder.start(QStringLiteral("isql-fb"), {QStringLiteral("-q")});
    ASSERT_TRUE(holder.waitForStarted());
    holder.write("connect '" + QFile::encodeName(db) +
                 "' user 'SYSDBA';\nselect 'held' from rdb$database;\n");
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    holder.readAll();

    const QString dst = QDir(m_out).filePath(QStringLiteral("HELD.FDB"));
    auto r = copyDatabase(db, dst, {}, m_tool, {});
    holder.closeWriteChannel();
    holder.waitForFinished();
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().startsWith(kDatabaseInUse)) << r.error().toStdString();
    EXPECT_FALSE(QFile::exists(dst));
}

// Freezes db on conn as a backup run does; dropping conn without END BACKUP is what a killed
// run leaves.
void freeze(Connection& conn, bool markAsRun) {
    ASSERT_TRUE(conn.open().ok());
    if (markAsRun) ASSERT_TRUE(markBackupRun(conn).ok());
    auto tx = conn.begin();
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(tx->execute(QStringLiteral("ALTER DATABASE BEGIN BACKUP")).ok());
    ASSERT_TRUE(tx->commit().ok());
}

TEST_F(BackupCopy, AFreezeNoLiveRunHoldsIsEndedAtStartAndAtTheNextBackup) {
    const QString db = makeDatabase(QStringLiteral("MAIL.FDB"), 3);
    {
        Connection dead(embedded(db));
        freeze(dead, true);
    }
    {
        Connection conn(embedded(db));
        ASSERT_TRUE(conn.open().ok());
        EXPECT_EQ(readBackupState(conn).value(), BackupState::Stalled);
        storeOne(conn, 3); // into the .delta
    }
    EXPECT_TRUE(QFile::exists(db + QStringLiteral(".delta")));

    // The window's start ends it and says so.
    Connection program;
    StartupInputs in;
    in.path = db;
    in.dataFolder = m_dir.filePath(QStringLiteral("data"));
    const StartupResult started = runStartupSequence(program, in);
    ASSERT_TRUE(started.connected);
    EXPECT_EQ(started.messages, QStringList{kAbandonedBackupEnded});
    EXPECT_EQ(readBackupState(program).value(), BackupState::Normal);
    EXPECT_FALSE(QFile::exists(db + QStringLiteral(".delta")));
    EXPECT_EQ(countRows(program, QStringLiteral("Message_IdxTbl")), 4);
    program.close();
    EXPECT_TRUE(runStartupSequence(program, in).messages.isEmpty()) << "nothing to end";
    program.close();

    // The next backup ends it too, with a note, and copies.
    {
        Connection dead(embedded(db));
        freeze(dead, true);
    }
    QStringList notes;
    CopyHooks hooks;
    hooks.note = [&](const QString& text) { notes << text; };
    const QString dst = QDir(m_out).filePath(QStringLiteral("MAIL.FDB"));
    auto r = copyDatabase(db, dst, {}, m_tool, hooks);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].startsWith(kAbandonedBackupEnded)) << notes[0].toStdString();
    EXPECT_EQ(messageCount(dst), 4);
    EXPECT_FALSE(QFile::exists(db + QStringLiteral(".delta")));
}

TEST_F(BackupCopy, TheFreezeOfALiveRunIsLeftAlone) {
    const QString db = makeDatabase(QStringLiteral("MAIL.FDB"), 2);
    Connection live(embedded(db));
    freeze(live, true);
    Connection other(embedded(db));
    ASSERT_TRUE(other.open().ok());
    EXPECT_TRUE(backupRunAttached(other).value());
    EXPECT_FALSE(endAbandonedBackup(other).value());
    EXPECT_EQ(readBackupState(other).value(), BackupState::Stalled);
    other.close();

    const QString dst = QDir(m_out).filePath(QStringLiteral("MAIL.FDB"));
    auto r = copyDatabase(db, dst, {}, m_tool, {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kBackupRunning);
    EXPECT_FALSE(QFile::exists(dst));
    EXPECT_EQ(readBackupState(live).value(), BackupState::Stalled);
    auto tx = live.begin();
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(tx->execute(QStringLiteral("ALTER DATABASE END BACKUP")).ok());
    ASSERT_TRUE(tx->commit().ok());
}

TEST_F(BackupCopy, TemporaryFilesOfDeadRunsAreRemovedThoseOfALiveRunKept) {
    const QString src = writeFile(m_dir.filePath(QStringLiteral("notes.txt")), "notes\n");
    const QString dead = writeFile(QDir(m_out).filePath(QStringLiteral(".notes.txt.part-0badf00d")),
                                   QByteArray(1000, 'x'));
    const QString deadOther =
        writeFile(QDir(m_out).filePath(QStringLiteral(".MAIL.FDB.part-12345678")), "y");
    const QString notOurs = writeFile(QDir(m_out).filePath(QStringLiteral(".x.part-zz")), "z");
    const QString live =
        writeFile(QDir(m_out).filePath(QStringLiteral(".a.txt.part-abcdef01")), "w");
    const int fd = ::open(QFile::encodeName(live).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);

    QStringList notes;
    CopyHooks hooks;
    hooks.note = [&](const QString& text) { notes << text; };
    ASSERT_TRUE(
        copyThroughTemporary(src, QDir(m_out).filePath(QStringLiteral("notes.txt")), hooks).ok());
    ::close(fd);
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_FALSE(QFile::exists(deadOther));
    EXPECT_TRUE(QFile::exists(live));
    EXPECT_TRUE(QFile::exists(notOurs));
    notes.sort();
    EXPECT_EQ(notes, (QStringList{
                         kStaleTemporaryRemoved.arg(QStringLiteral(".MAIL.FDB.part-12345678")),
                         kStaleTemporaryRemoved.arg(QStringLiteral(".notes.txt.part-0badf00d"))}));
}

} // namespace
