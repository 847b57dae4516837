// The dialog "DB設定" and the connection check of the page "DB File処理" in the main window
// under the offscreen platform, over real embedded databases, with scripted prompt answers.
#include "OffscreenApplication.h"
#include "Screenshot.h"
#include "ScriptedPrompt.h"
#include "WholeWindowTest.h"
#include "WindowTestCommon.h"
#include "WindowTestFolders.h"
#include "app/MainWindow.h"
#include "app/dbsettings/DatabaseCheckPanel.h"
#include "app/dbsettings/DatabaseSettingsDialog.h"
#include "app/prompt/Prompt.h"
#include "core/dbsettings/DatabaseSwitch.h"
#include "core/dbsettings/PathHistory.h"
#include "core/dbsettings/ServicesFile.h"
#include "core/store/Schema.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <unistd.h>

using namespace pv::app;
using namespace pv::dbsettings;
using namespace pv::dbsettings_ui;
using pvtest::ScriptedPrompt;

// Runs the settings dialog and the connection check against real embedded database files and
// watches what a switch must move together: the saved path, the window title, the open connection
// and the lock on the database folder. A switch that succeeds moves them all, while one that is
// refused or answered No has to leave them as they were. Prompts are answered from a queue, so
// answers are put in before the click that asks for them. A child process can play a second copy
// of the program that holds a folder.
class DatabaseSettingsWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<pvtest::WindowTestFolders> m_folders;
    ScriptedPrompt m_prompt;
    // A member and not a local, so that cleanup can end the process even when a check has left the
    // test function early.
    QProcess m_holder;

    // Creates the file at the first call and gives the same path afterwards, so a test can use it
    // both as input and as the expected value.
    QString otherDatabase() {
        QDir().mkpath(m_folders->path("other"));
        const QString path = m_folders->path("other/Other.fdb");
        // QVERIFY leaves the enclosing function with a plain return, which a function returning
        // QString does not allow; the lambda gives it a void one. A failure is recorded, but the
        // path is still returned.
        if (!QFile::exists(path)) [&] { QVERIFY(pv::store::createDatabaseFile(path).ok()); }();
        return path;
    }

