#pragma once
// Real message boxes and dialogs for a window test that answers them by
// keyboard, as a user does: the Qt prompter is installed for the life of the
// object, and a key is pressed on the next modal window as soon as it shows.

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>

#include "platform/widgets/qtprompter.h"

namespace testing_support {

class UserPrompts {
public:
    UserPrompts() : previous_(prompts::setPrompter(&qt_)) {}
    ~UserPrompts() { prompts::setPrompter(previous_); }
    UserPrompts(const UserPrompts&) = delete;
    UserPrompts& operator=(const UserPrompts&) = delete;

    // The file the next open-file dialog is answered with, without showing it.
    void answerFile(const QString& file) { qt_.file = file; }

private:
    struct Prompter : widgets::QtPrompter {
        QString file;
        std::optional<QString> openFile(const prompts::FileDialogSpec& dlg) override {
            if (file.isEmpty()) return QtPrompter::openFile(dlg);
            return std::exchange(file, QString());
        }
    } qt_;
    prompts::Prompter* previous_;
};

// Runs `act` on the next modal window of the class `kind` (any when null) as
// soon as it shows and has the keyboard.
inline void onNextModal(std::function<void(QWidget*)> act, const char* kind = nullptr) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act), kind] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !modal->isActiveWindow() || (kind && !modal->inherits(kind))) return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start(5);
}

// Presses (only presses: the release goes wherever the keyboard is afterwards)
// `key` on the control of the next modal window that has the keyboard.
inline void pressOnNextModal(Qt::Key key, const char* kind = nullptr) {
    onNextModal(
        [key](QWidget* modal) {
            QWidget* keys = QApplication::focusWidget();
            QTest::keyPress(keys ? keys : modal, key);
        },
        kind);
}

}  // namespace testing_support
