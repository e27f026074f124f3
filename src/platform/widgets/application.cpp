/*
 * Makes the Qt prompter current while the application lives, restores the earlier prompter on
 * destruction, and delivers each event through prompts::guard.
 */
#include "platform/widgets/application.h"

#include "platform/prompts/prompts.h"
#include "platform/widgets/qtprompter.h"

namespace widgets {

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), prompter_(std::make_unique<QtPrompter>()) {
    previousPrompter_ = prompts::setPrompter(prompter_.get());
}

TApplication::~TApplication() {
    prompts::setPrompter(previousPrompter_);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    return notifyGuarded(receiver, event);
}

bool TApplication::notifyGuarded(QObject* receiver, QEvent* event) {
    bool result = false;
    auto* app = static_cast<QApplication*>(QCoreApplication::instance());
    // The qualified call skips virtual dispatch, so TApplication::notify is not entered again;
    // result stays false when delivery threw.
    prompts::guard([&] { result = app->QApplication::notify(receiver, event); });
    return result;
}

}  // namespace widgets
