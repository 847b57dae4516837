// The open, drop, store and save actions on the main window under the offscreen platform,
// with scripted prompt answers and a real embedded database in a temporary data folder.
#include "Controls.h"
#include "EmlBuilder.h"
#include "MsgTestFiles.h"
#include "OffscreenApplication.h"
#include "Screenshot.h"
#include "ScriptedPrompt.h"
#include "StoreRows.h"
#include "TestFiles.h"
#include "WholeWindowTest.h"
#include "WindowTestFolders.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "app/intake/DropTarget.h"
#include "app/intake/IntakeController.h"
#include "app/prompt/Prompt.h"
#include "app/storedlist/StoredListPresenter.h"
#include "core/intake/FileGroupDescriptor.h"
#include "core/intake/IntakeTexts.h"
#include "core/intake/MessageSave.h"
#include "core/message/EmlReader.h"
#include "core/store/MessageStore.h"
#include "core/store/Statement.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

using namespace pv::app;
using pvtest::readFile;
using pvtest::ScriptedPrompt;
using pvtest::writeFile;

namespace {

// A short plain mail; an empty id leaves the Message-Id out.
QByteArray eml(const QString& id, const QString& subject) {
    // The subject also goes into the body: eml("<a@x>", "A") has the subject "A" and the text
    // "body A", so a test can tell from the shown text which mail is open. The date is fixed.
    pvtest::EmlBuilder b;
    if (!id.isEmpty()) b.header("Message-Id", id.toUtf8());
    return b.header("Date", "Tue, 02 Jun 2020 10:15:00 +0900")
        .header("From", "Sender <s@example.com>")
        .header("To", "Me <me@example.com>")
        .header("Subject", subject.toUtf8())
        .body("text/plain; charset=us-ascii", "body " + subject.toUtf8())
        .build();
}

// Message_ftype and Message_FileName of every stored message, by identifier order.
QStringList storedTypes(pv::store::Connection& conn) {
    QStringList out;
    auto tx = conn.begin();
    // Errors come back as a list of one text, so a comparison in the test fails and prints the
    // reason instead of an empty list.
    if (!tx) return {"<no transaction>"};
    auto s = pv::store::Statement::prepare(
        *tx, QStringLiteral("select i.Message_ftype, d.Message_FileName from Message_IdxTbl i "
                            "join Message_DatTBL d on d.Message_ID = i.Message_ID and "
                            "d.Message_Date = i.Message_Date order by i.Message_ID"));
    if (!s) return {s.error()};
    auto c = s->open();
    if (!c) return {c.error()};
    // Each row becomes the type, a space and the file name, such as "1 a.eml".
    while (c->next().value())
        out << c->text(0) + QLatin1Char(' ') + c->text(1);
    return out;
}

// A question answer that closes the window while the flow waits in it.
class ClosingPrompt : public ScriptedPrompt {
public:
    // While this is null the prompt behaves like its base class, so a test can build and show its
    // window before it arms the close.
    QWidget* window = nullptr;
    Answer question(QWidget* parent, const QString& text, Answer preselected) override {
        // The close comes before the answer is returned, so the flow gets an ordinary answer and
        // has to notice by itself that the window wants to go.
        if (window) window->close();
        return ScriptedPrompt::question(parent, text, preselected);
    }
};

// A question answer during which a second copy hands over mail files.
class HandingOverPrompt : public ScriptedPrompt {
public:
    std::function<void()> duringQuestion;
    Answer question(QWidget* parent, const QString& text, Answer preselected) override {
        // The function is taken out before it is called, so the handover happens at the first
        // question alone, however many questions follow.
        if (auto hand = std::exchange(duringQuestion, nullptr)) hand();
        return ScriptedPrompt::question(parent, text, preselected);
    }
};

} // namespace

