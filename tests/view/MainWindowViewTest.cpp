// The message view inside the real main window: a mail named on the command line is shown,
// the zoom and print actions work on it, ClearMessageView closes the web view and the close
// removes the web view's data folder.
#include "ScriptedPrompt.h"
#include "TestFiles.h"
#include "ViewFixture.h"

#include "app/MainWindow.h"
#include "app/view/EditorPrint.h"
#include "core/shell/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QPrinter>
#include <QWebEngineProfile>

using namespace pv::app;

namespace {

// Must be constructed before the window and outlive it: the window finds its folders through these
// variables and reports through this prompt.
class WindowEnv {
public:
    WindowEnv() {
        QDir().mkpath(dir.filePath(QStringLiteral("user")));
        QDir().mkpath(dir.filePath(QStringLiteral("exe")));
        qputenv("POSTVAULT_USER_DATA_DIR", dir.filePath(QStringLiteral("user")).toUtf8());
        qputenv("POSTVAULT_COMMON_DATA_DIR", dir.filePath(QStringLiteral("common")).toUtf8());
        qputenv("POSTVAULT_EXE_DIR", dir.filePath(QStringLiteral("exe")).toUtf8());
        setPrompt(&prompt);
    }
    // The destructor body runs before the members are destroyed, so the prompt is uninstalled
    // while it still exists.
    ~WindowEnv() { setPrompt(nullptr); }
    QString write(const QString& name, const QByteArray& bytes) {
        return pvtest::writeFile(dir.filePath(name), bytes);
    }
    QTemporaryDir dir;
    pvtest::ScriptedPrompt prompt;
};

// The web view the window shows an HTML body in, while there is one.
QWebEngineView* browser(const TFrmPostvault& w) {
    return w.findChild<QWebEngineView*>(QStringLiteral("EdgeBrowser1"));
}

// Runs a nested event loop instead of sleeping, so that timers, painting and page loading go on
// during the wait.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TEST(MainWindowView, CommandLineMailZoomPrintClearAndClose) {
    WindowEnv env;
    const QString mail =
        env.write("start.eml", multipartMail("alternative", {kPlainPart, kHtmlPart}));
    // Declared outside the block because the folder is checked after the window has been
    // destroyed.
    QString webData;
    {
        TFrmPostvault w(TFrmPostvault::Options{mail});
        w.resize(1000, 760);
        w.show();
        // Waits at most 100 x 50 ms = 5 s and stops at the first text in panel 2; a timeout shows
        // up as a failure of the next check.
        for (int i = 0; i < 100 && w.statusText(2).isEmpty(); ++i)
            settle(50);
        EXPECT_EQ(w.statusText(2), QStringLiteral("メッセージを表示しました"));
        EXPECT_EQ(w.textPane()->toPlainText(), QStringLiteral("こんにちは、本文です。"));
        EXPECT_EQ(w.record().Message_dtype, QStringLiteral("2"));
        EXPECT_EQ(w.record().SourceFile, mail);
        EXPECT_EQ(w.messageView().shown().MDatType, 2);
        EXPECT_EQ(w.pageControl()->currentWidget(), w.page("TabSheet4"));
        EXPECT_TRUE(w.pageVisible(QStringLiteral("TabSheet4")));
        EXPECT_TRUE(w.action(QStringLiteral("DBUpdate"))->isEnabled());
        ASSERT_TRUE(browser(w));
        EXPECT_EQ(browser(w)->parentWidget(), w.page("TabSheet4"));
        webData = pv::view::webViewStorageFolder(w.session().store().MyAppDataPath);
        EXPECT_EQ(QDir(browser(w)->page()->profile()->persistentStoragePath()).absolutePath(),
                  QDir(webData).absolutePath());
        EXPECT_TRUE(webData.endsWith(QStringLiteral(".WebView2/EBWebView")));

        // Zoom: from the parameter's 70 % one tenth up, shown in the view itself.
        EXPECT_DOUBLE_EQ(browser(w)->zoomFactor(), 0.7);
        w.action(QStringLiteral("Zoom_IncMgn"))->trigger();
        // The step multiplies the factor: 0.7 x 1.1 = 0.77, not 0.7 + 0.1 = 0.8. The tolerance
        // absorbs floating-point rounding.
        EXPECT_NEAR(browser(w)->zoomFactor(), 0.77, 1e-9);
        EXPECT_EQ(w.parameters().value(u"ZOOM"), QStringLiteral("70")); // ZoomFixed "1"

        // Doc印刷 through the (scripted) print dialog.
        QString title;
        const QString pdf = env.dir.filePath(QStringLiteral("print.pdf"));
        // Stands in for the user: it sends the output to a PDF file and returns true to go on
        // printing. The document name is read here, so it must be set before the dialog is asked
        // for.
        pv::view::setDefaultPrintDialog([&](QPrinter& printer, QWidget*) {
            title = printer.docName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        // Triggering a disabled QAction does nothing, so the action is enabled by hand first.
        w.action(QStringLiteral("EditorPrint"))->setEnabled(true);
        w.action(QStringLiteral("EditorPrint"))->trigger();
        // The lambda holds references to title and pdf, so it is taken out while both are still in
        // scope.
        pv::view::setDefaultPrintDialog({});
        EXPECT_EQ(title, QStringLiteral("印刷Title"));
        // QFileInfo gives size 0 for a missing file, so this catches both no output and empty
        // output.
        EXPECT_TRUE(QFileInfo(pdf).size() > 0);

        const QString shots =
            QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        w.ShowEmlMessage(QStringLiteral(PV_CORPORA_DIR "/japanese/docomo-decomail.eml"));
        w.pageControl()->setCurrentWidget(w.page("TabSheet4"));
        // Gives the page time to render before the grab; the picture is saved for viewing and not
        // compared with anything.
        settle(500);
        w.grab().save(shots + QStringLiteral("/main-window-docomo.png"));

        // A QPointer turns null when its object is destroyed. The check right after
        // ClearMessageView, with no event loop in between, therefore demands that the view is
        // deleted at once and not merely hidden or left for later.
        QPointer<QWebEngineView> view = browser(w);
        w.ClearMessageView();
        EXPECT_TRUE(view.isNull());
        EXPECT_FALSE(browser(w));
        EXPECT_FALSE(w.pageVisible(QStringLiteral("TabSheet4")));
        EXPECT_TRUE(w.record().Message_ID.isEmpty());

        // Shows the mail again so that a web view and its folder exist when the window closes;
        // otherwise the removal check below could pass with nothing to remove.
        w.ShowEmlMessage(mail);
        ASSERT_TRUE(browser(w));
        EXPECT_TRUE(QFileInfo(webData).isDir());
        w.close();
    }
    settle(500);
    // path() drops the last component, so a webData ending in ".WebView2/EBWebView" is passed on
    // as the folder ending in ".WebView2".
    EXPECT_FALSE(QFileInfo::exists(pv::shell::webViewDataFolder(QFileInfo(webData).path())))
        << webData.toStdString();
    // Covers the whole run: a single message, question or dialog through the prompt fails here,
    // and its text is printed.
    EXPECT_TRUE(env.prompt.texts().isEmpty()) << env.prompt.texts().join(u'|').toStdString();
}

TEST(MainWindowView, NonMailArgumentIsReported) {
    WindowEnv env;
    const QString other = env.write("notes.txt", "text");
    TFrmPostvault w(TFrmPostvault::Options{other});
    w.show();
    // Waits for the prompt's record, up to 40 x 50 ms = 2 s, since the argument may be handled
    // only once the event loop runs.
    for (int i = 0; i < 40 && env.prompt.shown.isEmpty(); ++i)
        settle(50);
    // Asserted, not just expected, because the next line reads element 0.
    ASSERT_EQ(env.prompt.texts().size(), 1);
    EXPECT_TRUE(env.prompt.texts()[0].contains(QStringLiteral("notes.txt")));
    EXPECT_TRUE(w.textPane()->toPlainText().isEmpty());
}
