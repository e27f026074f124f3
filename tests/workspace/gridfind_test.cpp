// Finding a text in a grid: the walk from the cell after the selected one, the
// end-of-file question, the not-found warning, and the state it leaves.
#include <gtest/gtest.h>

#include "gridfixture.h"
#include "support/prefsfixture.h"
#include "workspace/gridfind.h"

using namespace testing_support;

namespace {

const QVariant N;  // NULL

struct GridFindTest : ::testing::Test {
    MemoryPreferences prefs;
    WatchingPrompter prompter;
    // Display columns: 0 iNum (hidden key), 1 cA, 2 cB, 3 cC, 4 cSort (hidden).
    GridTable t{{"cA", "cB", "cC", "cSort"},
                {
                    {"one", "two", "three", N},
                    {"xxABCxx", N, "zz", N},
                    {"abc again", "mid", N, N},
                    {"four", "x abc", "end", "SORTED"},
                }};
    GridFindTest() { t.q.fieldByName("cSort").visible = false; }

    static sql::Field& itself(sql::Field& f) { return f; }
    // Find Again with the selected column `selected` (a display index) on the current row.
    int findAgain(const QString& text, int selected, bool rowSelect = false) {
        return FindTextInGridWalk(t.q, text, selected + (rowSelect ? 99 : 1), itself);
    }
    void expectIdle() {
        EXPECT_EQ(TLongOperation::BusyCount(), 0);
        EXPECT_FALSE(t.q.controlsDisabled());
        EXPECT_EQ(shownProgressWindow(), nullptr);
    }
};

TEST_F(GridFindTest, FindsCaseInsensitiveSubstringsCellAfterCellThenRowAfterRowAndAtTheTopAfterYes) {
    // Find starts on the first row with the first shown column selected.
    t.q.first();
    struct Step {
        int selected, column, row;
    };
    const Step steps[] = {
        {1, 1, 1},  // "xxABCxx" in the second row's first shown column
        {1, 1, 2},  // the cells right of a hit are NULL or hold no abc: the next row
        {1, 2, 3},  // "x abc", to the right in the row
        {2, 1, 1},  // past the last column: the end, Yes, and on from the top
    };
    prompter.answer(prompts::Yes);
    for (const Step& s : steps) {
        EXPECT_EQ(findAgain("abc", s.selected), s.column) << s.row;
        EXPECT_EQ(t.q.recNo(), s.row);
    }
    ASSERT_EQ(prompter.seen().size(), 1u);
    EXPECT_EQ(prompter.seen()[0].text, "Reached End Of File.  Continue At Top?");
    EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Confirmation);
    EXPECT_EQ(prompter.seen()[0].buttons, prompts::Yes | prompts::No);
    EXPECT_EQ(prompter.seen()[0].defaultButton, prompts::Yes);
    EXPECT_EQ(prompter.atQuestion[0].progressMessage, "Finding Text abc");

    // A hidden column is never searched itself, yet a shown column may be compared through it.
    t.q.first();
    prompter.answer(prompts::No);
    EXPECT_EQ(findAgain("sorted", 0), -1);
    t.q.first();
    const auto bySort = [this](sql::Field& f) -> sql::Field& { return f.name == "cC" ? t.q.fieldByName("cSort") : f; };
    EXPECT_EQ(FindTextInGridWalk(t.q, "sorted", 1, bySort), 3);
    EXPECT_EQ(t.q.recNo(), 3);
    expectIdle();
}

TEST_F(GridFindTest, ATextFoundNowhereIsReportedBackAtTheStartCellAfterYes) {
    t.q.moveTo(2);
    prompter.answer(prompts::Yes).answer(prompts::Ok);
    EXPECT_EQ(findAgain("qqq", 1), -1);
    EXPECT_EQ(prompter.messages(), QStringList({"Reached End Of File.  Continue At Top?", "qqq Not Found!"}));
    EXPECT_EQ(prompter.seen()[1].type, prompts::MsgType::Warning);
    EXPECT_EQ(prompter.seen()[1].buttons, prompts::Ok);
    // Rows visited: 2 and 3, then 0, 1 and 2 again.
    EXPECT_EQ(prompter.atQuestion[0].status, "2");
    EXPECT_EQ(prompter.atQuestion[1].status, "5");
    EXPECT_EQ(t.q.recNo(), 2);
    expectIdle();
}

