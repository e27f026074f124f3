// The expressions window over a temporary database: opening from the main window
// and on a given glossary, switching glossary (also to one removed or without
// languages), search as you type, Enter, Escape and Stop, sorting, the keys of a
// new row, long-text editing, find, the language columns (hiding, showing,
// dragging into the glossary's order) and their fonts and row heights.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "database/expfixture.h"
#include "database/regprefs.h"
#include "database/tfontstylestable.h"
#include "showgrid.h"
#include "support/screenshot.h"
#include "support/scriptedprompter.h"
#include "workspace/formeditmemo.h"
#include "workspace/formexpressions.h"
#include "workspace/formfind.h"
#include "workspace/formglossaryindex.h"
#include "workspace/formmain.h"

namespace {

using testing_support::column0;
using testing_support::ExpDbFixture;

struct ExpressionsWindowTest : ::testing::Test, ExpDbFixture {
    testing_support::ScriptedPrompter prompter;
    std::unique_ptr<TfrmMain> main;
    QPointer<TfrmExpressions> win;  // a closed window frees itself
    int alpha = 0, beta = 0;

    ExpressionsWindowTest() {
        Configuration.DefaultGridFontSize = 12;
        Configuration.DefaultExpressionColWidth = 10;
        Configuration.DefaultExpressionRowHeight = 1;
        Configuration.CheckForDuplicateExpressions = true;
        Configuration.SearchAsYouTypeInExp = false;
        alpha = addGlossary("Alpha", {"English", "Spanish", "French"});
        beta = addGlossary("Beta", {"", "", "", "German", "Italian"});
        TExpTable a(alpha);
        a.SelectAll();
        postRow(a, {"apple", "manzana", "pomme"});
        postRow(a, {"banana", "platano", "banane"});
        postRow(a, {"cherry", "cereza", "cerise"});
        postRow(a, {"damson", "ciruela", "prune"});
        postRow(a, {"elder", "sauco", "sureau"});
        TExpTable b(beta);
        b.SelectAll();
        postRow(b, {"Haus", "casa"});
        postRow(b, {"Baum", "albero"});
    }
    ~ExpressionsWindowTest() override {
        delete win.data();
        main.reset();
    }
    // The main window's Expressions command (as its menu item and tool button run it).
    TfrmExpressions* runExpressionsCommand() {
        if (!main) main.reset(CreateForm<TfrmMain>(nullptr));
        const QList<TfrmExpressions*> before = main->findChildren<TfrmExpressions*>();
        prompts::guard([&] { main->miFileExpressionsClick(); });
        for (TfrmExpressions* w : main->findChildren<TfrmExpressions*>())
            if (!before.contains(w)) return w;
        return nullptr;
    }

    // The window as the Expressions command makes it (the first glossary), or on a glossary.
    void open(int glos = 0) {
        win = CreateForm<TfrmExpressions>(nullptr, glos);
        win->resize(1000, 500);
        win->show();
        win->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win.data()));
        QApplication::processEvents();
    }
    widgets::DBGrid* grid() const { return win->TheGrid; }
    sql::Dataset& ds() const { return *win->TheTable->DataSet; }
    int col(const QString& field) const { return ds().fieldByName(field).index(); }
    // A column's texts in the order shown.
    QStringList texts(const QString& field = "cExp1") const {
        QStringList out;
        for (int r = 0; r < ds().recordCount(); ++r) out << ds().cell(r, col(field)).toString();
        return out;
    }
    QStringList shownFields() const {
        QStringList out;
        for (int c : grid()->shownColumns()) out << ds().field(c).name;
        return out;
    }
    QString current(const QString& field = "cExp1") const { return ds().fieldByName(field).asString(); }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(grid(), Qt::Key(k), m); }
    void typeIntoCell(const QString& s) {
        if (!grid()->editorShown()) QTest::keyClick(grid(), s.at(0).toLatin1());
        ASSERT_TRUE(grid()->editorShown());
        auto* editor = qobject_cast<QLineEdit*>(grid()->openEditor());
        if (editor->text().isEmpty()) editor->setText(s.left(1));
        QTest::keyClicks(editor, s.mid(1));
    }
    QString stored(const QString& sql) { return column0(*db.second(), sql).join("|"); }
    void selectColumn(const QString& field) {
        grid()->setCurrentIndex(grid()->model()->index(ds().recNo(), col(field)));
    }
};

// ---- Opening and switching

TEST_F(ExpressionsWindowTest, OpensFromTheMainWindowOnTheFirstGlossarySortedWithTheSearchControlsHidden) {
    win = runExpressionsCommand();
    ASSERT_TRUE(win);
    EXPECT_EQ(main->PageControl1->count(), 1);
    EXPECT_EQ(main->miChildFormMenu->title(), "Expressions Menu");
    EXPECT_EQ(win->miGridToggleCopyMode->toolTip(), "Turn Copy Mode On / Off - When In Copy Mode You Cannot Edit");
    EXPECT_TRUE(main->miChildFormMenu->toolTipsVisible() && win->miGrid->toolTipsVisible());
    EXPECT_EQ(win->windowTitle(), "Expressions");
    EXPECT_EQ(win->cmbGlos->currentText(), "Alpha");
    EXPECT_EQ(win->GlosNums, (QStringList{QString::number(alpha), QString::number(beta)}));
    EXPECT_EQ(shownFields(), (QStringList{"cExp1", "cExp2", "cExp3"}));
    EXPECT_EQ(texts(), (QStringList{"apple", "banana", "cherry", "damson", "elder"}));
    EXPECT_EQ(win->SortLanguage, 1);
    EXPECT_EQ(win->PanelGridBase->height(), 80);
    for (QWidget* w : {static_cast<QWidget*>(win->btnStopSearch), static_cast<QWidget*>(win->btnSearch),
                       static_cast<QWidget*>(win->cmbSearchLanguage), static_cast<QWidget*>(win->chbFullWordSearch),
                       static_cast<QWidget*>(win->lblSearchMessage)})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_EQ(win->SearchLangNums, (QStringList{"-1", "1", "2", "3"}));
    // The language list is a choice list: no typed text names a language.
    EXPECT_FALSE(win->cmbSearchLanguage->isEditable());
    // Until the first switch the columns are as wide as the table makes them.
    EXPECT_EQ(ds().fieldByName("cExp1").displayWidth, 20);
}

