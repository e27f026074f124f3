// The glossary index over a temporary database: the expression count after
// each move, sorting and its preference, legacy find, the font-code picker
// (for the language of the code's own slot), opening a glossary's expressions
// by Enter and double-click, the copy/cut mark, closing while a paste runs, the
// main window's command, and (when GLOSSAVAN_SCREENSHOTS_DIR is set) its picture
// on the sample database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "database/dbroutines.h"
#include "database/expfixture.h"
#include "database/regprefs.h"
#include "database/tfontstylestable.h"
#include "support/screenshot.h"
#include "showgrid.h"
#include "support/scriptedprompter.h"
#include "workspace/formfontstyles.h"
#include "workspace/formglossaryindex.h"
#include "workspace/formmain.h"
#include "workspace/otherprogramlock.h"

namespace {

using testing_support::ExpDbFixture;

struct GlossaryIndexTest : ::testing::Test, ExpDbFixture {
    testing_support::ScriptedPrompter prompter;
    QPointer<TfrmGlossaryIndex> win;
    std::vector<qint64> opened;  // glossaries whose expressions were asked for

    GlossaryIndexTest() {
        Configuration.DefaultGridFontSize = 12;
        Configuration.DoExpCountInGlosIndex = true;
        TFontStylesTable styles;  // made by its migration
        if (testing_support::scalar(conn(), "select count(*) from FONTSTYLES") == 0) styles.PopulateTableWithDefaults();
        previousOpener = TfrmGlossaryIndex::OpenExpressions;
        TfrmGlossaryIndex::OpenExpressions = [this](qint64 glosNum) { opened.push_back(glosNum); };
    }
    ~GlossaryIndexTest() override {
        delete win.data();
        TfrmGlossaryIndex::OpenExpressions = previousOpener;
    }
    std::function<void(qint64)> previousOpener;

    // A glossary with `rows` expressions in its first language.
    int glossary(const QString& name, const QStringList& langs, int rows = 0) {
        const int num = addGlossary(name, langs);
        TExpTable t(num);
        t.SelectAll();
        for (int i = 0; i < rows; ++i) postRow(t, {name + QString::number(i)});
        return num;
    }
    void open() {
        delete win.data();
        win = CreateForm<TfrmGlossaryIndex>(nullptr);
        testing_support::showGridWindow(win.data());
    }
    widgets::DBGrid* grid() const { return win->TheGrid; }
    sql::Dataset& ds() const { return *win->TheTable->DataSet; }
    int col(const QString& field) const { return ds().fieldByName(field).index(); }
    QString name() const { return ds().fieldByName("cGlosName").asString(); }
    QStringList names() const {
        QStringList out;
        for (int i = 0; i < ds().recordCount(); ++i) out << ds().cell(i, col("cGlosName")).toString();
        return out;
    }
    QString count() const { return win->lblExpressionCountLabel->text() + "|" + win->lblExpressionCount->text(); }
    void selectColumn(const QString& field) {
        win->TheGrid->setSelectedIndex(grid()->shownColumns().indexOf(col(field)));
    }
    void doubleClick(int row, const QString& field) {
        const QPoint p = grid()->visualRect(grid()->model()->index(row, col(field))).center();
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, p);
    }
    // The font styles window's answer: the style in row `row` (code order: default, A, B...) with OK.
    void pickStyle(int row, QString* title = nullptr) {
        prompter.answerModal([row, title](QObject* o) {
            auto* w = qobject_cast<TfrmFontStyles*>(o);
            EXPECT_TRUE(w && w->SelectMode());
            if (!w) return int(mrCancel);
            if (title) *title = w->windowTitle();
            w->TheTable->DataSet->moveTo(row);
            return int(mrOk);
        });
    }
};

