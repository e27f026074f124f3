// The multi-glossary search window: the language columns in the order met
// (letter case apart), columns of an earlier search hidden, the limit box and
// its saved selection, Stop keeping the hits, more than fifty language names,
// and a hit opened in a positioned expressions tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTimer>

#include "database/expfixture.h"
#include "database/regprefs.h"
#include "database/tconfigtable.h"
#include "database/tmultiglossarysearchtable.h"
#include "support/screenshot.h"
#include "support/scriptedprompter.h"
#include "workspace/formexpressions.h"
#include "workspace/formmain.h"
#include "workspace/formmultiglossarysearch.h"

namespace {

// Fixture with three glossaries whose language names overlap, where "english" differs from
// "English" only in letter case, so tests can check column order and case handling; each test
// calls open() before using win.
struct MultiSearchTest : ::testing::Test, testing_support::ExpDbFixture {
    testing_support::ScriptedPrompter prompter;
    std::unique_ptr<TfrmMain> main;
    TfrmMultiGlossarySearch* win = nullptr;
    // Glossary numbers from addGlossary; tests format them into expected saved lists such as
    // ";g1;;g3;".
    int g1 = 0, g2 = 0, g3 = 0;

    MultiSearchTest() {
        TConfigTable config;
        // The CONFIG table is created before any glossary, because the limited-search tests read
        // the saved glossary list back from it.
        config.CreateTable();
        g1 = addGlossary("A One", {"English", "French"});
        g2 = addGlossary("B Two", {"French", "German"});
        g3 = addGlossary("C Three", {"english", "Spanish"});
        // "chat" sits in A One's French column and B Two's French column, and "cat" sits in A One
        // and C Three, so "at" hits all three glossaries while "pajaro" hits only C Three.
        fill(g1, {{"cat", "chat"}, {"dog", "chien"}});
        fill(g2, {{"chat", "Katze"}});
        fill(g3, {{"cat", "gato"}, {"bird", "pajaro"}});
    }
    ~MultiSearchTest() override {
        // Tab forms are deleted before main is reset; if open() never ran, as in Screenshot, main
        // is null and the loop runs over an empty vector.
        for (TfrmBase* f : main ? main->TabForms() : std::vector<TfrmBase*>{}) delete f;
        main.reset();
    }
    // Each string list becomes one posted row, its values in the glossary's language order.
    void fill(int glos, const std::vector<QStringList>& rows) {
        TExpTable t(glos);
        t.SelectAll();
        for (const QStringList& r : rows) postRow(t, r);
    }
    void open() {
        main.reset(CreateForm<TfrmMain>(nullptr));
        // The menu handler is expected to set the global frmMultiGlossarySearch, and the ASSERT
        // stops the test if it stays null.
        main->miFileMultiGlossarySearchClick();
        win = frmMultiGlossarySearch;
        ASSERT_NE(win, nullptr);
    }
    // Valid only after win is set.
    sql::Dataset& ds() { return *win->TheTable->DataSet; }
    // Display labels of the visible fields in field order, so columns hidden after an earlier
    // search are left out.
    QStringList shownTitles() {
        QStringList out;
        for (int i = 0; i < ds().fieldCount(); ++i)
            if (ds().field(i).visible) out << ds().field(i).displayLabel();
        return out;
    }
    // Glossary name of each result row, in row order.
    QStringList hitNames() {
        QStringList out;
        const int name = ds().fieldByName("cGlosName").index();
        for (int i = 0; i < ds().recordCount(); ++i) out << ds().cell(i, name).toString();
        return out;
    }
    void search(const QString& text) {
        win->edtSearchText->setText(text);
        // Tests read results straight after this click, so the click returns only when the search
        // has ended.
        win->btnSearch->click();
    }
};

TEST_F(MultiSearchTest, ColumnsComeInTheOrderMetAndAnEarlierSearchLeavesNone) {
    open();
    search("cha");
    // "chat" is in all three: English, French / French, German / english, Spanish.
    search("at");
    // Columns come in the order the glossaries meet them: A One gives English and French, B Two
    // adds German, C Three adds english and Spanish as a separate column.
    EXPECT_EQ(shownTitles(), QStringList({"Glossary Name", "English", "French", "German", "english", "Spanish"}));
    EXPECT_EQ(hitNames(), QStringList({"A One", "B Two", "C Three"}));
    const int c4 = ds().fieldByName("cMgsExp4").index();
    // cMgsExp4 is the fourth language column, "english", and row 2 is C Three, whose first
    // expression is "cat".
    EXPECT_EQ(ds().cell(2, c4).toString(), "cat");
    // Row 0 is A One, which has no German, so its cMgsExp3 cell is empty.
    EXPECT_EQ(ds().cell(0, ds().fieldByName("cMgsExp3").index()).toString(), "");
    // A search meeting only two names shows only those two.
    search("pajaro");
    EXPECT_EQ(shownTitles(), QStringList({"Glossary Name", "english", "Spanish"}));
    // The German column left over from the previous search loses its label, not just its
    // visibility.
    EXPECT_EQ(ds().fieldByName("cMgsExp3").label, "");
    EXPECT_EQ(ds().recNo(), 0);
    EXPECT_FALSE(win->InSearchMode());
    EXPECT_TRUE(win->edtSearchText->isEnabled());
}

TEST_F(MultiSearchTest, LimitBoxAndItsSavedSelection) {
    open();
    // Ticking the limit box grows the panel, and unticking it later restores kPanelHeight.
    EXPECT_EQ(win->PanelGridBase->height(), TfrmMultiGlossarySearch::kPanelHeight);
    win->chbLimitSearchToCertainGlossaries->click();
    EXPECT_EQ(win->PanelGridBase->maximumHeight(), 198);
    // With nothing checked, the search shows the message (answered Ok) and saves no list, yet
    // LastSearchText still records "cat".
    win->btnUnselectAll->click();
    prompter.answer(prompts::Ok);
    search("cat");
    EXPECT_EQ(prompter.messages(),
              QStringList{"When Limiting Search To Certain Glossaries, You Must Have At Least One Glossary Checked!"});
    EXPECT_EQ(Configuration.MultiGlossarySearchGlosNums, "");
    EXPECT_EQ(win->LastSearchText, "cat");

    // Items are checked out of order, but the saved list follows list order, g1 then g3, each
    // number wrapped in semicolons.
    win->clbGlossariesToSearch->item(2)->setCheckState(Qt::Checked);
    win->clbGlossariesToSearch->item(0)->setCheckState(Qt::Checked);
    search("cat");
    EXPECT_EQ(Configuration.MultiGlossarySearchGlosNums, QString(";%1;;%2;").arg(g1).arg(g3));
    EXPECT_EQ(hitNames(), QStringList({"A One", "C Three"}));

    // ";3;;7;" holds 3 and 7, and neither 37 nor 77.
    Configuration.MultiGlossarySearchGlosNums = ";3;;7;";
    // GlosNums pairs list item i with a glossary number: item 0 is 7 and item 2 is 3, so both get
    // checked, while item 1 (77) has no ";77;" in the list and stays unchecked.
    win->GlosNums = QStringList({"7", "77", "3"});
    win->LoadCheckedGlossaryList();
    EXPECT_EQ(win->clbGlossariesToSearch->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(win->clbGlossariesToSearch->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(win->clbGlossariesToSearch->item(2)->checkState(), Qt::Checked);
    win->chbLimitSearchToCertainGlossaries->click();
    EXPECT_EQ(win->PanelGridBase->maximumHeight(), TfrmMultiGlossarySearch::kPanelHeight);
    // Item 1, unchecked before, is checked after the limit box is unticked.
    EXPECT_EQ(win->clbGlossariesToSearch->item(1)->checkState(), Qt::Checked);
}

// A limited search saves its glossary list alone: the settings the load refused
// (and used the defaults for) and the texts it read loosely stay in the file as
// they were, and no preference is written.
TEST_F(MultiSearchTest, ALimitedSearchWritesItsGlossaryListAlone) {
    const std::vector<std::pair<QString, QString>> stored = {
        {"Default Grid Font Size", "24"},          {"Default Expression Column Width", "99"},
        {"Default Expression Row Height", "9"},    {"Check For Duplicate Expressions", "yes"},
        {"Choose Font Styles By Language", "Yes"},
    };
    // Rows go straight into CONFIG with plain SQL, not through TConfigTable, so the stored texts
    // are exactly these strings.
    for (const auto& [key, value] : stored)
        conn().exec("insert into CONFIG (cConfigName, cConfigValue) values ('" + key + "', '" + value + "')");
    conn().commit();
    prompter.answer(prompts::Ok);
    // The load shows one message and falls back, so the font size ends at 12 rather than the
    // stored 24.
    TConfigTable().LoadConfigRecord();
    ASSERT_EQ(prompter.messages().size(), 1);
    ASSERT_EQ(Configuration.DefaultGridFontSize, 12);

    open();
    // Snapshot of the preference store, so the test can prove the search writes no preference.
    const QMap<QString, QString> prefsBefore = prefs.store().values();
    win->chbLimitSearchToCertainGlossaries->click();
    win->btnUnselectAll->click();
    win->clbGlossariesToSearch->item(1)->setCheckState(Qt::Checked);
    search("chat");
    EXPECT_EQ(hitNames(), QStringList({"B Two"}));

    for (const auto& [key, value] : stored) {
        sql::StatementLease st = conn().prepare("select cConfigValue from CONFIG where cConfigName = ?");
        st->bind(1, key, sql::FieldType::String);
        ASSERT_TRUE(st->step());
        // On failure the key is printed, which shows which raw value changed.
        EXPECT_EQ(st->columnText(0), value) << key.toStdString();
    }
    sql::StatementLease st =
        conn().prepare("select cConfigMemo from CONFIG where cConfigName = 'Multi Glossary Search Glos Nums'");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->columnText(0), QString(";%1;").arg(g2));
    EXPECT_EQ(Configuration.MultiGlossarySearchGlosNums, QString(";%1;").arg(g2));
    EXPECT_EQ(Configuration.DefaultGridFontSize, 12);
    EXPECT_EQ(prefs.store().values(), prefsBefore);
}

TEST_F(MultiSearchTest, StopKeepsTheHitsFoundSoFar) {
    open();
    // Searching faster: the box is the user's preference at once.
    win->chbMakeSearchFaster->click();
    // Clicking the faster box writes the preference at once, with no search needed.
    EXPECT_TRUE(REG_ReadSpeedUpMGSSearching());
    // The zero-delay timer fires only once the search lets events run, so Stop lands mid-search;
    // only A One's hits are left.
    QTimer::singleShot(0, win, [&] { QTest::mouseClick(win->btnStopSearch, Qt::LeftButton); });
    search("at");
    EXPECT_EQ(hitNames(), QStringList({"A One"}));
    EXPECT_FALSE(win->InSearchMode());
    EXPECT_TRUE(win->btnSearch->isVisibleTo(win));
}

TEST_F(MultiSearchTest, APasteChangesNoHit) {
    open();
    search("cat");
    const QStringList before = hitNames();
    const QString first = ds().fieldByName("cMgsExp1").asString();
    // What's New is turned off before main is shown, and the test waits for main to become active,
    // since the focus checks below need an active window.
    REG_WriteShowWhatsNew(false);
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    for (const int column : {0, 1}) {
        // The user clicks the hit's cell, which gives the grid the keyboard, and pastes there.
        const QModelIndex cell = win->TheGrid->model()->index(0, win->TheGrid->shownColumns().value(column));
        QTest::mouseClick(win->TheGrid->viewport(), Qt::LeftButton, {}, win->TheGrid->visualRect(cell).center());
        QGuiApplication::clipboard()->setText("pasted");
        ASSERT_EQ(QApplication::focusWidget(), win->TheGrid);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        // After each paste the dataset stays in Browse with no editor open, so a paste leaves the
        // hits unchanged.
        EXPECT_EQ(ds().state(), sql::DsState::Browse);
        EXPECT_FALSE(win->TheGrid->editorShown());
    }
    EXPECT_EQ(hitNames(), before);
    EXPECT_EQ(ds().fieldByName("cMgsExp1").asString(), first);
}

// Fifty-one language names: the row that meets the 51st is dropped. Whole
// words: the message, then the next glossary; otherwise the search ends with the error.
TEST_F(MultiSearchTest, MoreThanFiftyLanguageNames) {
    for (int g = 0; g < 5; ++g) {
        QStringList langs, texts;
        for (int l = 0; l < 12; ++l) {
            // Five glossaries of twelve distinct names, L00 to L59, each given two "word" rows; Z0
            // to Z3 bring 48 names, so Z4's third name is the 51st.
            langs << QString("L%1").arg(g * 12 + l, 2, 10, QChar('0'));
            texts << "word";
        }
        fill(addGlossary(QString("Z%1").arg(g), langs), {texts, texts});
    }
    open();
    prompter.answer(prompts::Ok);
    win->chbFullWordSearch->setChecked(true);
    search("word");
    EXPECT_EQ(prompter.messages(), QStringList{"Too Many Languages In 'Z4' To Do Full Word Search Only."});
    // Z4 is the last glossary, so after the message no row follows Z3's two.
    EXPECT_EQ(hitNames(), QStringList({"Z0", "Z0", "Z1", "Z1", "Z2", "Z2", "Z3", "Z3"}));
    // The 51st name is recorded even though its row is dropped.
    EXPECT_EQ(win->LangNames.size(), 51);

    prompter.clearSeen();
    prompter.answer(prompts::Ok);
    win->chbFullWordSearch->setChecked(false);
    search("word");
    ASSERT_EQ(prompter.messages().size(), 1);
    // Without full words, the one error message names the field cMgsExp51, and the eight earlier
    // rows remain.
    EXPECT_TRUE(prompter.messages()[0].contains("cMgsExp51")) << prompter.messages()[0].toStdString();
    EXPECT_EQ(ds().recordCount(), 8);
    EXPECT_FALSE(win->InSearchMode());
}

TEST_F(MultiSearchTest, OpeningAHitPositionsTheNewTab) {
    open();
    search("bird");
    ASSERT_EQ(ds().recordCount(), 1);
    // The hit's glossary opens as the last tab. C Three's rows are "cat" then "bird", so reading
    // "bird" proves the table was moved to the hit's row.
    win->btnExpressions->trigger();
    auto* exp = qobject_cast<TfrmExpressions*>(main->TabForms().back());
    ASSERT_NE(exp, nullptr);
    EXPECT_EQ(exp->TheTable->GetValue("cExp1").toString(), "bird");
}

TEST_F(MultiSearchTest, Screenshot) {
    if (!testing_support::screenshotsWanted()) GTEST_SKIP() << "GLOSSAVAN_SCREENSHOTS_DIR not set";
    // The search window is built on its own, without main, so the fixture destructor has no tabs
    // to delete.
    std::unique_ptr<TfrmMultiGlossarySearch> own(CreateForm<TfrmMultiGlossarySearch>(nullptr));
    win = own.get();
    win->resize(900, 500);
    search("at");
    // The limit box is ticked and two glossaries are checked so the image shows the glossary list.
    win->chbLimitSearchToCertainGlossaries->click();
    win->clbGlossariesToSearch->item(0)->setCheckState(Qt::Checked);
    win->clbGlossariesToSearch->item(2)->setCheckState(Qt::Checked);
    testing_support::saveScreenshot(win, "multi-glossary-search.png");
}

}  // namespace