TEST_F(ExpressionsWindowTest, WithoutGlossariesTheCommandShowsTheHouseErrorAndOpensNothing) {
    conn().exec("delete from GLOS");
    prompter.answer(prompts::Ok);
    EXPECT_EQ(runExpressionsCommand(), nullptr);
    EXPECT_EQ(prompter.messages(), QStringList{"There Are No Glossaries In This Database."});
    EXPECT_EQ(main->PageControl1->count(), 0);
}

TEST_F(ExpressionsWindowTest, OpensOnTheGlossaryItIsGivenAndSwitchesWithItsLanguages) {
    open(beta);
    EXPECT_EQ(win->cmbGlos->currentText(), "Beta");
    EXPECT_EQ(shownFields(), (QStringList{"cExp4", "cExp5"}));
    EXPECT_EQ(texts("cExp4"), (QStringList{"Baum", "Haus"}));
    EXPECT_EQ(win->SearchLangNums, (QStringList{"-1", "4", "5"}));
    // Opened on a glossary, the columns take the configured width at once.
    const int charWidth = grid()->fontMetrics().averageCharWidth();
    EXPECT_EQ(grid()->columnWidth(col("cExp4")), 10 * charWidth + 8);

    win->cmbGlos->setCurrentIndex(0);  // Alpha, as the user picks it
    EXPECT_EQ(shownFields(), (QStringList{"cExp1", "cExp2", "cExp3"}));
    EXPECT_EQ(win->SearchLangNums, (QStringList{"-1", "1", "2", "3"}));
    EXPECT_EQ(win->SortLanguage, 1);
    // A search on one language searches that language of the glossary shown.
    EXPECT_TRUE(win->FindGlosNo(beta));
    win->cmbSearchLanguage->setCurrentIndex(2);  // Italian, slot 5
    win->edtSearchText->setText("casa");
    win->btnSearch->click();
    EXPECT_EQ(texts("cExp4"), QStringList{"Haus"});
    EXPECT_FALSE(win->FindGlosNo(9999));
}

TEST_F(ExpressionsWindowTest, AGlossaryRemovedSinceTheListWasReadKeepsTheOneShownAndReadsTheListAgain) {
    open();
    {
        TGlosTable g;
        g.ConfirmDelete = false;
        g.SelectOneGlos(beta);
        g.DataSet->remove();
    }
    prompter.answer(prompts::Ok);
    win->cmbGlos->setCurrentIndex(1);
    EXPECT_EQ(prompter.messages(), QStringList{"Glossary Number " + QString::number(beta) + " Not Found"});
    EXPECT_EQ(win->cmbGlos->currentText(), "Alpha");
    EXPECT_EQ(win->GlosNums, QStringList{QString::number(alpha)});
    EXPECT_EQ(win->cmbGlos->count(), 1);
    // The grid still shows the table it had, and works on it.
    EXPECT_EQ(texts(), (QStringList{"apple", "banana", "cherry", "damson", "elder"}));
    grid()->viewport()->grab();
    ds().moveTo(2);
    EXPECT_EQ(current(), "cherry");
}

// A glossary number beyond what a glossary of ours can have (a foreign or damaged file)
// is named as it stands when the glossary cannot be shown.
TEST_F(ExpressionsWindowTest, AGlossaryNumberBeyond32BitsIsChosenFromTheList) {
    const QString huge = "9223372036854775807";
    conn().exec(QString("update GLOS set iGlosNum = %1 where iGlosNum = %2").arg(huge).arg(beta));
    conn().exec(QString("alter table EXP%1 rename to EXP%2").arg(beta).arg(huge));
    open();
    ASSERT_EQ(win->GlosNums, (QStringList{QString::number(alpha), huge}));
    win->cmbGlos->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), win->cmbGlos);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(prompter.messages(), QStringList{});
    EXPECT_EQ(win->GlosNum(), huge.toLongLong());
    EXPECT_EQ(texts("cExp4"), (QStringList{"Baum", "Haus"}));
}

TEST_F(ExpressionsWindowTest, AGlossaryWithoutLanguagesShowsTheErrorAndEveryCommandThenDoesNothing) {
    const int empty = addGlossary("Empty", {});
    open();
    prompter.answer(prompts::Ok);
    EXPECT_FALSE(prompts::guard([&] { win->FindGlosNo(empty); }));
    EXPECT_EQ(prompter.messages(), QStringList{"No Langauges Defined In The Selected Glossary."});
    EXPECT_FALSE(ds().active());
    EXPECT_EQ(grid()->model()->rowCount(), 0);
    prompter.clearSeen();
    // Record keys, refresh, sorting, finding, long-text editing: nothing, no message.
    grid()->setFocus();
    for (int k : {Qt::Key_I, Qt::Key_Z, Qt::Key_Backspace, Qt::Key_C, Qt::Key_V, Qt::Key_R})
        key(k, Qt::ControlModifier);
    win->SortSelectedColumn(true, 0);
    win->SortChronological(false);
    win->EditSelectedMemo();
    win->tempTimer->start(0);
    QTest::qWait(20);
    EXPECT_TRUE(prompter.seen().empty());
    // A search there names the same fault.
    prompter.answer(prompts::Ok);
    win->edtSearchText->setText("x");
    win->btnSearch->click();
    EXPECT_EQ(prompter.messages(), QStringList{"No Langauges Defined In The Selected Glossary."});
}

TEST_F(ExpressionsWindowTest, AGlossaryDeletedWhileShownFailsSoftlyAtTheNextCommand) {
    open();
    {
        TGlosTable g;
        g.ConfirmDelete = false;
        g.SelectOneGlos(alpha);
        g.DataSet->remove();
    }
    // Painting reads nothing that fails; the cells are empty.
    grid()->viewport()->grab();
    QApplication::processEvents();
    EXPECT_TRUE(prompter.seen().empty());
    prompter.answer(prompts::Ok);
    win->miGridRefresh->trigger();
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages()[0].contains("EXP" + QString::number(alpha)))
        << prompter.messages()[0].toStdString();
}

