// The stored-message list's reading (paged read-only cursor, order, filter, model), the
// export name and the delete, against a real embedded database in a temporary folder.
#include "StoreTestSupport.h"

#include "core/store/ExportName.h"
#include "core/store/MessageStore.h"
#include "core/store/Schema.h"
#include "core/store/StoredListModel.h"
#include "core/store/StoredMessages.h"
#include "core/store/StoredRecord.h"

#include <QTemporaryDir>

using namespace pv::store;
using namespace pv::store::test;

namespace {

// The text must match the pattern exactly, with two-digit months and hours, or the result is an
// invalid QDateTime. The time is taken as local time.
QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// Text put in for one placeholder is not searched again, which is why a subject holding "[Date]"
// comes through as it is. The subject and date placeholders match in any letter case, while the
// date-time one matches in a single spelling. A placeholder without its closing bracket stays
// plain text.
TEST(ExpandExportName, PlaceholdersInOnePass) {
    const QDateTime when = at("2024/03/05 14:07:09");
    struct Case {
        const char* tmpl;
        const char* subject;
        const char* expected;
    };
    const Case cases[] = {
        {"[Subject]_[DateTime]", "Hello", "Hello_202403051407"},
        {"[subject]_[date]", "Hello", "Hello_20240305"},
        {"[SUBJECT]-[DATE]-[Date]", "x", "x-20240305-20240305"},
        {"[datetime]_[Subject]", "Hi", "[datetime]_Hi"}, // only exactly "[DateTime]"
        {"[Subject]", "Re [Date] and [DateTime]", "Re [Date] and [DateTime]"}, // subject is text
        {"[Subject][Subject]", "ab", "abab"},
        {"mail_[DateTime]_[DateTime]", "", "mail_202403051407_202403051407"},
        {"plain", "s", "plain"},
        {"[Subject", "s", "[Subject"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandExportName(QString::fromUtf8(c.tmpl), QString::fromUtf8(c.subject), when)
                      .toStdString(),
                  c.expected)
            << c.tmpl;
}

TEST(ExpandExportName, ProposedNameIsOnePlainFileWithinTheNameLimit) {
    const QDateTime when = at("2024/03/05 14:07:09");
    // The extension comes from the stored file's name and not from the template: "orig.eml" adds
    // ".eml" to "Hello_202403051407".
    EXPECT_EQ(proposedExportName(kDefaultExportTemplate, QStringLiteral("Hello"), when,
                                 QStringLiteral("orig.eml")),
              QStringLiteral("Hello_202403051407.eml"));
    // A subject with separators does not propose a subfolder.
    const QString slash = proposedExportName(
        QStringLiteral("[Subject]"), QStringLiteral("Re: a/b\\c"), when, QStringLiteral("x.msg"));
    EXPECT_FALSE(slash.contains(QLatin1Char('/')));
    EXPECT_FALSE(slash.contains(QLatin1Char('\\')));
    // The colon is replaced along with both separators, so "Re: a/b\c" becomes "Re_ a_b_c" and the
    // space stays.
    EXPECT_TRUE(slash.startsWith(QStringLiteral("Re_ a_b_c")));
    EXPECT_TRUE(slash.endsWith(QStringLiteral(".msg")));
    // 300 Japanese characters (900 UTF-8 bytes) fit within NAME_MAX, extension kept.
    const QString longSubject(300, QChar(0x65E5));
    // Each of these characters takes three bytes in UTF-8, so the limit has to be kept in bytes:
    // 255 characters of this kind would already be 765 bytes.
    const QString longName =
        proposedExportName(kDefaultExportTemplate, longSubject, when, QStringLiteral("a.eml"));
    EXPECT_LE(longName.toUtf8().size(), 255);
    EXPECT_TRUE(longName.endsWith(QStringLiteral(".eml")));
    // Empty template: the stored name, made plain.
    EXPECT_EQ(proposedExportName(QString(), QStringLiteral("s"), when,
                                 QStringLiteral("../../etc/passwd.eml")),
              QStringLiteral("passwd.eml"));
}

// Names and values must match both ways. A condition with an unbound name fails validation, and so
// does a bound value that no condition mentions. A filter with neither is valid and gives an empty
// condition.
TEST(ListFilter, ConditionsAndBoundValuesMustMatch) {
    ListFilter f;
    EXPECT_TRUE(f.validate().ok());
    EXPECT_TRUE(f.condition().isEmpty());
    f.require(QStringLiteral("MESSAGE_SUBJECT containing :Word"));
    EXPECT_FALSE(f.validate().ok()); // no value
    f.bindText(QStringLiteral("Word"), QStringLiteral("x' or 1=1 --"));
    EXPECT_TRUE(f.validate().ok());
    f.require(QStringLiteral("MESSAGE_DATE >= :From"));
    f.bindDateTime(QStringLiteral("From"), at("2024/01/01 00:00:00"));
    // Each condition gets its own parentheses before the parts are joined, so an "or" inside one
    // of them can't change how the others combine.
    EXPECT_EQ(f.condition(),
              QStringLiteral("(MESSAGE_SUBJECT containing :Word) and (MESSAGE_DATE >= :From)"));
    f.bindInteger(QStringLiteral("Unused"), 1);
    EXPECT_FALSE(f.validate().ok());
}

// The clauses end in MESSAGE_ID, which settles the order of messages with the same date. Text
// columns are compared through upper() and fall back to the newest date first, and MAILBODY can't
// be sorted by, so asking for it gives the default order.
TEST(ListOrder, ClausesForDateAndTextColumns) {
    EXPECT_EQ(ListOrder{}.orderByClause(), QStringLiteral("MESSAGE_DATE desc, MESSAGE_ID desc"));
    // The extra parentheses keep the comma inside the braces from being read as a separator
    // between macro arguments.
    EXPECT_EQ((ListOrder{ListField::MESSAGE_DATE, false}.orderByClause()),
              QStringLiteral("MESSAGE_DATE, MESSAGE_ID"));
    EXPECT_EQ((ListOrder{ListField::MESSAGE_SUBJECT, false}.orderByClause()),
              QStringLiteral("upper(MESSAGE_SUBJECT), MESSAGE_DATE desc, MESSAGE_ID desc"));
    EXPECT_EQ((ListOrder{ListField::MAILBODY, false}.orderByClause()), ListOrder{}.orderByClause());
}

// Each test gets its own temporary folder with a new database and an open connection. Tests fill
// it through storeMany and then read it through a model or the store functions.
class StoredList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("list.fdb"));
        ASSERT_TRUE(openNewDatabase(m_conn, m_path));
    }

    // n messages, one minute apart from 2024/01/01 00:00, subjects cycling through subjects.
    void storeMany(int n, const QStringList& subjects = {QStringLiteral("s")}) {
        // All records go through one writer in one transaction, so a list opened afterwards sees
        // either the full set or, if a step fails, nothing from it. The fatal checks return only
        // from this helper and not from the test that called it.
        auto tx = m_conn.begin();
        ASSERT_TRUE(tx.ok());
        MessageWriter writer(tx.value());
        for (int i = 0; i < n; ++i) {
            // Message i is dated i minutes after midnight, so a higher number is a newer message:
            // number 90 gets 01:30. Each has its own file name, so no message overwrites the file
            // of another.
            auto rec = makeRecord(m_dir.path(), QStringLiteral("<m%1@x>").arg(i),
                                  at("2024/01/01 00:00:00")
                                      .addSecs(60 * i)
                                      .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
                                  QStringLiteral("m%1.eml").arg(i));
            // The subject list must not be empty, since its size is the divisor here. With three
            // subjects, message 4 gets subjects[1].
            rec.Message_Subject = subjects[i % subjects.size()];
            ASSERT_TRUE(writer.write(rec).ok()) << i;
        }
        ASSERT_TRUE(tx->commit().ok());
    }

    // Declared before the connection, so it is destroyed after it: the database is closed before
    // its folder is deleted.
    QTemporaryDir m_dir;
    QString m_path;
    Connection m_conn;
};

