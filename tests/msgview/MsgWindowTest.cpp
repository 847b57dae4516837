// The main window opening an Outlook .msg file through its open action: the intake flow's
// working copy goes through TFrmPostvault::ShowMsgMessage into the window's own controls.
#include "Controls.h"
#include "OffscreenApplication.h"
#include "ScriptedPrompt.h"
#include "TestFiles.h"
#include "app/MainWindow.h"
#include "app/msgview/MsgMessageView.h"
#include "app/view/MessageViewPresenter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace pv::app;
using pvtest::ScriptedPrompt;

namespace {
// The path is put together at compile time from PV_CORPORA_DIR. The corpus folder may be absent,
// so the test looks for the file and skips before it builds a window.
const QString kCorpusFile = QStringLiteral(PV_CORPORA_DIR "/msg/hiraoka/test/attachmentFiles.msg");
}

class MsgWindowTest : public QObject {
    Q_OBJECT
private:
    // Held by pointer so that init() can replace it: the assignment deletes the folder of the
    // previous test function with all its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // A member, not a local of the test, because setPrompt() is given its address and it has to
    // outlive the window.
    ScriptedPrompt m_prompt;

private slots:
    // Qt Test calls this before each test function. The environment is set here, before a window
    // exists, so that the data folders are already redirected when one is constructed.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        for (const char* sub : {"user", "src", "exe"})
            QDir().mkpath(m_dir->filePath(QString::fromLatin1(sub)));
        qputenv("POSTVAULT_USER_DATA_DIR", m_dir->filePath(QStringLiteral("user")).toUtf8());
        qputenv("POSTVAULT_COMMON_DATA_DIR", m_dir->filePath(QStringLiteral("common")).toUtf8());
        qputenv("POSTVAULT_EXE_DIR", m_dir->filePath(QStringLiteral("exe")).toUtf8());
        // Assigning a new value drops queued answers and recorded prompts of an earlier test
        // function, while the address stays the same.
        m_prompt = ScriptedPrompt();
        setPrompt(&m_prompt);
        // An empty launcher, so that a restart asked for by the window starts no second process
        // during the test.
        TFrmPostvault::setRestartLauncher([] {});
    }
    // Runs after a failed or skipped test function as well, so the global prompt is reset on those
    // paths too.
    void cleanup() { setPrompt(nullptr); }

    void openedMsgShowsInTheWindow() {
        if (!QFile::exists(kCorpusFile)) QSKIP("corpus folder /msg not present");
        const QString source = m_dir->filePath(QStringLiteral("src/attachmentFiles.msg"));
        // The window is given a copy, which keeps the corpus file out of reach of whatever the
        // open action does with its source.
        pvtest::copyFile(kCorpusFile, source);
        TFrmPostvault w;
        w.resize(1000, 760);
        w.show();
        // The answer and the filter must be in place before trigger(), which runs directly
        // connected slots before it returns; the checks below therefore follow without waiting for
        // events.
        m_prompt.fileLists.enqueue({source});
        m_prompt.chosenFilterIndex = 2; // Outlook-Msg
        w.action(QStringLiteral("MessageOpen"))->trigger();

        QCOMPARE(pvtest::control<QLineEdit>(w, "Edit8")->text(), QStringLiteral("attachmentFiles"));
        QCOMPARE(pvtest::control<QLineEdit>(w, "Edit1")->text(),
                 QStringLiteral("<000001da0c5d$22ab1460$68013d20$@hmailserver.test>"));
        QCOMPARE(pvtest::control<QListWidget>(w, "ListView1")->count(), 3);
        // Rows count from 0, so this is the second of the three attachments.
        QCOMPARE(pvtest::control<QListWidget>(w, "ListView1")->item(1)->text(),
                 QStringLiteral("png.png"));
        QCOMPARE(w.pageControl()->currentWidget(), w.page("TabSheet2"));
        QCOMPARE(w.statusText(2), QStringLiteral("メッセージを表示しました"));
        QCOMPARE(w.record().Message_ftype, QStringLiteral("2"));
        QCOMPARE(w.record().Message_dtype, QStringLiteral("1"));
        QCOMPARE(w.messageView().shown().MDatType, 1);
        QVERIFY(w.state().OlkFlg);
        // The record names the working copy; the read copy lies beside it.
        QCOMPARE(QFileInfo(w.record().SourceFile).absolutePath(),
                 QFileInfo(w.state().WorkFolder).absoluteFilePath());
        QVERIFY(QFile::exists(pv::msgview::MsgMessageView::readCopyPath(w.record().SourceFile)));
        // One open must read the message exactly once; a second read for the same display would
        // make this 2.
        QCOMPARE(w.msgView().MsgReadCounter, 1);
        // Prompts of other kinds are allowed; an error prompt fails the test and its text becomes
        // the failure message.
        for (const auto& s : m_prompt.shown)
            QVERIFY2(s.kind != ScriptedPrompt::Kind::Error, qPrintable(s.text));

        // Saving a pixmap does not create missing folders, so the folder has to be there first.
        QDir().mkpath(QStringLiteral(PV_MSGVIEW_SCREENSHOT_DIR));
        QVERIFY(w.grab().save(QStringLiteral(PV_MSGVIEW_SCREENSHOT_DIR "/window-msg.png")));
        w.setPageVisible(QStringLiteral("TabSheet1"), true); // a setting, off in a new INI
        w.pageControl()->setCurrentWidget(w.page("TabSheet1"));
        QVERIFY(w.grab().save(
            QStringLiteral(PV_MSGVIEW_SCREENSHOT_DIR "/window-msg-bibliographic.png")));
        w.close();
    }
};

PV_WINDOW_TEST_MAIN(MsgWindowTest)

#include "MsgWindowTest.moc"
