#pragma once
// Finds a window's control by its objectName, as the tests name the controls; a control
// that is missing (or of another type) fails the test.

#include "TestFailure.h"

#include <QObject>
#include <source_location>

namespace pvtest {

template <typename T>
T* control(const QObject& window, const char* name,
           std::source_location at = std::source_location::current()) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        reportFailure(QStringLiteral("no control %1 of the expected type").arg(QLatin1String(name)),
                      at.file_name(), int(at.line()));
    return found;
}

} // namespace pvtest
