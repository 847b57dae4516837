// The stored-message list in the main window under the offscreen platform: list mode and its
// enabling rules, display of a stored .eml and .msg, export under the template name, delete,
// title-click sorting, the automatic display with a test clock, and docking back.
#include "app/storedlist/StoredListWindow.h"
#include "EmlBuilder.h"
#include "MsgTestFiles.h"
#include "OffscreenApplication.h"
#include "Screenshot.h"
#include "ScriptedPrompt.h"
#include "StoreRows.h"
#include "TestFiles.h"
#include "WholeWindowTest.h"
#include "WindowTestFolders.h"
#include "app/MainWindow.h"
#include "app/prompt/Prompt.h"
#include "app/storedlist/StoredListPresenter.h"
#include "core/store/MessageStore.h"
#include "core/store/Statement.h"
#include "core/store/StoredMessages.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <ctime>

using namespace pv::app;
using namespace pv::storedlist;
using pv::store::ListField;
using pvtest::ScriptedPrompt;
using pvtest::writeFile;

namespace {

// Builds a mail with a single plain text part. Only the id, the date and the subject vary, and the
// body repeats the subject. The display name "Sender" turns up again in the delete question that a
// test below compares.
QByteArray eml(const QByteArray& id, const QByteArray& date, const QByteArray& subject) {
    pvtest::EmlBuilder b;
    return b.header("Message-Id", id)
        .header("Date", date)
        .header("From", "Sender <s@example.com>")
        .header("To", "Me <me@example.com>")
        .header("Subject", subject)
        .body("text/plain; charset=us-ascii", "body " + subject)
        .build();
}

// A clock the test moves: it counts restarts and fires when told.
class TestTimer : public AutoViewTimer {
public:
    // Tests compare differences of this count, not its value, because opening the list may restart
    // the timer too.
    int restarts = 0;
    // Stays -1 until the first restart, so a timer that was never started cannot pass for one with
    // a wait of 0.
    int lastMs = -1;
    bool running = false;
    void restart(int ms) override {
        ++restarts;
        lastMs = ms;
        running = true;
    }
    void stop() override { running = false; }
    bool active() const override { return running; }
    // running is cleared before the callback is called, as with a single-shot timer: if the
    // callback calls restart, the timer is active afterwards. With the order reversed, that
    // restart would be lost.
    void fire() {
        running = false;
        if (fired) fired();
    }
};

} // namespace

// Qt Test runs the private slots: initTestCase once, then init and cleanup around each test
// function. The helpers stand outside that section, or those without parameters would run as
// tests. Each test function makes its own main window, which is destroyed when the function ends.
class StoredListWindowTest : public QObject {
    Q_OBJECT
private:
    // Null until init has run, so user() and src() may be called only from then on.
    std::unique_ptr<pvtest::WindowTestFolders> m_folders;
    // Plays the user: a test queues answers and paths before it triggers an action, then reads in
    // shown, texts() and lastSavePath what was asked. The object outlives a single test function,
    // so tests clear shown before they compare texts.
    ScriptedPrompt m_prompt;
    QString user() const { return m_folders->user(); }
    QString src() const { return m_folders->src(); }

    QAction* act(TFrmPostvault& w, const char* name) { return w.action(QLatin1String(name)); }

