// The search and sort rules window: the re-sort of every glossary (the keys a
// post by hand would give, only changed rows written, Cancel from a pump, an
// error part-way, the duplicate check restored), the close refused while it
// runs and the question for a rule being edited, and the rules read again when
// the window goes.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QTimer>

#include "database/expfixture.h"
#include "showgrid.h"
#include "support/screenshot.h"
#include "support/scriptedprompter.h"
#include "workspace/formsortconf.h"
#include "workspace/longoperation.h"

namespace {

using testing_support::column0;
using testing_support::scalar;

const QString kQuestion = "This May Take Several Minutes.  Are You Sure You Want To Resort All Of The Glossaries?";

struct SortConfWindowTest : ::testing::Test, testing_support::ExpDbFixture {
    testing_support::ScriptedPrompter prompter;
    QPointer<TfrmSortConf> win;
    int g1 = 0, g2 = 0;
    qint64 clock = 0;

    SortConfWindowTest() {
        g1 = addGlossary("Alpha", {"English", "French"});
        g2 = addGlossary("Beta", {"English", "", "German"});
        TExpTable t1(g1);
        t1.SelectAll();
        for (int i = 0; i < 30; ++i) postRow(t1, {QString("tree %1").arg(i), QString("arbre %1").arg(i)});
        TExpTable t2(g2);
        t2.SelectAll();
        postRow(t2, {"house", "haus"});
        postRow(t2, {"bee", "biene"});
        // A text never posted by hand: NULL in one language, empty in another.
        conn().exec(QString("insert into EXP%1 (cExp1, cSort1) values ('zoo', 'ZOO')").arg(g2));
        conn().exec(QString("insert into EXP%1 (cExp1, cSort1, cExp3, cSort3) values ('qq', 'QQ', '', '')").arg(g2));
        conn().commit();
        TLongOperation::SetClock([this] { return clock += 100; });
    }
    ~SortConfWindowTest() override {
        delete win.data();
        TLongOperation::SetClock({});
    }
    void open() {
        win = CreateForm<TfrmSortConf>(nullptr);
        win->show();
    }
    void addRule(const QString& from, const QString& to) {
        conn().exec("insert into SORTCONF (cFromString, cToString) values ('" + from + "', '" + to + "')");
        conn().commit();
    }
    // Every stored text and key of a glossary, row by row.
    QStringList rows(int glos) {
        return column0(conn(), QString("select iExpNum || '|' || quote(cExp1) || quote(cSort1) || quote(cExp2) || "
                                       "quote(cSort2) || quote(cExp3) || quote(cSort3) from EXP%1 order by iExpNum")
                                   .arg(glos));
    }
    // Each row edited and posted through the table, as a user would.
    void postEachByHand(int glos) {
        TExpTable t(glos);
        t.SelectAll();
        for (int i = 0; i < t.DataSet->recordCount(); ++i) {
            t.DataSet->moveTo(i);
            t.DataSet->edit();
            t.DataSet->post();
        }
    }
    void resort() {
        prompter.answer(prompts::Yes);
        win->miGridResortAllGlossaries->trigger();
    }
};

TEST_F(SortConfWindowTest, ResortGivesTheKeysOfAPostByHandWritingOnlyChangedRows) {
    addRule("e", "3");
    conn().exec(QString("create table W (n); create trigger w after update on EXP%1 begin insert into W values "
                        "(new.iExpNum); end")
                    .arg(g2));
    Configuration.CheckForDuplicateExpressions = true;
    open();
    resort();
    EXPECT_EQ(prompter.messages(), QStringList{kQuestion});
    EXPECT_TRUE(Configuration.CheckForDuplicateExpressions);
    EXPECT_FALSE(win->Resorting());
    EXPECT_TRUE(win->TheGrid->isEnabled());
    // house, bee and the empty text change; zoo's key and its NULL German... NULL becomes " ".
    EXPECT_EQ(column0(conn(), "select n from W order by n"), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(column0(conn(), QString("select cSort1 from EXP%1 where iExpNum = 2").arg(g2)), QStringList{"B33"});
    EXPECT_EQ(column0(conn(), "select cGlosSort from GLOS order by iGlosNum"), QStringList({"ALPHA", "B3TA"}));

    const QStringList after1 = rows(g1), after2 = rows(g2);
    conn().exec("delete from W");
    postEachByHand(g1);
    postEachByHand(g2);
    EXPECT_EQ(rows(g1), after1);
    EXPECT_EQ(rows(g2), after2);
    // A second re-sort finds nothing to write.
    conn().exec("delete from W");
    conn().commit();
    resort();
    EXPECT_EQ(scalar(conn(), "select count(*) from W"), 0);
}

TEST_F(SortConfWindowTest, NoChangesNothing) {
    addRule("e", "3");
    open();
    const QStringList before = rows(g1);
    prompter.answer(prompts::No);
    win->miGridResortAllGlossaries->trigger();
    EXPECT_EQ(rows(g1), before);
    EXPECT_FALSE(win->Resorting());
}

// Cancel pressed while events run: the glossary stops within ten expressions,
// keeps what was done, its own row is re-posted, and the close was refused meanwhile.
TEST_F(SortConfWindowTest, CancelFromAPumpKeepsWhatWasDone) {
    addRule("e", "3");
    open();
    bool refusedClose = false;
    QTimer::singleShot(0, win, [&] {
        win->close();
        refusedClose = win->isVisible() && win->Resorting();
        win->btnCancel->click();
    });
    resort();
    EXPECT_TRUE(refusedClose);
    // Alpha comes first; Beta, after it, is not touched.
    const qint64 done = scalar(conn(), QString("select count(*) from EXP%1 where cSort1 like 'TR33%'").arg(g1));
    EXPECT_GT(done, 0);
    EXPECT_LE(done, 10);
    EXPECT_EQ(column0(conn(), "select cGlosSort from GLOS order by iGlosNum"), QStringList({"ALPHA", "BETA"}));
    EXPECT_EQ(scalar(conn(), QString("select count(*) from EXP%1 where cSort1 like '%3%'").arg(g2)), 0);
    EXPECT_FALSE(win->Resorting());
}

// While a re-sort runs the keyboard is on Cancel, so Escape stops it; however it
// ends, the keyboard is back in the grid, where it was.
TEST_F(SortConfWindowTest, TheKeyboardIsOnCancelWhileAResortRunsAndBackWhereItWasAfter) {
    addRule("e", "3");
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "stopped by Escape" : "run to its end");
        open();
        testing_support::showGridWindow(win);
        QWidget* during = nullptr;
        QTimer::singleShot(0, win, [&] {
            during = QApplication::focusWidget();
            if (escape && during) QTest::keyClick(during, Qt::Key_Escape);
        });
        resort();
        EXPECT_EQ(during, win->btnCancel);
        EXPECT_FALSE(win->Resorting());
        EXPECT_EQ(QApplication::focusWidget(), win->TheGrid);
        EXPECT_TRUE(win->isVisible());  // Escape stopped the re-sort, it did not close the window
        EXPECT_EQ(scalar(conn(), QString("select count(*) from EXP%1 where cSort1 like '%3%'").arg(g2)),
                  escape ? 0 : 2);
        delete win.data();
    }
}