// Takes mail files through the main window by file dialog, drop, command line and save, and
// compares the prompts, the shown record, the stored rows and the files on disk. The prompt works
// from queues: file lists, paths and answers are put in first, then an action is triggered, and
// the recorded texts show what was asked and in which order. Titles of file dialogs are recorded
// among those texts too. Tests clear the record after the start of the window where they compare
// it as a whole.
class IntakeWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<pvtest::WindowTestFolders> m_folders;
    ScriptedPrompt m_prompt;
    QString user() const { return m_folders->user(); }
    QString src() const { return m_folders->src(); }

    // The window's intake part.
    IntakeController* controller(TFrmPostvault& w) { return &w.intake(); }
    // Writes the files anew at each call under the same names; the order a, b, c is the order in
    // which the flow takes them.
    QStringList threeEml() {
        return {writeFile(src() + "/a.eml", eml("<a@x>", "A")),
                writeFile(src() + "/b.eml", eml("<b@x>", "B")),
                writeFile(src() + "/c.eml", eml("<c@x>", "C"))};
    }

private slots:
    void init() {
        // An embedded database, created in the data folder at the first start.
        QVERIFY2(
            pvtest::startWholeWindowTest(m_folders, m_prompt, QStringLiteral("test_appintake.ini")),
            qPrintable(m_folders->error()));
    }
    void cleanup() { setPrompt(nullptr); }

    void openThreeYesToBatchStoresThreeRows() {
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        // If the database did not open, the prompts shown at the start are printed as the reason.
        QVERIFY2(db.isOpen(), qPrintable(m_prompt.texts().join('|')));
        IntakeController* c = controller(w);
        m_prompt.shown.clear();
        m_prompt.fileLists.enqueue(threeEml());
        m_prompt.chosenFilterIndex = 1; // E-Mail
        // A single Yes is enough for three files: it accepts the batch, and no question per file
        // follows, as the texts below show.
        m_prompt.answers.enqueue(Answer::Yes);
        w.action("MessageOpen")->trigger();

        QCOMPARE(m_prompt.texts(), (QStringList{"メールを開く", pv::intake::kBatchQuestion}));
        QCOMPARE(c->lastFlow().stored, 3);
        // Each stored message has one row in the index table and one in the data table, so both
        // counts must be 3.
        QCOMPARE(pvtest::countRows(db, "Message_IdxTbl"), 3);
        QCOMPARE(pvtest::countRows(db, "Message_DatTBL"), 3);
        QCOMPARE(w.statusText(2), pv::store::kStoreDone);
        // "Reconnect": the first store opened the list, the later ones are read into it.
        QVERIFY(w.storedList().listOpen());
        QCOMPARE(w.storedList().model().rowCount(), 3);
        QVERIFY(!w.action("DBUpdate")->isEnabled()); // disabled after a successful store
        QVERIFY(w.action("MessageSave")->isEnabled());
        QCOMPARE(w.session().settings().MLRead_Path, QFileInfo(src()).absoluteFilePath());
        // The setting counts filters from 1 and the prompt from 0: the chosen index 1 is saved as
        // 2, and the next open hands 1 back to the dialog.
        QCOMPARE(w.session().settings().MLFilterIdx, 2);

        // The next open starts there, with that filter.
        m_prompt.fileLists.enqueue({});
        // With an empty list the flow has nothing to open, but the prompt still records the folder
        // and the filter it was offered.
        w.action("MessageOpen")->trigger();
        QCOMPARE(m_prompt.lastFolder, QFileInfo(src()).absoluteFilePath());
        QCOMPARE(m_prompt.lastFilterIndex, 1);
    }

    void storeActionStatesAndFailures() {
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        IntakeController* c = controller(w);
        m_prompt.shown.clear();
        m_prompt.fileLists.enqueue({writeFile(src() + "/one.eml", eml("<one@x>", "One"))});
        w.action("MessageOpen")->trigger();
        QVERIFY(m_prompt.texts() == QStringList{"メールを開く"}); // one file: nothing asked
        QVERIFY(w.action("DBUpdate")->isEnabled());

        // A date that does not read: the error is shown, the action can be used again.
        pvtest::control<QLineEdit>(w, "Edit2")->setText("not a date");
        w.action("DBUpdate")->trigger();
        QCOMPARE(m_prompt.shown.last().kind, ScriptedPrompt::Kind::Error);
        QVERIFY(w.action("DBUpdate")->isEnabled());
        // The date is refused before anything is written, so not even a part of the message is
        // left in the index table.
        QCOMPARE(pvtest::countRows(db, "Message_IdxTbl"), 0);

        // The corrected date stores what the boxes hold.
        pvtest::control<QLineEdit>(w, "Edit2")->setText("2020/06/02 10:15:00");
        pvtest::control<QLineEdit>(w, "Edit8")->setText("edited subject");
        w.action("DBUpdate")->trigger();
        // "Reconnect" is "1": the store is followed by the connect action opening the list.
        QVERIFY(w.storedList().listOpen());
        // The status is that of the connect action and not of the store, because connecting comes
        // after it and writes its text last.
        QCOMPARE(w.statusText(2), QStringLiteral("DBと接続しました"));
        QVERIFY(!w.action("DBUpdate")->isEnabled());
        QCOMPARE(pvtest::countRows(db, "Message_IdxTbl"), 1);

        // A blank identifier is refused with the status text.
        pvtest::control<QLineEdit>(w, "Edit1")->setText("  ");
        // Called directly, because the action is disabled after the successful store and trigger()
        // does nothing on a disabled action.
        c->DBUpdateExecute();
        QCOMPARE(w.statusText(2),
                 QStringLiteral("Message-IDがないため、このメールデータはDB更新できません"));
        QCOMPARE(pvtest::countRows(db, "Message_IdxTbl"), 1);
    }

    void dragShowsHintAndDropRunsTheFlow() {
        TFrmPostvault w;
        pvtest::startDatabase(w);
        IntakeController* c = controller(w);
        w.show();
        QVERIFY(c->dropTarget());
        // Starts on the text pane, so that the check after the leave event shows the former page
        // coming back and not some default page.
        pvtest::control<QStackedWidget>(w, "Panel1Stack")->setCurrentWidget(w.textPane());

        QMimeData data;
        const QStringList files = threeEml();
        data.setUrls({QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])});
        const QPoint at = pvtest::control<QWidget>(w, "Panel1")->rect().center();
        // The drag is made up of events sent straight to the panel. sendEvent returns after the
        // handler has run, so acceptance and the shown page can be checked at once.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(pvtest::control<QWidget>(w, "Panel1"), &enter);
        QVERIFY(enter.isAccepted());
        // QCOMPARE wants the same type on both sides, so the label is cast to the QWidget pointer
        // that currentWidget() returns.
        QCOMPARE(pvtest::control<QStackedWidget>(w, "Panel1Stack")->currentWidget(),
                 static_cast<QWidget*>(pvtest::control<QLabel>(w, "Label9")));
        QCOMPARE(pvtest::control<QLabel>(w, "Label9")->text(), pv::intake::kDropHint);
        QVERIFY(!saveScreenshot(&w, QStringLiteral("intake_drag_hint")).isEmpty());
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(pvtest::control<QWidget>(w, "Panel1"), &leave);
        QCOMPARE(pvtest::control<QStackedWidget>(w, "Panel1Stack")->currentWidget(),
                 static_cast<QWidget*>(w.textPane()));

        m_prompt.shown.clear();
        // No refuses the batch, after which each of the two files is asked about and gets a Yes.
        m_prompt.answers << Answer::No << Answer::Yes << Answer::Yes;
        // The leave event ended the first drag, so the panel has to be entered again before the
        // drop.
        QCoreApplication::sendEvent(pvtest::control<QWidget>(w, "Panel1"), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(pvtest::control<QWidget>(w, "Panel1"), &drop);
        QVERIFY(drop.isAccepted());
        // The prompts need not be up when the drop event returns, so this lets the event loop run
        // until all three have been shown.
        QTRY_COMPARE(m_prompt.shown.size(), 3);
        // The number in the question counts the files still to come, the current one included: 2
        // at a.eml, then 1 at b.eml.
        QCOMPARE(m_prompt.texts(),
                 (QStringList{pv::intake::kBatchQuestion, pv::intake::perFileQuestion(2, "a.eml"),
                              pv::intake::perFileQuestion(1, "b.eml")}));
        // The record names the copy in the work folder, not the dropped file. It is b.eml because
        // the last file opened stays on show.
        QCOMPARE(w.record().SourceFile, QDir(w.state().WorkFolder).filePath("b.eml"));
        QCOMPARE(readFile(w.record().SourceFile), readFile(files[1]));
        QVERIFY(!saveScreenshot(&w, QStringLiteral("intake_dropped")).isEmpty());

        // A drag of something that is no file is refused.
        QMimeData text;
        text.setText("just text");
        QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pvtest::control<QWidget>(w, "Panel1"), &refused);
        QVERIFY(!refused.isAccepted());
    }

    void dropOfEmlAndMsgInBatchStoresBoth() {
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        IntakeController* c = controller(w);
        pvtest::TestMessage m;
        m.props.unicode[0x007D] = "Message-Id: <m@x>\r\nSubject: Outlook\r\n";
        // The identifier stands both in the header text and in a property of its own, with the
        // same value, so the expected one does not depend on which is read.
        m.props.unicode[0x1035] = "<m@x>";
        m.props.unicode[0x0037] = "Outlook";
        m.props.unicode[0x1000] = "body of the msg";
        m.props.times[0x0E06] = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
        const QString msg = writeFile(src() + "/Outlook.msg", pvtest::buildMsg(m));
        const QString a = writeFile(src() + "/a.eml", eml("<a@x>", "A"));
        m_prompt.shown.clear();
        m_prompt.answers.enqueue(Answer::Yes);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(msg)});
        // Calls the drop handler without an event; the flow has ended when it returns, so the
        // checks need no waiting.
        c->DropEmptyTarget1Drop(dropItemsFromMime(&data));
        QCOMPARE(m_prompt.texts(), QStringList{pv::intake::kBatchQuestion});
        QCOMPARE(w.record().SourceFile, QDir(w.state().WorkFolder).filePath("Outlook.msg"));
        // Type 1 is the eml file and type 2 the msg file. The rows come by identifier, so <a@x>
        // stands before <m@x>.
        QCOMPARE(storedTypes(db), (QStringList{"1 a.eml", "2 Outlook.msg"}));
    }

    void virtualFileDropStaysInsideWorkFolder() {
        TFrmPostvault w;
        IntakeController* c = controller(w);
        QMimeData data;
        const QByteArray bytes = eml("<v@x>", "V");
        // The drop offers a name and bytes instead of a path, as mail programs on Windows do. The
        // name tries to climb two folders up from where it is written.
        data.setData("application/x-qt-windows-mime;value=\"FileGroupDescriptorW\"",
                     pv::intake::makeFileGroupDescriptorW({{"..\\..\\evil.eml", bytes.size()}}));
        data.setData("application/x-qt-windows-mime;value=\"FileContents\"", bytes);
        QVERIFY(dropOffersFiles(&data));
        m_prompt.shown.clear();
        c->DropEmptyTarget1Drop(dropItemsFromMime(&data));
        QVERIFY(m_prompt.shown.isEmpty());
        // Only the last part of the name is used: "..\..\evil.eml" becomes "evil.eml" inside the
        // work folder.
        QCOMPARE(w.record().SourceFile, QDir(w.state().WorkFolder).filePath("evil.eml"));
        QCOMPARE(w.record().Message_ID, QStringLiteral("<v@x>"));
        QVERIFY(!QFileInfo::exists(QFileInfo(w.state().WorkFolder).absolutePath() + "/evil.eml"));
    }

    void saveCopiesWithoutReplacing() {
        TFrmPostvault w;
        IntakeController* c = controller(w);
        const QString one = writeFile(src() + "/one.eml", eml("<one@x>", "One"));
        m_prompt.fileLists.enqueue({one});
        w.action("MessageOpen")->trigger();
        const QString out = m_folders->path("out");
        QDir().mkpath(out);
        w.session().settings().MLStore_Path = out;

        m_prompt.shown.clear();
        m_prompt.paths.enqueue(out + "/saved.eml");
        w.action("MessageSave")->trigger();
        // The dialog is offered the saved store folder with the name of the opened file. The user
        // then picks another name, and the copy goes there.
        QCOMPARE(m_prompt.lastSavePath, out + "/one.eml");
        QCOMPARE(readFile(out + "/saved.eml"), readFile(one));
        QCOMPARE(m_prompt.texts(), QStringList{"メールを保存する"});

        writeFile(out + "/taken.eml", "keep");
        m_prompt.paths.enqueue(out + "/taken.eml");
        c->MessageSaveExecute();
        // An existing target is refused with a message, and its old content must survive byte for
        // byte.
        QCOMPARE(readFile(out + "/taken.eml"), QByteArray("keep"));
        QCOMPARE(m_prompt.texts().last(), pv::intake::kSaveTargetExists);

        // While a stored message is shown, the save exports it instead.
        int exports = 0;
        // Puts a counter in place of the export, so the test sees which way the save went without
        // needing a stored message.
        c->hooks().exportStored = [&exports] { ++exports; };
        w.viewMode().set(pv::ui::ViewMode::ShownStored);
        m_prompt.shown.clear();
        c->MessageSaveExecute();
        QCOMPARE(exports, 1);
        // Not even the file dialog may appear here, since the whole save is left to the hook.
        QVERIFY(m_prompt.shown.isEmpty());

        // Opening a file from disk makes the save copy that file again.
        m_prompt.fileLists.enqueue({one});
        w.action("MessageOpen")->trigger();
        // Opening a file has to clear the flag; if it stayed set, the save would go on exporting
        // the stored message instead of the file on show.
        QVERIFY(!w.viewMode().has(pv::ui::ViewMode::ShownStored));
        m_prompt.paths.enqueue(out + "/again.eml");
        c->MessageSaveExecute();
        // Still 1 from the earlier step, so this save did not go through the hook as well.
        QCOMPARE(exports, 1);
        QCOMPARE(readFile(out + "/again.eml"), readFile(one));
    }

    // A message above the size the raw buffers take at once keeps its file open while shown:
    // saving it after the file was deleted still writes its lines.
    void saveWritesTheLinesOfALargeMessageWhoseFileIsGone() {
        TFrmPostvault w;
        IntakeController* c = controller(w);
        QByteArray mail = "Message-Id: <big@x>\r\nFrom: a@x\r\nSubject: Big\r\n"
                          "Date: Tue, 5 Mar 2024 00:00:00 +0000\r\n"
                          "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                          "--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n--b\r\n"
                          "Content-Type: application/octet-stream\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\n";
        // 76 characters and the line end make 78 bytes, and "A" is a valid base64 character, so
        // the attachment can be decoded.
        const QByteArray line = QByteArray(76, 'A') + "\r\n";
        // Fills the mail up to 9 MiB, which takes about 121 thousand of these lines and brings it
        // above the size that is read in one go.
        while (mail.size() < 9 * 1024 * 1024)
            mail += line;
        mail += "--b--\r\n";
        const QString big = writeFile(src() + "/big.eml", mail);
        m_prompt.fileLists.enqueue({big});
        w.action("MessageOpen")->trigger();
        QCOMPARE(w.record().Message_ID, QStringLiteral("<big@x>"));
        // On Linux a removed file can be read for as long as a descriptor to it is open. If the
        // program opened it again by its path at the save, this would fail.
        QVERIFY(QFile::remove(big));

        const QString out = m_folders->path("out-big");
        QDir().mkpath(out);
        m_prompt.shown.clear();
        m_prompt.paths.enqueue(out + "/saved.eml");
        c->MessageSaveExecute();
        // The whole mail is compared, so a lost last line or a changed line end would show up too.
        QCOMPARE(readFile(out + "/saved.eml"), mail);
        QCOMPARE(m_prompt.texts(), QStringList{"メールを保存する"});
    }

    // Mail files handed over while a question of the open flow is up wait, and are opened in
    // the order they came once the flow has ended; none is dropped.
    void handOversWhileBusyAreOpenedInOrder() {
        // Declared before the window, so it is destroyed after it and can still answer if the
        // window asks something while closing.
        HandingOverPrompt handing;
        setPrompt(&handing);
        TFrmPostvault w;
        w.show();
        IntakeController* c = controller(w);
        // Takes one entry for each flow that ends: the first is the open action's own flow, the
        // handed files follow.
        QSignalSpy ended(c, &IntakeController::openFlowEnded);
        QStringList handed;
        for (int i = 0; i < 19; ++i)
            handed << writeFile(
                src() + QStringLiteral("/h%1.eml").arg(i),
                eml(QStringLiteral("<h%1@x>").arg(i), QStringLiteral("H%1").arg(i)));
        handing.duringQuestion = [&] {
            // The handover must fall into a running flow; if the controller were idle, the files
            // would be opened at once and no waiting would be tested.
            QVERIFY(c->busy());
            for (const QString& file : handed)
                w.openFileFromCommandLine(file);
        };
        handing.fileLists.enqueue(threeEml());
        handing.answers << Answer::No << Answer::No;
        w.action("MessageOpen")->trigger();
        QCOMPARE(c->lastFlow().loaded, 3);
        // The flow of three is complete and unchanged by the handover. The waiting files are not
        // started inside trigger() but later from the event loop, so all 19 are still there.
        QCOMPARE(c->waitingOpens(), 19);
        QTRY_COMPARE(ended.size(), 1 + 19);
        // Entry 0 belongs to the first flow, so file i is found at 1 + i. Each list holds a single
        // file: the waiting mails are opened one by one and not joined into a batch.
        for (int i = 0; i < 19; ++i)
            QCOMPARE(ended.at(1 + i).first().toStringList(), QStringList{handed[i]});
        QCOMPARE(c->waitingOpens(), 0);
        // The files are numbered from 0 to 18, so h18 came last and stays on show.
        QCOMPARE(w.record().Message_ID, QStringLiteral("<h18@x>"));
        QCOMPARE(w.textPane()->toPlainText(), QStringLiteral("body H18"));
        // The local prompt ends with this function, so the global pointer is moved off it before
        // that.
        setPrompt(&m_prompt);
    }

    void closeDuringBatchEndsTheFlowFirst() {
        ClosingPrompt closing;
        setPrompt(&closing);
        auto* w = new TFrmPostvault;
        // The window must outlive its own close, because its visibility and its work folder are
        // read afterwards; the test deletes it itself.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        IntakeController* c = controller(*w);
        w->show();
        // Armed only now, so that the first question of the flow below is the one that closes the
        // window.
        closing.window = w;
        closing.fileLists.enqueue(threeEml());
        closing.answers << Answer::No << Answer::No;
        w->action("MessageOpen")->trigger();
        // The close came inside the batch question: the flow ended before the next file.
        QVERIFY(c->lastFlow().cancelled);
        // The first file was loaded and the other two were not, although answers were still in the
        // queue.
        QCOMPARE(c->lastFlow().loaded, 1);
        QCOMPARE(closing.texts(), (QStringList{"メールを開く", pv::intake::kBatchQuestion}));
        // The close is carried out after the flow has unwound, so the event loop is given time for
        // it.
        QTRY_VERIFY(!w->isVisible());
        // The work folder goes with the close and not with the destructor: the window object still
        // exists at this point.
        QVERIFY(!QFileInfo::exists(w->state().WorkFolder));
        delete w;
        setPrompt(&m_prompt);
    }
};

// The class with Q_OBJECT stands in a .cpp file, so the code moc makes for it has to be included
// below; without it the program would not link.
PV_WINDOW_TEST_MAIN(IntakeWindowTest)

#include "IntakeWindowTest.moc"
