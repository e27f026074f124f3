/*
 * Writes documentation screenshots of test windows into the folder named by
 * GLOSSAVAN_SCREENSHOTS_DIR, and copies the built sample database for tests.
 */
#include "support/screenshot.h"

#include "buildinfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace testing_support {

bool screenshotsWanted() {
    return !qEnvironmentVariableIsEmpty("GLOSSAVAN_SCREENSHOTS_DIR");
}

void saveScreenshot(QWidget* window, const QString& file) {
    window->show();
    QTest::qWait(800);  // the window manager has framed it
    const QString folder = qEnvironmentVariable("GLOSSAVAN_SCREENSHOTS_DIR");
    QDir().mkpath(folder);
    QPixmap shot;
    // On xcb the screen area under the frame geometry is grabbed, so the window frame shows; other
    // platforms get the widget's contents only.
    if (QGuiApplication::platformName() == "xcb") {
        const QRect frame = window->frameGeometry();
        shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    } else {
        shot = window->grab();
    }
    EXPECT_TRUE(shot.save(QDir(folder).filePath(file))) << file.toStdString();
}

QString copyOfSample(const QString& folder) {
    const QString sample = QStringLiteral(GLOSSAVAN_BUILD_RESOURCES) + "Sample.gsvn2";
    const QString copy = QDir(folder).filePath("Sample.gsvn2");
    // A missing sample gives an empty path without copying, so callers can tell that it was not
    // built.
    if (!QFile::exists(sample)) return QString();
    EXPECT_TRUE(QFile::copy(sample, copy));
    return copy;
}

}  // namespace testing_support