TEST_F(StoredList, NewDatabaseHasTheDescendingDateIdIndex) {
    auto tx = m_conn.begin();
    ASSERT_TRUE(tx.ok());
    // The join gives one row for each column of the index, so the count is the number of indexed
    // columns. The index name is in capitals because Firebird stores unquoted names that way and
    // compares this text exactly.
    auto s = Statement::prepare(
        *tx, QStringLiteral("select i.RDB$INDEX_TYPE, count(*) from RDB$INDICES i join "
                            "RDB$INDEX_SEGMENTS g on g.RDB$INDEX_NAME = i.RDB$INDEX_NAME where "
                            "i.RDB$INDEX_NAME = 'IX_MESSAGE_IDXTBL_DATEID' group by 1"));
    ASSERT_TRUE(s.ok()) << s.error().toStdString();
    auto c = s->open();
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->next().value());
    EXPECT_EQ(c->integer(0), 1); // descending
    EXPECT_EQ(c->integer(1), 2); // two segments
}

// 450 rows are chosen to reach past two full pages and end within the third. The row count
// therefore goes from one page to two and then to 450, and only then is there nothing more to
// fetch.
TEST_F(StoredList, ModelReadsPagesOnDemandNewestFirst) {
    storeMany(450);
    StoredListModel model;
    ASSERT_TRUE(model.open(m_conn).ok());
    EXPECT_TRUE(model.hasRows());
    EXPECT_EQ(model.rowCount(), kListPageRows);
    EXPECT_TRUE(model.canFetchMore({}));
    // Newest first puts the last stored message at the top. Its date is 449 minutes after
    // midnight, which is 07:29.
    EXPECT_EQ(model.textAt(0, ListField::MESSAGE_ID), QStringLiteral("<m449@x>"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("2024/01/01 07:29:00"));
    EXPECT_EQ(model.data(model.index(0, 9)).toString(), QString()); // never MAILBODY
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 2 * kListPageRows);
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 450);
    EXPECT_FALSE(model.canFetchMore({}));
    // The final row is the oldest message, so the pages joined up without a gap or a repeat at the
    // ends.
    EXPECT_EQ(model.textAt(449, ListField::MESSAGE_ID), QStringLiteral("<m0@x>"));
    EXPECT_EQ(model.rowAt(449).MESSAGE_FILENAME, QStringLiteral("m0.eml"));
}

