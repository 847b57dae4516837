// The bulk import dialog: Thunderbird folders offered as starting points, an mbox chosen
// through the prompt and imported with its summary and log, and a cancelled run that keeps
// every message it committed.
#include "app/bulkimport/BulkImportDialog.h"
#include "Controls.h"
#include "PartTestContext.h"
#include "ScriptedPrompt.h"
#include "core/store/Schema.h"
#include "core/store/Statement.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv::bulkimport;

namespace {

// Makes the parent folders first, so a test can name a deep path in one call. The ASSERT leaves
// only this helper: the test goes on after a failed open, with the failure recorded. The bytes
// reach the disk when f is destroyed on return, so the file is complete before an import starts.
void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Builds an mbox with count messages whose IDs run from w0 to w(count-1), so no two of them can be
// taken for the same message. The body line is quoted as >From because a bare From at the start of
// a line would read as the beginning of another message.
QByteArray mailbox(int count) {
    QByteArray box;
    for (int n = 0; n < count; ++n)
        box += "From - Mon Jan  1 00:00:00 2024\nX-Mozilla-Status: 0001\nMessage-ID: <w" +
               QByteArray::number(n) +
               "@example.com>\nDate: Mon, 1 Jun 2020 10:00:00 +0900\n"
               "From: a@example.com\nSubject: s\n\n>From the body\n\n";
    return box;
}

// Gives each test its own database, data folder and home folder under one temporary directory,
// with the dialog built on top. Tests drive the dialog through its named child widgets and read
// the result from the summary, the database, the status text and the count of imported calls.
class BulkImportWindow : public ::testing::Test {
protected:
    // The order matters: the database file has to exist before the session connects to it, and the
    // context and hooks are filled in before the dialog receives them. An ASSERT that fails here
    // skips the test body.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_params.path = m_dir.filePath(QStringLiteral("test.fdb"));
        ASSERT_TRUE(pv::store::createDatabaseFile(m_params.path).ok());
        m_action = new QAction(kBulkImportCaption, &m_window);
        m_action->setObjectName(QStringLiteral("BulkImport"));
        BulkImportControls c;
        c.window = &m_window;
        c.action = m_action;
        BulkImportHooks h;
        ASSERT_TRUE(m_context.sessionInUse.connectTo(m_params).ok());
        m_context.data = m_dir.filePath(QStringLiteral("data"));
        // Only text for panel 2 is kept, so messages to other panels cannot overwrite what the
        // tests compare.
        m_context.onStatus = [this](int panel, const QString& t) {
            if (panel == 2) m_statusText = t;
        };
        // The home folder lies inside the temporary directory, so the starting points offered do
        // not depend on the mail profiles of whoever runs the tests.
        h.homeFolder = [this] { return m_dir.filePath(QStringLiteral("home")); };
        h.imported = [this] { ++m_imported; };
        m_dialog = new BulkImportDialog(c, m_context, std::move(h));
    }
    // The dialog goes before the fixture's members, which its hooks reach through this. After a
    // failed SetUp the pointer may still be null, and deleting that does nothing.
    void TearDown() override { delete m_dialog; }

