#pragma once
// What every window test sets up before its QApplication: the offscreen platform unless
// one is chosen, the web engine's sandbox off when run as root (the engine refuses to start
// otherwise) and shared GL contexts for the web views.

#include "TestFailure.h"

#include <QApplication>
#include <QTest>

namespace pvtest {

void prepareOffscreenProcess();

// A Qt Test main: the process prepared, one QApplication, the helpers' failures reported
// as failures of the running test function, then the test object's functions.
template <typename TestObject> int runQtTest(int argc, char** argv) {
    prepareOffscreenProcess();
    QApplication app(argc, argv);
    setFailureReporter([](const QString& message, const char* file, int line) {
        QTest::qFail(qPrintable(message), file, line);
    });
    TestObject test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace pvtest

// The main of a Qt Test window test.
#define PV_WINDOW_TEST_MAIN(TestObject)                                                            \
    int main(int argc, char** argv) {                                                              \
        return pvtest::runQtTest<TestObject>(argc, argv);                                          \
    }
