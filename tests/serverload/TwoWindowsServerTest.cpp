// Two main windows (offscreen) on one database of a private Firebird server while two
// postvault-cli importers write to it: what one window stores, the other's stored list shows
// after its refresh, and it lists every message once the importers are done. Then the server
// is killed: the store and the list refresh of each window end with one Japanese message
// each and return (no window waits for a server that is gone); once it runs again, both
// windows go on without a restart.
#include "OffscreenApplication.h"
#include "ScriptedPrompt.h"
#include "TestFiles.h"
#include "WholeWindowTest.h"
#include "WindowTestFolders.h"
#include "app/MainWindow.h"
#include "app/prompt/Prompt.h"
#include "app/storedlist/StoredListPresenter.h"
#include "core/store/ConnectionRules.h"
#include "core/store/EngineErrors.h"
#include "core/store/MessageStore.h"
#include "core/store/PasswordSource.h"
#include "core/store/Schema.h"
#include "core/store/Statement.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <memory>

using namespace pv::app;
using pv::store::ListField;
using pvtest::ScriptedPrompt;

namespace {

QString fbserverTool() {
    return QStringLiteral(PV_SOURCE_DIR "/tools/fbserver");
}

bool runTool(const QString& verb, const QString& dir) {
    QProcess p;
    p.start(fbserverTool(), {verb, dir});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString readTrimmed(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

QByteArray eml(const QByteArray& id, const QByteArray& subject) {
    return "Message-Id: " + id +
           "\r\nDate: Tue, 05 Mar 2024 14:07:09 +0000\r\n"
           "From: Sender <s@example.com>\r\nTo: Me <me@example.com>\r\nSubject: " +
           subject + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nbody " + subject +
           "\r\n";
}

} // namespace

class TwoWindowsServerTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<pvtest::WindowTestFolders> m_folders;
    ScriptedPrompt m_prompt;
    QString m_serverDir;
    QString m_host;
    QString m_db;
    QString m_password;

    int countRows(pv::store::Connection& db) {
        auto tx = db.begin();
        if (!tx) return -1;
        auto s = pv::store::Statement::prepare(*tx, QStringLiteral("select count(*) from "
                                                                   "Message_IdxTbl"));
        if (!s) return -1;
        auto c = s->open();
        if (!c) return -1;
        auto row = c->next();
        if (!row || !row.value()) return -1;
        return int(c->integer(0));
    }
    int rowOf(pv::storedlist::StoredListPresenter& list, const QString& id) {
        while (list.model().canFetchMore({}))
            list.model().fetchMore({});
        for (int r = 0; r < list.model().rowCount(); ++r)
            if (list.model().textAt(r, ListField::MESSAGE_ID) == id) return r;
        return -1;
    }
    // Shows the mail in the window and runs its store action.
    void storeThrough(TFrmPostvault& w, const QString& name, const QByteArray& bytes) {
        const QString path = pvtest::writeFile(m_folders->src() + QLatin1Char('/') + name, bytes);
        w.ShowEmlMessage(path);
        w.action(QStringLiteral("DBUpdate"))->trigger();
    }
    QProcess* importer(const QString& corpusSeed) {
        auto* p = new QProcess(this);
        const QString corpus = m_folders->path("corpus-" + corpusSeed);
        QProcess gen;
        gen.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(PV_GEN_CORPUS), corpus, QStringLiteral("--count"),
                   QStringLiteral("120"), QStringLiteral("--seed"), corpusSeed,
                   QStringLiteral("--quiet")});
        if (!gen.waitForFinished(120000) || gen.exitCode() != 0) return nullptr;
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral(PV_CLI), {QStringLiteral("import"), corpus, QStringLiteral("--db"),
                                          m_db, QStringLiteral("--host"), m_host});
        return p;
    }

