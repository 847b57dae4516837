// The window with real copies of the program beside it: a second copy started with a mail
// file hands it to this one, and a theme change restarts the real program, which connects
// to the database this window had open. Each run has its own channel folder, data folders
// and lock folder; a run that cannot have them says so to ctest as a skip.
#include "OffscreenApplication.h"
#include "ScriptedPrompt.h"
#include "WholeWindowTest.h"

#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "core/message/EmlReader.h"
#include "core/settings/IniFile.h"
#include "core/shell/CleanLaunch.h"
#include "core/shell/InstanceGuard.h"
#include "core/store/DatabaseCheck.h"
#include "core/store/MessageStore.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace pv::app;
using pvtest::ScriptedPrompt;

namespace {

QString readCaption(const QString& folder) {
    QFile f(folder + QStringLiteral("/$FormTitle.txt"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).trimmed();
}

bool processAlive(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class RealCopiesTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedPrompt m_prompt;
    QString user() const { return m_dir->filePath(QStringLiteral("user")); }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pvrc-XXXXXX"));
        QVERIFY(m_dir->isValid());
        // This run's own channel folder (0700, as a runtime folder is), data and lock folders,
        // inherited by the copies it starts.
        const QString runtime = m_dir->filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString folder = m_dir->filePath(QLatin1String(name));
            QDir().mkpath(folder);
            qputenv(name, QFile::encodeName(folder));
        }
        qputenv("POSTVAULT_USER_DATA_DIR", QFile::encodeName(user()));
        qputenv("POSTVAULT_COMMON_DATA_DIR", QFile::encodeName(m_dir->filePath("common")));
        qputenv("POSTVAULT_EXE_DIR", QFile::encodeName(m_dir->filePath("exe")));
        m_prompt = ScriptedPrompt();
        setPrompt(&m_prompt);
    }
    void cleanup() { setPrompt(nullptr); }

    void secondCopyHandsItsMailToTheFirst() {
        TFrmPostvault w;
        w.show();
        w.showMinimized();
        // The channel the real program uses for this user and this run.
        pv::shell::InstanceGuard guard(pv::shell::instanceTokenName(QStringLiteral("postvault")));
        if (guard.tokenName().isEmpty()) QSKIP("no private folder for the instance channel");
        if (guard.otherRunning()) QSKIP("another postvault answers on this run's channel");
        QVERIFY(guard.add());
        QVERIFY(guard.tokenName().startsWith(m_dir->path()));
        QStringList opened;
        guard.setOpenHandler([&](const QString& path) {
            opened << path;
            w.showNormal();
            w.openFileFromCommandLine(path);
            return true;
        });
        const QString mail = m_dir->filePath(QStringLiteral("Helpdesk/inquiry.eml"));
        QDir().mkpath(QFileInfo(mail).path());
        QVERIFY(QFile::copy(QStringLiteral(PV_FIXTURES_DIR "/store/first.eml"), mail));

        QProcess second;
        second.start(QStringLiteral(PV_POSTVAULT_EXE), {mail});
        QVERIFY(second.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
        QCOMPARE(second.exitCode(), 0);
        // The path is a mail file, not a help request, and the running copy shows it.
        QCOMPARE(opened, QStringList{mail});
        QVERIFY(!w.isMinimized());
        QTRY_COMPARE(w.record().Message_Subject, QStringLiteral("件名テスト"));
        QVERIFY(m_prompt.shown.isEmpty());
        w.close();
    }

    void themeChangeRestartsTheRealProgramWhichConnects() {
        qint64 pid = -1;
        // A copy left running by a failed check is ended with the test.
        const std::unique_ptr<qint64, void (*)(qint64*)> reaper(&pid, [](qint64* p) {
            if (processAlive(*p)) ::kill(pid_t(*p), SIGKILL);
        });
        {
            TFrmPostvault w;
            pv::store::Connection& conn = pvtest::startDatabase(w);
            w.show();
            const QString db = user() + QStringLiteral("/Postvault.fdb");
            QCOMPARE(w.session().settings().Ldb_Path1, db);
            QVERIFY(conn.isOpen());
            QFile::remove(user() + QStringLiteral("/$FormTitle.txt"));
            TFrmPostvault::setRestartLauncher(
                [&pid] { pid = pv::shell::startCleanCopy(QStringLiteral(PV_POSTVAULT_EXE)); });
            m_prompt.answers.enqueue(pvtest::Answer::Yes);
            w.chooseStyle(2);
            TFrmPostvault::setRestartLauncher({});
            QVERIFY(pid > 0);
            QVERIFY(!conn.isOpen()); // detached before the new copy started
        }
        // The new copy connects: its caption names the database.
        QTRY_COMPARE_WITH_TIMEOUT(readCaption(user()),
                                  QStringLiteral("Postvault管理 -- Postvault.fdb"), 30000);
        ::kill(pid_t(pid), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 30000);
        // The closing copy wrote the new theme (its settings file is named after this test
        // program), the new copy its own settings at its close.
        const auto ini =
            pv::settings::IniFile::open(user() + QStringLiteral("/test_real_copies.ini"));
        QVERIFY(ini.ok());
        QCOMPARE(ini->readInteger(u"Condition", u"Theme", -1), 2);
        QVERIFY(QFileInfo::exists(user() + QStringLiteral("/postvault.ini")));

        // The database is whole and takes a message.
        pv::store::ConnectionParams p;
        p.path = user() + QStringLiteral("/Postvault.fdb");
        pv::store::Connection conn(p);
        QVERIFY(conn.open().ok());
        const auto mail = pv::message::readEml(QStringLiteral(PV_FIXTURES_DIR "/store/first.eml"));
        QVERIFY(mail.opened);
        const auto report = pv::store::DBUpdateExecute(conn, mail.record, {});
        QVERIFY2(report.result.ok(), qPrintable(report.message));
        QCOMPARE(pv::store::storedMessageCount(conn).value(), qint64(1));
    }
};

PV_WINDOW_TEST_MAIN(RealCopiesTest)
#include "RealCopiesTest.moc"
