#pragma once
// The one timer of the list's automatic display: every row change restarts it, so a burst
// of row changes (a cursor key held over 20 rows) ends in one display of the row current
// when the wait is over. Tests replace it with a timer they fire themselves.

#include <QObject>
#include <functional>

class QTimer;

namespace pv::storedlist {

class AutoViewTimer {
public:
    virtual ~AutoViewTimer() = default;
    // Starts the wait anew (a wait already running is dropped).
    virtual void restart(int milliseconds) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
    // Called when a wait ends.
    std::function<void()> fired;
};

class QtAutoViewTimer : public AutoViewTimer {
public:
    QtAutoViewTimer();
    ~QtAutoViewTimer() override;
    void restart(int milliseconds) override;
    void stop() override;
    bool active() const override;

private:
    QTimer* m_timer;
};

} // namespace pv::storedlist
