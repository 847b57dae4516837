// The store layer against a real embedded Firebird database in a temporary folder.
#include "StoreTestSupport.h"
#include "core/message/MessageDate.h"

#include "core/store/ConnectionRules.h"
#include "core/store/DatabaseFormat.h"
#include "core/store/FbClient.h"
#include "core/store/FirstImportSpace.h"
#include "core/store/MessageStore.h"
#include "core/store/NamedParameters.h"
#include "core/store/Schema.h"
#include "core/store/Startup.h"
#include "core/store/StoredMessages.h"
#include "core/store/StoredRecord.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace pv::store;
using namespace pv::store::test;
using pv::message::MessageRecord;

namespace {

// Google Test builds a fresh fixture object for each test, so every test starts with its own
// folder and a new database file. The exact row counts in the tests rely on that: nothing is left
// over from a test that ran before.
class EmbeddedStore : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes Google Test skip the test body, so the tests can use m_conn
    // without checking again that the database was created and opened.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("test.fdb"));
        ASSERT_TRUE(openNewDatabase(m_conn, m_path));
    }
    QString dir() const { return m_dir.path(); }

    // Runs a store with default options and keeps only the result part of the report. Tests that
    // look at the status text, the message or the window flags call DBUpdateExecute themselves.
    StoreResult store(const MessageRecord& rec) {
        return DBUpdateExecute(m_conn, rec, UpdateOptions{}).result;
    }
    qint64 rows(const QString& table, const QString& where = {}) {
        return countRows(m_conn, table, where);
    }

    // The order of these members matters. They are destroyed in reverse, so the connection goes
    // first and the temporary folder is removed last, when nothing here holds the database file in
    // it any more.
    QTemporaryDir m_dir;
    QString m_path;
    Connection m_conn;
};

// Collects the listed rows in the order in which they arrive, so callers can check the sort order
// as well as the content. A failed listing is recorded with EXPECT and not ASSERT, because ASSERT
// needs a function that returns void; the rows gathered up to then are still returned.
std::vector<MailViewRow> listAll(Connection& conn) {
    std::vector<MailViewRow> out;
    auto r = forEachStoredMessage(conn, [&](const MailViewRow& row) {
        out.push_back(row);
        return true;
    });
    EXPECT_TRUE(r.ok()) << r.error().toStdString();
    return out;
}

} // namespace

// Each named parameter becomes one question mark and its name is kept in capitals. Colons inside
// string literals, quoted identifiers and both kinds of comment are not parameters and stay as
// they are, as does a doubled quote inside a literal.
TEST(NamedParameters, TranslatesNamesAndLeavesQuotedTextAlone) {
    struct Case {
        const char* in;
        const char* out;
        // One entry for each question mark, in order and with repeats. In the second case :c and
        // :C give the list C, C, so that entry n always belongs to question mark n.
        std::vector<QString> names;
    };
    const Case cases[] = {
        {"select * from T where A = :Message_ID and B = :old_Message_Date",
         "select * from T where A = ? and B = ?",
         {QStringLiteral("MESSAGE_ID"), QStringLiteral("OLD_MESSAGE_DATE")}},
        {"select ':x', \"a:b\" from T where c = :c -- :comment\n and d = :C /* :e */",
         "select ':x', \"a:b\" from T where c = ? -- :comment\n and d = ? /* :e */",
         {QStringLiteral("C"), QStringLiteral("C")}},
        {"select 'it''s :no' from T where t = :t",
         "select 'it''s :no' from T where t = ?",
         {QStringLiteral("T")}},
    };
    for (const Case& c : cases) {
        auto r = translateNamedParameters(QString::fromUtf8(c.in));
        ASSERT_TRUE(r.ok()) << c.in;
        EXPECT_EQ(r->sql, QString::fromUtf8(c.out));
        EXPECT_EQ(r->names, c.names) << c.in;
    }
    // A bare question mark has no name to put in the list, which would break the one-to-one match
    // between names and marks, so it is an error. So is a literal that is never closed, where the
    // end of the quoted text can't be told.
    EXPECT_FALSE(translateNamedParameters(QStringLiteral("select ? from T")).ok());
    EXPECT_FALSE(translateNamedParameters(QStringLiteral("select 'open from T")).ok());
}

