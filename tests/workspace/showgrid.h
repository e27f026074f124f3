#pragma once
// Shows a grid window as a user meets it: on screen, active, the grid focused.
#include <gtest/gtest.h>

#include <QTest>

#include "workspace/formbasegrid.h"

namespace testing_support {

inline void showGridWindow(TfrmBaseGrid* win) {
    win->show();
    win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
    win->TheGrid->setFocus();
}

}  // namespace testing_support