    // Stores an .eml through the window's own reading and the store step.
    void storeEml(TFrmPostvault& w, pv::store::Connection& db, const QString& name,
                  const QByteArray& bytes) {
        // The order matters: ShowEmlMessage fills the window's record, DBUpdateExecute stores that
        // record, and ClearMessageView empties the view again. Later checks that no message is
        // shown rely on that last step.
        const QString path = writeFile(src() + QLatin1Char('/') + name, bytes);
        w.ShowEmlMessage(path);
        // A failing check returns from this helper only. The failure is recorded, but the calling
        // test function goes on without the stored message.
        QVERIFY(!w.record().Message_ID.isEmpty());
        auto rep = pv::store::DBUpdateExecute(db, w.record(), {});
        QVERIFY2(rep.result.ok(), qPrintable(rep.result.message));
        w.ClearMessageView();
    }
    // The .msg counterpart of storeEml. The message id and the subject are set both in the header
    // text and as properties of their own, with equal values, so the expected record is the same
    // whichever of them is read.
    void storeMsg(TFrmPostvault& w, pv::store::Connection& db) {
        pvtest::TestMessage m;
        m.props.unicode[0x007D] = "Message-Id: <outlook@x>\r\nSubject: Outlook item\r\n";
        m.props.unicode[0x1035] = "<outlook@x>";
        m.props.unicode[0x0037] = "Outlook item";
        m.props.unicode[0x1000] = "body of the msg";
        m.props.times[0x0E06] = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
        const QString copy =
            writeFile(QDir(w.state().WorkFolder).filePath("Outlook.msg"), pvtest::buildMsg(m));
        // The file lies in the window's work folder, whereas storeEml reads from the source
        // folder. The id is compared before storing, because the tests find this row by it.
        w.ShowMsgMessage(copy);
        QCOMPARE(w.record().Message_ID, QStringLiteral("<outlook@x>"));
        auto rep = pv::store::DBUpdateExecute(db, w.record(), {});
        QVERIFY2(rep.result.ok(), qPrintable(rep.result.message));
        w.ClearMessageView();
    }
    // The row of a message depends on the current sort order, so tests look it up by message id
    // instead of assuming a number. An id that is not listed gives -1.
    int rowOf(StoredListPresenter& list, const QString& id) {
        for (int r = 0; r < list.model().rowCount(); ++r)
            if (list.model().textAt(r, ListField::MESSAGE_ID) == id) return r;
        return -1;
    }

private slots:
    void initTestCase() {
        // Dates in the expected names are those of the mails' own zone.
        qputenv("TZ", "UTC");
        // Changing the environment alone is not enough: tzset makes the C library take over the
        // new TZ value.
        tzset();
    }
    void init() {
        // An embedded database, created in the data folder at the first start.
        QVERIFY2(pvtest::startWholeWindowTest(m_folders, m_prompt,
                                              QStringLiteral("test_storedlist.ini")),
                 qPrintable(m_folders->error()));
    }
    // Qt Test calls this after a failed test function too, so no prompt stays set from one test to
    // the next.
    void cleanup() { setPrompt(nullptr); }

    void emptyDatabaseDisablesTheRowActionsButNotTheSearch() {
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        QVERIFY(db.isOpen());
        StoredListPresenter& list = w.storedList();
        // DBConnect is a toggle: this trigger opens the list, and the second one below closes it
        // and takes the check mark and the ListOpen mode back.
        act(w, "DBConnect")->trigger();
        QVERIFY(list.listOpen());
        QVERIFY(act(w, "DBConnect")->isChecked());
        QVERIFY(w.viewMode().has(pv::ui::ViewMode::ListOpen));
        QCOMPARE(w.statusText(2), kListConnected);
        for (const char* a : {"DispMsgDat", "DelMsgDat", "ExprtMsgFile", "SetListFontSize"})
            QVERIFY2(!act(w, a)->isEnabled(), a);
        QVERIFY(act(w, "DBSelect")->isEnabled());
        QCOMPARE(w.pageControl()->currentWidget(), list.listWindow());
        QCOMPARE(w.pageControl()->tabText(w.pageControl()->currentIndex()), kDockedCaption);
        act(w, "DBConnect")->trigger();
        QVERIFY(!list.listOpen());
        QVERIFY(!act(w, "DBConnect")->isChecked());
        QVERIFY(!w.viewMode().has(pv::ui::ViewMode::ListOpen));
        QVERIFY(!list.listWindow()->isVisible());
    }