TEST_F(EmbeddedStore, NewDatabaseHasSchemaUtf8AndLargePages) {
    auto tx = m_conn.begin();
    ASSERT_TRUE(tx.ok());
    // Both facts are read back from the engine's own system tables, not from the settings used at
    // creation. The character set name is trimmed because a fixed-length system column is padded
    // with blanks, and the comparison below is exact.
    auto s = Statement::prepare(
        *tx, QStringLiteral("select MON$PAGE_SIZE, (select trim(RDB$CHARACTER_SET_NAME) "
                            "from RDB$DATABASE) from MON$DATABASE"));
    ASSERT_TRUE(s.ok()) << s.error().toStdString();
    auto c = s->open();
    // The order inside the condition matters: the cursor is touched only when opening it
    // succeeded, and next() has to move to the first row before any column is read.
    ASSERT_TRUE(c.ok() && c->next().value());
    EXPECT_EQ(c->integer(0), 16384);
    EXPECT_EQ(c->text(1), QStringLiteral("UTF8"));
    for (const char* t : {"Message_IdxTbl", "Message_DatTBL", "MAIL_VIEW"})
        EXPECT_EQ(rows(QString::fromLatin1(t)), 0) << t;

    // A second creation over the same file is refused and leaves the file alone.
    const qint64 size = QFileInfo(m_path).size();
    EXPECT_FALSE(createDatabaseFile(m_path).ok());
    EXPECT_EQ(QFileInfo(m_path).size(), size);
    // The engine runs with a lock folder of our own.
    struct stat st {};
    // The call must succeed before the owner is compared. The structure starts zeroed, so after a
    // failed call st_uid would be 0 and would match by accident when the tests run as root.
    ASSERT_EQ(::stat(QFile::encodeName(fb::lockFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid());
}

// The second store has the same identifier and date as the first, so it must find the existing row
// and change it. One row in each table afterwards shows that neither the index row nor the file
// row was added twice.
TEST_F(EmbeddedStore, InsertThenUpdateKeepsOneRowAndNewValues) {
    MessageRecord r =
        makeRecord(dir(), QStringLiteral("<a@x>"), QStringLiteral("2024/03/05 14:07:09"));
    EXPECT_EQ(store(r).status, StoreStatus::Inserted);
    r.Message_Subject = QStringLiteral("Changed");
    // The record holds only the path of the mail file, so new content is given by rewriting the
    // file on disk. The export at the end then shows that the second store read the file again.
    writeFile(r.SourceFile, "second version");
    EXPECT_EQ(store(r).status, StoreStatus::Updated);
    EXPECT_EQ(rows(QStringLiteral("Message_IdxTbl")), 1);
    EXPECT_EQ(rows(QStringLiteral("Message_DatTBL")), 1);
    const auto list = listAll(m_conn);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].MESSAGE_SUBJECT, QStringLiteral("Changed"));
    EXPECT_EQ(list[0].MESSAGE_DATE, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    const QString out = dir() + QStringLiteral("/out.eml");
    // The date used here comes from the list and not from the record's text. This proves that a
    // listed row carries a date that finds the same message again as part of its key.
    ASSERT_TRUE(exportStoredFile(m_conn, r.Message_ID, list[0].MESSAGE_DATE, out).ok());
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("second version"));
}

// Starting from one record, the second differs by a single second and the third only by blanks
// around the identifier. All three must be inserted as separate messages, so neither the date nor
// the identifier may be rounded or trimmed on the way to the key.
TEST_F(EmbeddedStore, KeyIsIdentifierAndDateToTheSecond) {
    MessageRecord a =
        makeRecord(dir(), QStringLiteral("<same@x>"), QStringLiteral("2024/01/02 03:04:05"));
    MessageRecord b = a;
    b.Message_Date = QStringLiteral("2024/01/02 03:04:06");
    MessageRecord blanks = a;
    blanks.Message_ID = QStringLiteral("  <same@x> ");
    EXPECT_EQ(store(a).status, StoreStatus::Inserted);
    EXPECT_EQ(store(b).status, StoreStatus::Inserted);
    EXPECT_EQ(store(blanks).status, StoreStatus::Inserted); // stored with its blanks
    EXPECT_EQ(rows(QStringLiteral("Message_IdxTbl")), 3);
    EXPECT_EQ(rows(QStringLiteral("Message_DatTBL")), 3);
    EXPECT_EQ(rows(QStringLiteral("Message_IdxTbl"), QStringLiteral("Message_ID = '  <same@x> '")),
              1);
    // Newest first.
    const auto list = listAll(m_conn);
    ASSERT_EQ(list.size(), 3u);
    // Only the first entry is checked, because the other two share the time 03:04:05 and their
    // order between themselves is not fixed by the date.
    EXPECT_EQ(list[0].MESSAGE_DATE.time(), QTime(3, 4, 6));
}

// The index row is inserted with plain SQL, since a store through DBUpdateExecute would write the
// file row too. The list must still show the message, with an empty file name in place of the
// values that have no row to come from.
TEST_F(EmbeddedStore, ViewListsAnIndexRowWithoutFileRow) {
    auto tx = m_conn.begin();
    ASSERT_TRUE(tx->execute(QStringLiteral("insert into Message_IdxTbl (Message_ID, Message_Date, "
                                           "Message_Subject) values ('<only@x>', "
                                           "timestamp '2023-01-01 00:00:00', 'lonely')"))
                    .ok());
    // listAll receives only the connection and not this transaction, so the row has to be
    // committed before the list can see it.
    ASSERT_TRUE(tx->commit().ok());
    const auto list = listAll(m_conn);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].MESSAGE_SUBJECT, QStringLiteral("lonely"));
    EXPECT_TRUE(list[0].MESSAGE_FILENAME.isEmpty());
}

