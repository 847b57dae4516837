// The first window a new user sees: no settings, the default size of 640 x 480 and a large
// screen's 1920 x 1080, a mail with attachments shown. Every pane must be usable: the
// attachment list shows a whole icon with its name, the text pane several lines, the font
// bar its boxes. Screenshots of both sizes are saved under the build folder.
#include "Controls.h"
#include "EmlBuilder.h"
#include "OffscreenApplication.h"
#include "Screenshot.h"
#include "ScriptedPrompt.h"
#include "TestFiles.h"
#include "WholeWindowTest.h"

#include "app/AppStart.h"
#include "app/MainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

using namespace pv::app;

namespace {

// The whole of child's rectangle lies inside the visible part of area.
bool wholeInside(const QWidget* child, const QRect& rect, const QWidget* area) {
    const QRect inArea(child->mapTo(area, rect.topLeft()), rect.size());
    return area->rect().contains(inArea) && child->isVisible();
}

} // namespace

class FirstWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    pvtest::ScriptedPrompt m_prompt;

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("POSTVAULT_USER_DATA_DIR", QFile::encodeName(m_dir->filePath("user")));
        qputenv("POSTVAULT_COMMON_DATA_DIR", QFile::encodeName(m_dir->filePath("common")));
        qputenv("POSTVAULT_EXE_DIR", QFile::encodeName(m_dir->filePath("exe")));
        m_prompt = pvtest::ScriptedPrompt();
        setPrompt(&m_prompt);
    }
    void cleanup() { setPrompt(nullptr); }

    void everyPaneIsUsable_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("640x480") << QSize(640, 480);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }

    void everyPaneIsUsable() {
        QFETCH(QSize, size);
        QByteArray body;
        for (int i = 1; i <= 30; ++i)
            body += "本文の " + QByteArray::number(i) + " 行目です。\r\n";
        const QString mail = pvtest::writeFile(
            m_dir->filePath("with-attachments.eml"),
            pvtest::EmlBuilder::standard()
                .multipart("mixed", {pvtest::textPart("text/plain; charset=utf-8", body),
                                     pvtest::attachmentPart("application/pdf", "見積書.pdf"),
                                     pvtest::attachmentPart("image/png", "写真.png")})
                .build());

        TFrmPostvault w;
        w.resize(size);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.ShowEmlMessage(mail);
        auto* list = pvtest::control<QListWidget>(w, "ListView1");
        w.pageControl()->setCurrentWidget(w.page(QStringLiteral("TabSheet2")));
        QTest::qWait(50);
        QCoreApplication::processEvents();
        const QString shot = saveScreenshot(
            &w, QStringLiteral("first_window_%1x%2").arg(size.width()).arg(size.height()));
        QVERIFY(!shot.isEmpty());
        qInfo("screenshot: %s", qPrintable(shot));

        // The attachment list shows its first entry whole: the icon and the name.
        QVERIFY(list->count() >= 2);
        const QRect item = list->visualItemRect(list->item(0));
        QVERIFY2(wholeInside(list->viewport(), item, list->viewport()),
                 qPrintable(QStringLiteral("item %1,%2 %3x%4 in %5x%6")
                                .arg(item.x())
                                .arg(item.y())
                                .arg(item.width())
                                .arg(item.height())
                                .arg(list->viewport()->width())
                                .arg(list->viewport()->height())));
        QVERIFY(item.height() >= list->iconSize().height() + list->fontMetrics().height());
        QVERIFY(list->iconSize().height() >= 16);
        QVERIFY(item.width() >=
                list->fontMetrics().horizontalAdvance(QStringLiteral("見積書.pdf")));

        // The text pane shows several lines of the body.
        QTextEdit* text = w.textPane();
        QVERIFY(text->isVisible());
        QVERIFY2(text->viewport()->height() >= 4 * text->fontMetrics().lineSpacing(),
                 qPrintable(QString::number(text->viewport()->height())));

        // The font bar's boxes are on screen, not behind the bar's extension button.
        for (const char* name : {"JvComboFnt", "JvComboFntSize"}) {
            auto* box = pvtest::control<QWidget>(w, name);
            QVERIFY2(box->isVisible() && wholeInside(box, box->rect(), &w), name);
        }
        w.close();
    }

    void standardDialogsSpeakJapanese() {
        installQtTranslations(*QCoreApplication::instance());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                 QStringLiteral("キャンセル"));
        QVERIFY(QCoreApplication::translate("QFileDialog", "File &name:")
                    .contains(QStringLiteral("ファイル名")));
        QVERIFY(QCoreApplication::translate("QFileDialog", "Look in:") !=
                QStringLiteral("Look in:"));
    }

    void firstStartOpensLargerWhereTheScreenAllows() {
        TFrmPostvault w;
        const QRect screen = w.screen()->availableGeometry();
        QVERIFY(w.width() >= 640 && w.height() >= 480);
        QVERIFY(screen.contains(w.geometry()));
        if (screen.width() >= 1000) QVERIFY(w.width() > 640);
    }

    void newcomerOpensAMailAndConnects() {
        TFrmPostvault w;
        pvtest::startDatabase(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The DB接続 button follows its action once the database is connected.
        QAction* connect = w.action(QStringLiteral("DBConnect"));
        QVERIFY(connect->isEnabled());
        QAction* button = nullptr;
        for (QAction* item : w.buttonBarItems())
            if (item->property("action").toString() == QStringLiteral("DBConnect")) button = item;
        QVERIFY(button);
        QVERIFY(button->isEnabled());

        const QString first = pvtest::copyFile(QStringLiteral(PV_FIXTURES_DIR "/store/first.eml"),
                                               m_dir->filePath("first.eml"));
        w.ShowEmlMessage(first);
        QCOMPARE(w.record().Message_Subject, QStringLiteral("件名テスト"));
        const bool storeEnabled = w.action(QStringLiteral("DBUpdate"))->isEnabled();
        // Cancel in the open dialog leaves the message as it was; the dialog starts on the
        // mail files when no filter was chosen before.
        w.action(QStringLiteral("MessageOpen"))->trigger();
        QCOMPARE(m_prompt.lastFilterIndex, 1);
        QCOMPARE(w.record().Message_Subject, QStringLiteral("件名テスト"));
        QCOMPARE(w.action(QStringLiteral("DBUpdate"))->isEnabled(), storeEnabled);
        // Chosen files replace it; a filter chosen there is where the next dialog starts.
        const QString second = pvtest::writeFile(m_dir->filePath("second.eml"),
                                                 pvtest::EmlBuilder::standard()
                                                     .header("Subject", "second")
                                                     .body("text/plain; charset=utf-8", "two\r\n")
                                                     .build());
        m_prompt.fileLists.enqueue({second});
        m_prompt.chosenFilterIndex = 2;
        w.action(QStringLiteral("MessageOpen"))->trigger();
        QCOMPARE(w.record().Message_Subject, QStringLiteral("second"));
        m_prompt.chosenFilterIndex = -1;
        w.action(QStringLiteral("MessageOpen"))->trigger();
        QCOMPARE(m_prompt.lastFilterIndex, 2);
        w.close();
    }
};

PV_WINDOW_TEST_MAIN(FirstWindowTest)
#include "FirstWindowTest.moc"