    void connectShowExportAndDelete() {
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        // Kept in a variable so that the exported file can be compared with the stored bytes at
        // the end of the export step.
        const QByteArray helloBytes = eml("<hello@x>", "Tue, 05 Mar 2024 14:07:09 +0000", "Hello");
        // Both messages are stored before the list is opened, so the row count right after
        // connecting must already be 2.
        storeEml(w, db, "hello.eml", helloBytes);
        storeMsg(w, db);
        StoredListPresenter& list = w.storedList();
        act(w, "DBConnect")->trigger();
        QCOMPARE(list.model().rowCount(), 2);
        for (const char* a : {"DispMsgDat", "DelMsgDat", "ExprtMsgFile", "SetListFontSize"})
            QVERIFY2(act(w, a)->isEnabled(), a);
        w.resize(1000, 700);
        w.show();
        QVERIFY(!saveScreenshot(&w, QStringLiteral("storedlist-open")).isEmpty());

        // Double click: the stored .eml is shown with its fields.
        const int hello = rowOf(list, "<hello@x>");
        list.setCurrentRow(hello);
        list.doubleClicked();
        QCOMPARE(w.record().Message_ID, QStringLiteral("<hello@x>"));
        QCOMPARE(w.record().Message_Subject, QStringLiteral("Hello"));
        QVERIFY(w.viewMode().has(pv::ui::ViewMode::ShownStored));
        QVERIFY(m_prompt.shown.isEmpty());
        // The stored .msg shown again.
        list.setCurrentRow(rowOf(list, "<outlook@x>"));
        list.DispMsgDatExecute();
        QCOMPARE(w.record().Message_ID, QStringLiteral("<outlook@x>"));
        QCOMPARE(w.record().Message_Subject, QStringLiteral("Outlook item"));

        // Export under the template name, straight from the database; the working copy of
        // the message on screen stays.
        const QString shownCopy =
            writeFile(QDir(w.state().WorkFolder).filePath("onscreen.eml"), "x");
        const QString outDir = m_folders->path("out");
        QDir().mkpath(outDir);
        w.session().settings().MLStore_Path = outDir + QLatin1Char('/');
        w.parameters().setValue(QStringLiteral("ExpFileName"), QStringLiteral(""));
        list.setCurrentRow(rowOf(list, "<hello@x>"));
        const QString chosen = outDir + "/chosen.eml";
        // The chosen file already exists with other content. The comparison after the export thus
        // also shows that the old content was replaced.
        writeFile(chosen, "old");
        // The chosen path differs from the suggested one, so the test can tell the name offered in
        // the dialog from the file that is written.
        m_prompt.paths.enqueue(chosen);
        list.ExprtMsgFileExecute();
        // The suggested name is the template filled in: [Subject] gives "Hello" and [DateTime]
        // gives 202403051407, the mail's 2024/03/05 14:07:09 down to the minute without the
        // seconds.
        QCOMPARE(m_prompt.lastSavePath, outDir + "/Hello_202403051407.eml");
        QCOMPARE(w.parameters().value(u"ExpFileName").value_or(QString()),
                 QStringLiteral("[Subject]_[DateTime]"));
        QCOMPARE(pvtest::readFile(chosen), helloBytes);
        QCOMPARE(w.statusText(2), kExportSaved);
        // The file onscreen.eml was put into the work folder before the export, so an export that
        // cleared that folder would fail here.
        QVERIFY(QFile::exists(shownCopy));

        // Delete answered No leaves both rows.
        m_prompt.shown.clear();
        m_prompt.answers.enqueue(Answer::No);
        list.DelMsgDatExecute();
        // A list with one element means that exactly one question was asked. It names the subject,
        // the date with seconds and the sender's display name without the address, each on a line
        // that ends in CR LF.
        QCOMPARE(
            m_prompt.texts(),
            QStringList{"【件名】：Hello\r\n【日時】：2024/03/05 14:07:09\r\n【送信者】：Sender\r\n"
                        "このメールデータを削除しますか?"});
        QCOMPARE(w.statusText(2), kDeleteCancelled);
        // A stored message takes one row in each of the two tables, so both are counted: a delete
        // that reached only one of them would leave 2 and 1.
        QCOMPARE(pvtest::countRows(db, "Message_IdxTbl"), 2);
        QCOMPARE(pvtest::countRows(db, "Message_DatTBL"), 2);
        // Yes deletes both rows and the list row, the rest stays in place.
        m_prompt.answers.enqueue(Answer::Yes);
        // No row is chosen again after the No: the same command is repeated, and only the queued
        // answer differs.
        list.DelMsgDatExecute();
        QCOMPARE(w.statusText(2), kDeleted);
        QCOMPARE(list.model().rowCount(), 1);
        QCOMPARE(pvtest::countRows(db, "Message_IdxTbl"), 1);
        QCOMPARE(pvtest::countRows(db, "Message_DatTBL"), 1);
        // The last delete leaves an empty list: row actions off, the search still on.
        list.setCurrentRow(0);
        m_prompt.answers.enqueue(Answer::Yes);
        list.DelMsgDatExecute();
        QCOMPARE(list.model().rowCount(), 0);
        for (const char* a : {"DispMsgDat", "DelMsgDat", "ExprtMsgFile", "SetListFontSize"})
            QVERIFY2(!act(w, a)->isEnabled(), a);
        QVERIFY(act(w, "DBSelect")->isEnabled());
        // Deleting the last row does not close the list; only the actions that need a row are
        // switched off.
        QVERIFY(list.listOpen());
    }