// The two refused cases have a valid date, so the missing or blank identifier alone decides. The
// two date cases have a valid identifier; one date is not a date at all and the other is a day
// that does not exist, as February 2024 ends on the 29th.
TEST_F(EmbeddedStore, RefusedAndBadRecordsWriteNothing) {
    struct Case {
        QString id;
        QString date;
        StoreStatus status;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("2024/01/01 00:00:01"), StoreStatus::Refused},
        {QStringLiteral("   "), QStringLiteral("2024/01/01 00:00:01"), StoreStatus::Refused},
        {QStringLiteral("<d@x>"), QStringLiteral("not a date"), StoreStatus::BadDate},
        {QStringLiteral("<d@x>"), QStringLiteral("2024/02/30"), StoreStatus::BadDate},
    };
    for (const Case& c : cases) {
        MessageRecord r = makeRecord(dir(), c.id, c.date);
        const UpdateReport rep = DBUpdateExecute(m_conn, r, UpdateOptions{});
        EXPECT_EQ(rep.result.status, c.status) << c.id.toStdString() << c.date.toStdString();
        EXPECT_FALSE(rep.runConnect);
        // The two kinds of failure reach the window by different ways. A missing identifier
        // appears only in the status text and leaves the message empty, while a bad date gives a
        // message built from the date text as it was received.
        if (c.status == StoreStatus::Refused) {
            EXPECT_EQ(rep.statusText,
                      QStringLiteral("Message-IDがないため、このメールデータはDB更新できません"));
            EXPECT_TRUE(rep.message.isEmpty());
        } else {
            EXPECT_EQ(rep.message, dateConversionError(c.date));
        }
    }
    // Counted once after the loop, so a row left behind by any of the cases would show here.
    EXPECT_EQ(rows(QStringLiteral("Message_IdxTbl")), 0);
}

// The date is given without leading zeros and without a time, and must be stored as 00:00:00. The
// extension in capitals is recognised for the type columns, yet the file row keeps it as written,
// .EML and not .eml.
TEST_F(EmbeddedStore, DateAloneIsMidnightAndCapitalEmlIsTypeOne) {
    MessageRecord r = makeRecord(dir(), QStringLiteral("<m@x>"), QStringLiteral("2024/3/5"),
                                 QStringLiteral("MAIL.EML"));
    ASSERT_TRUE(store(r).ok());
    // The expected values stand in the condition, so the count is 1 only when all of them hold in
    // the same row. One wrong column makes it 0.
    EXPECT_EQ(rows(QStringLiteral("Message_IdxTbl"),
                   QStringLiteral("Message_Date = timestamp '2024-03-05 00:00:00' and "
                                  "Message_ftype = '1' and Message_dtype = '1'")),
              1);
    EXPECT_EQ(rows(QStringLiteral("Message_DatTBL"),
                   QStringLiteral("Message_FileName = 'MAIL.EML' and Message_FileExt = '.EML'")),
              1);
}

TEST_F(EmbeddedStore, FailedFileRowLeavesNoIndexRow) {
    // An extension longer than its column (16) fails both file statements.
    MessageRecord longExt =
        makeRecord(dir(), QStringLiteral("<f@x>"), QStringLiteral("2024/01/01 10:00:00"),
                   QStringLiteral("m.abcdefghijklmnopqrst"));
    // The extension with its dot has 21 characters against the 16 that fit. The index values
    // themselves are fine, so the zero count further down shows that the index row does not
    // survive when the file row fails.
    UpdateReport rep = DBUpdateExecute(m_conn, longExt, UpdateOptions{});
    EXPECT_EQ(rep.result.status, StoreStatus::FileFailed);
    EXPECT_EQ(rep.message, kStoreDatFailed);
    // The comparison is with a filled optional, so it also fails when the report leaves the flag
    // unset. That is different from setting it to true.
    EXPECT_EQ(rep.dbUpdateEnabled, std::optional<bool>(true));
    EXPECT_FALSE(rep.runConnect);

    MessageRecord missing =
        makeRecord(dir(), QStringLiteral("<g@x>"), QStringLiteral("2024/01/01 10:00:00"));
    // The record stays valid and only its file disappears, so the store fails on reading the
    // source and on nothing else.
    QFile::remove(missing.SourceFile);
    EXPECT_EQ(store(missing).status, StoreStatus::SourceUnreadable);

    EXPECT_EQ(rows(QStringLiteral("Message_IdxTbl")), 0);
    EXPECT_EQ(rows(QStringLiteral("Message_DatTBL")), 0);

    // A failed update of a stored message keeps the stored version whole.
    MessageRecord ok =
        makeRecord(dir(), QStringLiteral("<h@x>"), QStringLiteral("2024/01/01 10:00:00"));
    ASSERT_TRUE(store(ok).ok());
    MessageRecord again = ok;
    again.Message_Subject = QStringLiteral("new subject");
    // The key is unchanged, so this store is aimed at the row that already exists. The new subject
    // is there as a marker: if the index row were changed before the file failed, the list would
    // show it.
    again.SourceFile = dir() + QStringLiteral("/gone.eml");
    EXPECT_EQ(store(again).status, StoreStatus::SourceUnreadable);
    // at() throws on an empty list, so a message lost by the failed update makes the test fail
    // clearly instead of reading past the end.
    EXPECT_EQ(listAll(m_conn).at(0).MESSAGE_SUBJECT, QStringLiteral("Subject"));
}

