// Message-IDs for mail without one: the same input always gives the same id, other input
// another, and the id is recognisably not a real one.
#include "core/message/DerivedMessageId.h"
#include "TestFiles.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv::message;

// Pins down how a message without an id gets one: from the bytes of its file, or from the search
// key and number of a .pst item, and how that id is put into a MessageRecord. The file and byte
// functions must agree on equal bytes, and the .pst function joins them when it has no key. The
// last test covers which records are filled in and which are left alone.
TEST(DerivedMessageId, StableForTheSameBytesAndDistinctForOthers) {
    QTemporaryDir dir;
    const QString a = pvtest::writeFile(dir.filePath("a.eml"), "Subject: x\r\n\r\nbody\r\n");
    const QString b = pvtest::writeFile(dir.filePath("b.eml"), "Subject: x\r\n\r\nbody!\r\n");
    const auto idA = derivedMessageIdForFile(a);
    ASSERT_TRUE(idA);
    EXPECT_EQ(*idA, *derivedMessageIdForFile(a));
    EXPECT_EQ(*idA, derivedMessageIdForBytes("Subject: x\r\n\r\nbody\r\n"));
    EXPECT_NE(*idA, *derivedMessageIdForFile(b));
    // The id is 32 lower-case hex digits at a host under .invalid, a reserved top-level domain, so
    // it cannot belong to a real mail host.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[0-9a-f]{32}@no-message-id\\.invalid>$"))
                    .match(*idA)
                    .hasMatch());
    EXPECT_TRUE(isDerivedMessageId(*idA));
    EXPECT_FALSE(isDerivedMessageId(QStringLiteral("<abc@example.com>")));
    EXPECT_FALSE(derivedMessageIdForFile(dir.filePath("missing.eml")));
}

TEST(DerivedMessageId, PstItemsBySearchKeyAndNumber) {
    const QByteArray key("0123456789abcdef");
    const QString id = derivedMessageIdForPstItem(key, 100, "msg bytes");
    EXPECT_EQ(id, derivedMessageIdForPstItem(key, 100, "other bytes")) << "the key decides";
    EXPECT_NE(id, derivedMessageIdForPstItem(key, 101, "msg bytes")) << "a copy is another";
    EXPECT_NE(id, derivedMessageIdForPstItem("fedcba9876543210", 100, "msg bytes"));
    // Without a key the bytes decide alone and the number 100 has no say.
    EXPECT_EQ(derivedMessageIdForPstItem({}, 100, "msg bytes"),
              derivedMessageIdForBytes("msg bytes"));
    EXPECT_TRUE(isDerivedMessageId(id));
}

TEST(DerivedMessageId, GivenOnlyToARecordWithoutOne) {
    QTemporaryDir dir;
    MessageRecord r;
    r.SourceFile = pvtest::writeFile(dir.filePath("n.eml"), "Subject: none\r\n\r\nb\r\n");
    // An id of blanks only counts as missing.
    r.Message_ID = QStringLiteral("  ");
    EXPECT_TRUE(giveDerivedMessageId(r));
    EXPECT_EQ(r.Message_ID, *derivedMessageIdForFile(r.SourceFile));
    EXPECT_FALSE(giveDerivedMessageId(r)) << "an id is never replaced";
    MessageRecord own;
    own.Message_ID = QStringLiteral("<own@example.com>");
    EXPECT_FALSE(giveDerivedMessageId(own, QStringLiteral("<x@no-message-id.invalid>")));
    EXPECT_EQ(own.Message_ID, QStringLiteral("<own@example.com>"));
    MessageRecord preset;
    // A ready-made id is used as it is; this record has no SourceFile to derive one from.
    EXPECT_TRUE(giveDerivedMessageId(preset, QStringLiteral("<p@no-message-id.invalid>")));
    EXPECT_EQ(preset.Message_ID, QStringLiteral("<p@no-message-id.invalid>"));
    MessageRecord unreadable;
    unreadable.SourceFile = dir.filePath("missing.eml");
    // When the file cannot be read the call reports false and leaves the id empty, not set to that
    // of empty input.
    EXPECT_FALSE(giveDerivedMessageId(unreadable));
    EXPECT_TRUE(unreadable.Message_ID.isEmpty());
}