// A tab left on a glossary that the index then deletes (the tab is hidden while the
// index is shown): shown again, it says so in the house's words and shows the first
// glossary left; a new row there with long-text editing opens one long-text window.
TEST_F(ExpressionsWindowTest, ATabOnAGlossaryDeletedInTheIndexSaysSoAndShowsAnother) {
    open();
    win->hide();
    QPointer<TfrmGlossaryIndex> index(CreateForm<TfrmGlossaryIndex>(nullptr));
    testing_support::showGridWindow(index.data());
    ASSERT_EQ(index->TheTable->GetValue("cGlosName").toString(), "Alpha");
    prompter.answer(prompts::Yes);
    ASSERT_EQ(QApplication::focusWidget(), index->TheGrid);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_EQ(stored(QString("select count(*) from GLOS where iGlosNum = %1").arg(alpha)), "0");
    ASSERT_TRUE(prompter.allAnswered()) << prompter.messages().join("; ").toStdString();
    prompter.clearSeen();
    index->hide();

    prompter.answer(prompts::Ok);
    win->show();
    QTest::qWait(150);  // past the window's refresh after it shows
    EXPECT_EQ(prompter.messages(), QStringList{"Glossary Number " + QString::number(alpha) + " Not Found"});
    EXPECT_EQ(win->GlosNums, QStringList{QString::number(beta)});
    EXPECT_EQ(win->cmbGlos->currentText(), "Beta");
    EXPECT_EQ(win->GlosNum(), beta);
    EXPECT_EQ(texts("cExp4"), (QStringList{"Baum", "Haus"}));

    prompter.clearSeen();
    REG_WriteEditExpressionsInSeparateWindow(true);
    int memos = 0;
    prompter.answerModal([&](QObject*) {
        ++memos;
        return int(mrCancel);
    });
    win->activateWindow();
    grid()->setFocus();
    key(Qt::Key_I, Qt::ControlModifier);
    QTest::qWait(50);
    REG_WriteEditExpressionsInSeparateWindow(false);
    EXPECT_EQ(memos, 1);
    EXPECT_TRUE(prompter.messages().isEmpty()) << prompter.messages().join("; ").toStdString();
    delete index.data();
}

// A glossary deleted while its window was not told: a new row or an edit is refused
// with the house message (no long-text window), and the window goes to a glossary left.
TEST_F(ExpressionsWindowTest, ANewRowOnAGlossaryDeletedMeanwhileIsRefusedWithoutALongTextWindow) {
    open();
    {
        TGlosTable g;
        g.ConfirmDelete = false;
        g.SelectOneGlos(alpha);
        g.DataSet->remove();
    }
    REG_WriteEditExpressionsInSeparateWindow(true);
    prompter.answer(prompts::Ok);
    key(Qt::Key_I, Qt::ControlModifier);
    QTest::qWait(50);
    REG_WriteEditExpressionsInSeparateWindow(false);
    EXPECT_EQ(prompter.messages(), QStringList{"Glossary Number " + QString::number(alpha) + " Not Found"});
    EXPECT_EQ(win->GlosNum(), beta);
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
}

// ---- Search

TEST_F(ExpressionsWindowTest, SearchAsYouTypeRunsOneSearchAfterTheKeysOfAPassAndShowsItsMessage) {
    Configuration.SearchAsYouTypeInExp = true;
    open();
    QSignalSpy resets(grid()->datasetModel(), &QAbstractItemModel::modelReset);
    win->edtSearchText->setFocus();
    QTest::keyClicks(win->edtSearchText, "e");
    QApplication::processEvents();
    const int perSearch = int(resets.size());
    ASSERT_GT(perSearch, 0);
    EXPECT_TRUE(win->InSearchMode());
    resets.clear();
    // Three keys before the event loop runs: one search, for the whole text.
    QTest::keyClicks(win->edtSearchText, "rr");
    EXPECT_EQ(resets.size(), 0);
    QApplication::processEvents();
    EXPECT_EQ(resets.size(), perSearch);
    EXPECT_EQ(win->LastSearchText, "err");
    EXPECT_EQ(texts(), QStringList{"cherry"});
    EXPECT_EQ(win->PanelGridBase->height(), 95);
    EXPECT_TRUE(win->lblSearchMessage->isVisible());
    EXPECT_EQ(win->lblSearchMessage->text(), "Searching for \"err\" on language All");
    EXPECT_TRUE(win->btnSearch->isVisible());
    EXPECT_EQ(win->ExtraPrintTitle(), "err");

    // Emptying the text ends the search.
    win->edtSearchText->clear();
    QApplication::processEvents();
    EXPECT_FALSE(win->InSearchMode());
    EXPECT_EQ(texts().size(), 5);
    EXPECT_EQ(win->PanelGridBase->height(), 80);
    EXPECT_FALSE(win->lblSearchMessage->isVisible());
    EXPECT_FALSE(win->btnSearch->isVisible());
    EXPECT_EQ(win->ExtraPrintTitle(), "");
}

TEST_F(ExpressionsWindowTest, EnterSearchesWholeWordsOnOneLanguageAndEscapeReleasedStops) {
    open();
    win->edtSearchText->setFocus();
    QTest::keyClicks(win->edtSearchText, "pomme");
    QApplication::processEvents();
    EXPECT_FALSE(win->InSearchMode());  // no search as you type
    EXPECT_TRUE(win->cmbSearchLanguage->isVisible());
    win->cmbSearchLanguage->setCurrentIndex(3);  // French
    win->chbFullWordSearch->setChecked(true);
    QTest::keyClick(win->edtSearchText, Qt::Key_Return);
    EXPECT_TRUE(win->InSearchMode());
    EXPECT_EQ(win->edtSearchText->text(), "pomme");  // Enter typed nothing
    EXPECT_EQ(win->edtSearchText->selectedText(), "pomme");
    EXPECT_EQ(texts(), QStringList{"apple"});
    EXPECT_EQ(win->lblSearchMessage->text(), "Searching for \"pomme\" on language French");
    win->edtSearchText->setText("pom");
    QTest::keyClick(win->edtSearchText, Qt::Key_Return);
    EXPECT_TRUE(texts().isEmpty());  // a part of a word is no whole word

    // The release of an Escape pressed on a pop-up or dialog, and the repeats of one
    // held while the keyboard came here, stop nothing.
    ASSERT_EQ(QApplication::focusWidget(), win->edtSearchText);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Escape);
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease, QEvent::KeyPress}) {
        QKeyEvent repeat(type, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(QApplication::focusWidget(), &repeat);
    }
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(win->InSearchMode());

    QTest::keyClick(win->edtSearchText, Qt::Key_Escape);
    ASSERT_TRUE(win);  // Escape in search mode does not close the window
    EXPECT_FALSE(win->InSearchMode());
    EXPECT_EQ(win->edtSearchText->text(), "");
    EXPECT_EQ(texts().size(), 5);
    // The language list and the check box keep what they showed.
    EXPECT_TRUE(win->cmbSearchLanguage->isVisible());
}

// ---- Sorting

