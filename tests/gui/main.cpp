#include <QApplication>
#include <gtest/gtest.h>

// GUI tests share one application object, on the offscreen platform.
int main(int argc, char** argv) {
    // Offscreen unless the test asks for a particular offscreen screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