// A real mail is never refused for a long display field: the index row holds the field cut
// at its column's length (characters, never half a surrogate pair), the status says so, and
// the stored file keeps every byte. An over-long message id is refused, never cut.
TEST_F(EmbeddedStore, LongDisplayFieldsAreCutAndLongIdsRefused) {
    const QString kanji(1, QChar(0x6F22));
    // QString counts this as length 2, while the column counts it as one character. The cases
    // below use it to tell a limit in characters from a limit in UTF-16 units.
    const QString pair = QString::fromUcs4(U"\U0002000B", 1); // one character, two UTF-16 units
    struct Case {
        const char* what;
        // A pointer to member lets the same loop set the field in the record and read the same
        // field back from the stored one, whichever column the case is about.
        QString MessageRecord::*field;
        QString value;
        QString stored; // what the list shows
        // Null means that no cut is expected; then the list of cut fields must be empty and the
        // status text must be the plain one.
        const char* label;
    };
    // The surrogate case has 63 letters and two pairs, which is 65 characters. Cut at 64, it keeps
    // the first pair whole and so has 65 UTF-16 units; a cut at 64 units would have split that
    // pair. The address has 250 letters and 12 more characters, 262 in all, so at 256 only the six
    // characters "@examp" remain after the letters.
    const Case cases[] = {
        {"64 characters fit", &MessageRecord::Sender_Name, QString(64, QChar(0x6F22)),
         QString(64, QChar(0x6F22)), nullptr},
        {"long company name", &MessageRecord::Sender_Name, QString(70, QChar(0x6F22)),
         QString(64, QChar(0x6F22)), "送信名"},
        {"surrogate pair at the cut", &MessageRecord::Sender_Name,
         QString(63, QLatin1Char('a')) + pair + pair, QString(63, QLatin1Char('a')) + pair,
         "送信名"},
        {"long Japanese subject", &MessageRecord::Message_Subject, QString(300, QChar(0x3042)),
         QString(256, QChar(0x3042)), "題目"},
        {"long receiver name", &MessageRecord::Recieve_Name, QString(65, QLatin1Char('r')),
         QString(64, QLatin1Char('r')), "受信名"},
        {"long address", &MessageRecord::Recieve_Address,
         QString(250, QLatin1Char('a')) + QStringLiteral("@example.com"),
         QString(250, QLatin1Char('a')) + QStringLiteral("@examp"), "受信アドレス"},
    };
    // The cases share one date, so the number goes into the identifier and the file name. Without
    // it each case would update the message of the case before.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The full value also goes into the mail file itself, so the comparison at the end of the
        // loop would notice if the cut reached the stored file.
        const QByteArray bytes = "From: a\r\nSubject: " + c.value.toUtf8() + "\r\n\r\nbody\r\n";
        ++n;
        MessageRecord r = makeRecord(dir(), QStringLiteral("<cut%1@x>").arg(n),
                                     QStringLiteral("2024/01/01 10:00:00"),
                                     QStringLiteral("m%1.eml").arg(n), bytes);
        r.*c.field = c.value;
        const UpdateReport rep = DBUpdateExecute(m_conn, r, UpdateOptions{});
        ASSERT_TRUE(rep.result.ok()) << rep.message.toStdString();
        const QStringList labels =
            c.label ? QStringList{QString::fromUtf8(c.label)} : QStringList();
        EXPECT_EQ(rep.result.cutFields, labels);
        EXPECT_EQ(rep.statusText,
                  labels.isEmpty()
                      ? kStoreDone
                      : kStoreDone + QStringLiteral("(長すぎる項目を一覧用に切り詰めました: ") +
                            labels.first() + u')');
        // The cut value is checked in the stored record, looked up by the key. The parsed date is
        // used without a check because every case has the same valid date text.
        const auto stored =
            readStoredRecord(m_conn, r.Message_ID, *pv::message::parseMessageDate(r.Message_Date));
        ASSERT_TRUE(stored.ok()) << stored.error().toStdString();
        EXPECT_EQ(stored.value().*c.field, c.stored);
        QTemporaryDir out;
        const auto file =
            exportStoredFile(m_conn, r.Message_ID, *pv::message::parseMessageDate(r.Message_Date),
                             out.filePath(QStringLiteral("x.eml")));
        ASSERT_TRUE(file.ok());
        QFile f(file->path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes); // the message file keeps every byte
    }

    // The id is a key: two ids that share a 256-character prefix must never become one.
    const qint64 before = rows(QStringLiteral("Message_IdxTbl"));
    // The opening bracket and 256 letters make 257 characters, one more than allowed.
    MessageRecord longId = makeRecord(dir(), QStringLiteral("<") + QString(256, QLatin1Char('x')),
                                      QStringLiteral("2024/01/01 10:00:00"));
    const UpdateReport refused = DBUpdateExecute(m_conn, longId, UpdateOptions{});
    EXPECT_EQ(refused.result.status, StoreStatus::IdTooLong);
    EXPECT_EQ(refused.message,
              QStringLiteral(
                  "メッセージIDが長すぎるため(256文字まで)、このメールデータはDB更新できません"));
    EXPECT_EQ(refused.dbUpdateEnabled, std::optional<bool>(true));
    EXPECT_EQ(rows(QStringLiteral("Message_IdxTbl")), before);
    MessageRecord fits = longId;
    // 255 letters and one surrogate pair are 256 characters but 257 UTF-16 units. The store must
    // accept this, which shows that the identifier limit is counted in characters too.
    fits.Message_ID = QString(255, QLatin1Char('x')) + pair; // 256 characters
    EXPECT_TRUE(store(fits).ok());
}