TEST_F(ExpressionsWindowTest, SortingKeepsTheCurrentExpressionAndTheColumnsAsTheyWere) {
    open();
    key(Qt::Key_2, Qt::ControlModifier);  // hides Spanish
    grid()->setColumnWidth(col("cExp3"), 77);
    ds().moveTo(1);  // banana
    const auto sortBy = [&](const QString& field, bool ascending) {
        win->HeaderColumn = int(grid()->shownColumns().indexOf(col(field))) + 1;
        (ascending ? win->miColSortAscending : win->miColSortDescending)->trigger();
    };
    sortBy("cExp3", true);
    EXPECT_EQ(win->SortLanguage, 3);
    EXPECT_EQ(texts("cExp3"), (QStringList{"banane", "cerise", "pomme", "prune", "sureau"}));
    EXPECT_EQ(current(), "banana");
    EXPECT_EQ(shownFields(), (QStringList{"cExp1", "cExp3"}));
    EXPECT_EQ(grid()->columnWidth(col("cExp3")), 77);
    EXPECT_EQ(win->HeaderColumn, 0);
    sortBy("cExp1", false);
    EXPECT_EQ(texts(), (QStringList{"elder", "damson", "cherry", "banana", "apple"}));
    EXPECT_EQ(current(), "banana");
    win->miColSortChronologicalDescending->trigger();
    EXPECT_EQ(win->SortLanguage, 0);
    EXPECT_EQ(texts(), (QStringList{"elder", "damson", "cherry", "banana", "apple"}));
    win->miColSortChronologicalAscending->trigger();
    EXPECT_EQ(texts(), (QStringList{"apple", "banana", "cherry", "damson", "elder"}));
    EXPECT_EQ(current(), "banana");
    EXPECT_EQ(shownFields(), (QStringList{"cExp1", "cExp3"}));

    // In search mode the rows found are sorted anew.
    win->edtSearchText->setText("an");
    win->btnSearch->click();
    EXPECT_EQ(texts(), (QStringList{"apple", "banana"}));
    sortBy("cExp1", false);
    EXPECT_EQ(texts(), (QStringList{"banana", "apple"}));
    EXPECT_EQ(shownFields(), (QStringList{"cExp1", "cExp3"}));
}

// ---- Editing

TEST_F(ExpressionsWindowTest, TheKeysOfANewRowPostItAndStartTheNextOne) {
    open();
    grid()->setFocus();
    key(Qt::Key_I, Qt::ControlModifier);
    ASSERT_EQ(ds().state(), sql::DsState::Insert);
    EXPECT_EQ(win->SelectedIndex(), 0);
    typeIntoCell("fig");
    QTest::keyClick(grid()->openEditor(), Qt::Key_Tab);
    EXPECT_EQ(win->SelectedIndex(), 1);
    EXPECT_EQ(ds().state(), sql::DsState::Insert);
    QTest::keyClick(grid()->openEditor() ? grid()->openEditor() : static_cast<QWidget*>(grid()), Qt::Key_Tab);
    EXPECT_EQ(win->SelectedIndex(), 2);
    // Tab on the last column posts and starts another new row on the first column.
    typeIntoCell("figue");
    QTest::keyClick(grid()->openEditor(), Qt::Key_Tab);
    EXPECT_EQ(stored("select cExp1 || '/' || cExp3 || '/' || cSort1 from EXP1 where cExp1 = 'fig'"), "fig/figue/FIG");
    EXPECT_EQ(ds().state(), sql::DsState::Insert);
    EXPECT_EQ(win->SelectedIndex(), 0);
    // Up posts the new row and stays on it.
    typeIntoCell("grape");
    QTest::keyClick(grid()->openEditor(), Qt::Key_Up);
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    EXPECT_EQ(current(), "grape");
    // Enter on the last column posts.
    key(Qt::Key_I, Qt::ControlModifier);
    typeIntoCell("kiwi");
    selectColumn("cExp3");
    key(Qt::Key_Return);
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    EXPECT_EQ(current(), "kiwi");
    EXPECT_EQ(stored("select count(*) from EXP1"), "8");
    // Down on an untouched new row stores nothing.
    key(Qt::Key_I, Qt::ControlModifier);
    key(Qt::Key_Down);
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    EXPECT_EQ(stored("select count(*) from EXP1"), "8");
}

TEST_F(ExpressionsWindowTest, AfterACancelledInsertAnEditedRowStaysCurrentWhenPosted) {
    open();
    grid()->setFocus();
    key(Qt::Key_I, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);  // the new row is cancelled
    ds().moveTo(2);                       // cherry
    ds().edit();
    ds().fieldByName("cExp1").setValue("zucchini");  // sorts last
    win->TheDBNavigator->click(widgets::DBNavigator::nbPost);
    EXPECT_EQ(current(), "zucchini");
    EXPECT_EQ(ds().recNo(), 4);
    EXPECT_EQ(grid()->currentIndex().row(), 4);
    // A new row posted is current too, with the number the file gave it.
    key(Qt::Key_I, Qt::ControlModifier);
    ds().fieldByName("cExp1").setValue("avocado");
    win->TheDBNavigator->click(widgets::DBNavigator::nbPost);
    EXPECT_EQ(current(), "avocado");
    EXPECT_EQ(current("iExpNum"), stored("select iExpNum from EXP1 where cExp1 = 'avocado'"));
}

// Two windows on one glossary: B types over the first language of a row and leaves it in
// edit, A changes the second language of that row and posts it; B shown again posts its
// edit without undoing A's, and shows the row as stored.
TEST_F(ExpressionsWindowTest, TwoWindowsEditingOneRowKeepBothChanges) {
    open(alpha);
    QPointer<TfrmExpressions> a = CreateForm<TfrmExpressions>(nullptr, alpha);
    a->resize(1000, 500);
    testing_support::showGridWindow(a.data());
    win->activateWindow();
    grid()->setFocus();
    const auto rightClick = [](widgets::DBGrid* g, int column) {
        QTest::mouseClick(g->viewport(), Qt::RightButton, {}, g->visualRect(g->model()->index(0, column)).center());
    };
    rightClick(grid(), col("cExp1"));  // apple
    typeIntoCell("APPLE");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(ds().state(), sql::DsState::Edit);
    win->hide();

    a->activateWindow();
    a->TheGrid->setFocus();
    sql::Dataset& other = *a->TheTable->DataSet;
    rightClick(a->TheGrid, other.fieldByName("cExp2").index());
    ASSERT_EQ(QApplication::focusWidget(), a->TheGrid);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M);
    QTest::keyClicks(QApplication::focusWidget(), "ora");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    a->TheDBNavigator->click(widgets::DBNavigator::nbPost);
    EXPECT_EQ(stored("select cExp1 || '/' || cExp2 from EXP1 where iExpNum = 1"), "apple/mora");

    win->show();  // shown again: its row read afresh, the edit under way posted first
    win->TheDBNavigator->click(widgets::DBNavigator::nbRefresh);
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    EXPECT_EQ(stored("select cExp1 || '/' || cSort1 || '/' || cExp2 || '/' || cSort2 from EXP1 where iExpNum = 1"),
              "APPLE/APPLE/mora/MORA");
    EXPECT_EQ(current() + "/" + current("cExp2"), "APPLE/mora");
    delete a.data();
}

