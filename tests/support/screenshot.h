#pragma once
// Screenshots for the documentation, written only when GLOSSAVAN_SCREENSHOTS_DIR
// names the folder (docs/screenshots/).

#include <QString>
#include <QWidget>

namespace testing_support {

// Whether screenshots are wanted in this run.
bool screenshotsWanted();

// Shows the window and writes it to `file` in the screenshot folder. On a real
// display (Xvfb with a window manager) it is taken from the screen with its
// frame; elsewhere its contents only.
void saveScreenshot(QWidget* window, const QString& file);

// A copy of the built sample database in `folder`; empty when the sample is not built.
QString copyOfSample(const QString& folder);

}  // namespace testing_support