    void missingFileRowReportsTheFetchError() {
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        storeEml(w, db, "lost.eml", eml("<lost@x>", "Mon, 01 Jan 2024 10:00:00 +0000", "lost"));
        {
            // The block ends the transaction object before the list is opened. Only the table with
            // the files is emptied; the message's row in Message_IdxTbl stays, and that is why it
            // is still listed.
            auto tx = db.begin();
            QVERIFY(tx.ok());
            QVERIFY(tx->execute(QStringLiteral("delete from Message_DatTBL")).ok());
            QVERIFY(tx->commit().ok());
        }
        StoredListPresenter& list = w.storedList();
        act(w, "DBConnect")->trigger();
        QCOMPARE(list.model().rowCount(), 1); // listed without its file
        m_prompt.shown.clear();
        // No row is set here: the only row is already the current one once the list is open.
        list.DispMsgDatExecute();
        // Both texts come in a single prompt, joined by CR LF, and not in two prompts one after
        // the other.
        QCOMPARE(m_prompt.texts(),
                 QStringList{pv::store::kStoredMessageMissing + "\r\n" + kSetDatabaseFile});
        // storeEml left the view empty, so a record with an id here would mean that the failed
        // fetch had still filled it.
        QVERIFY(w.record().Message_ID.isEmpty());
    }

    void closingWithTheListOpenUnlocksAndDetaches() {
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        storeEml(w, db, "one.eml", eml("<one@x>", "Mon, 01 Jan 2024 10:00:00 +0000", "one"));
        w.show();
        act(w, "DBConnect")->trigger();
        QVERIFY(w.storedList().listOpen());
        // The lock file lies in the folder of the database file. It is there while the list is
        // open and has to be gone once the window has closed.
        const QString lockFile =
            QFileInfo(w.session().settings().Ldb_Path1).absolutePath() + "/Semafore";
        QVERIFY(QFile::exists(lockFile));
        // The open list must not hold up the main window: close() returns false when a window
        // refuses to close.
        QVERIFY(w.close());
        QVERIFY(!QFile::exists(lockFile));
        // The restart detaches at once: the list's read transaction ends first.
        w.restartProgram();
        QVERIFY(!db.isOpen());
        QVERIFY(!w.storedList().model().isOpen());
    }

    void titleClicksSortDateThenSubjectIgnoringCase() {
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        // The subjects are chosen so that no date order looks like the subject order: by date they
        // run banana, Apple, cherry, or backwards cherry, Apple, banana. Apple in the first row
        // can therefore only come from sorting by subject.
        storeEml(w, db, "1.eml", eml("<1@x>", "Mon, 01 Jan 2024 10:00:00 +0000", "banana"));
        storeEml(w, db, "2.eml", eml("<2@x>", "Tue, 02 Jan 2024 10:00:00 +0000", "Apple"));
        storeEml(w, db, "3.eml", eml("<3@x>", "Wed, 03 Jan 2024 10:00:00 +0000", "cherry"));
        StoredListPresenter& list = w.storedList();
        act(w, "DBConnect")->trigger();
        const int clicks = list.sortClicks();
        // The first click on the date title puts the newest message on top, here the one of 3
        // January.
        list.titleClicked(int(ListField::MESSAGE_DATE));
        QCOMPARE(list.model().textAt(0, ListField::MESSAGE_ID), QStringLiteral("<3@x>"));
        list.titleClicked(int(ListField::MESSAGE_SUBJECT));
        QStringList subjects;
        for (int r = 0; r < 3; ++r)
            subjects << list.model().textAt(r, ListField::MESSAGE_SUBJECT);
        QCOMPARE(subjects, (QStringList{"Apple", "banana", "cherry"}));
        // Counted from the value taken after opening, so the check does not depend on how the list
        // starts its count.
        QCOMPARE(list.sortClicks(), clicks + 2);
        // The order survives closing and reopening the list.
        act(w, "DBConnect")->trigger();
        act(w, "DBConnect")->trigger();
        QCOMPARE(list.model().textAt(0, ListField::MESSAGE_SUBJECT), QStringLiteral("Apple"));
    }

