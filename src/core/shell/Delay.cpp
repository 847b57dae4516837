/*
 * Runs a nested event loop until a one-shot timer quits it, so other handlers can run before Delay
 * returns.
 */
#include "core/shell/Delay.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace pv::shell {

void Delay(unsigned milliseconds) {
    // Without an application object it returns at once, without waiting.
    if (!QCoreApplication::instance()) return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(milliseconds));
    loop.exec(QEventLoop::AllEvents);
}

} // namespace pv::shell
