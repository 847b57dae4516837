/*
 * Routes helper failures to one process-wide reporter, or to GoogleTest while none is installed.
 */
#include "TestFailure.h"

#include <gtest/gtest.h>

namespace pvtest {

namespace {
// Constructed on first use, so it exists whenever a reporter is set or looked up.
FailureReporter& installed() {
    static FailureReporter reporter;
    return reporter;
}
} // namespace

void setFailureReporter(FailureReporter reporter) {
    installed() = std::move(reporter);
}

void reportFailure(const QString& message, const char* file, int line) {
    if (installed()) {
        installed()(message, file, line);
        return;
    }
    ADD_FAILURE_AT(file, line) << message.toStdString();
}

} // namespace pvtest