// Two windows on one glossary: B changes the first language of a row, A then changes a cell
// of that row, and B's Ctrl+Z undoes B's change alone: A's other cell stays, and where A
// changed the same cell, A's text stays and B is told.
TEST_F(ExpressionsWindowTest, UndoInOneWindowKeepsAnotherWindowsChange) {
    const auto typeOver = [](TfrmExpressions* w, const QString& field, const QString& text) {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        w->TheGrid->setFocus();
        sql::Dataset& ds = *w->TheTable->DataSet;
        ASSERT_TRUE(w->FindExpNo(1));
        const QModelIndex cell = w->TheGrid->model()->index(ds.recNo(), ds.fieldByName(field).index());
        QTest::mouseClick(w->TheGrid->viewport(), Qt::RightButton, {}, w->TheGrid->visualRect(cell).center());
        ASSERT_EQ(QApplication::focusWidget(), w->TheGrid);
        QTest::keyClick(QApplication::focusWidget(), text.at(0).toLatin1());
        QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();  // the editor closed by Return goes
        w->TheDBNavigator->click(widgets::DBNavigator::nbPost);
    };
    struct Case {
        const char* field;  // the cell A changes
        QString stored;     // row 1 after B's undo
        QString message;
    };
    const Case cases[] = {
        {"cExp2", "apple/APPLE/mora/MORA", ""},
        {"cExp1", "mora/MORA/mora/MORA",  // its second language as the first case left it
         "Not Undone For English: Changed Since In Another Window Or Program, And Kept As It Is Now."},
    };
    open(alpha);
    for (const Case& c : cases) {
        QPointer<TfrmExpressions> a = CreateForm<TfrmExpressions>(nullptr, alpha);
        a->resize(1000, 500);
        testing_support::showGridWindow(a.data());
        typeOver(win, "cExp1", "APPLE");
        typeOver(a, c.field, "mora");
        if (!c.message.isEmpty()) prompter.answer(prompts::Ok);
        win->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(win));
        grid()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(prompter.messages(), c.message.isEmpty() ? QStringList{} : QStringList{c.message}) << c.field;
        EXPECT_EQ(stored("select cExp1 || '/' || cSort1 || '/' || cExp2 || '/' || cSort2 from EXP1 where iExpNum = 1"),
                  c.stored)
            << c.field;
        prompter.clearSeen();
        delete a.data();
    }
}

// A row edited so that it sorts elsewhere, then left by a key or a click: the row the
// dataset lands on is the highlighted one, and Ctrl+C copies from it.
TEST_F(ExpressionsWindowTest, ARowThatSortsElsewhereWhenLeftLeavesTheHighlightOnTheRowReached) {
    struct Case {
        const char* name;
        int row;           // the row edited, as shown
        const char* text;  // its new text
        int key;           // the key that leaves it, or 0 for a click
        int clicked;       // the row clicked, as shown before the post
        const char* reached;
    };
    const Case cases[] = {
        {"down, sorting further down", 0, "coconut", Qt::Key_Down, 0, "banana"},
        {"up, sorting further up", 4, "avocado", Qt::Key_Up, 0, "damson"},
        {"click, sorting further down", 0, "coconut", 0, 2, "cherry"},
    };
    for (const Case& c : cases) {
        open();
        grid()->setFocus();
        const QPoint cell = grid()->visualRect(grid()->model()->index(c.row, col("cExp1"))).center();
        QTest::mouseClick(grid()->viewport(), Qt::RightButton, {}, cell);
        typeIntoCell(c.text);
        if (c.key) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(c.key));
        } else {
            const QPoint other = grid()->visualRect(grid()->model()->index(c.clicked, col("cExp1"))).center();
            QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, other);
        }
        EXPECT_EQ(ds().state(), sql::DsState::Browse) << c.name;
        EXPECT_EQ(current(), c.reached) << c.name;
        const QModelIndexList highlighted = grid()->selectionModel()->selectedIndexes();
        ASSERT_EQ(highlighted.size(), 1) << c.name;
        EXPECT_EQ(highlighted.first().row(), ds().recNo()) << c.name;
        EXPECT_EQ(grid()->currentIndex(), highlighted.first()) << c.name;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.reached) << c.name;
        // The row back as it was, for the next case.
        ds().moveToKey({stored(QString("select iExpNum from EXP1 where cExp1 = '%1'").arg(c.text)).toLongLong()});
        ds().edit();
        ds().fieldByName("cExp1").setValue(c.row == 0 ? "apple" : "elder");
        ds().post();
        delete win.data();
    }
}

TEST_F(ExpressionsWindowTest, LongTextEditingWalksTheRowOneQueuedEditAtATime) {
    REG_WriteEditExpressionsInSeparateWindow(true);
    open();
    std::unique_ptr<TfrmEditMemo> memo(CreateForm<TfrmEditMemo>(nullptr));
    frmEditMemo = memo.get();
    QStringList captions;
    for (const char* text : {"APPLE", "MANZANA", "POMME"})
        prompter.answerModal([&, text](QObject* o) {
            auto* m = static_cast<TfrmEditMemo*>(o);
            captions << m->MemoCaption + "=" + m->TheMemo->toPlainText();
            EXPECT_TRUE(win->MemoEditing);
            m->TheMemo->setPlainText(QString::fromLatin1(text));
            return int(mrOk);
        });
    const QPoint row0 = grid()->visualRect(grid()->model()->index(0, col("cExp1"))).center();
    QTest::mouseClick(grid()->viewport(), Qt::RightButton, {}, row0);
    EXPECT_EQ(ds().state(), sql::DsState::Edit);
    EXPECT_TRUE(prompter.seen().empty());  // started by a queued call, not from the click
    for (int pass = 1; pass <= 3; ++pass) {
        QCoreApplication::sendPostedEvents(win, QEvent::MetaCall);
        EXPECT_EQ(prompter.seen().size(), size_t(pass));
    }
    EXPECT_EQ(captions, (QStringList{"English=apple", "Spanish=manzana", "French=pomme"}));
    EXPECT_FALSE(win->MemoEditing);
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    EXPECT_EQ(stored("select cExp1 || cExp2 || cExp3 from EXP1 where iExpNum = 1"), "APPLEMANZANAPOMME");
    frmEditMemo = nullptr;
    REG_WriteEditExpressionsInSeparateWindow(false);
}