// Opening a list without rows succeeds and stays open. Callers must therefore tell isOpen() from
// hasRows() and not take an empty list for a failed open.
TEST_F(StoredList, EmptyDatabaseHasNoRows) {
    StoredListModel model;
    ASSERT_TRUE(model.open(m_conn).ok());
    EXPECT_FALSE(model.hasRows());
    EXPECT_FALSE(model.canFetchMore({}));
    EXPECT_TRUE(model.isOpen());
}

TEST_F(StoredList, SubjectOrderIgnoresLetterCase) {
    storeMany(4, {QStringLiteral("banana"), QStringLiteral("Apple"), QStringLiteral("cherry"),
                  QStringLiteral("apricot")});
    StoredListModel model;
    // Rows are compared as APPLE, APRICOT, BANANA and CHERRY, while the model still returns the
    // subjects in their stored spelling.
    ASSERT_TRUE(model.open(m_conn, ListOrder{ListField::MESSAGE_SUBJECT, false}).ok());
    QStringList got;
    for (int r = 0; r < model.rowCount(); ++r)
        got << model.textAt(r, ListField::MESSAGE_SUBJECT);
    EXPECT_EQ(got, (QStringList{"Apple", "apricot", "banana", "cherry"}));
    // The sort order is changed on the open model without passing the connection again, and row 0
    // is then the last subject of the alphabet.
    ASSERT_TRUE(model.reorder(ListOrder{ListField::MESSAGE_SUBJECT, true}).ok());
    EXPECT_EQ(model.textAt(0, ListField::MESSAGE_SUBJECT), QStringLiteral("cherry"));
}

// Six messages over three subjects give two of each, so a filter that matches one subject must
// leave two rows and an empty filter all six.
TEST_F(StoredList, FilterBindsValuesAndNeverSplicesThem) {
    storeMany(
        6, {QStringLiteral("請求書 3月"), QStringLiteral("x' or 1=1 --"), QStringLiteral("other")});
    StoredListModel model;
    ListFilter f;
    // The condition carries only the name :Word and the value travels separately. "containing" is
    // Firebird's substring search, so the search word matches the longer subject.
    f.require(QStringLiteral("MESSAGE_SUBJECT containing :Word"))
        .bindText(QStringLiteral("Word"), QStringLiteral("請求書"));
    ASSERT_TRUE(model.open(m_conn, {}, f).ok());
    EXPECT_EQ(model.rowCount(), 2);
    ListFilter hostile;
    // If the value were pasted into the SQL text, its "or 1=1" would match all six rows. As a
    // bound value it equals just the two subjects spelled that way.
    hostile.require(QStringLiteral("MESSAGE_SUBJECT = :Word"))
        .bindText(QStringLiteral("Word"), QStringLiteral("x' or 1=1 --"));
    ASSERT_TRUE(model.refilter(hostile).ok());
    EXPECT_EQ(model.rowCount(), 2); // the literal subject, not every row
    ASSERT_TRUE(model.refilter({}).ok());
    EXPECT_EQ(model.rowCount(), 6);
}

