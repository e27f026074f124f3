#pragma once
// A window of the program with two text boxes, the keyboard on the second, and, when
// asked, no window of the program active: as just after a dialog closed, before the
// window manager has made the program's window active again.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

namespace testing_support {

struct KeyboardOwner {
    QWidget owner;
    QLineEdit* first = new QLineEdit(&owner);
    QLineEdit* keys = new QLineEdit(&owner);

    // Shown with the keyboard on `keys`, then left active or not; false when that could not be done.
    bool show(bool active) {
        keys->move(0, 40);
        owner.show();
        owner.activateWindow();
        if (!QTest::qWaitForWindowActive(&owner)) return false;
        keys->setFocus();
        if (active) return QApplication::focusWidget() == keys;
        QApplication::setActiveWindow(nullptr);
        return QApplication::focusWidget() == nullptr;
    }
    // The keyboard came back to `keys`.
    bool keyboardBack() const {
        return QTest::qWaitFor([&] { return QApplication::focusWidget() == keys; });
    }
};

}  // namespace testing_support
