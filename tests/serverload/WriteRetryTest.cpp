// A write that meets another writer is tried again, on a real embedded database with two
// connections: a key inserted by a transaction still open on the other connection makes the
// first try fail (no-wait: a lock conflict at once); the other transaction ends during the
// pause, and the next try stores the message. The engine texts sort as the server's do.
#include "core/store/WriteRetry.h"
#include "StoreTestSupport.h"
#include "core/store/EngineErrors.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv::store;
using namespace pv::store::test;

TEST(EngineErrors, SortsTheTextsOfALostServerOfOneOutOfReachAndOfContention) {
    EXPECT_TRUE(isConnectionLost("Error reading data from the connection."));
    EXPECT_TRUE(isConnectionLost("Error writing data to the connection."));
    EXPECT_TRUE(isConnectionLost(kServerConnectionLost + " (Error reading data)"));
    EXPECT_FALSE(isConnectionLost("lock conflict on no wait transaction"));
    EXPECT_TRUE(isServerUnreachable("Unable to complete network request to host \"127.0.0.1\". "
                                    "-Failed to establish a connection."));
    EXPECT_TRUE(isServerUnreachable("connection rejected by remote interface")); // a dying server
    EXPECT_TRUE(isContention("deadlock -update conflicts with concurrent update"));
    EXPECT_TRUE(isContention("lock time-out on wait transaction"));
    EXPECT_FALSE(isContention("violation of PRIMARY or UNIQUE KEY constraint"));
    EXPECT_EQ(engineErrorText("Error writing data to the connection."),
              kServerConnectionLost + " (Error writing data to the connection.)");
    EXPECT_EQ(engineErrorText("arithmetic exception"), QStringLiteral("arithmetic exception"));
}

TEST(WriteRetry, AKeyHeldByAnotherOpenTransactionIsStoredOnceItEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("retry.fdb"));
    Connection other;
    ASSERT_TRUE(openNewDatabase(other, path));
    Connection mine(other.params());
    ASSERT_TRUE(mine.open().ok());
    const auto record = makeRecord(dir.path(), "<held@x>", "2024/03/05 14:07:09");

    auto held = other.begin();
    ASSERT_TRUE(held.ok());
    {
        MessageWriter w(held.value());
        ASSERT_TRUE(w.write(record).ok());
    }
    auto tx = mine.beginSnapshot(false, false); // no wait: the conflict comes at once
    ASSERT_TRUE(tx.ok());
    MessageWriter writer(tx.value());
    WriteRetryPolicy policy;
    int pauses = 0;
    policy.pause = [&](int ms) {
        EXPECT_EQ(ms, 100);
        ++pauses;
        held->rollback(); // the other writer gives the key up
    };
    int tries = 0;
    const StoreResult r = writeRetrying(writer, record, policy, &tries);
    ASSERT_TRUE(r.ok()) << r.message.toStdString() << " / " << r.detail.toStdString();
    EXPECT_EQ(r.status, StoreStatus::Inserted);
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(pauses, 1);
    ASSERT_TRUE(tx->commit().ok());
    EXPECT_EQ(countRows(mine, "Message_IdxTbl"), 1);
    EXPECT_EQ(countRows(mine, "Message_DatTBL"), 1);
}

TEST(WriteRetry, AMessageAtFaultIsNotTriedAgainAndContentionIsBounded) {
    StoreResult tooLong;
    tooLong.status = StoreStatus::IndexFailed;
    tooLong.detail = QStringLiteral("arithmetic exception, numeric overflow, or string truncation");
    EXPECT_FALSE(metAnotherWriter(tooLong));
    StoreResult lost = tooLong;
    lost.detail = QStringLiteral("Error writing data to the connection.");
    EXPECT_FALSE(metAnotherWriter(lost));
    StoreResult held = tooLong;
    held.detail = QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"PK_X\"");
    EXPECT_TRUE(metAnotherWriter(held));

    // A key that stays held: the writes stop after the policy's tries, pauses doubling.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Connection other;
    ASSERT_TRUE(openNewDatabase(other, dir.filePath(QStringLiteral("bounded.fdb"))));
    Connection mine(other.params());
    const auto record = makeRecord(dir.path(), "<kept@x>", "2024/03/05 14:07:09");
    auto holding = other.begin();
    ASSERT_TRUE(holding.ok());
    {
        MessageWriter w(holding.value());
        ASSERT_TRUE(w.write(record).ok());
    }
    auto tx = mine.beginSnapshot(false, false);
    ASSERT_TRUE(tx.ok());
    MessageWriter writer(tx.value());
    WriteRetryPolicy policy;
    policy.attempts = 4;
    std::vector<int> pauses;
    policy.pause = [&](int ms) { pauses.push_back(ms); };
    int tries = 0;
    const StoreResult r = writeRetrying(writer, record, policy, &tries);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(tries, 4);
    EXPECT_EQ(pauses, (std::vector<int>{100, 200, 400}));
}
