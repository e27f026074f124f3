// Copying, cutting and pasting expressions in the expressions window: the copy
// buffer after Copy (in the grid's order), copy mode in two windows, Cut with its
// question and undo, and Paste with its questions, its new languages, removed
// source languages, duplicates, a refused glossary post and a destination row
// changed by another window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <string>

#include "database/killedchild.h"
#include "database/tsortconftable.h"
#include "pastefixture.h"
#include "workspace/expressionpaste.h"
#include "workspace/formexpressions.h"
#include "workspace/formmessage.h"
#include "workspace/longoperation.h"

namespace {

using testing_support::column0;

struct ExpressionPasteTest : ::testing::Test, testing_support::PasteFixture {
    int alpha = 0, beta = 0;
    std::vector<QPointer<TfrmExpressions>> windows;

    ExpressionPasteTest() {
        alpha = addGlossary("Alpha", {"English", "Spanish", "French"});
        beta = addGlossary("Beta", {"English", "", "German"});
        TExpTable a(alpha);
        a.SelectAll();
        postRow(a, {"cherry", "cereza", "cerise"});
        postRow(a, {"apple", "manzana", "pomme"});
        postRow(a, {"elder", "sauco", "sureau"});
        postRow(a, {"banana", "platano", "banane"});
        postRow(a, {"damson", "ciruela", "prune"});
        TExpTable b(beta);
        b.SelectAll();
        postRow(b, {"apple", "Apfel"});
        g_DBConn->commit();
    }
    ~ExpressionPasteTest() override {
        for (auto& w : windows) delete w.data();
    }
    TfrmExpressions* open(int glos) {
        auto* w = CreateForm<TfrmExpressions>(nullptr, glos);
        windows.emplace_back(w);
        w->resize(1000, 500);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        QApplication::processEvents();
        return w;
    }
    static void selectRows(TfrmExpressions* w, std::initializer_list<int> rows) {
        for (int r : rows)
            w->TheGrid->selectionModel()->select(w->TheGrid->model()->index(r, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    static void paste(TfrmExpressions* w) {
        prompts::guard([w] { w->miGridPasteExpressionsClick(); });
    }
    static bool pasteEnabled(TfrmExpressions* w) {
        emit w->miGrid->aboutToShow();
        return w->miGridPasteExpressions->isEnabled();
    }
    // Alpha's rows 0 and 1 in the grid's order (apple, banana) copied in a window of its own.
    void copyAppleAndBanana() {
        TfrmExpressions* w = open(alpha);
        w->miGridToggleCopyMode->trigger();
        selectRows(w, {1, 0});
        w->miGridCopyExpressions->trigger();
        ASSERT_EQ(ACopyExp.ExpressionCount(), 2);
    }
};

TEST_F(ExpressionPasteTest, CopyFillsTheBufferInTheGridsOrderAndAnotherWindowsCopyModeEmptiesIt) {
    TfrmExpressions* w = open(alpha);
    EXPECT_FALSE(pasteEnabled(w));
    // Outside copy mode nothing is selected as rows.
    prompter.answer(prompts::Ok);
    w->miGridCopyExpressions->trigger();
    EXPECT_EQ(prompter.messages(), QStringList{"Cannot Copy ... Nothing Selected."});
    prompter.clearSeen();

    w->miGridToggleCopyMode->trigger();
    EXPECT_TRUE(w->CopyMode());
    EXPECT_FALSE(w->TheGrid->Editing);
    selectRows(w, {3, 1});  // damson, then banana
    w->miGridCopyExpressions->trigger();
    EXPECT_TRUE(prompter.seen().empty());
    EXPECT_FALSE(w->CopyMode());
    EXPECT_TRUE(w->TheGrid->Editing);
    EXPECT_EQ(CopyFromGlos, "Alpha");
    ASSERT_EQ(ACopyExp.RowCount(), 3);
    EXPECT_EQ(ACopyExp.LanguageRow()[0], "English");
    EXPECT_EQ(ACopyExp.LanguageRow()[2], "French");
    EXPECT_EQ(ACopyExp.LanguageRow()[3], " ");  // as stored for a slot without a language
    EXPECT_EQ(QStringList({ACopyExp.Text(1, 1), ACopyExp.Text(1, 3), ACopyExp.Text(2, 1), ACopyExp.Text(2, 2)}),
              QStringList({"banana", "banane", "damson", "ciruela"}));
    EXPECT_EQ(ACopyExp.Text(1, 4), "");                                          // no language there
    EXPECT_EQ(w->TheTable->DataSet->fieldByName("cExp1").asString(), "damson");  // on the last row copied
    // Out of copy mode the current cell is the selected one, as before it.
    EXPECT_EQ(w->TheGrid->selectionModel()->selectedIndexes(), QModelIndexList{w->TheGrid->currentIndex()});
    EXPECT_TRUE(pasteEnabled(w));
    EXPECT_FALSE(w->miGridCopyExpressions->isEnabled());

    // Copy mode switched on anywhere empties the one buffer.
    TfrmExpressions* other = open(beta);
    other->miGridToggleCopyMode->trigger();
    EXPECT_EQ(ACopyExp.RowCount(), 0);
    EXPECT_TRUE(CopyFromGlos.isEmpty());
    EXPECT_FALSE(pasteEnabled(w));
    // A search leaves copy mode.
    other->edtSearchText->setText("apple");
    other->btnSearch->click();
    EXPECT_FALSE(other->CopyMode());
    prompter.answer(prompts::Ok).answer(prompts::Ok);
    prompts::guard([other] { other->miGridCopyExpressionsClick(); });
    paste(other);
    EXPECT_EQ(prompter.messages(), QStringList({"Cannot Copy In Search Mode.", "Cannot Paste In Search Mode."}));
}

TEST_F(ExpressionPasteTest, NothingIsCopiedFromAnEmptyGlossaryNorTheRowBeingInserted) {
    const int empty = addGlossary("Empty", {"English"});
    copyAppleAndBanana();
    TfrmExpressions* w = open(empty);
    w->TheTable->DataSet->insert();
    w->TheTable->DataSet->fieldByName("cExp1").setValue("typed");
    w->miGridToggleCopyMode->trigger();  // the typed row is posted first
    EXPECT_TRUE(w->CopyMode());
    EXPECT_EQ(stored(empty, "cExp1"), QStringList{"typed"});
    w->TheTable->DataSet->insert();  // a new row, never posted
    selectRows(w, {0, 1});
    const std::vector<int> rows = SelectedGridRows(*w->TheGrid);
    EXPECT_EQ(rows.size(), 1u);
    w->TheTable->DataSet->cancel();

    TfrmExpressions* none = open(addGlossary("None", {"English"}));
    none->miGridToggleCopyMode->trigger();
    selectRows(none, {0});
    prompter.answer(prompts::Ok).answer(prompts::Ok);
    none->miGridCopyExpressions->trigger();
    none->miGridCutExpressions->trigger();
    EXPECT_EQ(prompter.messages(),
              QStringList({"Cannot Copy ... Nothing Selected.", "Cannot Cut ... Nothing Selected."}));
    EXPECT_EQ(ACopyExp.RowCount(), 0);  // emptied by copy mode, nothing put back
}

TEST_F(ExpressionPasteTest, CutAsksFirstThenDeletesTheRowsAndUndoBringsBackTheLast) {
    TfrmExpressions* w = open(alpha);
    ASSERT_EQ(QApplication::focusWidget(), w->TheGrid);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);  // Spanish hidden
    ASSERT_EQ(w->VisibleGridColumns(), 2);
    w->miGridToggleCopyMode->trigger();
    selectRows(w, {0, 2});  // apple, cherry
    prompter.answer(prompts::No);
    w->miGridCutExpressions->trigger();
    EXPECT_EQ(w->TheTable->DataSet->recordCount(), 5);
    EXPECT_EQ(ACopyExp.RowCount(), 0);
    EXPECT_TRUE(w->CopyMode());

    QWidget* top = w->window();
    top->show();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    w->TheGrid->setFocus();
    prompter.answer(prompts::Yes);
    w->miGridCutExpressions->trigger();
    EXPECT_EQ(top->focusWidget(), w->TheGrid);  // the keys go to the grid again at once
    EXPECT_EQ(prompter.messages().last(),
              "Cut Will Delete The Selected Expressions From This Glossary.  Are You Sure That You Want To Do This?");
    EXPECT_FALSE(w->CopyMode());
    ASSERT_EQ(ACopyExp.ExpressionCount(), 2);
    EXPECT_EQ(ACopyExp.Text(2, 1), "cherry");
    EXPECT_EQ(stored(alpha, "cExp1"), QStringList({"elder", "banana", "damson"}));  // committed
    EXPECT_EQ(w->TheTable->DataSet->recordCount(), 3);

    // Undo brings back every language of the row, the hidden one too.
    QTest::keyClick(w->TheGrid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(stored(alpha, "cExp1").mid(3), QStringList({"cherry"}));
    EXPECT_EQ(stored(alpha, "cExp2").mid(3), QStringList({"cereza"}));
    EXPECT_EQ(stored(alpha, "cExp3").mid(3), QStringList({"cerise"}));
}

// Cancel in the progress window part-way through a cut takes it all back: the
// rows in the file and the grid, the copy buffer another window filled, the undo
// list and copy mode. The cut done after it leaves the duplicate check knowing
// the rows are gone: pasted back, none is refused.
TEST_F(ExpressionPasteTest, ACutCancelledPartWayChangesNothing) {
    TLongOperation::SetClock([n = qint64(0)]() mutable { return n += 100; });  // events run before every row
    TfrmExpressions* w = open(alpha);
    w->miGridToggleCopyMode->trigger();
    selectRows(w, {0, 2, 4});  // apple, cherry, elder
    copyAppleAndBanana();      // by another window, after this one went into copy mode
    const QStringList rows = stored(alpha, "cExp1");
    QString shown;
    std::function<void()> cancelAfterTheFirstRow = [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<TfrmMessage*>(top); progress && progress->isVisible()) {
                shown = progress->lblMessage->text() + " " + progress->StatusBar1->PanelText(1);
                if (progress->StatusBar1->PanelText(1) == "1 Of 3") {
                    progress->btnCancel->click();
                    return;
                }
            }
        QTimer::singleShot(0, w, cancelAfterTheFirstRow);
    };
    QTimer::singleShot(0, w, cancelAfterTheFirstRow);
    prompter.answer(prompts::Yes);
    w->miGridCutExpressions->trigger();
    TLongOperation::SetClock({});
    EXPECT_EQ(shown, "Cutting Expressions... 1 Of 3");
    EXPECT_EQ(stored(alpha, "cExp1"), rows);
    EXPECT_EQ(column0(conn(), QStringLiteral("select cExp1 from EXP%1 order by iExpNum").arg(alpha)), rows);
    EXPECT_EQ(w->TheTable->DataSet->recordCount(), 5);
    EXPECT_EQ(w->TheGrid->model()->rowCount(), 5);
    ASSERT_EQ(ACopyExp.ExpressionCount(), 2);
    EXPECT_EQ(ACopyExp.Text(1, 1), "apple");
    EXPECT_EQ(CopyFromGlos, "Alpha");
    EXPECT_TRUE(w->ExpTable()->UndoList.empty());
    EXPECT_TRUE(w->CopyMode());
    EXPECT_FALSE(TLongOperation::IsBusy());

    prompter.answer(prompts::Yes);
    w->miGridCutExpressions->trigger();
    EXPECT_EQ(stored(alpha, "cExp1"), QStringList({"banana", "damson"}));
    EXPECT_EQ(w->TheTable->DataSet->recordCount(), 2);
    EXPECT_EQ(w->TheTable->DataSet->fieldByName("cExp1").asString(), "damson");
    prompter.answer(prompts::Yes);  // the same glossary
    answerMatchup();
    prompter.answer(prompts::Yes);
    paste(w);
    EXPECT_EQ(stored(alpha, "cExp1"), QStringList({"banana", "damson", "apple", "cherry", "elder"}));
}

TEST_F(ExpressionPasteTest, PasteAddsTheNewLanguageFirstLeavesRemovedOnesBlankAndSkipsDuplicatesSilently) {
    copyAppleAndBanana();
    TfrmExpressions* w = open(beta);
    // Another window gives Beta a fourth language after this one read its row.
    setLanguage(beta, 4, "Italian");
    QStringList destinations;
    answerMatchup([&](TfrmLanguageMatchup& m) {
        for (int i = 0; i < m.lbToLanguages->count(); ++i) destinations << m.lbToLanguages->item(i)->text();
        m.lbFromLanguages->setCurrentRow(2);  // 03-French, opposite German
        m.DeleteLanguage();
    });
    prompter.answer(prompts::Yes);
    paste(w);
    ASSERT_TRUE(prompter.allAnswered());
    EXPECT_EQ(destinations.mid(0, 4), QStringList({"01-English", "02-** New Language **", "03-German", "04-Italian"}));
    EXPECT_EQ(prompter.messages(),
              QStringList{"Are You Sure That You Want To Copy From Glossary 'Alpha' To Glossary 'Beta'?"});
    EXPECT_EQ(storedLanguage(beta, 2), "Spanish");
    EXPECT_EQ(stored(beta, "cExp1"), QStringList({"apple", "apple", "banana"}));
    EXPECT_EQ(stored(beta, "cExp2"), QStringList({" ", "manzana", "platano"}));
    EXPECT_EQ(stored(beta, "cExp3"), QStringList({"Apfel", " ", " "}));
    EXPECT_EQ(w->TheTable->DataSet->recordCount(), 3);
    EXPECT_EQ(w->TheTable->DataSet->fieldByName("cExp2").displayLabel(), "Spanish");

    // Pasted again: every row is a duplicate now, and nothing is said.
    prompter.clearSeen();
    answerMatchup([](TfrmLanguageMatchup& m) {
        m.lbFromLanguages->setCurrentRow(2);
        m.DeleteLanguage();
    });
    prompter.answer(prompts::Yes);
    paste(w);
    EXPECT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(stored(beta, "cExp1").size(), 3);
    EXPECT_TRUE(pasteEnabled(w));  // pasting keeps the buffer
}

// A language the glossary gained in another window after this one read it takes the
// texts matched to it, at the first paste.
TEST_F(ExpressionPasteTest, PasteFillsALanguageTheGlossaryGainedAfterTheWindowReadIt) {
    copyAppleAndBanana();
    TfrmExpressions* w = open(beta);
    setLanguage(beta, 2, "Spanish");
    answerMatchup([](TfrmLanguageMatchup& m) {
        m.lbFromLanguages->setCurrentRow(2);  // 03-French, opposite German
        m.DeleteLanguage();
    });
    prompter.answer(prompts::Yes);
    paste(w);
    ASSERT_TRUE(prompter.allAnswered());
    EXPECT_EQ(prompter.messages(),
              QStringList{"Are You Sure That You Want To Copy From Glossary 'Alpha' To Glossary 'Beta'?"});
    EXPECT_EQ(stored(beta, "cExp2"), QStringList({" ", "manzana", "platano"}));
    EXPECT_EQ(stored(beta, "cExp1"), QStringList({"apple", "apple", "banana"}));
    EXPECT_EQ(w->TheTable->DataSet->fieldByName("cExp2").displayLabel(), "Spanish");
}

TEST_F(ExpressionPasteTest, WhileItPastesTheWindowNeitherClosesNorTakesCommands) {
    copyAppleAndBanana();
    TfrmExpressions* w = open(beta);
    answerMatchup();
    prompter.answer(prompts::Yes);
    bool closed = true, glossaryListEnabled = true;
    QTimer::singleShot(0, w, [&] {
        glossaryListEnabled = w->cmbGlos->isEnabled();
        closed = w->close();
    });
    paste(w);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(glossaryListEnabled);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->cmbGlos->isEnabled());
    EXPECT_EQ(stored(beta, "cExp1").size(), 3);
}

TEST_F(ExpressionPasteTest, TheSameGlossaryAsksFirstAndAMatchupCancelAborts) {
    copyAppleAndBanana();
    TfrmExpressions* w = open(alpha);
    prompter.answer(prompts::No);
    paste(w);
    EXPECT_EQ(prompter.messages(), QStringList{"This Is The Same Glossary That You Cut/Copied From Are You Sure You "
                                               "Want To Paste Into It"});
    prompter.clearSeen();
    prompter.answer(prompts::Yes);
    answerMatchup({}, false);
    prompter.answer(prompts::Ok);
    paste(w);
    EXPECT_EQ(prompter.messages().last(), "Paste Aborted.");
    EXPECT_EQ(stored(alpha, "cExp1").size(), 5);
}

TEST_F(ExpressionPasteTest, ARefusedNewLanguageLeavesTheGlossaryAsTheFileHoldsItAndPastesNothing) {
    copyAppleAndBanana();
    setLanguage(beta, 4, "Spanish");  // the name the new slot 2 would get
    TfrmExpressions* w = open(beta);
    answerMatchup();
    prompter.answer(prompts::Yes).answer(prompts::Ok);
    paste(w);
    EXPECT_EQ(prompter.messages().last(), "Cannot Have Duplicate Languages.");
    TGlosTable& glos = *w->ExpTable()->GlosTable;
    EXPECT_EQ(glos.DataSet->state(), sql::DsState::Browse);
    EXPECT_TRUE(glos.GetValue("cLang2").toString().trimmed().isEmpty());
    ASSERT_TRUE(w->TheTable->DataSet->active());
    EXPECT_EQ(w->TheTable->DataSet->recordCount(), 1);
    EXPECT_EQ(stored(beta, "cExp1"), QStringList{"apple"});
    EXPECT_TRUE(storedLanguage(beta, 2).trimmed().isEmpty());
}

const char* const kCrashDbVariable = "GLOSSAVAN_EXPRESSION_PASTE_CRASH_DB";

// Run in a child process by the test below: 3,000 copied rows pasted into glossary
// "<dest>" (beside the path), its free slot 2 taking the new language Spanish; it says
// so once 1,000 rows are in and waits to be killed.
TEST(ExpressionPasteCrashChild, DISABLED_PasteThenWaitToBeKilled) {
    const QStringList given = qEnvironmentVariable(kCrashDbVariable).split(QLatin1Char(','));
    if (given.size() != 2) GTEST_SKIP() << "only run as the child of AKilledPasteLeavesNeitherTheLanguageNorRows";
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;
    g_DBConn = sql::Connection::open(given[0]);
    {
        TSortConfTable rules;
        rules.BuildSortConfArray();
    }
    ACopyExp.Start({"English", "Spanish", "French"});
    CopyFromGlos = "Alpha";
    for (int i = 0; i < 3000; ++i) {
        const std::string texts[3] = {"word " + std::to_string(i), "palabra", "mot"};
        const std::string_view views[3] = {texts[0], texts[1], texts[2]};
        ACopyExp.AppendRow(views);
    }
    TfrmExpressions* w = CreateForm<TfrmExpressions>(nullptr, given[1].toInt());
    w->show();
    prompter.answerModal([](QObject* o) {
        auto* m = qobject_cast<TfrmLanguageMatchup*>(o);
        m->show();
        m->btnOKClick();
        return m->result();
    });
    prompter.answer(prompts::Yes);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString count = QStringLiteral("select count(*) from EXP%1").arg(given[1]);
        if (testing_support::scalar(*g_DBConn, count) < 1000) return;
        testing_support::SayMarkAndWaitToBeKilled("CHILD-PASTING");
    });
    watch.start(0);
    prompts::guard([w] { w->miGridPasteExpressionsClick(); });
}

// Killed part-way, a paste that added a language first leaves neither the language
// nor any row.
TEST_F(ExpressionPasteTest, AKilledPasteLeavesNeitherTheLanguageNorRows) {
    const QString schema = QStringLiteral("select sql from sqlite_master where tbl_name = 'EXP%1' order by name");
    const QStringList before = column0(conn(), schema.arg(beta));
    g_DBConn->commitAndEnd();
    g_DBConn.reset();
    testing_support::RunChildAndKillAtMark("ExpressionPasteCrashChild.DISABLED_PasteThenWaitToBeKilled",
                                           kCrashDbVariable, QStringLiteral("%1,%2").arg(db.path()).arg(beta),
                                           "CHILD-PASTING");
    if (HasFatalFailure()) return;
    g_DBConn = db.open();
    EXPECT_EQ(column0(conn(), "PRAGMA integrity_check"), QStringList({"ok"}));
    EXPECT_TRUE(storedLanguage(beta, 2).trimmed().isEmpty());
    EXPECT_EQ(column0(conn(), schema.arg(beta)), before);
    EXPECT_EQ(stored(beta, "cExp1"), QStringList({"apple"}));
}

}  // namespace