TEST_F(ExpressionsWindowTest, UndoOfADeleteOpensNoLongTextWindow) {
    REG_WriteEditExpressionsInSeparateWindow(true);
    open();
    std::unique_ptr<TfrmEditMemo> memo(CreateForm<TfrmEditMemo>(nullptr));
    frmEditMemo = memo.get();  // an unexpected long-text window fails the test
    grid()->setFocus();
    ds().moveTo(1);
    prompter.answer(prompts::Yes);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(stored("select count(*) from EXP1"), "4");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(win, QEvent::MetaCall);
    QApplication::processEvents();
    EXPECT_EQ(prompter.messages(), QStringList{"Delete record?"});
    EXPECT_FALSE(win->MemoEditing);
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    EXPECT_EQ(stored("select cExp1 from EXP1 order by cExp1"), "apple|banana|cherry|damson|elder");
    frmEditMemo = nullptr;
    REG_WriteEditExpressionsInSeparateWindow(false);
}

// ---- Find

TEST_F(ExpressionsWindowTest, FindComparesSortKeysAndLegacyFindLocatesTheBeginningOfTheSortLanguage) {
    open();
    EXPECT_EQ(&win->FindTextInGridField(ds().fieldByName("cExp2")), &ds().fieldByName("cSort2"));
    EXPECT_EQ(&win->FindTextInGridField(ds().fieldByName("iExpNum")), &ds().fieldByName("iExpNum"));
    win->FindTextInGrid("erez");
    EXPECT_EQ(current(), "cherry");
    EXPECT_EQ(win->SelectedIndex(), 1);

    Configuration.UseLegacyFind = true;
    ds().first();
    win->FindTextInGrid("DAM");
    EXPECT_EQ(current(), "damson");
    win->FindTextInGrid("amson");  // not a beginning: the row stays
    EXPECT_EQ(current(), "damson");
    win->SortChronological(true);
    prompter.answer(prompts::Ok);
    prompts::guard([&] { win->FindTextInGrid("apple"); });
    EXPECT_EQ(prompter.messages(), QStringList{"Cannot Use Legacy Find When Sorting Chronologically!"});
    win->close();
    // A window opened with legacy find has no Find Again.
    open();
    EXPECT_FALSE(win->miGridFindAgain->isVisible());
    EXPECT_FALSE(win->miGridFindAgain->isEnabled());
}

// ---- Columns

TEST_F(ExpressionsWindowTest, CtrlDigitsHideShownColumnsAndCtrlAShowsTheLanguagesAgain) {
    open();
    key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(shownFields(), (QStringList{"cExp1", "cExp3"}));
    key(Qt::Key_3, Qt::ControlModifier);  // only two shown: nothing
    EXPECT_EQ(shownFields(), (QStringList{"cExp1", "cExp3"}));
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(shownFields(), (QStringList{"cExp1", "cExp2", "cExp3"}));
    // With every column hidden, sorting, inserting and long-text editing do nothing.
    for (int i = 0; i < 3; ++i) key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(win->VisibleGridColumns(), 0);
    win->SortChronological(false);
    win->SortSelectedColumn(true, 0);
    EXPECT_EQ(win->SortLanguage, 1);
    key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    REG_WriteEditExpressionsInSeparateWindow(true);
    win->EnterEditMode();
    win->EditSelectedMemo();
    QApplication::processEvents();
    REG_WriteEditExpressionsInSeparateWindow(false);
    EXPECT_TRUE(prompter.seen().empty());
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    // The title menu's Show All, hide of the right-clicked column.
    win->miColShowAll->trigger();
    EXPECT_EQ(shownFields(), (QStringList{"cExp1", "cExp2", "cExp3"}));
    win->HeaderColumn = 3;
    win->miColHide->trigger();
    EXPECT_EQ(shownFields(), (QStringList{"cExp1", "cExp2"}));
}

// A column hidden before a search, a stop or a sort comes back at the width it was
// shown at when every column is shown again.
TEST_F(ExpressionsWindowTest, ShowAllBringsBackAColumnHiddenBeforeAReselectionAtItsWidth) {
    const std::vector<std::pair<const char*, std::function<void(TfrmExpressions&)>>> reselections = {
        {"search",
         [](TfrmExpressions& w) {
             w.edtSearchText->setText("an");
             w.btnSearch->click();
         }},
        {"search and stop",
         [](TfrmExpressions& w) {
             w.edtSearchText->setText("an");
             w.btnSearch->click();
             w.btnStopSearch->click();
         }},
        {"sort by a column", [](TfrmExpressions& w) { w.SortSelectedColumn(false, 0); }},
        {"sort chronologically", [](TfrmExpressions& w) { w.SortChronological(true); }},
        {"two sorts", [](TfrmExpressions& w) {
             w.SortChronological(true);
             w.SortSelectedColumn(true, 1);
         }}};
    for (const auto& [name, reselect] : reselections) {
        SCOPED_TRACE(name);
        open();
        grid()->setColumnWidth(col("cExp2"), 93);
        grid()->setColumnWidth(col("cExp3"), 77);
        grid()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);
        ASSERT_EQ(shownFields(), (QStringList{"cExp1", "cExp3"}));
        reselect(*win);
        EXPECT_EQ(shownFields(), (QStringList{"cExp1", "cExp3"}));
        grid()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(shownFields(), (QStringList{"cExp1", "cExp2", "cExp3"}));
        EXPECT_EQ(grid()->columnWidth(col("cExp2")), 93);
        EXPECT_EQ(grid()->columnWidth(col("cExp3")), 77);
        delete win.data();
    }
}

