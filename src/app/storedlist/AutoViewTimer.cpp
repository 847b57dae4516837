/*
 * Runs a single-shot QTimer behind the AutoViewTimer interface and calls fired, if set, when a
 * wait ends; restarting during a wait begins the full time again.
 */
#include "app/storedlist/AutoViewTimer.h"

#include <QTimer>

namespace pv::storedlist {

QtAutoViewTimer::QtAutoViewTimer() : m_timer(new QTimer) {
    m_timer->setSingleShot(true);
    QObject::connect(m_timer, &QTimer::timeout, [this] {
        if (fired) fired();
    });
}

QtAutoViewTimer::~QtAutoViewTimer() {
    delete m_timer;
}

void QtAutoViewTimer::restart(int milliseconds) {
    m_timer->start(milliseconds);
}

void QtAutoViewTimer::stop() {
    m_timer->stop();
}

bool QtAutoViewTimer::active() const {
    return m_timer->isActive();
}

} // namespace pv::storedlist
