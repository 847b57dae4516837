#pragma once
// Where a helper of tests/support reports a failure: by default a GoogleTest failure of the
// running test; the Qt Test mains install a reporter that fails the running test function.

#include <QString>
#include <functional>

namespace pvtest {

using FailureReporter = std::function<void(const QString& message, const char* file, int line)>;

// Installs reporter (an empty one goes back to GoogleTest's).
void setFailureReporter(FailureReporter reporter);
void reportFailure(const QString& message, const char* file, int line);

} // namespace pvtest
