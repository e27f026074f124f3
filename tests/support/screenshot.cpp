#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace testing_support {

bool screenshotsWanted() { return !qEnvironmentVariableIsEmpty("GLOSSAVAN_SCREENSHOTS_DIR"); }

void saveScreenshot(QWidget* window, const QString& file) {
    window->show();
    QTest::qWait(800);  // the window manager has framed it
    const QString folder = qEnvironmentVariable("GLOSSAVAN_SCREENSHOTS_DIR");
    QDir().mkpath(folder);
    QPixmap shot;
    if (QGuiApplication::platformName() == "xcb") {
        const QRect frame = window->frameGeometry();
        shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    } else {
        shot = window->grab();
    }
    EXPECT_TRUE(shot.save(QDir(folder).filePath(file))) << file.toStdString();
}

}  // namespace testing_support
