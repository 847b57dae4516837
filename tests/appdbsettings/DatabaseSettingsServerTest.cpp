// From the embedded database to a database on the Firebird server of the store_fbserver
// fixture and back, through the dialog "DB設定": stores and the list follow the settings.
#include "FbServerFixture.h"
#include "OffscreenApplication.h"
#include "ScriptedPrompt.h"
#include "WholeWindowTest.h"
#include "WindowTestCommon.h"
#include "WindowTestFolders.h"
#include "app/MainWindow.h"
#include "app/dbsettings/DatabaseCheckPanel.h"
#include "app/dbsettings/DatabaseSettingsDialog.h"
#include "app/prompt/Prompt.h"
#include "app/storedlist/StoredListPresenter.h"
#include "core/dbsettings/DatabaseSwitch.h"
#include "core/dbsettings/ServerPassword.h"
#include "core/secret/SecretStore.h"
#include "core/store/Schema.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <unistd.h>

using namespace pv::app;
using namespace pv::dbsettings;
using namespace pv::dbsettings_ui;
using pvtest::ScriptedPrompt;

// Drives one main window from its embedded database to a server database and back, checking after
// each dialog run that the connection, the settings, the kept password and the list agree. The
// fixture's directory, port and password are read once; folders and scripted prompt are set up
// before the test function. Its steps build on each other: the message stored locally is counted
// at the end, and the connection check relies on the password the first switch kept.
class DatabaseSettingsServerTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<pvtest::WindowTestFolders> m_folders;
    ScriptedPrompt m_prompt;
    QString m_serverDir;
    int m_port = 0;
    QString m_password;