// An undone delete brings back every language of the row, the hidden ones too.
TEST_F(ExpressionsWindowTest, UndoOfADeleteRestoresTheTextsOfHiddenColumns) {
    open();
    key(Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(shownFields(), (QStringList{"cExp1", "cExp3"}));
    key(Qt::Key_Down);
    ASSERT_EQ(current(), "banana");
    prompter.answer(prompts::Yes);
    key(Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_EQ(prompter.messages(), QStringList{"Delete record?"});
    ASSERT_EQ(stored(QString("select count(*) from EXP%1").arg(alpha)), "4");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(stored(QString("select cExp2 || '/' || cSort2 || '/' || cExp3 || '/' || cSort3 from EXP%1 "
                             "where cExp1 = 'banana'")
                         .arg(alpha)),
              "platano/PLATANO/banane/BANANE");
    EXPECT_EQ(current("cExp2"), "platano");
}

TEST_F(ExpressionsWindowTest, DraggingAColumnFirstStoresTheLanguageOrderAndSortsByIt) {
    open();
    {  // Renamed in another window after this one read the glossary.
        TGlosTable g;
        g.SelectOneGlos(alpha);
        g.DataSet->edit();
        g.SetValue("cGlosName", "Alpha Renamed");
        g.DataSet->post();
    }
    key(Qt::Key_2, Qt::ControlModifier);  // a hidden column keeps its place in the order
    QHeaderView* h = grid()->horizontalHeader();
    h->moveSection(h->visualIndex(col("cExp3")), h->visualIndex(col("cExp1")));
    QApplication::processEvents();
    EXPECT_EQ(stored("select cLangOrder || '|' || cGlosName from GLOS where iGlosNum = " + QString::number(alpha)),
              "3/1/2|Alpha Renamed");
    EXPECT_EQ(shownFields(), (QStringList{"cExp3", "cExp1"}));
    EXPECT_EQ(win->SortLanguage, 3);
    EXPECT_EQ(texts("cExp3"), (QStringList{"banane", "cerise", "pomme", "prune", "sureau"}));
    EXPECT_EQ(win->MovedFromPos, -1);

    // Between two other places: the order is stored, the rows stay as they are.
    key(Qt::Key_A, Qt::ControlModifier);
    h->moveSection(h->visualIndex(col("cExp2")), h->visualIndex(col("cExp1")));
    QApplication::processEvents();
    EXPECT_EQ(stored("select cLangOrder from GLOS where iGlosNum = " + QString::number(alpha)), "3/2/1");
    EXPECT_EQ(win->SortLanguage, 3);
    // A window opened later shows the stored order and sorts by its first language.
    win->close();
    open();
    EXPECT_EQ(shownFields(), (QStringList{"cExp3", "cExp2", "cExp1"}));
    EXPECT_EQ(texts("cExp3"), (QStringList{"banane", "cerise", "pomme", "prune", "sureau"}));
}

// The glossary's languages or their order changed elsewhere while the window was open:
// shown again, it has the columns and the order the glossary row holds now, and a
// column dragged then stores an order of the languages in use only.
TEST_F(ExpressionsWindowTest, ShownAgainTheWindowTakesTheLanguagesAndOrderStoredMeanwhile) {
    struct Case {
        const char* name;
        std::function<void(TGlosTable&)> change;
        QStringList fields, titles;
        QString sortedFirst;     // the first row's text in the first column
        QString orderAfterDrag;  // the order stored after the last column is dragged first
    };
    const std::vector<Case> cases = {
        {"a language added and another removed",
         [this](TGlosTable& g) {
             prompter.answer(prompts::Yes);  // a removal asks first
             g.SetValue("cLang2", "");
             g.SetValue("cLang4", "German");
         },
         {"cExp1", "cExp3", "cExp4"},
         {"English", "French", "German"},
         "apple",
         "4/1/3"},
        {"the order stored by another window",
         [](TGlosTable& g) { g.SetValue("cLangOrder", "3/1/2"); },
         {"cExp3", "cExp1", "cExp2"},
         {"French", "English", "Spanish"},
         "banane",
         "2/3/1"},
        {"the removed language first in the order",
         [this](TGlosTable& g) {
             prompter.answer(prompts::Yes);
             g.SetValue("cLangOrder", "2/3/1");
             g.SetValue("cLang2", "");
         },
         {"cExp3", "cExp1"},
         {"French", "English"},
         "banane",
         "1/3"},
        {"a language renamed",
         [](TGlosTable& g) { g.SetValue("cLang1", "British"); },
         {"cExp1", "cExp2", "cExp3"},
         {"British", "Spanish", "French"},
         "apple",
         "3/1/2"},
    };
    {  // Nothing changed: shown again as it was, in search mode, a column hidden.
        open(alpha);
        key(Qt::Key_2, Qt::ControlModifier);
        win->edtSearchText->setText("an");
        win->btnSearch->click();
        win->hide();
        win->show();
        QApplication::processEvents();
        EXPECT_TRUE(win->InSearchMode());
        EXPECT_EQ(shownFields(), (QStringList{"cExp1", "cExp3"}));
        EXPECT_EQ(texts(), (QStringList{"apple", "banana"}));
        delete win.data();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int glos = addGlossary(c.name, {"English", "Spanish", "French"});
        {
            TExpTable t(glos);
            t.SelectAll();
            postRow(t, {"apple", "manzana", "pomme"});
            postRow(t, {"banana", "platano", "banane"});
        }
        open(glos);
        ASSERT_EQ(shownFields(), (QStringList{"cExp1", "cExp2", "cExp3"}));
        win->hide();
        {  // The glossary index (another tab) changes the glossary meanwhile.
            TGlosTable g;
            g.SelectOneGlos(glos);
            g.DataSet->edit();
            c.change(g);
            g.DataSet->post();
            prompter.clearSeen();
        }
        win->show();
        QApplication::processEvents();
        EXPECT_EQ(shownFields(), c.fields);
        QStringList titles;
        for (int column : grid()->shownColumns()) titles << ds().field(column).displayLabel();
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(ds().cell(0, grid()->shownColumns().first()).toString(), c.sortedFirst);
        QHeaderView* h = grid()->horizontalHeader();
        h->moveSection(h->visualIndex(grid()->shownColumns().last()), 0);
        QApplication::processEvents();
        EXPECT_EQ(stored("select cLangOrder from GLOS where iGlosNum = " + QString::number(glos)), c.orderAfterDrag);
        delete win.data();
    }
}

// A row begun before the window was hidden stays as the user left it when the window is
// shown again after its glossary's languages changed: neither posted nor dropped.
TEST_F(ExpressionsWindowTest, ShownAgainAfterALanguageChangeTheWindowLeavesARowBegunAlone) {
    open(alpha);
    grid()->setFocus();
    QTest::mouseClick(grid()->viewport(), Qt::RightButton, {},
                      grid()->visualRect(grid()->model()->index(0, col("cExp1"))).center());
    typeIntoCell("APPLE");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(ds().state(), sql::DsState::Edit);
    win->hide();
    {
        TGlosTable g;
        g.SelectOneGlos(alpha);
        g.DataSet->edit();
        g.SetValue("cLang1", "British");
        g.DataSet->post();
    }
    win->show();
    QApplication::processEvents();
    EXPECT_EQ(ds().state(), sql::DsState::Edit);
    EXPECT_EQ(current(), "APPLE");
    EXPECT_EQ(stored("select cExp1 from EXP1 where iExpNum = 1"), "apple");
}

// ---- Fonts and row heights

TEST_F(ExpressionsWindowTest, FontsOfTheGlossaryPersistForTheTwelfthLanguageAndFollowTheColumnWhereverItIs) {
    QStringList twelve;
    for (int i = 1; i <= 12; ++i) twelve << QString("L%1").arg(i);
    const int glos = addGlossary("Twelve", twelve);
    {
        TExpTable t(glos);
        t.SelectAll();
        postRow(t, twelve);
    }
    open(glos);
    win->HeaderColumn = 12;
    win->miColSizeIncrease->trigger();
    win->miColColorRed->trigger();
    EXPECT_EQ(win->GetFieldFontAttributes("cExp12").Size, 14);
    EXPECT_EQ(win->RowHeightStep, TfrmBaseGrid::GetRowHeightBaseOnFontSize(14));
    win->close();
    open(glos);
    TFontAttributeRec f = win->GetFieldFontAttributes("cExp12");
    EXPECT_EQ(f.Size, 14);
    EXPECT_EQ(f.Color, clRed);
    EXPECT_EQ(win->GetFieldFontAttributes("cExp1").Size, 12);
    EXPECT_EQ(win->ColumnFont(11).Size, 14);  // a further change starts from it
    // The first column dragged to the end: its font goes with it.
    QHeaderView* h = grid()->horizontalHeader();
    h->moveSection(h->visualIndex(col("cExp12")), h->visualIndex(col("cExp1")));
    QApplication::processEvents();
    widgets::CellFont drawn;
    grid()->cellFontProvider()(grid()->model()->index(0, col("cExp12")), drawn);
    EXPECT_EQ(drawn.pointSize, 14);
    EXPECT_EQ(drawn.color, QColor(Qt::red));
    // The default size is stored as "the default" (-1).
    EXPECT_EQ(shownFields().value(0), "cExp12");
    win->HeaderColumn = 1;
    win->miColSizeDecrease->trigger();
    TGlosTable g;
    g.SelectOneGlos(glos);
    EXPECT_EQ(g.FontAttrFieldToArray()[11].Size, -1);
}

TEST_F(ExpressionsWindowTest, FontsByLanguageComeFromTheStylesAndTheTitleMenuOffersNoFontItems) {
    Configuration.ChooseFontStylesByLanguage = true;
    {
        TFontStylesTable styles;
        styles.SelectOneFontStyle("B ");
        TLangFontAttrRec bold;
        bold.Bold = true;
        bold.Size = 16;
        bold.Color = clBlue;
        styles.FontAttrToField(bold);
        TGlosTable g;
        g.SelectOneGlos(alpha);
        g.DataSet->edit();
        g.SetValue("cFontCode2", "B ");
        g.DataSet->post();
    }
    open();
    const TFontAttributeRec spanish = win->GetFieldFontAttributes("cExp2");
    EXPECT_TRUE(spanish.Bold);
    EXPECT_EQ(spanish.Size, 16);
    EXPECT_EQ(spanish.Color, clBlue);
    EXPECT_EQ(win->GetFieldFontAttributes("cExp1").Size, 12);  // no code: the grid's font
    EXPECT_FALSE(win->GetFieldFontAttributes("cExp1").Bold);
    EXPECT_EQ(grid()->defaultRowHeight(), TfrmBaseGrid::GetRowHeightBaseOnFontSize(16));
    QHeaderView* h = grid()->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::RightButton, {}, QPoint(h->sectionViewportPosition(col("cExp1")) + 5, 5));
    EXPECT_TRUE(win->menuGridHeaderPopup->isVisible());
    EXPECT_FALSE(win->miColBold->isVisible());
    EXPECT_FALSE(win->miColColor->menuAction()->isVisible());
    EXPECT_FALSE(win->N2->isVisible());
    EXPECT_TRUE(win->miColSort->menuAction()->isVisible());
    EXPECT_TRUE(win->miColHide->isVisible());
    win->menuGridHeaderPopup->close();

    // Alt+Up makes the column larger on screen and keeps nothing: neither with the
    // glossary nor in the style; the style's size is back once the columns are made again.
    const TLangFontAttrArray before = [&] {
        TGlosTable g;
        g.SelectOneGlos(alpha);
        return g.FontAttrFieldToArray();
    }();
    grid()->setSelectedIndex(int(shownFields().indexOf("cExp2")));
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(win->GetFieldFontAttributes("cExp2").Size, 18);
    EXPECT_EQ(grid()->defaultRowHeight(), TfrmBaseGrid::GetRowHeightBaseOnFontSize(18));
    TGlosTable g;
    g.SelectOneGlos(alpha);
    EXPECT_EQ(g.FontAttrFieldToArray()[1].Size, before[1].Size);
    TFontStylesTable styles;
    styles.SelectOneFontStyle("B ");
    EXPECT_EQ(styles.FontAttrFieldToRec().Size, 16);
    win->InitializeFontAttributes();
    EXPECT_EQ(win->GetFieldFontAttributes("cExp2").Size, 16);
}

TEST_F(ExpressionsWindowTest, ThreeLinesOfTwelvePointsMakeRowsOf69Pixels) {
    Configuration.DefaultExpressionRowHeight = 3;
    open();
    EXPECT_EQ(win->RowHeightStep, 23);
    EXPECT_EQ(win->CurrentRowHeight, 69);
    EXPECT_EQ(grid()->rowHeight(0), 69);
    EXPECT_EQ(grid()->textLines(), 3);
}

TEST_F(ExpressionsWindowTest, Screenshot) {
    if (!testing_support::screenshotsWanted()) GTEST_SKIP() << "no screenshot folder given";
    open();
    win->edtSearchText->setText("an");
    win->btnSearch->click();
    ds().moveTo(1);
    testing_support::saveScreenshot(win, "expressions.png");
}

}  // namespace