TEST_F(GridFindTest, NoAtTheEndStopsSilentlyOnTheLastRow) {
    t.q.moveTo(1);
    prompter.answer(prompts::No);
    EXPECT_EQ(findAgain("qqq", 1), -1);
    EXPECT_EQ(prompter.messages(), QStringList{"Reached End Of File.  Continue At Top?"});
    EXPECT_EQ(t.q.recNo(), 3);
    expectIdle();
}

TEST_F(GridFindTest, BeyondTheLastColumnTheQuestionComesBackUntilNo) {
    for (const bool rowSelect : {true, false}) {
        t.q.moveTo(1);
        prompter.clearSeen();
        prompter.answer(prompts::Yes).answer(prompts::Yes).answer(prompts::No);
        EXPECT_EQ(findAgain("qqq", rowSelect ? 1 : t.q.fieldCount() - 1, rowSelect), -1);
        EXPECT_EQ(prompter.messages(), QStringList(3, "Reached End Of File.  Continue At Top?")) << rowSelect;
        EXPECT_EQ(t.q.recNo(), 3);
    }
}

TEST_F(GridFindTest, ABlankTextSearchesNothing) {
    t.q.moveTo(2);
    for (const QString text : {"", "   "}) EXPECT_EQ(findAgain(text, 1), -1);
    EXPECT_TRUE(prompter.seen().empty());
    EXPECT_EQ(t.q.recNo(), 2);
    expectIdle();
}

TEST_F(GridFindTest, ARowBeingChangedIsPostedWhenTheSearchLeavesItAndARefusalEndsTheSearch) {
    // The edited cell is searched as typed; leaving the row posts it.
    t.q.moveTo(0);
    t.q.edit();
    t.q.fieldByName("cC").setValue("typed abc");
    EXPECT_EQ(findAgain("abc", 1), 3);
    EXPECT_EQ(t.q.state(), sql::DsState::Edit);
    t.q.fieldByName("cC").setValue("typed");
    EXPECT_EQ(findAgain("abc", 3), 1);
    EXPECT_EQ(t.q.state(), sql::DsState::Browse);
    EXPECT_EQ(column0(*t.conn, "select cC from T where iNum = 1"), QStringList{"typed"});
    EXPECT_EQ(t.q.recNo(), 1);

    // A refused post ends the search; everything is given back.
    t.q.beforePost = [](sql::Dataset&) { prompts::Refuse("Refused."); };
    t.q.edit();
    t.q.fieldByName("cA").setValue("changed");
    prompter.answer(prompts::Ok);
    EXPECT_THROW(findAgain("qqq", 1), prompts::SilentAbort);
    EXPECT_EQ(prompter.messages(), QStringList{"Refused."});
    EXPECT_EQ(t.q.state(), sql::DsState::Edit);
    EXPECT_EQ(t.q.recNo(), 1);
    expectIdle();
    t.q.cancel();
}

}  // namespace

// The search folds as QString::toUpper does, also where capitals hold other
// letters than the text (ß to SS, ligatures, the dotless i).
TEST(GridFindFoldTest, CellsAreComparedInTheirCapitals) {
    MemoryPreferences prefs;
    WatchingPrompter prompter;
    GridTable t{{"cA"}, {{"plain"}, {"Straße"}, {"ﬁn"}, {"dıl"}, {"acción"}, {"ǰ"}}};
    struct Case {
        const char* text;
        int row;  // -1: found nowhere
    } const cases[] = {{"SS", 1},  {"ssE", 1},     {"straße", 1}, {"ß", 1}, {"FIN", 2},
                       {"DIL", 3}, {"accion", -1}, {"CCIÓN", 4},  {"J", 5}, {"lain", 0}};
    for (const Case& c : cases) {
        t.q.first();
        if (c.row < 0) prompter.answer(prompts::No);
        EXPECT_EQ(FindTextInGridWalk(t.q, c.text, 1, [](sql::Field& f) -> sql::Field& { return f; }),
                  c.row < 0 ? -1 : 1)
            << c.text;
        EXPECT_EQ(t.q.recNo(), c.row < 0 ? 5 : c.row) << c.text;
    }
}
