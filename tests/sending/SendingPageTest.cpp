// The "Mail 送信" page: list operations, the list file check, preview warnings, a dry run
// and a run through a (fake) sendmail on a worker thread, resume, and the texts shown.
#include "Controls.h"
#include "PartTestContext.h"
#include "ScriptedPrompt.h"

#include "app/prompt/Prompt.h"
#include "app/sending/SendingPage.h"
#include "core/send/PageLayout.h"
#include "core/send/SendLog.h"
#include "core/settings/Settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrl>

using pv::app::Answer;

namespace {

// Drives the sending page through its named controls and public methods, while a scripted prompt
// gives the answers and keeps the texts shown. The fixture's hooks lead the page to its own
// settings, status list and temporary folder, where the tests look for results. Answers and paths
// are queued before the action that asks for them. Runs work on another thread, so a test has to
// process events until the end is reported, which waitForRun does. The sendmail tests steer a fake
// program through environment variables.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

class SendingPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        pv::app::setPrompt(&prompt);
        window.resize(900, 600);
        page = new QWidget(&window);
        editor = new QTextEdit(page);
        editor->setObjectName("MEditor");
        settings.My_MailAddressStr = u("\"送信者\" <me@example.jp>");
        settings.Msg_FromNameStr = u("送信者");
        settings.recipients = {u("a@example.jp"), u("\"山田\" <yamada@example.jp>"),
                               settings.My_MailAddressStr};
        settings.recipientChecked = {true, false, false};
        context.data = data.path();
        sending = std::make_unique<pv::sending::SendingPage>(
            pv::sending::SendingControls{&window, page, editor}, context);
        sending->setPauseMs(0);
        sending->load({});
        editor->setPlainText(u("[$ToName] 様\nご案内です。"));
        list = pvtest::control<QListWidget>(window, "CheckListBox1");
    }
    void TearDown() override { pv::app::setPrompt(nullptr); }

    QStringList texts() const {
        QStringList t;
        for (int i = 0; i < list->count(); ++i)
            t << list->item(i)->text();
        return t;
    }
    bool checked(int row) const { return list->item(row)->checkState() == Qt::Checked; }
    // Call this after starting a run and before processing any events, or the end could pass
    // unnoticed. The callback refers to locals of this call, so each further run needs a new call,
    // which replaces it.
    pv::send::RunReport waitForRun() {
        pv::send::RunReport got;
        bool ended = false;
        sending->runEnded = [&](const pv::send::RunReport& r) {
            got = r;
            ended = true;
        };
        QElapsedTimer t;
        t.start();
        // Processing events lets the worker's messages reach the page. The limit of 30 seconds
        // turns a run that hangs into a failed test.
        while (!ended && t.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(ended) << "the run did not end";
        return got;
    }

    pvtest::ScriptedPrompt prompt;
    QWidget window;
    QWidget* page = nullptr;
    QTextEdit* editor = nullptr;
    QListWidget* list = nullptr;
    pvtest::PartTestContext context;
    pv::settings::Settings& settings = context.values;
    QStringList& statuses = context.statuses;
    QTemporaryDir data;
    // Declared last so that it is destroyed first, while the window, settings, data folder and
    // status list its hooks refer to still exist. New members the page uses belong above it.
    std::unique_ptr<pv::sending::SendingPage> sending;
};

} // namespace