    // Counts over a connection of its own instead of the session the dialog was given. If the
    // query gives no row the result is -1, which cannot be mistaken for an empty table.
    qint64 rows() {
        pv::store::Connection conn(m_params);
        auto tx = conn.begin();
        auto s = pv::store::Statement::prepare(
            *tx, QStringLiteral("select count(*) from Message_IdxTbl"));
        auto c = s->open();
        return c && c->next().value() ? c->integer(0) : -1;
    }
    // Runs the event loop in slices of at most 20 ms until done holds or ms has passed, since the
    // dialog needs events delivered to report progress and finish. The last call to done decides
    // the result, so a condition met in the final slice still counts.
    bool waitUntil(const std::function<bool()>& done, int ms = 60000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // Returns null when no child has both that object name and the type W. Callers use the result
    // at once, so renaming a widget in the dialog means changing the name here too.
    template <typename W> W* find(const char* name) {
        return m_dialog->findChild<W*>(QString::fromLatin1(name));
    }

    QTemporaryDir m_dir;
    pv::store::ConnectionParams m_params;
    QWidget m_window;
    QAction* m_action = nullptr;
    BulkImportDialog* m_dialog = nullptr;
    pvtest::PartTestContext m_context;
    QString m_statusText;
    int m_imported = 0;
};

TEST_F(BulkImportWindow, ThunderbirdFoldersAreOfferedAndAChosenMboxIsImported) {
    const QString account =
        m_dir.filePath(QStringLiteral("home/.thunderbird/ab12.default/Mail/Local Folders"));
    writeAll(account + "/Inbox", mailbox(3));
    // The .msf index next to the mailbox must not add a starting point or a message: one folder is
    // offered and three messages are stored.
    writeAll(account + "/Inbox.msf", "// mork\n");
    m_action->trigger();
    ASSERT_TRUE(m_dialog->isVisible());
    auto* points = find<QListWidget>("BulkImportStartPoints");
    ASSERT_EQ(points->count(), 1);
    EXPECT_EQ(points->item(0)->text(), account);
    points->setCurrentRow(0);
    EXPECT_EQ(find<QLineEdit>("BulkImportPath")->text(), account);

    pvtest::ScriptedPrompt prompt;
    pvtest::ScopedPrompt scoped(&prompt);
    // The answer is queued before the click because the button asks for the path while click is
    // still running.
    prompt.paths.enqueue(account + "/Inbox");
    find<QPushButton>("BulkImportChooseMbox")->click();
    EXPECT_EQ(find<QLineEdit>("BulkImportPath")->text(), account + "/Inbox");
    find<QPushButton>("BulkImportStart")->click();
    // The import is still going when click returns, so the button states can be checked here and
    // the results only after the wait.
    ASSERT_TRUE(m_dialog->running());
    EXPECT_FALSE(find<QPushButton>("BulkImportStart")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("BulkImportCancel")->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !m_dialog->running(); }));

    ASSERT_TRUE(m_dialog->lastSummary().has_value());
    EXPECT_EQ(m_dialog->lastSummary()->counts.stored, 3);
    EXPECT_EQ(rows(), 3);
    const QString shown = find<QPlainTextEdit>("BulkImportSummary")->toPlainText();
    EXPECT_TRUE(
        shown.startsWith(QStringLiteral("新規 3 件、更新 0 件、変更なし 0 件、取り込めなかったもの "
                                        "0 件、対象外の項目 0 件")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("ログ: ") +
                               m_dir.filePath(QStringLiteral("data/import.log"))));
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("data/import.log"))));
    EXPECT_EQ(m_statusText, QStringLiteral("一括取り込みが完了しました"));
    EXPECT_EQ(m_imported, 1);
    EXPECT_TRUE(prompt.texts().contains(
        QStringLiteral("取り込む mbox ファイルまたは Outlook データファイルを選んでください")));

    // Again: every message unchanged, nothing written.
    find<QPushButton>("BulkImportStart")->click();
    ASSERT_TRUE(waitUntil([&] { return !m_dialog->running(); }));
    EXPECT_EQ(m_dialog->lastSummary()->counts.unchanged, 3);
    // Still 1 from the first run: a run that leaves every message unchanged does not call the
    // imported hook.
    EXPECT_EQ(m_imported, 1);
}

// An Outlook data file chosen through the file filter: every item stored, the folders named,
// and a second import that finds them all unchanged.
TEST_F(BulkImportWindow, AnOutlookDataFileIsChosenAndImported) {
    const QString pst = QStringLiteral(PV_CORPORA_DIR "/pst/dist-list.pst");
    // Without the corpus file the test is skipped, not failed, so a checkout lacking it still
    // passes.
    if (!QFile::exists(pst)) GTEST_SKIP() << "corpus file pst/dist-list.pst not present";
    m_action->trigger();
    pvtest::ScriptedPrompt prompt;
    pvtest::ScopedPrompt scoped(&prompt);
    prompt.paths.enqueue(pst);
    find<QPushButton>("BulkImportChooseMbox")->click();
    EXPECT_TRUE(prompt.lastFilter.contains(QStringLiteral("Outlook データファイル (*.pst *.ost)")))
        << prompt.lastFilter.toStdString();
    find<QPushButton>("BulkImportStart")->click();
    ASSERT_TRUE(waitUntil([&] { return !m_dialog->running(); }));
    ASSERT_TRUE(m_dialog->lastSummary().has_value());
    EXPECT_EQ(m_dialog->lastSummary()->counts.stored, 3);
    EXPECT_EQ(rows(), 3);
    const QString shown = find<QPlainTextEdit>("BulkImportSummary")->toPlainText();
    // Each line is looked for on its own, so their order in the summary is not checked. The three
    // stored items and the one left out are counted apart, which is why the first line ends with
    // 1.
    for (const QString& line :
         {QStringLiteral(
              "新規 3 件、更新 0 件、変更なし 0 件、取り込めなかったもの 0 件、対象外の"
              "項目 1 件"),
          QStringLiteral("Message-ID なし: 3 件 (内容から作った ID で保存)"),
          QStringLiteral("フォルダー %1 の Top of Personal Folders/Contacts: 2 件").arg(pst),
          QStringLiteral("取り込みませんでした: %1 (Freebusy Data の 4 件目): Outlookの内部データ"
                         "(メッセージではありません)")
              .arg(pst)})
        EXPECT_TRUE(shown.contains(line)) << shown.toStdString();

    // These items have no Message-ID, so finding them unchanged requires that the ID made from the
    // content comes out the same on both runs.
    find<QPushButton>("BulkImportStart")->click();
    ASSERT_TRUE(waitUntil([&] { return !m_dialog->running(); }));
    EXPECT_EQ(m_dialog->lastSummary()->counts.unchanged, 3);
    EXPECT_EQ(m_dialog->lastSummary()->counts.stored + m_dialog->lastSummary()->counts.updated, 0);
}

