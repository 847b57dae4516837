// The backup view and its folder browser in the main window under the offscreen platform:
// the view switch, choosing files, a run with skips and the overwrite question, the mask,
// the identifier box and the remembered column widths.
#include "Controls.h"
#include "Screenshot.h"
#include "ScriptedPrompt.h"
#include "TestFiles.h"
#include "WindowTestFolders.h"
#include "app/MainWindow.h"
#include "app/backup/BackupView.h"
#include "app/browser/FileListView.h"
#include "app/browser/FolderBrowser.h"
#include "app/prompt/Prompt.h"
#include "core/backup/BackupNaming.h"
#include "core/settings/Settings.h"
#include "core/store/Schema.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

using namespace pv::app;
using pvtest::control;
using pvtest::ScriptedPrompt;
using pvtest::writeFile;

namespace {
QStringList rows(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}
// Japanese text as an input method commits it (the user's edit, not a program's).
void type(QWidget* w, const QString& text) {
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(w, &e);
}
} // namespace

class BackupWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<pvtest::WindowTestFolders> m_folders;
    ScriptedPrompt m_prompt;
    QString path(const QString& name) const { return m_folders->path(name); }

private slots:
    void init() {
        m_folders = std::make_unique<pvtest::WindowTestFolders>();
        QVERIFY2(m_folders->setUp(
                     QStringLiteral("test_appbackup.ini"),
                     {QStringLiteral("common"), QStringLiteral("src/sub"), QStringLiteral("out")},
                     {{QStringLiteral("Condition"), QStringLiteral("BUPath"),
                       path(QStringLiteral("out"))}}),
                 qPrintable(m_folders->error()));
        qputenv("FIREBIRD_LOCK", path("user").toUtf8());
        m_prompt = ScriptedPrompt();
        setPrompt(&m_prompt);
        TFrmPostvault::setRestartLauncher([] {});
    }
    void cleanup() { setPrompt(nullptr); }

    void viewSwitchStartStatesAndIdentifierBox() {
        TFrmPostvault w;
        QAction* backup = w.action("DBBackup");
        backup->trigger();
        QVERIFY(backup->isChecked());
        QVERIFY(w.pageVisible("TabSheet7"));
        QCOMPARE(w.pageControl()->currentWidget(), w.page("TabSheet7"));
        QCOMPARE(control<QStackedWidget>(w, "Panel1Stack")->currentWidget()->objectName(),
                 QStringLiteral("Panel15"));
        QVERIFY(!control<QPushButton>(w, "Button16")->isEnabled());
        QVERIFY(!w.action("FileSetA")->isEnabled()); // the listing is closed

        // No history file yet: the built-in identifiers, the first one shown.
        auto* id = control<QComboBox>(w, "ComboBox2");
        QCOMPARE(id->count(), 4);
        QCOMPARE(id->currentText(), QStringLiteral("【完了】"));
        QVERIFY(!id->isEnabled()); // header switch off
        control<QCheckBox>(w, "CheckBox8")->click();
        QVERIFY(id->isEnabled());
        QVERIFY(control<QRadioButton>(w, "RadioGroup4_0")->isEnabled());

        // Enter cleans the text and puts it on top; "安全" is answered.
        id->setFocus();
        id->lineEdit()->clear();
        type(id->lineEdit(), QStringLiteral("重 要_"));
        QTest::keyClick(id->lineEdit(), Qt::Key_Return);
        QCOMPARE(id->itemText(0), QStringLiteral("重要"));
        QCOMPARE(id->currentText(), QStringLiteral("重要"));
        type(id->lineEdit(), QStringLiteral("安全"));
        QVERIFY(m_prompt.texts().contains(pv::backup::kSafetyWordRefused));

        backup->trigger();
        QVERIFY(!w.pageVisible("TabSheet7"));
        QCOMPARE(control<QStackedWidget>(w, "Panel1Stack")->currentWidget(), w.textPane());
    }

    // The backup view at 1024x768, 1280x800 and 1920x1080: both lists show rows, the mask
    // memo shows lines, there is one connection check row, the date box takes a typed date.
    void layoutAtCommonScreenSizes_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void layoutAtCommonScreenSizes() {
        QFETCH(QSize, size);
        TFrmPostvault w;
        w.resize(size);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.action("DBBackup")->trigger();
        QTest::qWait(50);
        for (const char* name : {"JvListBox1", "JvListBox2"}) {
            auto* list = control<QListWidget>(w, name);
            QVERIFY2(list->isVisible(), name);
            QVERIFY2(list->height() >= 3 * list->fontMetrics().height(), name);
        }
        auto* mask = control<QCheckBox>(w, "CheckBox1");
        if (!mask->isChecked()) mask->click();
        QTest::qWait(20);
        auto* memo = control<QPlainTextEdit>(w, "Memo3");
        QVERIFY(memo->isVisible());
        QVERIFY(memo->height() >= 3 * memo->fontMetrics().lineSpacing());
        QCOMPARE(w.findChildren<QLineEdit*>("Edit9").size(), 1);
        QCOMPARE(w.findChildren<QPushButton*>("Button19").size(), 1);
        QVERIFY(control<QPushButton>(w, "Button19")->isVisible());
        // The footer date: typed over the whole text (its form is yyyyMMdd).
        auto* footer = control<QCheckBox>(w, "CheckBox9");
        if (!footer->isChecked()) footer->click();
        auto* date = control<QDateEdit>(w, "DateTimePicker1");
        QVERIFY(date->isEnabled());
        date->setFocus();
        QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(date, QStringLiteral("20230203"));
        QCOMPARE(date->date(), QDate(2023, 2, 3));
        QVERIFY(!saveScreenshot(
                     &w, QStringLiteral("backup-page-%1x%2").arg(size.width()).arg(size.height()))
                     .isEmpty());
    }

    void chooseRunSkipAndAskBeforeReplacing() {
        const QString db = path("src/MAIL.FDB");
        QVERIFY(pv::store::createDatabaseFile(db).ok());
        writeFile(path("src/【完了】B.FDB"), "already a backup");
        writeFile(path("src/.hidden.fdb"), "hidden");

        TFrmPostvault w;
        w.action("DBBackup")->trigger();
        pv::browser::FolderBrowser& browser = w.folderBrowser();
        browser.setRoot(path("src"));
        w.action("ListOnOff")->trigger();
        auto* list = control<pv::browser::FileListView>(w, "sListView");
        QCOMPARE(list->itemCount(), 4); // sub, .hidden.fdb, MAIL.FDB, 【完了】B.FDB
        QVERIFY(w.action("FileSetA")->isEnabled());

        w.action("FileSetA")->trigger(); // the hidden file is left out silently
        auto* before = control<QListWidget>(w, "JvListBox1");
        auto* after = control<QListWidget>(w, "JvListBox2");
        QCOMPARE(rows(before), (QStringList{"MAIL.FDB", "【完了】B.FDB"}));

        // One at a time: the same file again, and a hidden one.
        list->selectItem(db);
        w.action("FileSetS")->trigger();
        QCOMPARE(w.statusText(2), pv::backup::kAlreadyChosen);
        list->selectItem(path("src/.hidden.fdb"));
        w.action("FileSetS")->trigger();
        QCOMPARE(w.statusText(2), QStringLiteral("非表示ファイル"));

        control<QCheckBox>(w, "CheckBox8")->click();
        control<QComboBox>(w, "ComboBox2")->setEditText(QStringLiteral("【完了】"));
        control<QRadioButton>(w, "RadioGroup4_0")->click();
        m_prompt.shown.clear();
        QSignalSpy finished(&w.backupView(), &pv::backup::BackupView::batchFinished);
        control<QPushButton>(w, "Button16")->click();
        QVERIFY(finished.wait(60000));

        w.resize(1100, 760);
        w.show();
        QVERIFY(!saveScreenshot(&w, QStringLiteral("backup-after-run")).isEmpty());
        QCOMPARE(rows(after), QStringList{"【完了】_MAIL.FDB"});
        QCOMPARE(rows(before), QStringList{"【完了】B.FDB"}); // bears the identifier: stays
        QVERIFY(QFile::exists(path("out/【完了】_MAIL.FDB")));
        QCOMPARE(m_prompt.shown.size(), 1);
        QVERIFY(m_prompt.shown[0].text.startsWith(
            QStringLiteral("バックアップ: 1件コピー、1件スキップ、0件失敗")));
        QVERIFY(control<QPushButton>(w, "Button7")->isEnabled());
        QVERIFY(!w.action("FileSetA")->isEnabled()); // finished copies lock the choosing

        // The delimiter of the finished copies stays until 完了.
        control<QRadioButton>(w, "RadioGroup4_1")->click();
        QVERIFY(control<QRadioButton>(w, "RadioGroup4_0")->isChecked());

        control<QPushButton>(w, "Button7")->click();
        QVERIFY(rows(before).isEmpty() && rows(after).isEmpty());
        QCOMPARE(list->itemCount(), 0); // the listing is closed

        // A second run over the same file asks before replacing; No leaves the entry.
        w.action("ListOnOff")->trigger();
        list->selectItem(db);
        w.action("FileSetS")->trigger();
        m_prompt.shown.clear();
        m_prompt.answers.enqueue(Answer::No);
        control<QPushButton>(w, "Button16")->click();
        QTRY_VERIFY(finished.size() == 2);
        // The question names the file it would replace.
        QVERIFY(m_prompt.texts().value(0).startsWith(
            QStringLiteral("同一ファイルが存在します、上書きしますか？\r\n")));
        QVERIFY(m_prompt.texts().value(0).endsWith(QStringLiteral("MAIL.FDB")));
        QCOMPARE(rows(before), QStringList{"MAIL.FDB"});
        QVERIFY(rows(after).isEmpty());
    }

    void maskAndColumnWidths() {
        writeFile(path("src/a.gdb"), "x");
        writeFile(path("src/b.fdb"), "x");
        TFrmPostvault w;
        w.session().settings().sColumnNum = 16;
        w.action("DBBackup")->trigger();
        pv::browser::FolderBrowser& browser = w.folderBrowser();
        browser.setRoot(path("src"));
        control<QPlainTextEdit>(w, "Memo3")->setPlainText(QStringLiteral("*.gdb"));
        control<QCheckBox>(w, "CheckBox1")->click();
        w.action("ListOnOff")->trigger();
        auto* list = control<pv::browser::FileListView>(w, "sListView");
        QStringList shown;
        for (const auto& item : list->items())
            shown << QFileInfo(item.path).fileName();
        QCOMPARE(shown, (QStringList{"sub", "a.gdb"}));

        // Detail view: widths changed by the user are captured and survive a style change.
        browser.chooseViewStyle(3);
        list->setColumnWidth(0, 222);
        browser.captureColumnWidths();
        QCOMPARE(w.session().settings().sColumnWidth.value(0), 222);
        browser.chooseViewStyle(0);
        list->setColumnWidth(0, 50);
        browser.chooseViewStyle(3);
        QCOMPARE(list->columnWidth(0), 222);

        // ColumnNum 2: never captured.
        w.session().settings().sColumnNum = 2;
        list->setColumnWidth(0, 99);
        browser.captureColumnWidths();
        QCOMPARE(w.session().settings().sColumnWidth.value(0), 222);
    }
};

QTEST_MAIN(BackupWindowTest)
#include "BackupWindowTest.moc"
