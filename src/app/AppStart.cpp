#include "app/AppStart.h"

#include "app/DataModule.h"
#include "app/MainWindow.h"
#include "app/Splash.h"
#include "app/VisualStyle.h"
#include "app/prompt/Prompt.h"
#include "core/settings/DataFolder.h"
#include "core/settings/SideFiles.h"
#include "core/shell/AppPaths.h"
#include "core/shell/Delay.h"
#include "core/shell/InstanceGuard.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QTimer>

#include <QSocketNotifier>

#include <csignal>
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

// A request to end the session (SIGTERM, SIGINT) closes the main window the normal way,
// so the close steps run; installed after the database engine, which catches them too.
void closeOnTerminateSignal(QWidget* window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
        // Before the first show (during the splash wait) the close would be lost: the window
        // is shown afterwards. Remember the request and close once it is shown.
        if (!window->isVisible())
            g_endRequested = true;
        else
            window->close();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}
} // namespace

int runApplication(int argc, char** argv) {
    prepareProcess();
    QApplication app(argc, argv);
    setupIconTheme();
    const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();

    // One copy per user: a second copy brings the first forward and ends.
    pv::shell::InstanceGuard guard(pv::shell::instanceTokenName(exeName));
    if (guard.otherRunning()) {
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

    // The main window (its preparation runs now), then the data module.
    const QStringList args = QCoreApplication::arguments();
    TFrmPostvault::Options options;
    options.argument = args.size() > 1 ? args.at(1) : QString();
    TFrmPostvault window(options);
    TFrmPostvault::setRestartLauncher([&guard] {
        guard.remove(); // the new copy must not find this one's token
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    });
    new TDm_Ldb(&window);
    closeOnTerminateSignal(&window);

    // The splash stays a second, then the window shows and the loop runs.
    pv::shell::Delay(1000);
    delete splash;
    window.show();
    if (g_endRequested)
        QTimer::singleShot(0, &window, &QWidget::close);
    const int code = app.exec();
    guard.remove();
    return code;
}

} // namespace pv::app
