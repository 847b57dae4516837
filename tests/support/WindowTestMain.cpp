// The main of the GoogleTest window tests: one offscreen QApplication for all of them.
#include "OffscreenApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    pvtest::prepareOffscreenProcess();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