// The file content is deliberately not valid UTF-8 and has a zero byte in the middle, so its
// length of 14 is given explicitly; otherwise the array would end at the zero. It must come back
// as raw bytes while the text columns go through character conversion.
TEST_F(EmbeddedStore, JapaneseTextRoundTripsInEveryColumn) {
    MessageRecord r = makeRecord(
        dir(), QStringLiteral("<稟議書①@例え.jp>"), QStringLiteral("2024/12/31 23:59:59"),
        QStringLiteral("髙橋さんの件①.eml"), QByteArray("bytes \x82\xa0\xff\x00 end", 14));
    r.Account_Key = QStringLiteral("アカウント㈱");
    r.Sender_Name = QStringLiteral("髙橋 﨑");
    r.Sender_Address = QStringLiteral("たかはし@例え.jp");
    r.Recieve_Name = QStringLiteral("受信者～");
    r.Recieve_Address = QStringLiteral("受信@例え.jp");
    r.Message_Subject = QStringLiteral("件名：①②ⅱ 😀");
    r.MailBody = QStringLiteral("本文です。\r\n二行目 ～ 😀");
    ASSERT_TRUE(store(r).ok());

    const auto list = listAll(m_conn);
    ASSERT_EQ(list.size(), 1u);
    const MailViewRow& v = list[0];
    EXPECT_EQ(v.MESSAGE_ID, r.Message_ID);
    EXPECT_EQ(v.ACCOUNT_KEY, r.Account_Key);
    EXPECT_EQ(v.SENDER_NAME, r.Sender_Name);
    EXPECT_EQ(v.SENDER_ADDRESS, r.Sender_Address);
    EXPECT_EQ(v.RECIEVE_NAME, r.Recieve_Name);
    EXPECT_EQ(v.RECIEVE_ADDRESS, r.Recieve_Address);
    EXPECT_EQ(v.MESSAGE_SUBJECT, r.Message_Subject);
    EXPECT_EQ(v.MESSAGE_FILENAME, QStringLiteral("髙橋さんの件①.eml"));

    // The body is read with its own query because it is a text blob, which has to be fetched
    // through blobText and not as an ordinary column. The line break and the character outside the
    // 16-bit range must survive as well.
    auto tx = m_conn.begin();
    ASSERT_TRUE(tx.ok());
    auto s = Statement::prepare(
        *tx, QStringLiteral("select MAILBODY from MAIL_VIEW where MESSAGE_ID = :id"));
    ASSERT_TRUE(s.ok()) << s.error().toStdString();
    s->setText(QStringLiteral("id"), r.Message_ID);
    auto c = s->open();
    ASSERT_TRUE(c.ok() && c->next().value());
    auto body = c->blobText(0);
    ASSERT_TRUE(body.ok());
    EXPECT_EQ(body.value(), r.MailBody);

    // The body search of the list finds Japanese words inside the text blob.
    EXPECT_EQ(rows(QStringLiteral("MAIL_VIEW"), QStringLiteral("MAILBODY like '%二行目%'")), 1);

    // The target name is Japanese too, so the export is also tested on a path that is not plain
    // ASCII.
    const QString out = dir() + QStringLiteral("/書き出し.eml");
    auto e = exportStoredFile(m_conn, r.Message_ID, v.MESSAGE_DATE, out);
    ASSERT_TRUE(e.ok()) << e.error().toStdString();
    EXPECT_EQ(e->fileExt, QStringLiteral(".eml"));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("bytes \x82\xa0\xff\x00 end", 14));
}

TEST_F(EmbeddedStore, FetchStaysInWorkFolderAndDeleteRemovesBothRows) {
    MessageRecord r =
        makeRecord(dir(), QStringLiteral("<w@x>"), QStringLiteral("2024/01/01 10:00:00"));
    ASSERT_TRUE(store(r).ok());
    const QDateTime date(QDate(2024, 1, 1), QTime(10, 0));
    const QString work = dir() + QStringLiteral("/mail_dat");
    QDir().mkpath(work);
    // A hostile stored name cannot lead the fetch out of the working folder.
    {
        auto tx = m_conn.begin();
        // Without a condition this changes every file row, which is fine here as only one message
        // is stored.
        ASSERT_TRUE(tx->execute(QStringLiteral("update Message_DatTBL set Message_FileName = "
                                               "'../../escape.eml'"))
                        .ok());
        ASSERT_TRUE(tx->commit().ok());
    }
    auto f = FetchStoredFile(m_conn, r.Message_ID, date, work);
    ASSERT_TRUE(f.ok()) << f.error().toStdString();
    // Of the stored name ../../escape.eml only the last part may be used. The folder and the file
    // name are checked separately, so the file must lie directly in the working folder and still
    // keep its own name.
    EXPECT_EQ(QFileInfo(f->path).absolutePath(), QFileInfo(work).absoluteFilePath());
    EXPECT_EQ(QFileInfo(f->path).fileName(), QStringLiteral("escape.eml"));

    // This runs while the message is still stored, so the failure can come only from the date,
    // which is one second off, and not from a missing message.
    EXPECT_FALSE(FetchStoredFile(m_conn, r.Message_ID, date.addSecs(1), work).ok());
    ASSERT_TRUE(DeleteStoredMessage(m_conn, r.Message_ID, date).ok());
    EXPECT_EQ(rows(QStringLiteral("Message_IdxTbl")), 0);
    EXPECT_EQ(rows(QStringLiteral("Message_DatTBL")), 0);
}