TEST_F(GlossaryIndexTest, TheCountFollowsEveryMoveAndTheSetting) {
    glossary("Alpha", {"English"}, 3);
    glossary("Beta", {"English"}, 0);
    glossary("Gamma", {"English", "French"}, 5);
    open();
    EXPECT_EQ(win->windowTitle(), "Glossary Index");
    EXPECT_EQ(win->miGrid->title(), "Glossary Index Menu");
    EXPECT_EQ(names(), QStringList({"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(count(), "Number Of Expressions:|3");
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(count(), "Number Of Expressions:|0");
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(count(), "Number Of Expressions:|5");

    // A new row leaves the labels; leaving it unchanged counts again.
    QTest::keyClick(grid(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(ds().state(), sql::DsState::Insert);
    EXPECT_EQ(count(), "Number Of Expressions:|5");
    QTest::keyClick(grid(), Qt::Key_Up);
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    EXPECT_EQ(name(), "Beta");
    EXPECT_EQ(count(), "Number Of Expressions:|0");

    Configuration.DoExpCountInGlosIndex = false;
    QTest::keyClick(grid(), Qt::Key_Up);
    EXPECT_EQ(count(), "|");
    Configuration.DoExpCountInGlosIndex = true;
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(count(), "Number Of Expressions:|0");

    // A glossary whose expressions table is gone is not counted, without a message.
    conn().exec("drop table EXP3");
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(count(), "Number Of Expressions:|" + TfrmGlossaryIndex::NotCountedText());
}

// A count that cannot be read (another program holds the file, the glossary is
// damaged) is said in words on the move that asks for it, never as a number and
// never thrown at the grid; the next readable glossary is counted again.
TEST_F(GlossaryIndexTest, ACountThatCannotBeReadIsSaidInWordsNotAsANumber) {
    glossary("Alpha", {"English"}, 3);
    glossary("Beta", {"English"}, 2);
    open();
    ASSERT_EQ(count(), "Number Of Expressions:|3");
    const struct Case {
        const char* name;
        bool locked;          // another program holds the file; the user cancels the wait
        const char* dropped;  // a table gone from the file
        const char* why;      // in the count's tip
    } cases[] = {
        {"another program's lock", true, nullptr, "The Database Is In Use By Another Program."},
        {"damaged glossary", false, "EXP2", "Glossary 'Beta' Is Damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dropped) conn().exec(QStringLiteral("drop table ") + c.dropped);
        g_DBConn->commit();  // no read lock of its own left
        std::unique_ptr<testing_support::OtherProgramLock> lock;
        testing_support::UserWhoCancelsTheWait user;
        if (c.locked) lock = std::make_unique<testing_support::OtherProgramLock>(db.path());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(name(), "Beta");
        EXPECT_EQ(count(), "Number Of Expressions:|" + TfrmGlossaryIndex::NotCountedText());
        EXPECT_TRUE(win->lblExpressionCount->toolTip().contains(c.why))
            << win->lblExpressionCount->toolTip().toStdString();
        EXPECT_EQ(user.waits, c.locked ? 1 : 0);
        EXPECT_EQ(prompter.messages(), QStringList());
        EXPECT_TRUE(prompter.allAnswered());
        lock.reset();
        QApplication::processEvents();  // as the event loop runs before the next key
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        EXPECT_EQ(count(), "Number Of Expressions:|3");
        EXPECT_EQ(win->lblExpressionCount->toolTip(), "");
    }
}

TEST_F(GlossaryIndexTest, ANewRowCancelledOrPostedLeavesTheCountOfTheRowTheGridIsOn) {
    glossary("Alpha", {"English"}, 3);
    glossary("Beta", {"English"}, 0);
    glossary("Gamma", {"English", "French"}, 5);
    open();
    const auto press = [](int key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
    };
    const auto click = [this](widgets::DBNavigator::Button b) {
        QTest::mouseClick(win->TheDBNavigator->button(b), Qt::LeftButton);
    };
    press(Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(name(), "Gamma");
    click(widgets::DBNavigator::nbInsert);
    ASSERT_EQ(ds().state(), sql::DsState::Insert);
    click(widgets::DBNavigator::nbCancel);
    EXPECT_EQ(name(), "Gamma");
    EXPECT_EQ(count(), "Number Of Expressions:|5");

    press(Qt::Key_Up);
    press(Qt::Key_I, Qt::ControlModifier);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(name(), "Beta");
    EXPECT_EQ(count(), "Number Of Expressions:|0");
    EXPECT_EQ(grid()->currentIndex().row(), ds().recNo());

    // A new glossary posted on Gamma sorts first and counts none.
    press(Qt::Key_Down);
    click(widgets::DBNavigator::nbInsert);
    QTest::keyClicks(QApplication::focusWidget(), "A");
    QTest::keyClicks(QApplication::focusWidget(), "aa");
    click(widgets::DBNavigator::nbPost);
    EXPECT_EQ(name(), "Aaa");
    EXPECT_EQ(count(), "Number Of Expressions:|0");
}

TEST_F(GlossaryIndexTest, WithoutGlossariesNothingOpensAndNothingIsMarked) {
    open();
    EXPECT_EQ(count(), "Number Of Expressions:|0");
    QTest::keyClick(grid(), Qt::Key_Return);
    win->btnExpressions->trigger();
    win->miGridCopyGlossary->trigger();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(win->CutOrCopy(), 0);
    EXPECT_FALSE(win->miGridPasteGlossary->isEnabled());
}

TEST_F(GlossaryIndexTest, SortingKeepsTheGlossaryAndDescendingIsRemembered) {
    for (const char* n : {"delta", "Alpha", "charlie", "Bravo"}) glossary(n, {"English"});
    open();
    EXPECT_EQ(names(), QStringList({"Alpha", "Bravo", "charlie", "delta"}));
    ASSERT_TRUE(win->FindGlosNo(3));
    win->miGlosColSortDescending->trigger();
    EXPECT_EQ(names(), QStringList({"delta", "charlie", "Bravo", "Alpha"}));
    EXPECT_EQ(name(), "charlie");
    EXPECT_FALSE(REG_ReadGlossarySortAscending());

    open();
    EXPECT_EQ(names(), QStringList({"delta", "charlie", "Bravo", "Alpha"}));
    win->miGlosColSortAscending->trigger();
    EXPECT_EQ(names(), QStringList({"Alpha", "Bravo", "charlie", "delta"}));
    EXPECT_TRUE(REG_ReadGlossarySortAscending());
    // The Sort submenu sits in the title pop-up.
    EXPECT_TRUE(win->menuGridHeaderPopup->actions().contains(win->miGlosColSort->menuAction()));
}

TEST_F(GlossaryIndexTest, LegacyFindLocatesTheFirstNameBeginningWithTheTextInTheCurrentOrder) {
    glossary("Abacus", {"English"}, 1);
    glossary("xyz", {"English"});
    glossary("ABBEY", {"English"}, 2);
    glossary("Cab", {"English"});
    Configuration.UseLegacyFind = true;
    open();
    EXPECT_FALSE(win->miGridFindAgain->isVisible());
    EXPECT_FALSE(win->miGridFindAgain->isEnabled());
    win->TheTable->DataSet->last();

    win->FindTextInGrid("ab");
    EXPECT_EQ(name(), "Abacus");
    EXPECT_EQ(count(), "Number Of Expressions:|1");
    win->miGlosColSortDescending->trigger();
    win->FindTextInGrid("aB");
    EXPECT_EQ(name(), "ABBEY");
    EXPECT_EQ(count(), "Number Of Expressions:|2");
    // No name begins with it: no move, no message.
    win->FindTextInGrid("ca b");
    win->FindTextInGrid("b");
    EXPECT_EQ(name(), "ABBEY");

    Configuration.UseLegacyFind = false;
    open();
    EXPECT_TRUE(win->miGridFindAgain->isVisible());
}

TEST_F(GlossaryIndexTest, ThePickerIsForTheLanguageOfTheCodesOwnSlotWhereverTheColumnsStand) {
    Configuration.ChooseFontStylesByLanguage = true;
    const int g = glossary("Terms", {"English", "Spanish"});
    open();
    EXPECT_EQ(grid()->model()->headerData(col("cFontCode2"), Qt::Horizontal), "Font Code 2");
    // The code's column first, its language to the right of it, another language to its left.
    ds().moveField(col("cFontCode2"), 0);
    ds().moveField(col("cLang1"), 0);
    ASSERT_EQ(grid()->shownColumns().indexOf(col("cFontCode2")), 1);

    // A double-click opens the picker also while browsing; OK puts the row into edit.
    QString title;
    pickStyle(3, &title);
    doubleClick(0, "cFontCode2");
    EXPECT_EQ(title, "Select A Font Style For Language - Spanish");
    ASSERT_EQ(ds().state(), sql::DsState::Edit);
    EXPECT_EQ(ds().fieldByName("cFontCode2").asString(), "C ");
    ds().post();
    EXPECT_EQ(testing_support::scalar(
                  conn(), QString("select count(*) from GLOS where cFontCode2 = 'C ' and iGlosNum = %1").arg(g)),
              1);

    // Entering the column while browsing opens nothing; while editing, the picker for its slot.
    selectColumn("cGlosName");
    QTest::keyClick(grid(), Qt::Key_Tab);
    QTest::qWait(20);
    ASSERT_EQ(grid()->selectedIndex(), grid()->shownColumns().indexOf(col("cFontCode1")));
    ds().edit();
    selectColumn("cGlosName");
    pickStyle(2, &title);
    ds().moveField(col("cFontCode1"), 0);  // first of all: nothing to its left
    selectColumn("cFontCode1");
    QTest::qWait(20);
    EXPECT_TRUE(prompter.allAnswered());
    EXPECT_EQ(title, "Select A Font Style For Language - English");
    EXPECT_EQ(ds().fieldByName("cFontCode1").asString(), "B ");

    // Cancel changes nothing.
    prompter.answerModal([](QObject*) { return int(mrCancel); });
    doubleClick(0, "cFontCode1");
    EXPECT_EQ(ds().fieldByName("cFontCode1").asString(), "B ");
}

TEST_F(GlossaryIndexTest, EnterAndDoubleClickOnTheNameOpenTheGlossarysExpressions) {
    glossary("First", {"English"});
    const int second = glossary("Second", {"English"});
    open();
    QTest::keyClick(grid(), Qt::Key_Down);
    selectColumn("cGlosName");
    QTest::keyClick(grid(), Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<qint64>({second}));
    doubleClick(0, "cGlosName");
    EXPECT_EQ(opened, std::vector<qint64>({second, 1}));
    // Another column: nothing.
    selectColumn("cLang1");
    QTest::keyClick(grid(), Qt::Key_Return);
    doubleClick(0, "cLang1");
    EXPECT_EQ(opened.size(), 2u);

    // While editing, Enter is the entry (on to the next cell) and a double-click opens nothing;
    // the button posts the row first.
    selectColumn("cGlosName");
    ds().edit();
    ds().fieldByName("cGlosName").setValue("First Renamed");
    doubleClick(0, "cGlosName");
    EXPECT_EQ(opened.size(), 2u);
    QTest::keyClick(grid()->openEditor() ? grid()->openEditor() : grid(), Qt::Key_Return);
    EXPECT_EQ(opened.size(), 2u);
    win->btnExpressions->trigger();
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    EXPECT_EQ(opened, std::vector<qint64>({second, 1, 1}));
    EXPECT_EQ(testing_support::scalar(conn(), "select count(*) from GLOS where cGlosName = 'First Renamed'"), 1);

    // A glossary number beyond 32 bits (a damaged or foreign file) is asked for as it stands.
    const qint64 huge = 9223372036854775807;
    conn().exec(QString("update GLOS set iGlosNum = %1 where iGlosNum = %2").arg(huge).arg(second));
    open();
    selectColumn("cGlosName");
    ASSERT_EQ(QApplication::focusWidget(), grid());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(opened.back(), huge);
}

TEST_F(GlossaryIndexTest, CopyAndCutMarkOnlyAPostedGlossaryAndTheLastMarkHolds) {
    for (int i = 1; i <= 7; ++i) glossary(QString("G%1").arg(i), {"English"});
    open();
    EXPECT_FALSE(win->btnPasteGlossary->isEnabled());
    ASSERT_TRUE(win->FindGlosNo(5));
    win->btnCopyGlossary->trigger();
    EXPECT_EQ(win->CutOrCopy(), 1);
    EXPECT_EQ(win->CopyCutGlosNo(), 5);
    EXPECT_TRUE(win->miGridPasteGlossary->isEnabled());
    EXPECT_TRUE(win->btnPasteGlossary->isEnabled());
    ASSERT_TRUE(win->FindGlosNo(7));
    win->miGridCutGlossary->trigger();
    EXPECT_EQ(win->CutOrCopy(), 2);
    EXPECT_EQ(win->CopyCutGlosNo(), 7);

    // A new row not yet posted has no number: the mark stays as it was.
    ds().insert();
    ds().fieldByName("cGlosName").setValue("Unposted");
    win->miGridCopyGlossary->trigger();
    EXPECT_EQ(win->CutOrCopy(), 2);
    EXPECT_EQ(win->CopyCutGlosNo(), 7);
    ds().cancel();
}

TEST_F(GlossaryIndexTest, ClosingIsRefusedWhileAPasteRunsAndThePanelOpensForIt) {
    glossary("Only", {"English"});
    open();
    const int closed = win->PanelGridBase->height();
    EXPECT_GE(closed, win->TheDBNavigator->geometry().bottom());
    EXPECT_LT(closed, win->ProgressBar1->mapTo(win->PanelGridBase, QPoint(0, 0)).y());
    win->SetPanelHeight(true);
    EXPECT_EQ(win->PanelGridBase->height(), 78);
    win->btnCancel->setEnabled(true);
    EXPECT_FALSE(win->close());
    win->btnCancel->click();
    EXPECT_FALSE(win->btnCancel->isEnabled());
    win->SetPanelHeight(false);
    EXPECT_EQ(win->PanelGridBase->height(), closed);
    // Never smaller than 600 x 250 as a window of its own.
    win->resize(300, 100);
    EXPECT_GE(win->width(), 600);
    EXPECT_GE(win->height(), 250);
    EXPECT_TRUE(win->close());
}

TEST_F(GlossaryIndexTest, TheMainWindowKeepsOneIndexTab) {
    glossary("Only", {"English"});
    std::unique_ptr<TfrmMain> main(CreateForm<TfrmMain>(nullptr));
    main->miFileGlossaryIndexClick();
    ASSERT_NE(frmGlossaryIndex, nullptr);
    TfrmGlossaryIndex* first = frmGlossaryIndex;
    EXPECT_EQ(main->TabForms(), std::vector<TfrmBase*>({first}));
    EXPECT_EQ(main->PageControl1->tabText(0), "Glossary Index");
    EXPECT_EQ(main->miChildFormMenu->title(), "Glossary Index Menu");
    main->miFileGlossaryIndexClick();
    EXPECT_EQ(main->TabForms(), std::vector<TfrmBase*>({first}));
    QPointer<TfrmGlossaryIndex> gone(first);
    ASSERT_TRUE(first->close());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 2000));
    EXPECT_EQ(frmGlossaryIndex, nullptr);
    main->miFileGlossaryIndexClick();
    EXPECT_EQ(main->TabForms().size(), 1u);
    EXPECT_NE(frmGlossaryIndex, nullptr);
    main.reset();
    EXPECT_EQ(frmGlossaryIndex, nullptr);
}

TEST(Screenshots, GlossaryIndexOnTheSampleDatabase) {
    if (!testing_support::screenshotsWanted()) GTEST_SKIP() << "GLOSSAVAN_SCREENSHOTS_DIR not set";
    QTemporaryDir dir;
    const QString copy = testing_support::copyOfSample(dir.path());
    if (copy.isEmpty()) GTEST_SKIP() << "the sample database is not built";
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;
    OpenDB(copy, false);
    Configuration.DoExpCountInGlosIndex = true;
    {
        std::unique_ptr<TfrmGlossaryIndex> win(CreateForm<TfrmGlossaryIndex>(nullptr));
        win->resize(1000, 420);
        win->TheTable->DataSet->moveTo(1);
        testing_support::saveScreenshot(win.get(), "glossary-index.png");
    }
    CloseCurrentDB();
}

}  // namespace
