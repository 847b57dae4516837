/*
 * Sets process-wide defaults that must be in place before the QApplication is constructed, leaving
 * environment variables that are already set untouched.
 */
#include "OffscreenApplication.h"

#include <unistd.h>

namespace pvtest {

void prepareOffscreenProcess() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace pvtest