TEST_F(SendingPageTest, ListOperations) {
    auto* entry = pvtest::control<QLineEdit>(window, "Edit12");
    auto* add = pvtest::control<QPushButton>(window, "Button18");
    EXPECT_FALSE(add->isEnabled());
    // The blanks around the address must be gone from the entry that is added.
    entry->setText(u("  new@example.jp  "));
    EXPECT_TRUE(add->isEnabled());
    add->click();
    EXPECT_EQ(texts().last(), u("new@example.jp"));
    entry->setText(u("new@example.jp"));
    EXPECT_FALSE(add->isEnabled()) << "an entry already in the list is not added again";
    // Called past the disabled button, so the method itself has to refuse the duplicate. The next
    // call does the same with a full-width space, which counts as empty. The list stays at four:
    // the three from SetUp and new@.
    sending->addEntry();
    entry->setText(u("　"));
    sending->addEntry();
    EXPECT_EQ(texts().size(), 4);

    // Up and Down carry the check mark with the entry.
    list->setCurrentRow(0);
    // A step of 1 moves down: a@ goes from row 0 to row 1 with its check mark and 山田 moves up
    // without one. The sender's entry stays in row 2, where the next step expects it.
    sending->moveEntry(1);
    EXPECT_EQ(texts()[1], u("a@example.jp"));
    EXPECT_TRUE(checked(1));
    EXPECT_FALSE(checked(0));

    // The sender's own entry cannot be deleted.
    list->setCurrentRow(2);
    sending->deleteEntry();
    EXPECT_EQ(texts().size(), 4);
    EXPECT_EQ(prompt.texts().last(), u("My MailAddressは削除できません"));
    // Row 3 is new@, added above. Deleting it leaves the three rows that the check-all step looks
    // at.
    list->setCurrentRow(3);
    sending->deleteEntry();
    EXPECT_FALSE(texts().contains(u("new@example.jp")));

    // Check all / none toggles the caption.
    auto* all = pvtest::control<QPushButton>(window, "Button17");
    EXPECT_EQ(all->text(), u("全選択"));
    all->click();
    EXPECT_TRUE(checked(0) && checked(1) && checked(2));
    EXPECT_EQ(all->text(), u("全解除"));

    // Clear keeps the sender's own entry, after the question.
    prompt.answers.enqueue(Answer::Yes);
    sending->clearList();
    EXPECT_EQ(prompt.texts().last(),
              u("※（My MailAddress）を除く全てのリストを削除します。\r\n処理を行いますか？"));
    EXPECT_EQ(texts(), QStringList{settings.My_MailAddressStr});

    // What the page keeps goes back into the settings.
    (void)sending->store();
    EXPECT_EQ(settings.recipients, QStringList{settings.My_MailAddressStr});
}