TEST_F(SortConfWindowTest, ErrorPartWayKeepsTheDoneRowsAndRestoresTheDuplicateCheck) {
    addRule("e", "3");
    conn().exec(QString("create trigger refuse before update on EXP%1 when new.iExpNum = 5 begin "
                        "select raise(abort, 'injected'); end")
                    .arg(g1));
    conn().commit();
    Configuration.CheckForDuplicateExpressions = true;
    open();
    prompter.answer(prompts::Yes).answer(prompts::Ok);
    win->miGridResortAllGlossaries->trigger();
    ASSERT_EQ(prompter.messages().size(), 2);
    EXPECT_TRUE(prompter.messages()[1].contains("injected"));
    EXPECT_TRUE(Configuration.CheckForDuplicateExpressions);
    EXPECT_EQ(column0(conn(), QString("select iExpNum from EXP%1 where cSort1 like 'TR33%'").arg(g1)),
              QStringList({"1", "2", "3", "4"}));
    EXPECT_FALSE(win->Resorting());
    EXPECT_TRUE(win->btnResortAllGlossaries->isEnabled());
}

TEST_F(SortConfWindowTest, ClosingAsksForAnEditedRuleAndTheRulesApplyAfterwards) {
    open();
    sql::Dataset& ds = *win->TheTable->DataSet;
    ds.append();
    ds.fieldByName("cFromString").setValue("x");
    ds.fieldByName("cToString").setValue("ks");
    prompter.answer(prompts::Yes);
    win->close();
    EXPECT_EQ(prompter.messages(), QStringList{"Save Changes Prior To Closing?"});
    delete win.data();
    EXPECT_EQ(TSortConfTable::StringToSortString("box"), "BOKS");
    // Stored keys change only by a re-sort or a post.
    EXPECT_EQ(scalar(conn(), "select count(*) from SORTCONF where cFromString = 'x'"), 1);
}

TEST_F(SortConfWindowTest, Screenshot) {
    if (!testing_support::screenshotsWanted()) GTEST_SKIP() << "GLOSSAVAN_SCREENSHOTS_DIR not set";
    open();
    testing_support::saveScreenshot(win, "sortconf.png");
}

}  // namespace