private slots:
    void initTestCase() {
        if (!QFile::exists(QStringLiteral(PV_GEN_CORPUS)))
            QSKIP("gen_corpus.py not found beside the repository");
        m_serverDir = QStringLiteral(PV_BINARY_DIR "/windows-fbserver");
        QVERIFY(runTool(QStringLiteral("start"), m_serverDir));
        m_host = QStringLiteral("127.0.0.1/") + readTrimmed(m_serverDir + "/port");
        m_password = readTrimmed(m_serverDir + "/password");
        m_db = m_serverDir + QStringLiteral("/data/windows.fdb");
        qputenv("PV_DB_PASSWORD", m_password.toUtf8());
        pv::store::Connection make(pv::store::connectionParamsFor(
            pv::store::ApplyConnectionSettings(m_host, m_db), QStringLiteral("SYSDBA"),
            std::make_shared<pv::store::FixedPasswordSource>(m_password)));
        QVERIFY(pv::store::createDatabase(make).ok());
    }
    void cleanupTestCase() {
        if (!m_serverDir.isEmpty()) runTool(QStringLiteral("stop"), m_serverDir);
    }
    void init() {
        QVERIFY2(pvtest::startWholeWindowTest(m_folders, m_prompt,
                                              QStringLiteral("test_serverload_windows.ini"), {},
                                              {{"MailDB", "Server", m_host},
                                               {"MailDB", "DBPath", m_db},
                                               {"MailDB", "User", "SYSDBA"}}),
                 qPrintable(m_folders->error()));
    }
    void cleanup() { setPrompt(nullptr); }

    void eachWindowListsWhatTheOtherStoredThenTheServerDies() {
        TFrmPostvault a;
        pv::store::Connection& dbA = pvtest::startDatabase(a);
        TFrmPostvault b;
        pv::store::Connection& dbB = pvtest::startDatabase(b);
        QVERIFY(dbA.isOpen());
        QVERIFY(dbB.isOpen());
        QVERIFY(!dbA.params().embedded());

        QProcess* first = importer(QStringLiteral("501"));
        QProcess* second = importer(QStringLiteral("502"));
        QVERIFY(first && second);
        b.action(QStringLiteral("DBConnect"))->trigger();
        auto& listA = a.storedList();
        auto& listB = b.storedList();
        QVERIFY(listB.listOpen());
        // While the importers write: A stores, B's refresh lists it; and the other way.
        storeThrough(a, QStringLiteral("from-a.eml"), eml("<from-a@x>", "from A"));
        QVERIFY(!a.action(QStringLiteral("DBUpdate"))->isEnabled()); // stored
        QCOMPARE(rowOf(listB, "<from-a@x>"), -1);
        listB.reloadList();
        QVERIFY(rowOf(listB, "<from-a@x>") >= 0);
        if (!listA.listOpen()) a.action(QStringLiteral("DBConnect"))->trigger();
        storeThrough(b, QStringLiteral("from-b.eml"), eml("<from-b@x>", "from B"));
        QVERIFY(!b.action(QStringLiteral("DBUpdate"))->isEnabled());
        listA.reloadList();
        QVERIFY(rowOf(listA, "<from-b@x>") >= 0);
        QVERIFY2(m_prompt.shown.isEmpty(), qPrintable(m_prompt.texts().join('|')));

        for (QProcess* p : {first, second}) {
            QVERIFY(p->waitForFinished(240000));
            QVERIFY2(p->exitCode() == 0, p->readAll().constData());
        }
        listA.reloadList();
        listB.reloadList();
        const int stored = countRows(dbA);
        QCOMPARE(stored, 242);
        for (auto* list : {&listA, &listB}) {
            auto& model = list->model();
            while (model.canFetchMore({}))
                model.fetchMore({}); // pages of rows, as the grid scrolls
            QCOMPARE(model.rowCount(), stored);
        }
        listB.setCurrentRow(rowOf(listB, "<from-a@x>"));
        listB.DispMsgDatExecute();
        QCOMPARE(b.record().Message_Subject, QStringLiteral("from A"));

        // The server dies: each window's next store and refresh say so once and return.
        QVERIFY(runTool(QStringLiteral("kill"), m_serverDir));
        m_prompt.shown.clear();
        QElapsedTimer clock;
        clock.start();
        storeThrough(a, QStringLiteral("late-a.eml"), eml("<late-a@x>", "late A"));
        listB.reloadList();
        QVERIFY2(clock.elapsed() < 60000, "a window waited for the dead server");
        const QStringList texts = m_prompt.texts();
        QCOMPARE(texts.size(), 2);
        // Lost, or (attaching again at once) out of reach: either way said so, in Japanese.
        for (const QString& t : texts)
            QVERIFY2(t.contains(pv::store::kServerConnectionLost) ||
                         t.contains(pv::store::kServerUnreachable),
                     qPrintable(t));
        QVERIFY(a.action(QStringLiteral("DBUpdate"))->isEnabled()); // it can be stored again

        // The server is back: the same windows go on (each attaches again at its next piece
        // of work), the message A could not store is stored, and B lists it.
        QVERIFY(runTool(QStringLiteral("restart"), m_serverDir));
        m_prompt.shown.clear();
        a.action(QStringLiteral("DBUpdate"))->trigger();
        QVERIFY(!a.action(QStringLiteral("DBUpdate"))->isEnabled());
        // The refresh that failed left B's list closed: the connect action opens it again.
        QVERIFY(!listB.listOpen());
        b.action(QStringLiteral("DBConnect"))->trigger();
        QVERIFY(listB.listOpen());
        QVERIFY2(m_prompt.shown.isEmpty(), qPrintable(m_prompt.texts().join('|')));
        QVERIFY(rowOf(listB, "<late-a@x>") >= 0);
        QCOMPARE(countRows(dbB), stored + 1);
    }
};

PV_WINDOW_TEST_MAIN(TwoWindowsServerTest)
#include "TwoWindowsServerTest.moc"
