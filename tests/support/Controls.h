#pragma once
// Finds a window's control by its objectName, as the tests name the controls; a control
// that is missing (or of another type) fails the test.

#include "SourceLocation.h"
#include "TestFailure.h"

#include <QObject>

namespace pvtest {

template <typename T>
T* control(const QObject& window, const char* name, SourceLocation at = SourceLocation::current()) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        reportFailure(QStringLiteral("no control %1 of the expected type").arg(QLatin1String(name)),
                      at.file_name(), int(at.line()));
    return found;
}

} // namespace pvtest