TEST_F(SendingPageTest, ListFileNotUtf8KeepsTheListWithTheMessage) {
    const QString path = data.filePath("sjis.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The byte 0x8E cannot begin a UTF-8 character, so the file fails the check at its start.
    f.write("\x8E\x52\x93\x63 <x@example.jp>\r\n");
    f.close();
    // Kept for comparison: the file has to be checked before the old list is given up.
    const QStringList before = texts();
    prompt.paths.enqueue(path);
    sending->loadList();
    EXPECT_EQ(texts(), before);
    EXPECT_EQ(prompt.texts().last(), u("utf-8文字コードセットで保存してください"));
}

TEST_F(SendingPageTest, PreviewWarnsAboutCharactersTheCharsetCannotHold) {
    editor->setPlainText(u("[$ToName] 様 😀 한"));
    // Row 1 is not checked, so the preview goes by the current row and not by the check marks.
    list->setCurrentRow(1);
    sending->preview();
    const QString shown = prompt.texts().last();
    EXPECT_TRUE(shown.contains(u("To: yamada@example.jp"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u("山田 様"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u("送れない文字"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u("😀")));
}

TEST_F(SendingPageTest, BadAddressesAreListedAndNothingRuns) {
    // The ideographic space U+3000 looks like a blank but is not ASCII, and the address check must
    // catch it all the same.
    list->item(1)->setText(u("bad\u3000address@example.jp"));
    list->item(1)->setCheckState(Qt::Checked);
    prompt.paths.enqueue(data.filePath("out"));
    pvtest::control<QLineEdit>(window, "Edit14")->setText(u("件名"));
    sending->startDryRun();
    EXPECT_FALSE(sending->running());
    EXPECT_TRUE(prompt.texts().last().contains(u("2行目"))) << prompt.texts().last().toStdString();
    // The folder may be missing or exist without content; either way no message was written.
    EXPECT_FALSE(QDir(data.filePath("out")).exists() && !QDir(data.filePath("out")).isEmpty());
}

TEST_F(SendingPageTest, DryRunOnAWorkerThreadWritesFilesAndShowsTheLog) {
    pvtest::control<QLineEdit>(window, "Edit14")->setText(u("件名"));
    prompt.paths.enqueue(data.filePath("out"));
    sending->startDryRun();
    // Still running when the call returns, so the work is not done inside startDryRun.
    EXPECT_TRUE(sending->running());
    const pv::send::RunReport r = waitForRun();
    EXPECT_TRUE(r.allDelivered());
    EXPECT_FALSE(sending->running());
    EXPECT_EQ(QDir(data.filePath("out")).entryList({"*.eml"}).size(), 2); // a@ and the copy
    EXPECT_TRUE(pvtest::control<QPlainTextEdit>(window, "SendLogView")
                    ->toPlainText()
                    .contains(u("a@example.jp")));
    // The total of 3 matches the rows of the list, not the two messages that go out.
    EXPECT_TRUE(statuses.contains(u("メール送信中(1/3) TO:a@example.jp")));
    EXPECT_TRUE(prompt.texts().last().contains(u("送信はしていません")));
}

TEST_F(SendingPageTest, SendmailRunStopsAtAFailureAndResumeSendsTheRest) {
    QTemporaryDir rec;
    // A child process gets its environment when it starts, so the variables must be set before the
    // run.
    qputenv("PV_FAKE_SENDMAIL_DIR", rec.path().toUtf8());
    pvtest::control<QLineEdit>(window, "SendmailPath")->setText(PV_SEND_TEST_DIR "/fake-sendmail");
    pvtest::control<QRadioButton>(window, "RadioGroup1Item0")->setChecked(true);
    pvtest::control<QLineEdit>(window, "Edit14")->setText(u("件名"));
    // A second checked entry, so that something is left to send after the first one fails.
    list->item(1)->setCheckState(Qt::Checked);
    qputenv("PV_FAKE_SENDMAIL_EXIT", "1");
    prompt.answers.enqueue(Answer::Yes);
    sending->startMailerRun();
    EXPECT_EQ(prompt.texts().first(),
              u("[メーラーから送信ボタン］がおされました\r\nこのまま処理を続けますか?"));
    pv::send::RunReport r = waitForRun();
    EXPECT_FALSE(r.allDelivered());
    EXPECT_EQ(statuses.last(), u("メール送信異常"));
    // The run stops at a@; 山田 and the copy to self are not tried.
    EXPECT_EQ(r.entries.size(), 1);

    // The fake program must succeed from here on. The resumed run starts with a@ again, because
    // its failure means it has not been delivered.
    qunsetenv("PV_FAKE_SENDMAIL_EXIT");
    prompt.answers.enqueue(Answer::Yes);
    sending->resumeLastRun();
    r = waitForRun();
    EXPECT_TRUE(r.allDelivered()) << r.messageText().toStdString();
    EXPECT_EQ(QDir(rec.path()).entryList({"*.eml"}).size(), 4); // failed a@, then a@, yamada@, copy
    qunsetenv("PV_FAKE_SENDMAIL_DIR");
}

TEST_F(SendingPageTest, CloseWaitsForTheRecipientBeingHandledAndSendsNoMore) {
    QTemporaryDir rec;
    qputenv("PV_FAKE_SENDMAIL_DIR", rec.path().toUtf8());
    // Keeps the program busy, so that the close falls while the first recipient is still being
    // handled.
    qputenv("PV_FAKE_SENDMAIL_SLEEP", "1");
    pvtest::control<QLineEdit>(window, "SendmailPath")->setText(PV_SEND_TEST_DIR "/fake-sendmail");
    pvtest::control<QRadioButton>(window, "RadioGroup1Item0")->setChecked(true);
    pvtest::control<QLineEdit>(window, "Edit14")->setText(u("件名"));
    list->item(1)->setCheckState(Qt::Checked);
    prompt.answers.enqueue(Answer::Yes);
    sending->startMailerRun();
    ASSERT_TRUE(sending->running());
    // Wait until the first message is with the program, then close.
    QElapsedTimer t;
    t.start();
    // The file shows that the program has the message, while its sleep keeps it from having
    // finished. Closing earlier could stop the run before anything was sent.
    while (QDir(rec.path()).entryList({"*.eml"}).isEmpty() && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    sending->finishBeforeClose();
    // Checked with no events processed in between: finishBeforeClose has to wait for the worker
    // itself.
    EXPECT_FALSE(sending->running());
    // Three messages were due, to a@, 山田 and the sender; only the first may exist.
    EXPECT_EQ(QDir(rec.path()).entryList({"*.eml"}).size(), 1)
        << "the run ended after the current recipient";
    const QStringList logs = QDir(data.filePath("SendLog")).entryList({"*.log"});
    ASSERT_EQ(logs.size(), 1);
    auto lines = pv::send::SendLog::read(data.filePath("SendLog/") + logs.first());
    ASSERT_TRUE(lines.ok());
    // One line for a@ alone. The recipients not reached leave no line, so the log does not claim
    // anything about them.
    ASSERT_EQ(lines->size(), 1);
    EXPECT_EQ((*lines)[0].result, pv::send::DeliveryResult::Sent)
        << "the one handled was finished, not cut off";
    qunsetenv("PV_FAKE_SENDMAIL_SLEEP");
    qunsetenv("PV_FAKE_SENDMAIL_DIR");
}

TEST_F(SendingPageTest, NarrowPanelsHideButtonsByWidth) {
    window.show();
    // Whatever width the layout gives the panels, the buttons follow core's rules for it.
    for (int width : {1600, 900, 620, 420}) {
        window.resize(width, 600);
        page->resize(width, 600);
        // Layouts and resize handling run in the event loop; without this the widths read below
        // would be the old ones.
        QApplication::processEvents();
        const int dpi = page->logicalDpiX();
        const auto list = pv::send::listPanelButtons(sending->ListPanel->width(), dpi);
        // isHidden tells whether the button itself was hidden, while isVisible would also depend
        // on its parents.
        EXPECT_EQ(!sending->Button4->isHidden(), list.del) << width;
        EXPECT_EQ(!sending->Button8->isHidden(), list.down) << width;
        EXPECT_EQ(!sending->Button3->isHidden(), list.clear) << width;
        const auto attach = pv::send::attachmentPanelButtons(sending->AttachPanel->width(), dpi);
        EXPECT_EQ(!sending->Button21->isHidden(), attach.add) << width;
    }
    // A wide page shows them all, a narrow one hides "Del".
    page->resize(1600, 600);
    QApplication::processEvents();
    EXPECT_FALSE(sending->Button4->isHidden());
}

TEST_F(SendingPageTest, DroppedFilesAreAttachmentsKeyedByFullPath) {
    QDir().mkpath(data.filePath("a"));
    QDir().mkpath(data.filePath("b"));
    for (const char* p : {"a/report.pdf", "b/report.pdf"}) {
        QFile f(data.filePath(p));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    auto* attachments = pvtest::control<QListWidget>(window, "ListView3");
    // What a drop on the list carries (Qt delivers drop events only inside a real drag).
    QMimeData mime;
    // The third URL is a folder, which must be skipped, so three dropped items give two
    // attachments.
    mime.setUrls({QUrl::fromLocalFile(data.filePath("a/report.pdf")),
                  QUrl::fromLocalFile(data.filePath("b/report.pdf")),
                  QUrl::fromLocalFile(data.path())});
    sending->dropFiles(&mime);
    ASSERT_EQ(attachments->count(), 2) << "two files of one name are two attachments";
    EXPECT_EQ(sending->currentPlan().attachments.size(), 2);
    // Both rows show a file of the same name, so the removal must go by full path; by name it
    // would take both. The plan has to follow the list.
    attachments->item(0)->setSelected(true);
    sending->removeSelectedAttachments();
    ASSERT_EQ(attachments->count(), 1);
    EXPECT_EQ(sending->currentPlan().attachments.size(), 1);
}

// After a restart (a fresh page) 続きから送信 finds the newest unfinished log and goes the
// way it names: a Thunderbird run is resumed through Thunderbird, never through the
// sendmail program the page has chosen now.
TEST_F(SendingPageTest, ResumeAfterRestartGoesTheWayOfTheLog) {
    QTemporaryDir tb, sm;
    qputenv("PV_FAKE_TB_DIR", tb.path().toUtf8());
    qputenv("PV_FAKE_SENDMAIL_DIR", sm.path().toUtf8());
    {
        pv::send::SendLog log;
        ASSERT_TRUE(log.open(data.filePath("SendLog/20270101-090000-000.log")).ok());
        pv::send::SendRoute route;
        route.kind = pv::send::SendRoute::Kind::Thunderbird;
        route.program = QStringLiteral(PV_SEND_TEST_DIR "/fake-thunderbird");
        route.openOnly = true;
        ASSERT_TRUE(log.writeRoute(route).ok());
        ASSERT_TRUE(log.append({QDateTime::currentDateTime(), 1, u("a@example.jp"),
                                pv::send::DeliveryResult::Opened, u("作成画面を開きました")})
                        .ok());
    }
    pvtest::control<QLineEdit>(window, "SendmailPath")->setText(PV_SEND_TEST_DIR "/fake-sendmail");
    pvtest::control<QRadioButton>(window, "RadioGroup1Item0")->setChecked(true);
    pvtest::control<QLineEdit>(window, "Edit14")->setText(u("件名"));
    list->item(1)->setCheckState(Qt::Checked); // yamada@, not in the log yet
    prompt.answers.enqueue(Answer::Yes);
    sending->resumeLastRun();
    const QString asked = prompt.texts().first();
    EXPECT_TRUE(asked.contains(u("Thunderbird"))) << asked.toStdString();
    const pv::send::RunReport r = waitForRun();
    EXPECT_TRUE(r.allDelivered()) << r.messageText().toStdString();
    QElapsedTimer t;
    t.start();
    while (QDir(tb.path()).entryList({"call-*"}).size() < 2 && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(QDir(tb.path()).entryList({"call-*"}).size(), 2); // yamada@ and the copy
    EXPECT_TRUE(QDir(sm.path()).entryList({"*.eml"}).isEmpty()) << "never through sendmail";
    const QString shown = pvtest::control<QPlainTextEdit>(window, "SendLogView")->toPlainText();
    EXPECT_TRUE(shown.contains(u("送信済み (前回)"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u("作成画面")));
    EXPECT_FALSE(shown.contains(u("opened")));
    qunsetenv("PV_FAKE_TB_DIR");
    qunsetenv("PV_FAKE_SENDMAIL_DIR");
}

// An entry left in flight is unknown: the resume lists it and sends it only on Yes.
TEST_F(SendingPageTest, ResumeAsksBeforeSendingAnUnknownEntryAgain) {
    QTemporaryDir sm;
    qputenv("PV_FAKE_SENDMAIL_DIR", sm.path().toUtf8());
    pvtest::control<QLineEdit>(window, "Edit14")->setText(u("件名"));
    for (const Answer resend : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(resend == Answer::Yes ? "Yes" : "No");
        QDir(data.filePath("SendLog")).removeRecursively();
        QDir(sm.path()).removeRecursively();
        QDir().mkpath(sm.path());
        {
            pv::send::SendLog log;
            ASSERT_TRUE(log.open(data.filePath("SendLog/run.log")).ok());
            pv::send::SendRoute route;
            route.kind = pv::send::SendRoute::Kind::Sendmail;
            route.program = QStringLiteral(PV_SEND_TEST_DIR "/fake-sendmail");
            ASSERT_TRUE(log.writeRoute(route).ok());
            ASSERT_TRUE(log.append({QDateTime::currentDateTime(),
                                    1,
                                    u("a@example.jp"),
                                    pv::send::DeliveryResult::Sending,
                                    {}})
                            .ok());
        }
        prompt.answers.enqueue(Answer::Yes);
        prompt.answers.enqueue(resend);
        const int before = int(prompt.texts().size());
        sending->resumeLastRun();
        ASSERT_GE(prompt.texts().size(), before + 2);
        const QString unknown = prompt.texts()[before + 1];
        EXPECT_TRUE(unknown.contains(u("不明"))) << unknown.toStdString();
        EXPECT_TRUE(unknown.contains(u("a@example.jp")));
        const pv::send::RunReport r = waitForRun();
        // a@ again on Yes only; the copy to the sender in both.
        EXPECT_EQ(QDir(sm.path()).entryList({"*.eml"}).size(), resend == Answer::Yes ? 2 : 1);
        EXPECT_EQ(r.allDelivered(), resend == Answer::Yes) << r.messageText().toStdString();
    }
    qunsetenv("PV_FAKE_SENDMAIL_DIR");
}

// The pause button holds the run before the next recipient; 中止 asks with the counts.
TEST_F(SendingPageTest, PauseHoldsTheRunAndCancelAsksWithCounts) {
    QTemporaryDir rec;
    qputenv("PV_FAKE_SENDMAIL_DIR", rec.path().toUtf8());
    pvtest::control<QLineEdit>(window, "SendmailPath")->setText(PV_SEND_TEST_DIR "/fake-sendmail");
    pvtest::control<QRadioButton>(window, "RadioGroup1Item0")->setChecked(true);
    pvtest::control<QLineEdit>(window, "Edit14")->setText(u("件名"));
    list->item(1)->setCheckState(Qt::Checked);
    prompt.answers.enqueue(Answer::Yes);
    sending->startMailerRun();
    ASSERT_TRUE(sending->running());
    sending->togglePause();
    EXPECT_EQ(pvtest::control<QPushButton>(window, "PauseSendButton")->text(), u("再開"));
    QElapsedTimer t;
    t.start();
    while (!statuses.join('\n').contains(u("一時停止中")) && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(statuses.join('\n').contains(u("一時停止中")));
    const int sentWhilePaused = int(QDir(rec.path()).entryList({"*.eml"}).size());
    EXPECT_LE(sentWhilePaused, 1);
    prompt.answers.enqueue(Answer::Yes);
    sending->cancelRun();
    const QString asked = prompt.texts().last();
    EXPECT_TRUE(asked.startsWith(u("送信を中止しますか？"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(
        u("送信済み %1 件、不明 0 件、未送信 %2 件").arg(sentWhilePaused).arg(2 - sentWhilePaused)))
        << asked.toStdString();
    const pv::send::RunReport r = waitForRun();
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(int(QDir(rec.path()).entryList({"*.eml"}).size()), sentWhilePaused);
    EXPECT_TRUE(r.messageText().contains(u("未送信"))) << r.messageText().toStdString();
    qunsetenv("PV_FAKE_SENDMAIL_DIR");
}

// Before a run the page asks about duplicate addresses and lists every substitution; No to
// the substitutions sends nothing.
TEST_F(SendingPageTest, DuplicateAndSubstitutionQuestionsComeBeforeAnything) {
    QTemporaryDir rec;
    qputenv("PV_FAKE_SENDMAIL_DIR", rec.path().toUtf8());
    pvtest::control<QLineEdit>(window, "SendmailPath")->setText(PV_SEND_TEST_DIR "/fake-sendmail");
    pvtest::control<QRadioButton>(window, "RadioGroup1Item0")->setChecked(true);
    pvtest::control<QLineEdit>(window, "Edit14")->setText(u("件名"));
    editor->setPlainText(u("[$ToName] 様\nｶﾞｲﾄﾞ🎅"));
    list->item(1)->setText(u("A@example.jp"));
    list->item(1)->setCheckState(Qt::Checked);
    prompt.answers.enqueue(Answer::Yes); // the run's confirmation
    prompt.answers.enqueue(Answer::Yes); // duplicates: once
    prompt.answers.enqueue(Answer::No);  // substitutions: do not send
    sending->startMailerRun();
    EXPECT_FALSE(sending->running());
    const QStringList asked = prompt.texts();
    ASSERT_EQ(asked.size(), 3) << asked.join("\n---\n").toStdString();
    EXPECT_TRUE(asked[1].contains(u("a@example.jp (1行目, 2行目)"))) << asked[1].toStdString();
    EXPECT_TRUE(asked[2].contains(u("1行目 a@example.jp (ISO-2022-JP): 🎅 → ?, ｶﾞ → ガ")))
        << asked[2].toStdString();
    EXPECT_TRUE(QDir(rec.path()).entryList({"*.eml"}).isEmpty());
    qunsetenv("PV_FAKE_SENDMAIL_DIR");
}