// The model keeps its rows while the database changes under it. The list starts as m2, m1, m0; one
// message is added and m1 is deleted, leaving m2, m0 and the late one in the tables but only m2
// and m0 in the model.
TEST_F(StoredList, ListStaysOpenWhileMessagesAreStoredAndDeleted) {
    storeMany(3);
    StoredListModel model;
    ASSERT_TRUE(model.open(m_conn).ok());
    ASSERT_EQ(model.rowCount(), 3);
    // Storing while the read-only cursor is open does not wait for it.
    auto rec = makeRecord(m_dir.path(), QStringLiteral("<late@x>"),
                          QStringLiteral("2025/01/01 10:00:00"), QStringLiteral("late.eml"));
    ASSERT_TRUE(DBUpdateExecute(m_conn, rec, UpdateOptions{}).result.ok());
    // The row is copied before the delete, because its id and date are needed both for the call
    // and for the comparison after the row is gone.
    const MailViewRow second = model.rowAt(1);
    ASSERT_TRUE(DeleteStoredMessage(m_conn, second.MESSAGE_ID, second.MESSAGE_DATE).ok());
    // Takes the row out of the model without reading the database again, so the late message does
    // not appear and the count falls from 3 to 2.
    model.removeStoredRow(1);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(countRows(m_conn, QStringLiteral("Message_IdxTbl")), 3);
    EXPECT_EQ(countRows(m_conn, QStringLiteral("Message_DatTBL")), 3);
    // The row below has moved up, so index 1 now names a different message. Code that holds a row
    // number across a delete has to allow for this.
    EXPECT_NE(model.textAt(1, ListField::MESSAGE_ID), second.MESSAGE_ID);
}

// A trigger makes the delete from Message_IdxTbl fail. Both tables must still hold their row
// afterwards, so the two deletes have to succeed or be undone together; a file row lost on its own
// would show up in the second count.
TEST_F(StoredList, FailingSecondDeleteLeavesBothRows) {
    storeMany(1);
    {
        auto tx = m_conn.begin();
        ASSERT_TRUE(tx.ok());
        // The exception is created and committed first, since the body of the trigger refers to it
        // by name.
        ASSERT_TRUE(tx->execute(QStringLiteral("create exception E_KEEP 'kept'")).ok());
        ASSERT_TRUE(tx->commit().ok());
        auto tx2 = m_conn.begin();
        ASSERT_TRUE(tx2.ok());
        ASSERT_TRUE(tx2->execute(QStringLiteral("create trigger T_KEEP for Message_IdxTbl "
                                                "before delete as begin exception E_KEEP; end"))
                        .ok());
        ASSERT_TRUE(tx2->commit().ok());
    }
    const QDateTime when = at("2024/01/01 00:00:00");
    auto r = DeleteStoredMessage(m_conn, QStringLiteral("<m0@x>"), when);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(countRows(m_conn, QStringLiteral("Message_IdxTbl")), 1);
    EXPECT_EQ(countRows(m_conn, QStringLiteral("Message_DatTBL")), 1);
}

TEST_F(StoredList, StoredRecordAndExportedBytes) {
    // The content mixes CRLF line ends with a three-byte UTF-8 character, so a change of line ends
    // or of character set on the way in or out would show.
    const QByteArray bytes = "From: a@x\r\nSubject: s\r\n\r\n\xE6\x97\xA5 body\r\n";
    auto rec = makeRecord(m_dir.path(), QStringLiteral("<one@x>"),
                          QStringLiteral("2024/03/05 14:07:09"), QStringLiteral("one.eml"), bytes);
    rec.MailBody = QStringLiteral("本文");
    ASSERT_TRUE(DBUpdateExecute(m_conn, rec, UpdateOptions{}).result.ok());
    const QDateTime when = at("2024/03/05 14:07:09");
    auto back = readStoredRecord(m_conn, QStringLiteral("<one@x>"), when);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_EQ(back->MailBody, QStringLiteral("本文"));
    EXPECT_EQ(back->Message_Date, QStringLiteral("2024/03/05 14:07:09"));
    // The record was stored with a full path, but it comes back with the bare file name.
    EXPECT_EQ(back->SourceFile, QStringLiteral("one.eml"));
    EXPECT_EQ(back->Message_ftype, QStringLiteral("1"));
    const QString out = m_dir.filePath(QStringLiteral("out.eml"));
    // The export target already exists, so the export has to replace its contents and neither
    // refuse nor append.
    writeFile(out, "old contents");
    auto e = exportStoredFile(m_conn, QStringLiteral("<one@x>"), when, out);
    ASSERT_TRUE(e.ok());
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    // An id that isn't stored gives an error and not an empty record, even when the date matches a
    // stored message.
    EXPECT_FALSE(readStoredRecord(m_conn, QStringLiteral("<none@x>"), when).ok());
}

} // namespace
