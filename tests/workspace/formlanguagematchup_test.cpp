// The language match-up window over a real destination glossary: its two lists,
// reordering and removing source languages, the lines and records of an OK, the
// refusal when no source language is left, a second showing, and (when
// GLOSSAVAN_SCREENSHOTS_DIR is set) its picture.
#include <gtest/gtest.h>

#include <QTest>
#include <map>
#include <memory>

#include "database/configrec.h"
#include "database/dbfixture.h"
#include "database/tfontstylestable.h"
#include "database/tglostable.h"
#include "database/tsortconftable.h"
#include "support/prefsfixture.h"
#include "support/screenshot.h"
#include "support/scriptedprompter.h"
#include "workspace/formlanguagematchup.h"

namespace {

// Gives the texts of a list widget's items in row order, so a whole list can be compared in one
// QStringList equality.
QStringList itemsOf(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

// "01-" ... "12-" with the given languages after the slots that have one.
QStringList slotItems(const std::map<int, QString>& langs, const QString& empty = QString()) {
    // Builds one line per slot, padded to two digits: with {{3, "German"}} and `empty` set, slot 3
    // gives "03-German" and slot 2 gives "02-" followed by `empty`.
    QStringList items;
    for (int slot = 1; slot <= kLanguageSlots; ++slot) {
        const auto it = langs.find(slot);
        items << QStringLiteral("%1-").arg(slot, 2, 10, QLatin1Char('0')) + (it != langs.end() ? it->second : empty);
    }
    return items;
}

// Each test runs against an open database, with preferences kept in memory and message boxes
// answered by the scripted prompter.
struct LanguageMatchupTest : ::testing::Test, testing_support::OpenDbFixture {
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;
    // Copied while members are built, before the constructor body resets the global Configuration,
    // so the destructor can put it back.
    TConfigRec savedConfiguration = Configuration;
    TGlosTable target;
    std::unique_ptr<TfrmLanguageMatchup> win;

    LanguageMatchupTest() {
        { TFontStylesTable styles; }
        TSortConfTable rules;
        rules.CreateTable();
        rules.PopulateTableWithDefaults();
        // The sort array is built from the rows just populated, so it comes after them.
        rules.BuildSortConfArray();
        target.CreateTable();
        // Starts each test from default settings, whatever earlier tests left in the global.
        Configuration = TConfigRec{};
    }
    ~LanguageMatchupTest() override {
        // The window goes first, while the test's settings are still in place.
        win.reset();
        Configuration = savedConfiguration;
    }

    // A destination glossary with these languages, current in `target`.
    void destination(const std::map<int, QString>& langs) {
        target.SelectAll();
        target.DataSet->append();
        target.SetValue("cGlosName", "Destination");
        // Slots missing from the map leave that slot's language column unset.
        for (const auto& [slot, lang] : langs) target.SetValue(SlotColumn("cLang", slot), lang);
        target.DataSet->post();
        // Re-selects by the number the posted row carries, so `target`'s current row is the
        // destination glossary alone.
        ASSERT_TRUE(target.SelectOneGlos(int(target.GetValue("iGlosNum").toInt())));
    }
    // Shows the window for these source languages, as a caller does.
    void show(const std::map<int, QString>& from) {
        // The window is made once and reused, so a second show() tests a second showing of the
        // same window.
        if (!win) win.reset(CreateForm<TfrmLanguageMatchup>(nullptr));
        win->FromLanguages.fill(QString());
        // Slots are 1-based and the array is 0-based; the fill above clears slots a previous call
        // set.
        for (const auto& [slot, lang] : from) win->FromLanguages[slot - 1] = lang;
        win->TargetTable = &target;
        // Clears a result left by an earlier OK or Cancel, so checks read only this showing's
        // result.
        win->setResult(mrNone);
        win->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
    }
    void select(int position) { win->lbFromLanguages->setCurrentRow(position); }
    // A current item that is not selected counts as no selection and gives -1.
    int destinationRow() const {
        const QListWidgetItem* item = win->lbToLanguages->currentItem();
        return item && item->isSelected() ? win->lbToLanguages->row(item) : -1;
    }
    // The lines that the records stand for, built from their fields alone.
    QStringList linesOfMatches() const {
        // Rebuilds each line from the record's fields, e.g. SourceSlot 2 "French", DestSlot 1
        // "English" gives "02-French=01-English", so comparing with MatchupList checks that lines
        // and records agree.
        QStringList lines;
        for (const TLanguageMatch& m : win->Matches)
            lines << QStringLiteral("%1-%2=%3-%4")
                         .arg(m.SourceSlot, 2, 10, QLatin1Char('0'))
                         .arg(m.SourceName)
                         .arg(m.DestSlot, 2, 10, QLatin1Char('0'))
                         .arg(m.NewLanguage ? TfrmLanguageMatchup::kNewLanguage : m.DestName);
        return lines;
    }
};

TEST_F(LanguageMatchupTest, ListsTheSlotsAndOkGivesLinesAndRecordsThatAgree) {
    destination({{1, "English"}, {3, "German"}, {4, "  "}});
    show({{1, "English"}, {2, "French"}, {5, " "}});
    EXPECT_EQ(win->windowTitle(), "Language Matchup");
    EXPECT_EQ(itemsOf(win->lbFromLanguages), slotItems({{1, "English"}, {2, "French"}, {5, " "}}));
    // The destination's blank slot 4 is listed as a new language, like the empty slots.
    EXPECT_EQ(itemsOf(win->lbToLanguages),
              slotItems({{1, "English"}, {3, "German"}}, TfrmLanguageMatchup::kNewLanguage));

    win->btnOK->click();
    EXPECT_EQ(win->result(), mrOk);
    EXPECT_FALSE(win->isVisible());
    ASSERT_EQ(win->MatchupList.size(), kLanguageSlots);
    EXPECT_EQ(win->MatchupList.mid(0, 3),
              QStringList({"01-English=01-English", "02-French=02-** New Language **", "03-=03-German"}));
    EXPECT_EQ(win->MatchupList[4], "05- =05-** New Language **");
    EXPECT_EQ(linesOfMatches(), win->MatchupList);
    const std::vector<bool> withSource = {true,  true,  false, false, false, false,
                                          false, false, false, false, false, false};
    for (int i = 0; i < kLanguageSlots; ++i) {
        EXPECT_EQ(win->Matches[i].HasSource(), withSource[i]) << i;
        // Only destination slots 1 and 3 have a language, so those two are not new, even slot 3,
        // which has no source.
        EXPECT_EQ(win->Matches[i].NewLanguage, i != 0 && i != 2) << i;
    }
}

TEST_F(LanguageMatchupTest, MovingAndDeletingReorderTheSourcesOnlyAndKeepTheSelectionsSideBySide) {
    destination({{1, "English"}, {3, "German"}});
    show({{1, "English"}, {2, "French"}, {3, "Italian"}});

    // Nothing selected: nothing moves, nothing is selected on the right.
    win->btnMoveLanguageDown->click();
    EXPECT_EQ(itemsOf(win->lbFromLanguages)[0], "01-English");
    EXPECT_EQ(destinationRow(), -1);
    // The ends do not move.
    select(0);
    win->btnMoveLanguageUp->click();
    select(11);
    win->btnMoveLanguageDown->click();
    // The first row cannot go up and the last cannot go down, yet selecting row 11 still selects
    // row 11 on the right.
    EXPECT_EQ(itemsOf(win->lbFromLanguages), slotItems({{1, "English"}, {2, "French"}, {3, "Italian"}}));
    EXPECT_EQ(destinationRow(), 11);

    select(1);
    win->btnMoveLanguageUp->click();
    EXPECT_EQ(win->lbFromLanguages->currentRow(), 0);
    EXPECT_EQ(destinationRow(), 0);
    select(2);
    // Deleting empties the slot's name but keeps its row, so the list stays one row per slot.
    win->btnDeleteLanguage->click();
    EXPECT_EQ(destinationRow(), 2);
    select(1);
    win->btnMoveLanguageDown->click();
    EXPECT_EQ(destinationRow(), 2);
    EXPECT_EQ(itemsOf(win->lbToLanguages),
              slotItems({{1, "English"}, {3, "German"}}, TfrmLanguageMatchup::kNewLanguage));

    win->btnOK->click();
    ASSERT_EQ(win->result(), mrOk);
    // Traced: French moves above English, slot 3's Italian is deleted, then the empty slot 3 moves
    // above English, giving French, empty, English, 04 against the unchanged right list.
    EXPECT_EQ(win->MatchupList.mid(0, 4), QStringList({"02-French=01-English", "03-=02-** New Language **",
                                                       "01-English=03-German", "04-=04-** New Language **"}));
    EXPECT_EQ(linesOfMatches(), win->MatchupList);
    // The emptied row keeps its slot number 3 but has no source.
    EXPECT_EQ(win->Matches[1].SourceSlot, 3);
    EXPECT_FALSE(win->Matches[1].HasSource());
}

TEST_F(LanguageMatchupTest, WithEveryLanguageDeletedOkIsRefusedAndTheWindowStaysOpen) {
    destination({{1, "English"}});
    show({{1, "English"}, {4, "French"}});
    for (int position : {0, 3}) {
        select(position);
        win->btnDeleteLanguage->click();
    }
    EXPECT_EQ(itemsOf(win->lbFromLanguages), slotItems({}));

    // Scripts the answer to the error message the refused OK raises.
    prompter.answer(prompts::Ok);
    win->btnOK->click();
    ASSERT_EQ(prompter.seen().size(), 1u);
    EXPECT_EQ(prompter.seen()[0].text, TfrmLanguageMatchup::kNoFromLanguage);
    EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Error);
    EXPECT_TRUE(win->isVisible());
    // A refused OK leaves no lines.
    EXPECT_TRUE(win->MatchupList.isEmpty());

    win->btnCancel->click();
    EXPECT_EQ(win->result(), mrCancel);
    EXPECT_FALSE(win->isVisible());
    EXPECT_TRUE(win->MatchupList.isEmpty());
}

TEST_F(LanguageMatchupTest, ASecondShowingStartsAfreshFromTheSourcesAndTheDestinationRowAsTheyAreThen) {
    destination({{1, "English"}});
    show({{1, "English"}, {2, "French"}});
    select(1);
    win->btnMoveLanguageUp->click();
    win->btnOK->click();
    const QStringList first = win->MatchupList;
    ASSERT_EQ(first[0], "02-French=01-English");

    // Another window fills slot 2 of the destination meanwhile; the caller re-reads the row.
    {
        TGlosTable other;
        ASSERT_TRUE(other.SelectOneGlos(int(target.GetValue("iGlosNum").toInt())));
        other.DataSet->edit();
        other.SetValue("cLang2", "French");
        other.DataSet->post();
    }
    ASSERT_TRUE(target.SelectOneGlos(int(target.GetValue("iGlosNum").toInt())));
    show({{1, "German"}, {2, "French"}});
    // The left list shows the new sources, not the order left by the first OK.
    EXPECT_EQ(itemsOf(win->lbFromLanguages), slotItems({{1, "German"}, {2, "French"}}));
    EXPECT_EQ(itemsOf(win->lbToLanguages),
              slotItems({{1, "English"}, {2, "French"}}, TfrmLanguageMatchup::kNewLanguage));

    // Cancel keeps the result of the last OK.
    win->btnCancel->click();
    EXPECT_EQ(win->result(), mrCancel);
    // Cancel does not clear MatchupList; it still holds what the first OK gave.
    EXPECT_EQ(win->MatchupList, first);
}

TEST_F(LanguageMatchupTest, AnEqualsSignInALanguageNameStaysInTheRecords) {
    destination({{2, "X=Y"}});
    show({{1, "A=B"}, {2, "C"}});
    select(1);
    win->btnMoveLanguageUp->click();
    win->btnOK->click();
    ASSERT_EQ(win->result(), mrOk);
    // "01-A=B=02-X=Y" cannot be split on "=" to get back the names; the records below keep them
    // apart.
    EXPECT_EQ(win->MatchupList.mid(0, 2), QStringList({"02-C=01-** New Language **", "01-A=B=02-X=Y"}));
    EXPECT_EQ(linesOfMatches(), win->MatchupList);

    const TLanguageMatch& second = win->Matches[1];
    EXPECT_EQ(second.SourceSlot, 1);
    EXPECT_EQ(second.SourceName, "A=B");
    EXPECT_EQ(second.DestSlot, 2);
    EXPECT_EQ(second.DestName, "X=Y");
    EXPECT_FALSE(second.NewLanguage);
    EXPECT_TRUE(win->Matches[0].NewLanguage);
    EXPECT_EQ(win->Matches[0].SourceName, "C");
}

TEST_F(LanguageMatchupTest, Screenshot) {
    if (!testing_support::screenshotsWanted()) GTEST_SKIP() << "GLOSSAVAN_SCREENSHOTS_DIR not set";
    destination({{1, "English"}, {2, "Spanish"}, {3, "German"}});
    show({{1, "English"}, {2, "French"}, {3, "German"}, {4, "Italian"}});
    select(1);
    // Moving French down first makes the picture show a reordered source list.
    win->btnMoveLanguageDown->click();
    testing_support::saveScreenshot(win.get(), "language-matchup.png");
}

}  // namespace