private slots:
    void initTestCase() {
        const auto server = pvtest::fbServerFixture();
        // A skip inside initTestCase skips the test functions of the class too, so a machine
        // without the fixture reports a skip and no failure.
        if (!server) QSKIP(pvtest::kNoFbServerFixture);
        m_serverDir = server->dir;
        m_port = server->port;
        QVERIFY(m_port > 0);
        // Copied before the variable is unset below, so the test still has the text to type into
        // the dialog and to compare with the kept one.
        m_password = server->password;
        // The password comes from the dialog and the Secret Service, not the environment.
        qunsetenv("PV_DB_PASSWORD");
    }
    void init() {
        QVERIFY2(pvtest::startWholeWindowTest(m_folders, m_prompt,
                                              QStringLiteral("test_appdbsettings_server.ini")),
                 qPrintable(m_folders->error()));
    }
    // QtTest calls this after a failed check as well, so the global prompt does not go on pointing
    // at m_prompt.
    void cleanup() { setPrompt(nullptr); }

    void embeddedToServerAndBack() {
        TFrmPostvault w;
        // The window keeps one Connection object through the switches and only its parameters
        // change, so this reference serves for both databases.
        pv::store::Connection& db = pvtest::startDatabase(w);
        const QString first = w.session().settings().Ldb_Path1;
        const QString host = QStringLiteral("127.0.0.1/%1").arg(m_port);
        const QString serverDb =
            QStringLiteral("%1/data/window-%2.fdb").arg(m_serverDir).arg(::getpid());
        {
            // The dialog switches to a database that exists, so it is created here first. The
            // block ends this connection before the window makes its own.
            pv::store::Connection make(
                paramsForChoice({host, serverDb}, "SYSDBA",
                                std::make_shared<pv::store::FixedPasswordSource>(m_password)));
            QVERIFY(pv::store::createDatabase(make).ok());
        }
        QVERIFY(dbtest::storeOne(db, m_folders->root(), "<local@x>"));
        {
            TDBSetFrm dialog(&w, w.partContext(), w.databaseHooks());
            dialog.Edit1->setText(host);
            dialog.ComboBox1->setEditText(serverDb);
            dialog.EditUser->setText("SYSDBA");
            dialog.EditPassword->setText(m_password);
            dialog.BitBtn3->click();
            QCOMPARE(dialog.lastOutcome(), SwitchKind::Switched);
            // The box is emptied once the password has been used, so the dialog does not go on
            // holding it.
            QVERIFY(dialog.EditPassword->text().isEmpty());
        }
        QVERIFY2(m_prompt.shown.isEmpty(), qPrintable(m_prompt.texts().join('|')));
        // Kept in the Secret Service, never in the settings.
        auto kept = pv::secret::lookupSecret(kSecretService, passwordAccount("SYSDBA", host));
        if (!kept.ok()) QFAIL(qPrintable(kept.error()));
        // A missing entry becomes an empty text here and fails the comparison; an error of the
        // lookup itself was reported one line earlier.
        QCOMPARE(QString::fromUtf8(kept->value_or(QByteArray())), m_password);
        QCOMPARE(w.session().settings().Ldb_User1, QStringLiteral("SYSDBA"));
        // The connection check of the server target, with the kept password, says OK
        // (answered No: nothing changes).
        m_prompt.answers.enqueue(Answer::No);
        w.databaseCheckPanel()->Edit9->setText(host);
        w.databaseCheckPanel()->Edit10->setText(serverDb);
        w.databaseCheckPanel()->Button19->click();
        QCOMPARE(m_prompt.texts(), QStringList{kCheckOk + "\r\n" + kUseCheckedDatabase});
        QVERIFY(!db.params().embedded());
        m_prompt.shown.clear();
        // The same server database with another password connects again with it.
        {
            // Only the password is typed: host, path and user come from the settings the first
            // switch saved.
            TDBSetFrm dialog(&w, w.partContext(), w.databaseHooks());
            dialog.EditPassword->setText(QStringLiteral("wrong"));
            dialog.BitBtn3->click();
            QCOMPARE(dialog.lastOutcome(), SwitchKind::ConnectFailed);
        }
        QVERIFY(m_prompt.texts().last().startsWith(kCannotConnectServer));
        // The password the server refused is not kept: the one that worked stays.
        auto stillKept = pv::secret::lookupSecret(kSecretService, passwordAccount("SYSDBA", host));
        QVERIFY(stillKept.ok());
        QCOMPARE(QString::fromUtf8(stillKept->value_or(QByteArray())), m_password);
        // There is no silent return to the old connection: after the refusal the store is closed
        // and the connect action is off until a switch succeeds.
        QVERIFY(!db.isOpen());
        QVERIFY(!w.action("DBConnect")->isEnabled());
        {
            TDBSetFrm dialog(&w, w.partContext(), w.databaseHooks());
            dialog.EditPassword->setText(m_password);
            dialog.BitBtn3->click();
            // Host and path are the same as before, yet the outcome is Switched and not Unchanged,
            // because the connection had to be made again.
            QCOMPARE(dialog.lastOutcome(), SwitchKind::Switched);
        }
        QVERIFY(db.isOpen());
        QVERIFY(w.action("DBConnect")->isEnabled());
        m_prompt.shown.clear();
        QVERIFY(!db.params().embedded());
        QCOMPARE(w.session().settings().Ldb_Host1, host);
        QVERIFY(w.windowTitle().startsWith(QStringLiteral("Postvault管理 -- 127.0.0.1/")));
        QVERIFY(!w.session().locked()); // no local folder to guard
        QVERIFY(dbtest::storeOne(db, m_folders->root(), "<server@x>"));
        w.action("DBConnect")->trigger();
        // One row, although two messages were stored in all: <local@x> stayed in the embedded
        // database, which shows that the list reads the server.
        QCOMPARE(w.storedList().model().rowCount(), 1);
        QCOMPARE(w.storedList().model().textAt(0, pv::store::ListField::MESSAGE_ID),
                 QStringLiteral("<server@x>"));

        // Back: the dialog closes the list first.
        {
            TDBSetFrm dialog(&w, w.partContext(), w.databaseHooks());
            // An empty host is what selects an embedded database; the path then names a local
            // file.
            dialog.Edit1->setText(QString());
            dialog.ComboBox1->setEditText(first);
            dialog.BitBtn3->click();
            QCOMPARE(dialog.lastOutcome(), SwitchKind::Switched);
        }
        QVERIFY(!w.storedList().listOpen());
        QVERIFY(db.params().embedded());
        QVERIFY(w.session().locked());
        // The count is 1 and not 2, since <server@x> went to the server database.
        QCOMPARE(dbtest::countMessages(db), 1); // <local@x>
    }
};

PV_WINDOW_TEST_MAIN(DatabaseSettingsServerTest)
#include "DatabaseSettingsServerTest.moc"
