// The notify backstop: an exception that escapes an event handler ends in the
// standard error box (the silent abort in nothing), never in Qt code.
#include <gtest/gtest.h>

#include <QEvent>
#include <QWidget>
#include <stdexcept>

#include "platform/widgets/application.h"
#include "support/scriptedprompter.h"

namespace {

class ThrowingWidget : public QWidget {
public:
    std::function<void()> onUser;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            onUser();
            return true;
        }
        return QWidget::event(e);
    }
};

TEST(ApplicationTest, NotifyShowsAnEscapedErrorAndSwallowsTheSilentAbort) {
    testing_support::ScriptedPrompter prompter;
    ThrowingWidget w;
    QEvent e(QEvent::User);

    prompter.answer(prompts::Ok);
    w.onUser = [] { throw std::runtime_error("Disk full"); };
    EXPECT_FALSE(widgets::TApplication::notifyGuarded(&w, &e));
    ASSERT_EQ(prompter.seen().size(), 1u);
    EXPECT_EQ(prompter.seen()[0].text, "Disk full");
    EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Error);

    w.onUser = [] { throw prompts::SilentAbort(); };
    EXPECT_FALSE(widgets::TApplication::notifyGuarded(&w, &e));
    EXPECT_EQ(prompter.seen().size(), 1u);

    w.onUser = [] {};
    EXPECT_TRUE(widgets::TApplication::notifyGuarded(&w, &e));
}

}  // namespace
