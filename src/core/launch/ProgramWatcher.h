#pragma once
// Watches a started child process (by its id) from the event loop and reports its end, so a
// window can wait for a program it opened without blocking; the child is reaped here.

#include <QObject>
#include <QTimer>

namespace pv::launch {

class ProgramWatcher : public QObject {
    Q_OBJECT
public:
    // pid: a child of this process started without automatic reaping (openWithDefaultProgram).
    // pid < 0 ends at once (nothing to wait for).
    explicit ProgramWatcher(qint64 pid, QObject* parent = nullptr, int pollMs = 100);
    ~ProgramWatcher() override;

    qint64 pid() const { return m_pid; }
    bool running() const { return m_running; }
    int exitCode() const { return m_exitCode; }

    // Waits in a nested event loop until the program ends or the application quits; returns
    // true when it ended. Events keep being processed meanwhile.
    bool waitForEnd();

Q_SIGNALS:
    // Emitted once, from the event loop, when the program has ended.
    void finished(int exitCode);

private:
    void poll();

    qint64 m_pid;
    bool m_running = true;
    int m_exitCode = -1;
    QTimer m_timer;
};

} // namespace pv::launch