private slots:
    void init() {
        QVERIFY2(pvtest::startWholeWindowTest(m_folders, m_prompt,
                                              QStringLiteral("test_appdbsettings.ini")),
                 qPrintable(m_folders->error()));
    }
    void cleanup() {
        setPrompt(nullptr);
        if (m_holder.state() != QProcess::NotRunning) {
            // The child would otherwise sleep on for up to a minute. Waiting for its end keeps it
            // from running into the next test.
            m_holder.kill();
            m_holder.waitForFinished();
        }
    }

    void okWithoutChangesKeepsConnectionAndLock() {
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        QVERIFY(db.isOpen());
        QVERIFY(w.session().locked());
        // Compared again after OK: an unchanged target must not release the folder and lock it
        // anew, as another copy could take it in between.
        const int handle = w.session().lockHandle();
        const QString caption = w.windowTitle();
        TDBSetFrm dialog(&w, w.partContext(), w.databaseHooks());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("DB設定"));
        QCOMPARE(dialog.ComboBox1->currentText(), w.session().settings().Ldb_Path1);
        // The database made at the first start is in the history.
        QCOMPARE(dialog.ComboBox1->itemText(0), w.session().settings().Ldb_Path1);
        // click() runs the whole OK handling before it returns, so the outcome and the history
        // file can be checked straight away.
        dialog.BitBtn3->click();
        QCOMPARE(dialog.lastOutcome(), SwitchKind::Unchanged);
        QVERIFY(db.isOpen());
        QCOMPARE(w.session().lockHandle(), handle);
        QCOMPARE(w.windowTitle(), caption);
        QVERIFY(m_prompt.shown.isEmpty());
        // The closing dialog wrote the history.
        QVERIFY(QFile::exists(QDir(w.session().store().MyAppDataPath).filePath(kPathHistoryFile)));
    }

    void switchToAnotherDatabaseAndBack() {
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        const QString first = w.session().settings().Ldb_Path1;
        const QString other = otherDatabase();
        {
            TDBSetFrm dialog(&w, w.partContext(), w.databaseHooks());
            dialog.ComboBox1->setEditText(other);
            dialog.BitBtn3->click();
            QCOMPARE(dialog.lastOutcome(), SwitchKind::Switched);
        }
        QCOMPARE(w.session().settings().Ldb_Path1, other);
        // The title carries the file name alone, without the folder "other".
        QCOMPARE(w.windowTitle(), QStringLiteral("Postvault管理 -- Other.fdb"));
        QCOMPARE(db.params().path, other);
        // The lock file moves with the database: it appears in the new folder and is gone from the
        // old one. The way back below checks the same in reverse.
        QVERIFY(QFile::exists(m_folders->path("other/Semafore")));
        QVERIFY(!QFile::exists(QFileInfo(first).absolutePath() + "/Semafore"));
        // Puts a mark in the other database, so that the count of 0 after the return proves the
        // first one is open again and not merely named in the parameters.
        QVERIFY(dbtest::storeOne(db, m_folders->root(), "<in-other@x>"));
        {
            TDBSetFrm dialog(&w, w.partContext(), w.databaseHooks());
            QCOMPARE(dialog.ComboBox1->itemText(0), other); // the history, newest first
            dialog.ComboBox1->setEditText(first);
            dialog.BitBtn3->click();
        }
        QCOMPARE(db.params().path, first);
        QCOMPARE(dbtest::countMessages(db), 0);
        QVERIFY(QFile::exists(QFileInfo(first).absolutePath() + "/Semafore"));
        QVERIFY(!QFile::exists(m_folders->path("other/Semafore")));
    }

    void heldFolderPutsEverythingBack() {
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        const QString first = w.session().settings().Ldb_Path1;
        const QString other = otherDatabase();
        // Another copy of the program holds the other folder.
        m_holder.start("flock",
                       {"-x", m_folders->path("other/Semafore"), "-c", "echo held; sleep 60"});
        // flock runs its command once it has the lock, so the word "held" means that the folder is
        // taken. Without this wait the dialog could lock it first and the switch would succeed.
        QVERIFY(m_holder.waitForReadyRead(10000));
        const QString caption = w.windowTitle();
        TDBSetFrm dialog(&w, w.partContext(), w.databaseHooks());
        dialog.ComboBox1->setEditText(other);
        dialog.BitBtn3->click();
        QCOMPARE(dialog.lastOutcome(), SwitchKind::LockRefused);
        QCOMPARE(m_prompt.texts(), QStringList{kLockRefused});
        QCOMPARE(w.session().settings().Ldb_Path1, first);
        // The dialog puts its own box back as well, so a second OK would not ask for the refused
        // path again.
        QCOMPARE(dialog.ComboBox1->currentText(), first);
        QCOMPARE(w.windowTitle(), caption);
        // The old folder has to be locked again, not just named in the settings; the store below
        // then shows that its connection works too.
        QVERIFY(w.session().locked());
        // The next store lands in the old database.
        QVERIFY(dbtest::storeOne(db, m_folders->root(), "<kept@x>"));
        QCOMPARE(db.params().path, first);
        QCOMPARE(dbtest::countMessages(db), 1);
    }

    void servicesRegistration() {
        TFrmPostvault w;
        pvtest::startDatabase(w);
        const QString services =
            pvtest::writeFile(m_folders->path("services"), "ssh 22/tcp\n#gds_db 3050/tcp\n");
        auto hooks = w.databaseHooks();
        // Points the dialog at a file in the test folder, so the services file of the machine is
        // not touched. The path is captured by value, as the hook may be called at any time later.
        hooks.servicesPath = [services] { return services; };
        TDBSetFrm dialog(&w, w.partContext(), hooks);
        // A child of a window that was not shown reports itself as invisible, so without show()
        // the check for the hidden button further down would prove nothing.
        dialog.show();
        QCOMPARE(dialog.Label4->text(), kServiceClickToRegister);
        QVERIFY(dialog.Button1->isVisible());
        QVERIFY(!saveScreenshot(&dialog, QStringLiteral("dbsettings-dialog")).isEmpty());
        dialog.Button1->click();
        QCOMPARE(dialog.Label4->text(), kServiceRegisteredNow);
        QVERIFY(!dialog.Button1->isVisible());
        // The "#gds_db" line is a comment and does not count as registered. Both old lines stay as
        // they are, and the new one is added after them.
        QCOMPARE(pvtest::readFile(services),
                 "ssh 22/tcp\n#gds_db 3050/tcp\n" + kServicesLine + "\n");

        // A file that cannot be written: the message, the file unchanged.
        const QString locked = ::geteuid() == 0
                                   ? QStringLiteral("/proc/version")
                                   : pvtest::writeFile(m_folders->path("ro"), "ssh 22/tcp\n");
        // Permission bits do not stop root, so for root the path is /proc/version, which cannot be
        // written at all. For other users read permission alone makes the write fail.
        if (::geteuid() != 0) QFile::setPermissions(locked, QFile::ReadOwner);
        hooks.servicesPath = [locked] { return locked; };
        // The first dialog was built with the earlier hooks, so the changed path needs a dialog of
        // its own.
        TDBSetFrm second(&w, w.partContext(), hooks);
        second.show();
        QCOMPARE(second.Label4->text(), kServiceClickToRegister);
        second.Button1->click();
        QCOMPARE(m_prompt.texts().last(), kServicesNeedAdmin);
        dialog.reject();
        second.reject();
    }

    void connectionCheckWithEmptyBoxesChangesNothing() {
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        const QString first = w.session().settings().Ldb_Path1;
        const QString caption = w.windowTitle();
        DatabaseCheckPanel* panel = w.databaseCheckPanel();
        QVERIFY(panel);
        panel->Button19->click();
        QCOMPARE(m_prompt.texts(), QStringList{kCheckNg});
        QCOMPARE(w.session().settings().Ldb_Path1, first);
        QCOMPARE(w.windowTitle(), caption);
        QVERIFY(db.isOpen());
        // A failed check must leave the button usable, or the user could not correct the boxes and
        // try again.
        QVERIFY(panel->Button19->isEnabled());
        // A working target answered No: still nothing changes.
        m_prompt.shown.clear();
        // The host box stays empty, which makes the target an embedded database.
        panel->Edit10->setText(otherDatabase());
        m_prompt.answers.enqueue(Answer::No);
        panel->Button19->click();
        QCOMPARE(m_prompt.texts(), QStringList{kCheckOk + "\r\n" + kUseCheckedDatabase});
        QCOMPARE(w.session().settings().Ldb_Path1, first);
        QCOMPARE(db.params().path, first);
        // Answered Yes: the switch.
        m_prompt.answers.enqueue(Answer::Yes);
        // The same target as before, still in the boxes; only the answer differs, so the switch
        // comes from the Yes and not from the check.
        panel->Button19->click();
        QCOMPARE(db.params().path, otherDatabase());
        QCOMPARE(w.session().settings().Ldb_Path1, otherDatabase());
    }
};

PV_WINDOW_TEST_MAIN(DatabaseSettingsWindowTest)
#include "DatabaseSettingsWindowTest.moc"
