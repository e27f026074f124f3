#pragma once
// The program's application object: installs the Qt prompter for the run and
// delivers every event inside the guard, so that an exception that escaped a
// handler is shown in the standard error box instead of crossing Qt code.

#include <QApplication>
#include <memory>

#include "platform/prompts/prompts.h"

namespace widgets {

class QtPrompter;

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // What notify does, usable with any QApplication: the event is delivered by
    // QApplication::notify inside prompts::guard; false when it threw.
    static bool notifyGuarded(QObject* receiver, QEvent* event);

private:
    std::unique_ptr<QtPrompter> prompter_;
    prompts::Prompter* previousPrompter_ = nullptr;  // restored at the end
};

}  // namespace widgets