// The running text goes to the callback while the store is at work; the final text comes back in
// the report. After a success the update flag is false, whereas a failed file row sets it to true.
TEST_F(EmbeddedStore, StoreReportTellsTheWindowWhatToDo) {
    MessageRecord r =
        makeRecord(dir(), QStringLiteral("<r@x>"), QStringLiteral("2024/01/01 10:00:00"));
    QStringList shown;
    UpdateReport rep = DBUpdateExecute(m_conn, r, UpdateOptions{true, false},
                                       [&](const QString& s) { shown << s; });
    EXPECT_EQ(shown, QStringList{kStoreRunning});
    EXPECT_EQ(rep.statusText, kStoreDone);
    EXPECT_EQ(rep.dbUpdateEnabled, std::optional<bool>(false));
    // Of the option pairs tried here only the first one, true and false, asks for a connect.
    // Turning the first option off or the second one on is enough to prevent it.
    EXPECT_TRUE(rep.runConnect);
    EXPECT_FALSE(DBUpdateExecute(m_conn, r, UpdateOptions{false, false}).runConnect);
    EXPECT_FALSE(DBUpdateExecute(m_conn, r, UpdateOptions{true, true}).runConnect);
}

// A single writer stores twenty messages in one open transaction, and the eighth fails. The
// failure must undo only that message's own work, so that the writes before and after it can still
// be committed together.
TEST_F(EmbeddedStore, BatchOfMessagesInOneTransaction) {
    auto tx = m_conn.begin();
    ASSERT_TRUE(tx.ok());
    MessageWriter w(tx.value());
    // The number is padded to two digits to give a valid second: 7 becomes 10:00:07 and 19 becomes
    // 10:00:19.
    for (int i = 0; i < 20; ++i) {
        // One bad message in the batch: an extension longer than its column fails its file row.
        MessageRecord r = makeRecord(
            dir(), QStringLiteral("<b%1@x>").arg(i),
            QStringLiteral("2024/01/01 10:00:%1").arg(i, 2, 10, QLatin1Char('0')),
            i == 7 ? QStringLiteral("b7.abcdefghijklmnopqrst") : QStringLiteral("b%1.eml").arg(i));
        EXPECT_EQ(w.write(r).ok(), i != 7) << i;
    }
    ASSERT_TRUE(tx->commit().ok());
    // 20 messages less the failed one. A count of 20 here with 19 below would mean that the failed
    // message had left its index row behind.
    EXPECT_EQ(rows(QStringLiteral("Message_IdxTbl")), 19);
    EXPECT_EQ(rows(QStringLiteral("Message_DatTBL")), 19);
}

// An empty host means embedded, and so does a host that contains localhost in any letter case,
// even in the middle of a longer name. The caption shows only the file name, with either kind of
// slash in the path, and puts the host before it only for a server.
TEST(ConnectionRules, HostDecidesEmbeddedOrServerAndCaption) {
    struct Case {
        QString host, path;
        bool embedded;
        QString caption;
    };
    const QString p = QStringLiteral("Postvault管理 -- ");
    const Case cases[] = {
        {QString(), QStringLiteral("C:\\data\\mail.fdb"), true, p + QStringLiteral("mail.fdb")},
        {QStringLiteral("LocalHost"), QStringLiteral("/d/mail.fdb"), true,
         p + QStringLiteral("mail.fdb")},
        {QStringLiteral("my-localhost-box"), QStringLiteral("/d/mail.fdb"), true,
         p + QStringLiteral("mail.fdb")},
        {QStringLiteral("server1"), QStringLiteral("D:\\db\\mail.fdb"), false,
         p + QStringLiteral("server1:mail.fdb")},
        {QString(), QString(), true, p},
    };
    for (const Case& c : cases) {
        const ConnectionTarget t = ApplyConnectionSettings(c.host, c.path);
        EXPECT_EQ(t.embedded, c.embedded) << c.host.toStdString();
        EXPECT_EQ(t.caption, c.caption);
        EXPECT_EQ(t.database, c.path);
        // An embedded target must have an empty server even when a host was entered, so the host
        // text can't slip into the connection string.
        EXPECT_EQ(t.server, c.embedded ? QString() : c.host);
    }
    // A port written after the host with a slash passes through unchanged, and the connection
    // string adds a colon and the path. With no credentials given, the user falls back to SYSDBA.
    const ConnectionParams sp = connectionParamsFor(
        ApplyConnectionSettings(QStringLiteral("127.0.0.1/3051"), QStringLiteral("/x.fdb")), {},
        nullptr);
    EXPECT_EQ(sp.connectionString(), QStringLiteral("127.0.0.1/3051:/x.fdb"));
    EXPECT_EQ(sp.user, QStringLiteral("SYSDBA"));
}