TEST_F(BulkImportWindow, CancelStopsBetweenMessagesAndKeepsWhatWasCommitted) {
    const QString box = m_dir.filePath(QStringLiteral("big"));
    // The box is large so that the run is still going when the cancel arrives. A small one could
    // finish first.
    writeAll(box, mailbox(4000));
    m_dialog->openDialog();
    find<QLineEdit>("BulkImportPath")->setText(box);
    find<QPushButton>("BulkImportStart")->click();
    ASSERT_TRUE(m_dialog->running());
    // Once the first messages are reported, cancel.
    ASSERT_TRUE(waitUntil([&] {
        // The rate in 件/秒 appears once progress is reported. The second condition ends the wait if
        // the run finishes early, and the check of cancelled below then gives the reason.
        return find<QLabel>("BulkImportStatus")->text().contains(QStringLiteral("件/秒")) ||
               !m_dialog->running();
    }));
    find<QPushButton>("BulkImportCancel")->click();
    ASSERT_TRUE(waitUntil([&] { return !m_dialog->running(); }));
    const auto& s = *m_dialog->lastSummary();
    ASSERT_TRUE(s.cancelled) << "the import ended before the cancel";
    EXPECT_LT(s.counts.stored, 4000);
    // The summary and the table must agree: a message counted as stored but rolled back by the
    // cancel would make them differ.
    EXPECT_EQ(rows(), s.counts.stored);
    EXPECT_TRUE(find<QPlainTextEdit>("BulkImportSummary")
                    ->toPlainText()
                    .contains(QStringLiteral("中止しました: 保存 %1、更新 0、変更なし 0、未処理 ")
                                  .arg(s.counts.stored)));
    EXPECT_EQ(m_statusText, QStringLiteral("一括取り込みを中止しました"));

    // The rest comes in on the next run; what was committed is unchanged.
    const qint64 first = s.counts.stored;
    // The earlier count was copied into first because lastSummary describes the new run from here
    // on. If 500 messages were kept, this run must report 500 unchanged and 3500 stored.
    find<QPushButton>("BulkImportStart")->click();
    // Nearly the whole box may be left to store, hence four minutes instead of the usual one.
    ASSERT_TRUE(waitUntil([&] { return !m_dialog->running(); }, 240000));
    EXPECT_EQ(m_dialog->lastSummary()->counts.unchanged, first);
    EXPECT_EQ(m_dialog->lastSummary()->counts.stored, 4000 - first);
}

TEST_F(BulkImportWindow, StartWithoutAPathOrWithAMissingOneSaysWhy) {
    pvtest::ScriptedPrompt prompt;
    pvtest::ScopedPrompt scoped(&prompt);
    m_dialog->openDialog();
    find<QPushButton>("BulkImportStart")->click();
    find<QLineEdit>("BulkImportPath")->setText(m_dir.filePath(QStringLiteral("nothing")));
    find<QPushButton>("BulkImportStart")->click();
    // Comparing the whole list checks the order too, and that each click gave exactly one message.
    EXPECT_EQ(prompt.texts(),
              (QStringList{QStringLiteral("取り込むフォルダーまたはファイルを選んでください"),
                           QStringLiteral("ファイルまたはフォルダーがありません: ") +
                               m_dir.filePath(QStringLiteral("nothing"))}));
    EXPECT_FALSE(m_dialog->running());
}

} // namespace
