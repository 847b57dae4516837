/*
 * Feeds raw address headers and account lines to the address functions and compares the names and
 * addresses that come back. From values go in as bytes and To values as text, each through its own
 * function, and both must decode encoded words and settle on the first address. Stripping of
 * quotes and matching against the user's own accounts are checked separately on finished strings.
 * The tests share no state and need no files, so a new rule usually means a new table row.
 */
#include "core/message/Addresses.h"

#include <gtest/gtest.h>

using namespace pv::message;

TEST(Addresses, FirstMailboxOfFrom) {
    struct Row {
        QByteArray raw;
        QString name;
        QString address;
    };
    // A comma inside quotes does not end a mailbox: cutting "Yamada, Taro" at the first comma
    // would lose the address. Encoded words are decoded even inside quotes, though the mail
    // standard does not treat them as encoded there. Without brackets, a trailing comment in
    // parentheses serves as the name.
    const Row rows[] = {
        {"Taro <taro@example.jp>", QStringLiteral("Taro"), QStringLiteral("taro@example.jp")},
        {"\"Yamada, Taro\" <t@example.jp>, other@example.jp", QStringLiteral("Yamada, Taro"),
         QStringLiteral("t@example.jp")},
        {"\"=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\" <t@example.jp>", QStringLiteral("テスト"),
         QStringLiteral("t@example.jp")},
        {"=?UTF-8?B?5bGx55Sw?= <t@example.jp>", QStringLiteral("山田"),
         QStringLiteral("t@example.jp")},
        {"bare@example.jp", QString(), QStringLiteral("bare@example.jp")},
        {"bare@example.jp (Old Style)", QStringLiteral("Old Style"),
         QStringLiteral("bare@example.jp")},
        {"<only@example.jp>", QString(), QStringLiteral("only@example.jp")},
    };
    for (const auto& r : rows) {
        const Mailbox box = firstMailbox(r.raw);
        EXPECT_EQ(box.name, r.name) << r.raw.constData();
        EXPECT_EQ(box.address, r.address) << r.raw.constData();
    }
}

TEST(Addresses, SenderNameQuotes) {
    EXPECT_EQ(stripSenderNameQuotes(QStringLiteral("'Taro'")), QStringLiteral("Taro"));
    EXPECT_EQ(stripSenderNameQuotes(QStringLiteral("＜山田＞")), QStringLiteral("山田"));
    // The brackets go only as a pair, so an opening one without its partner stays.
    EXPECT_EQ(stripSenderNameQuotes(QStringLiteral("＜山田")), QStringLiteral("＜山田"));
    // One call takes off one layer: two quotes on each side leave one on each side.
    EXPECT_EQ(stripSenderNameQuotes(QStringLiteral("''x''")), QStringLiteral("'x'"));
    // A single quote is both the first and the last character. Without a check for at least two
    // characters it would be taken for a pair.
    EXPECT_EQ(stripSenderNameQuotes(QStringLiteral("'")), QStringLiteral("'"));
}

TEST(Addresses, ReceiverFromRawTo) {
    struct Row {
        const char* what;
        QString to;
        QString name;
        QString address;
    };
    const Row rows[] = {
        {"utf-8 word in quotes", QStringLiteral("\"=?UTF-8?B?5bGx55Sw?=\" <y@example.jp>"),
         QStringLiteral("山田"), QStringLiteral("y@example.jp")},
        {"utf-8 word without quotes", QStringLiteral("=?utf-8?B?5bGx55Sw?= <y@example.jp>"),
         QStringLiteral("山田"), QStringLiteral("y@example.jp")},
        {"iso-2022-jp word", QStringLiteral("=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= <t@example.jp>"),
         QStringLiteral("テスト"), QStringLiteral("t@example.jp")},
        {"q encoding is decoded too", QStringLiteral("=?iso-8859-1?Q?J=F6rg?= <j@example.de>"),
         QStringLiteral("Jörg"), QStringLiteral("j@example.de")},
        {"single quotes", QStringLiteral("'Taro' <t@example.jp>"), QStringLiteral("Taro"),
         QStringLiteral("t@example.jp")},
        {"bare address", QStringLiteral("t@example.jp"), QString(), QStringLiteral("t@example.jp")},
        {"several receivers use the first brackets",
         QStringLiteral("A <a@example.jp>, B <b@example.jp>"), QStringLiteral("A"),
         QStringLiteral("a@example.jp")},
        {"empty", QString(), QString(), QString()},
    };
    for (const auto& r : rows) {
        const Receiver rec = receiverFromRawTo(r.to);
        EXPECT_EQ(rec.name, r.name) << r.what;
        EXPECT_EQ(rec.address, r.address) << r.what;
    }
}

TEST(Addresses, OwnAccountMatching) {
    // Ten slots, with the filler text in the unused ones. The real accounts sit at 2 and 4, so a
    // search that gives up at the first filler finds neither.
    QStringList accounts(10, QStringLiteral("Dummy Data"));
    accounts[2] = QStringLiteral("仕事用 <Work@Example.JP>");
    accounts[4] = QStringLiteral("自宅 <home@example.jp>");
    struct Case {
        const char* what;
        QString name, address, expected;
        QStringList accounts;
    };
    const Case cases[] = {
        {"rule 1: empty name, address found in any letter case", "", "work@example.jp", "仕事用",
         accounts},
        {"rule 2: the name is the address itself", "home@example.jp", "home@example.jp", "自宅",
         accounts},
        {"rule 2 compares the letter case as written", "HOME@example.jp", "x@y", "HOME@example.jp",
         accounts},
        {"rule 2 as written, other case in the account", "work@example.jp", "x@y",
         "work@example.jp", accounts},
        {"no match keeps the field", "", "nobody@example.jp", "", accounts},
        {"a name without @ stays", "山田", "home@example.jp", "山田", accounts},
        {"\"Dummy Data\" never matches", "", "Data", "Dummy",
         QStringList{QStringLiteral("Dummy Data"), QStringLiteral("Dummy <Data>")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchOwnAccount(c.name, c.address, c.accounts), c.expected) << c.what;
}
