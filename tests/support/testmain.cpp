// Entry point of every test program: Qt on its offscreen platform, a private
// folder for preferences, then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configDir;
    if (qEnvironmentVariableIsEmpty("GLOSSAVAN_CONFIG_DIR")) qputenv("GLOSSAVAN_CONFIG_DIR", configDir.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
