#include "app/AppStart.h"

#include "app/MainWindow.h"
#include "app/Splash.h"
#include "app/VisualStyle.h"
#include "app/prompt/Prompt.h"
#include "core/settings/DataFolder.h"
#include "core/settings/SideFiles.h"
#include "core/shell/AppPaths.h"
#include "core/shell/CleanLaunch.h"
#include "core/shell/Delay.h"
#include "core/shell/InstanceGuard.h"
#include "core/shell/StartArgument.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QProcess>
#include <QTimer>
#include <QTranslator>

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace pv::app {

void prepareProcess() {
    // The web view's sandbox refuses to run as root.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void setupIconTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    if (!paths.contains(QStringLiteral("/usr/share/icons")))
        paths << QStringLiteral("/usr/share/icons");
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("breeze"));
}

bool raiseWindowWithTitle(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isWindow() || w->windowTitle() != title || !w->isVisible()) continue;
        if (w->isMinimized()) w->showNormal();
        w->raise();
        w->activateWindow();
        return true;
    }
    return false;
}

namespace {
int g_signalPipe[2] = {-1, -1};

bool g_endRequested = false;

void onTerminateSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

// While the program ends on a signal nobody is there to answer a box: texts go to the
// error output and questions take their preselected answer, so nothing waits.
class EndingPrompt final : public Prompt {
public:
    void information(QWidget*, const QString& text) override { print(text); }
    void error(QWidget*, const QString& text) override { print(text); }
    Answer question(QWidget*, const QString& text, Answer preselected) override {
        print(text);
        return preselected;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&, int*) override {
        return QString();
    }
    QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&,
                              int*) override {
        return {};
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return QString();
    }
    QString existingFolder(QWidget*, const QString&, const QString&) override { return QString(); }

private:
    static void print(const QString& text) {
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fputc('\n', stderr);
    }
};

// A request to end the session (SIGTERM, SIGINT) always ends the program: open dialogs are
// left, the main window closes the normal way (its close steps run, reporting to the error
// output), and the loop ends even if something kept the window open. A second signal
// ends the process at once. Installed after the database engine, which catches them too.
void closeOnTerminateSignal(QWidget* window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        static EndingPrompt ending;
        setPrompt(&ending);
        // Before the first show (during the splash wait) the close would be lost: the window
        // is shown afterwards. Remember the request and close once it is shown.
        if (!window->isVisible()) {
            g_endRequested = true;
            return;
        }
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (modal == window) break;
            modal->close();
            if (QApplication::activeModalWidget() == modal) modal->hide();
        }
        window->close();
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

// A second copy named a mail file: the running copy comes forward and opens it.
bool openHandedOverFile(TFrmPostvault& window, const QString& path) {
    if (!window.isVisible()) return false;
    if (window.isMinimized()) window.showNormal();
    window.raise();
    window.activateWindow();
    QTimer::singleShot(0, &window, [&window, path] { window.openFileFromCommandLine(path); });
    return true;
}
} // namespace

void installQtTranslations(QCoreApplication& app) {
    // The program speaks Japanese whatever the locale: Qt's own dialogs too ("ファイル名",
    // "キャンセル"), from the translations of the Qt installation.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalog : {"qtbase_ja", "qtwebengine_ja"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QLatin1String(catalog), folder))
            app.installTranslator(translator);
        else
            delete translator;
    }
}

int runApplication(int argc, char** argv) {
    prepareProcess();
    QApplication app(argc, argv);
    installQtTranslations(app);
    setupIconTheme();
    // The desktop entry this program belongs to (taskbar grouping, Wayland), and its icon.
    QGuiApplication::setDesktopFileName(pv::shell::kApplicationId);
    QApplication::setWindowIcon(
        QIcon::fromTheme(pv::shell::kApplicationId, QIcon(pv::shell::applicationIconPath())));
    const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QStringList args = QCoreApplication::arguments();
    const QString argument = args.size() > 1 ? args.at(1) : QString();
    const pv::shell::StartArgument start = pv::shell::parseStartArgument(argument);

    // One copy per user: a second copy hands its mail file to the first, or brings the
    // first forward, and ends.
    pv::shell::InstanceGuard guard(pv::shell::instanceTokenName(exeName));
    if (guard.otherRunning()) {
        if (start.kind == pv::shell::StartArgument::Kind::MissingFile)
            prompt().error(nullptr, pv::shell::kStartFileMissingText.arg(start.file));
        if (start.kind == pv::shell::StartArgument::Kind::File && guard.askToOpen(start.file))
            return 0;
        if (!guard.askToRaise(pv::shell::kApplicationTitle)) {
            const QString folder = pv::settings::DataLocations::fromSystem().perUserFolder;
            const QString title = pv::settings::readFormTitle(folder);
            if (!title.isEmpty()) guard.askToRaise(title);
        }
        return 0;
    }
    if (!guard.add()) {
        prompt().error(nullptr, QStringLiteral("プログラムを起動できません。"));
        return 1;
    }
    guard.setRaiseHandler(&raiseWindowWithTitle);

    // The style remembered for the splash, and the splash itself.
    rememberSystemStyle();
    auto* splash = new TFrmSplush;
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();

    // The main window (its preparation runs now), then the database start-up.
    TFrmPostvault::Options options;
    options.argument = argument;
    TFrmPostvault window(options);
    guard.setOpenHandler(
        [&window](const QString& path) { return openHandedOverFile(window, path); });
    TFrmPostvault::setRestartLauncher([&guard] {
        guard.remove(); // the new copy must not find this one's token
        // Nothing of this copy (the database file above all) reaches the new one.
        pv::shell::startCleanCopy(QCoreApplication::applicationFilePath());
    });
    window.startSession();
    closeOnTerminateSignal(&window);

    // The splash stays a second, then the window shows and the loop runs.
    pv::shell::Delay(1000);
    delete splash;
    window.show();
    if (g_endRequested)
        QTimer::singleShot(0, &window, [&window] {
            window.close();
            QCoreApplication::quit();
        });
    const int code = app.exec();
    guard.remove();
    return code;
}

} // namespace pv::app
