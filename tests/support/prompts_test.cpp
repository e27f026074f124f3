/*
 * Checks how guard reports exceptions through the installed prompter, and that ScriptedPrompter
 * answers in queue order.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/scriptedprompter.h"

using namespace prompts;
using testing_support::ScriptedPrompter;

TEST(Guard, SwallowsSilentAbortAndShowsOtherErrors) {
    ScriptedPrompter p;
    // SilentAbort makes guard return false without showing any prompt, so nothing is recorded.
    EXPECT_FALSE(guard([] { throw SilentAbort(); }));
    EXPECT_TRUE(p.seen().empty());

    // Other exceptions show their text as an error box with only Ok, which needs a queued answer.
    p.answer(Ok);
    EXPECT_FALSE(guard([] { throw std::runtime_error("Disk full"); }));
    ASSERT_EQ(p.messages(), QStringList{"Disk full"});
    EXPECT_EQ(p.seen()[0].type, MsgType::Error);
    EXPECT_EQ(p.seen()[0].buttons, Buttons(Ok));

    EXPECT_TRUE(guard([] {}));
}

TEST(Guard, RefuseShowsTheTextThenAbortsSilently) {
    ScriptedPrompter p;
    p.answer(Ok);
    EXPECT_FALSE(guard([] { Refuse("Glossary Name Cannot Be Blank!"); }));
    EXPECT_EQ(p.messages(), QStringList{"Glossary Name Cannot Be Blank!"});
}

TEST(ScriptedPrompterTest, AnswersInOrderAndKeepsLineBreaksAsData) {
    ScriptedPrompter p;
    p.answer(No).answer(Yes);
    // The carriage return stays in the recorded text unchanged.
    EXPECT_FALSE(AskYesNo("First?\rSecond line"));
    EXPECT_TRUE(AskYesNo("Again?"));
    EXPECT_EQ(p.messages(), (QStringList{"First?\rSecond line", "Again?"}));
}