// The file must hold exactly the UTF-8 byte order mark, the title and one CR LF line end. A folder
// that does not exist is reported as false and not created.
TEST(ConnectionRules, SaveFormTitleWritesUtf8WithMark) {
    QTemporaryDir d;
    ASSERT_TRUE(SaveFormTitle(d.path(), QStringLiteral("Postvault管理 -- a.fdb")));
    QFile f(d.filePath(QStringLiteral("$FormTitle.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF") +
                               QStringLiteral("Postvault管理 -- a.fdb").toUtf8() + "\r\n");
    EXPECT_FALSE(SaveFormTitle(d.filePath(QStringLiteral("missing/folder")), QStringLiteral("x")));
}

// With no path set, the first run makes a database in the data folder and reports its path. The
// second run names a file that is missing, which must not be created: a new database is made only
// when no path was given.
TEST(Startup, FirstStartCreatesDatabaseAndMissingFileGivesBareCaption) {
    QTemporaryDir d;
    Connection conn;
    StartupInputs in;
    in.host = QStringLiteral("localhost"); // the setting's default
    in.dataFolder = d.path();
    StartupResult r = runStartupSequence(conn, in);
    const QString created = d.filePath(QStringLiteral("Postvault.fdb"));
    EXPECT_EQ(r.newPath, created);
    EXPECT_TRUE(r.connected);
    EXPECT_TRUE(r.dbConnectEnabled);
    EXPECT_FALSE(r.upgraded); // structure 12.x stays as it is
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(u'\n').toStdString();
    EXPECT_EQ(r.caption, QStringLiteral("Postvault管理 -- Postvault.fdb"));
    EXPECT_EQ(countRows(conn, QStringLiteral("MAIL_VIEW")), 0);

    in.host.clear();
    in.path = d.filePath(QStringLiteral("nowhere/missing.fdb"));
    // The same connection object is used again although the first run left it open, so the
    // sequence must also cope with a connection already in use and must not report the old one as
    // connected.
    r = runStartupSequence(conn, in);
    EXPECT_FALSE(r.connected);
    EXPECT_FALSE(r.dbConnectEnabled);
    EXPECT_TRUE(r.newPath.isEmpty());
    EXPECT_EQ(r.caption, QStringLiteral("Postvault管理"));
    // Read after the second run, so the title written by the first run must have been replaced by
    // the bare caption.
    QFile f(d.filePath(QStringLiteral("$FormTitle.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("Postvault管理").toUtf8() + "\r\n");
}

// A database found with forced writes off at start-up: without a message it is an unfinished
// preparation and made again (the scratch table gone); with messages forced writes go on.
TEST(Startup, ForcedWritesOffIsPutRightBeforeUse) {
    for (const bool withMessage : {false, true}) {
        SCOPED_TRACE(withMessage);
        QTemporaryDir d;
        const QString path = d.filePath(QStringLiteral("f.fdb"));
        ASSERT_TRUE(createDatabaseFile(path).ok());
        {
            // Forced writes are a property of the database file and outlast the connection that
            // set them. This connection lives only inside the block, so it is gone before the
            // start-up below opens the file.
            ConnectionParams off;
            off.path = path;
            off.forcedWrites = false;
            Connection conn(off);
            ASSERT_TRUE(conn.open().ok());
            auto tx = conn.begin();
            ASSERT_TRUE(tx.ok());
            // The table serves as a trace. If it is still there after the start-up, the file was
            // kept; if it is gone, the database was made again.
            ASSERT_TRUE(
                tx->execute(QStringLiteral("create table PV_FIRST_IMPORT_SPACE (B blob)")).ok());
            ASSERT_TRUE(tx->commit().ok());
            if (withMessage) {
                auto w = conn.begin();
                ASSERT_TRUE(
                    w->execute(QStringLiteral(
                                   "insert into Message_IdxTbl (Message_ID, Message_Date) values "
                                   "('<a@x>', '2020-01-01 00:00:00')"))
                        .ok());
                ASSERT_TRUE(w->commit().ok());
            }
            // Checks the starting point. If forced writes were already on here, finding them on
            // after the start-up would prove nothing.
            auto state = readWriteState(conn);
            ASSERT_TRUE(state.ok());
            EXPECT_FALSE(state->forcedWrites);
        }
        Connection conn;
        StartupInputs in;
        in.path = path;
        in.dataFolder = d.path();
        const StartupResult r = runStartupSequence(conn, in);
        ASSERT_TRUE(r.connected);
        auto state = readWriteState(conn);
        ASSERT_TRUE(state.ok());
        EXPECT_TRUE(state->forcedWrites);
        EXPECT_EQ(state->holdsMessages, withMessage);
        EXPECT_EQ(state->scratchTable, withMessage); // made again only without a message
    }
}

// The decision is checked on bare numbers first: both parts count, so 13.1 stays as it is although
// its major number matches. A real new database then reports major structure 12, which by the same
// rule is not upgraded.
TEST(DatabaseFormat, UpgradeOnlyForStructureThirteenZero) {
    struct Case {
        int major, minor;
        bool upgrade;
    };
    for (const Case& c :
         {Case{13, 0, true}, Case{13, 1, false}, Case{12, 0, false}, Case{14, 0, false}})
        EXPECT_EQ(CheckDatabaseFormat(DatabaseFormat{c.major, c.minor, {}}), c.upgrade)
            << c.major << "." << c.minor;

    QTemporaryDir d;
    const QString path = d.filePath(QStringLiteral("x.fdb"));
    ASSERT_TRUE(createDatabaseFile(path).ok());
    ConnectionParams p;
    p.path = path;
    Connection conn(p);
    ASSERT_TRUE(conn.open().ok());
    auto f = readDatabaseFormat(conn);
    ASSERT_TRUE(f.ok()) << f.error().toStdString();
    EXPECT_EQ(f->odsMajor, 12);
    // Only the end is compared, because the engine may report the name with its full path.
    EXPECT_TRUE(f->databaseName.endsWith(QStringLiteral("x.fdb")));
}

// A small shell script stands in for the upgrade tool. It records its arguments and two
// environment variables, so the test can see exactly what was passed to it, and it fails on
// demand.
TEST(DatabaseFormat, UpgradeRunsToolWithSecretsInEnvironmentAndChecksExitCode) {
    // QCoreApplication keeps a reference to argc and the argument array, so these are declared
    // before the application object and outlive it. It is created only when none exists, as a
    // process may have just one.
    int argc = 1;
    char arg0[] = "test_store";
    char* argv[] = {arg0, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

    QTemporaryDir d;
    const QString log = d.filePath(QStringLiteral("log"));
    const QString tool = d.filePath(QStringLiteral("gfix"));
    // The first printf overwrites the log and the second appends, so the log always describes the
    // latest run alone. Each argument ends with a bar, which shows where one stops and the next
    // begins. When FAIL is not empty the script prints a line and exits with code 3.
    writeFile(tool,
              QStringLiteral("#!/bin/sh\n"
                             "printf '%s|' \"$@\" > '%1'\n"
                             "printf '\\n%s\\n%s\\n' \"$ISC_USER\" \"$ISC_PASSWORD\" >> '%1'\n"
                             "[ -n \"$FAIL\" ] && { echo 'upgrade refused'; exit 3; }\n"
                             "exit 0\n")
                  .arg(log)
                  .toUtf8());
    // Writing the file does not make it executable; without this the script could not be started.
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    AdminCredentials admin{QStringLiteral("ADMIN"),
                           std::make_shared<FixedPasswordSource>(QStringLiteral("s3cret"))};
    auto cmd = buildUpgradeCommand(tool, QStringLiteral("/db/mail.fdb"), admin);
    ASSERT_TRUE(cmd.ok());
    EXPECT_EQ(cmd->arguments,
              (QStringList{QStringLiteral("-upgrade"), QStringLiteral("/db/mail.fdb")}));
    // Arguments can be seen in the system's process list, so the password may travel only in the
    // environment.
    EXPECT_FALSE(cmd->arguments.join(u' ').contains(QStringLiteral("s3cret")));
    ASSERT_TRUE(ConvertFB5(cmd.value()).ok());
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("-upgrade|/db/mail.fdb|\nADMIN\ns3cret\n"));
    // Closed so that the same QFile can be opened again further down and read the rewritten log
    // from its beginning.
    f.close();

    // The variable is set in this command's own environment, so it affects only the tool run that
    // follows. The error must then carry the fixed opening text, the exit code and what the tool
    // printed.
    cmd->environment.insert(QStringLiteral("FAIL"), QStringLiteral("1"));
    auto failed = ConvertFB5(cmd.value());
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().startsWith(kUpgradeFailed));
    EXPECT_TRUE(failed.error().contains(QStringLiteral("3")));
    EXPECT_TRUE(failed.error().contains(QStringLiteral("upgrade refused")));

    // On a real connection: closed for the tool, open again afterwards, result checked.
    const QString db = d.filePath(QStringLiteral("up.fdb"));
    ASSERT_TRUE(createDatabaseFile(db).ok());
    ConnectionParams p;
    p.path = db;
    Connection conn(p);
    ASSERT_TRUE(conn.open().ok());
    // The script leaves the database file untouched, so this checks only the steps around the
    // tool: the call succeeds, the connection is open again, and the log shows that the tool was
    // given this connection's own file.
    UpgradeOutcome up = upgradeDatabase(conn, tool, admin);
    EXPECT_TRUE(up.result.ok()) << up.result.error().toStdString();
    EXPECT_TRUE(up.reopened && conn.isOpen());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).startsWith(QStringLiteral("-upgrade|") + db + "|"));
    f.close();
    // upgradeDatabase takes the tool's path and not a prepared command, so the variable has to be
    // set in the test process and inherited from there. It is removed straight after the call,
    // because it would otherwise reach later tool runs too.
    qputenv("FAIL", "1");
    up = upgradeDatabase(conn, tool, admin);
    qunsetenv("FAIL");
    EXPECT_FALSE(up.result.ok());
    // Even when the tool fails the connection must come back, so a refused upgrade does not leave
    // the program without its database.
    EXPECT_TRUE(up.reopened);

    // A tool that can't be started at all must give an error just as a bad exit code does. An
    // empty tool path is caught earlier, when the command is built.
    cmd->program = d.filePath(QStringLiteral("no-such-gfix"));
    EXPECT_FALSE(ConvertFB5(cmd.value()).ok());
    EXPECT_FALSE(buildUpgradeCommand(QString(), QStringLiteral("/db/mail.fdb"), admin).ok());
}
