// The items of both sample data files imported into the window's database, then each shown
// from the stored list like a saved .msg (subject, attachment list I) and exported with the
// bytes that were stored.
#include "OffscreenApplication.h"
#include "ScriptedPrompt.h"
#include "TestFiles.h"
#include "WholeWindowTest.h"
#include "WindowTestFolders.h"
#include "app/MainWindow.h"
#include "app/storedlist/StoredListPresenter.h"
#include "core/import/ImportRun.h"
#include "core/store/StoredMessages.h"

#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QTest>
#include <QTextEdit>

using namespace pv::app;
using pv::store::ListField;

class PstWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<pvtest::WindowTestFolders> m_folders;
    pvtest::ScriptedPrompt m_prompt;

private slots:
    void init() {
        QVERIFY2(
            pvtest::startWholeWindowTest(m_folders, m_prompt, QStringLiteral("test_pstwindow.ini")),
            qPrintable(m_folders->error()));
    }
    void cleanup() { setPrompt(nullptr); }

    void importedItemsShowWithTheirAttachmentsAndExport() {
        const QString dir = QStringLiteral(PV_CORPORA_DIR "/pst/");
        if (!QFile::exists(dir + "outlook.pst") || !QFile::exists(dir + "dist-list.pst"))
            QSKIP("pst corpus not present");
        TFrmPostvault w;
        pv::store::Connection& db = pvtest::startDatabase(w);
        QVERIFY(db.isOpen());
        const auto summary = pv::import::runImport(
            db.params(), {dir + "outlook.pst", dir + "dist-list.pst"}, {});
        QCOMPARE(summary.counts.stored, 5);
        QCOMPARE(summary.counts.refused, 0);

        auto& list = w.storedList();
        w.action(QStringLiteral("DBConnect"))->trigger();
        QCOMPARE(list.model().rowCount(), 5);
        auto* listI = w.findChild<QListWidget*>(QStringLiteral("ListView1"));
        QVERIFY(listI);
        int withImages = 0;
        for (int r = 0; r < 5; ++r) {
            const QString subject = list.model().textAt(r, ListField::MESSAGE_SUBJECT);
            list.setCurrentRow(r);
            list.DispMsgDatExecute();
            QCOMPARE(w.record().Message_Subject, subject);
            // The record is the file's own: these items carry no Message-ID; the list row keeps
            // the derived key it is stored under.
            QVERIFY(w.record().Message_ID.isEmpty());
            QVERIFY(
                list.model().textAt(r, ListField::MESSAGE_ID).endsWith("@no-message-id.invalid>"));
            QVERIFY(m_prompt.shown.isEmpty());
            if (subject == QLatin1String("Welcome to Microsoft Office Outlook 2003")) {
                ++withImages;
                QCOMPARE(listI->count(), 11);
                QCOMPARE(listI->item(0)->text(), QStringLiteral("1.jpg"));
                QVERIFY(w.textPane()->toPlainText().contains(QLatin1String("Outlook 2003")));
            }
            // Exported: the stored .msg, byte for byte.
            const QString out = m_folders->path("out") + QStringLiteral("/%1.msg").arg(r);
            QDir().mkpath(m_folders->path("out"));
            auto exported = pv::store::exportStoredFile(
                db, list.model().textAt(r, ListField::MESSAGE_ID),
                list.model().dateAt(r), out);
            QVERIFY2(exported, qPrintable(exported ? QString() : exported.error()));
            QVERIFY(pvtest::readFile(out).startsWith("\xD0\xCF\x11\xE0"));
        }
        QCOMPARE(withImages, 2);
    }
};

PV_WINDOW_TEST_MAIN(PstWindowTest)
#include "PstWindowTest.moc"