    void autoViewShowsOneMessageForABurstOfRowChanges() {
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        // Adding 10 keeps the minutes at two digits and the dates distinct: m0 is from 10:10 and
        // m19 from 10:29.
        for (int i = 0; i < 20; ++i)
            storeEml(w, db, QStringLiteral("m%1.eml").arg(i),
                     eml("<m" + QByteArray::number(i) + "@x>",
                         "Mon, 01 Jan 2024 10:" + QByteArray::number(10 + i) + ":00 +0000",
                         "S" + QByteArray::number(i)));
        StoredListPresenter& list = w.storedList();
        auto timer = std::make_unique<TestTimer>();
        // The raw pointer is taken before the timer is moved into the list. From then on the list
        // owns it, so clock may be used only as long as the list keeps this timer.
        TestTimer* clock = timer.get();
        list.setAutoViewTimer(std::move(timer));
        w.parameters().setValue(QStringLiteral("AutoView"), QStringLiteral("1"));
        w.parameters().setValue(QStringLiteral("WaitTime"), QStringLiteral("2"));
        act(w, "DBConnect")->trigger();
        QCOMPARE(list.model().rowCount(), 20);
        const int before = clock->restarts;
        // A cursor key held down over the rows.
        list.listWindow()->grid()->setFocus();
        // Rows 1 to 19 are set in turn, which makes 19 row changes. Each one restarts the wait,
        // with WaitTime "2" taken as seconds and passed on as 2000 ms.
        for (int r = 1; r < 20; ++r)
            list.setCurrentRow(r);
        QCOMPARE(clock->restarts - before, 19);
        QCOMPARE(clock->lastMs, 2000);
        QVERIFY(w.record().Message_ID.isEmpty()); // nothing shown while keys move
        // One firing stands for the end of the wait. Only the row reached last, 19, is shown, and
        // showing it does not start the timer again.
        clock->fire();
        QCOMPARE(w.record().Message_ID, list.model().textAt(19, ListField::MESSAGE_ID));
        QVERIFY(!clock->active());
        // AutoView "0": row changes wait for nothing.
        w.parameters().setValue(QStringLiteral("AutoView"), QStringLiteral("0"));
        const int now = clock->restarts;
        // The cursor stands on row 19 after the burst, so this is a real row change and not a
        // repeated one.
        list.setCurrentRow(3);
        QCOMPARE(clock->restarts, now);
    }

    void floatingListClosedInListModeDocksBack() {
        TFrmPostvault w;
        pvtest::startDatabase(w);
        w.show();
        StoredListPresenter& list = w.storedList();
        act(w, "DBConnect")->trigger();
        TDBListFrm* frm = list.listWindow();
        QVERIFY(frm->docked());
        // The drag is played in two steps: first the main window learns that the page leaves the
        // page control, then the list window itself starts to float.
        w.PageControl1UnDock(list.listOpen());
        QVERIFY(w.viewMode().has(pv::ui::ViewMode::ListDraggedOut));
        frm->undock(500, 300);
        QVERIFY(!frm->docked());
        QVERIFY(frm->isWindow());
        QCOMPARE(frm->windowTitle(), kFloatingCaption);
        // QWidget::close returns false when the close event is ignored. The main window's close in
        // the test above has to return true instead.
        QVERIFY(!frm->close()); // refused: docked back instead
        QVERIFY(frm->docked());
        QVERIFY(frm->isVisible());
        // Docking back has to undo both steps of the drag: the mode of the main window here, and
        // the tab with its docked caption below.
        QVERIFY(!w.viewMode().has(pv::ui::ViewMode::ListDraggedOut));
        QCOMPARE(w.pageControl()->tabText(w.pageControl()->indexOf(frm)), kDockedCaption);
    }
};

// Supplies main: it prepares the process before the QApplication is made, routes the helpers'
// failures to the running test function and returns Qt Test's result. The moc output is included
// because the Q_OBJECT class is defined in a source file and not in a header.
PV_WINDOW_TEST_MAIN(StoredListWindowTest)
#include "StoredListWindowTest.moc"
