#include "core/launch/ProgramWatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cerrno>
#include <sys/wait.h>

namespace pv::launch {

ProgramWatcher::ProgramWatcher(qint64 pid, QObject* parent, int pollMs)
    : QObject(parent), m_pid(pid) {
    m_timer.setInterval(pollMs);
    connect(&m_timer, &QTimer::timeout, this, &ProgramWatcher::poll);
    if (m_pid > 0) {
        m_timer.start();
    } else {
        m_running = false;
        // Reported from the event loop, as a real end would be.
        QTimer::singleShot(0, this, [this] { Q_EMIT finished(m_exitCode); });
    }
}

ProgramWatcher::~ProgramWatcher() {
    // A program still running when the watcher goes is left alone; it is reaped later by
    // whoever watches it next or by init once this process ends.
}

void ProgramWatcher::poll() {
    if (!m_running) return;
    int status = 0;
    const pid_t r = ::waitpid(pid_t(m_pid), &status, WNOHANG);
    if (r == 0) return; // still running
    if (r == pid_t(m_pid)) {
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else if (r < 0 && errno == EINTR) {
        return;
    }
    // Ended, or not our child any more (ECHILD): either way there is nothing left to wait for.
    m_running = false;
    m_timer.stop();
    Q_EMIT finished(m_exitCode);
}

bool ProgramWatcher::waitForEnd() {
    if (!m_running) return true;
    QEventLoop loop;
    connect(this, &ProgramWatcher::finished, &loop, &QEventLoop::quit);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop,
                &QEventLoop::quit);
    loop.exec();
    return !m_running;
}

} // namespace pv::launch
