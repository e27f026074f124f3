// The base grid window over an expressions table in a temporary database:
// hooks, the Grid menu and its copy in the main menu bar, record keys, mouse,
// the close question, moves by key, column fonts and row heights, the busy
// refusal, Escape, invalid columns and teardown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "database/expfixture.h"
#include "database/regprefs.h"
#include "platform/os/os.h"
#include "workspace/formbasegrid.h"
#include "workspace/formfind.h"
#include "workspace/formmain.h"
#include "workspace/longoperation.h"
#include "showgrid.h"
#include "support/scriptedprompter.h"
#include "support/screenshot.h"

namespace {

using testing_support::ExpDbFixture;

// Counts each CustomBeforePost on the table through a pointer to the window's counter, then
// continues with the table's own behaviour.
class TCountingExpTable : public TExpTable {
public:
    TCountingExpTable(int glos, int* posts) : TExpTable(glos), posts_(posts) {}
    void CustomBeforePost(sql::Dataset& ds) override {
        ++*posts_;
        TExpTable::CustomBeforePost(ds);
    }

private:
    // Not owned. It points at the tablePosts of the window whose table this is.
    int* posts_;
};

// A grid window that builds its table as a counting table and counts the hooks that reach it.
// editorKeys is passed on as GridEditorKeysHandled.
class TfrmTestGrid : public TfrmBaseGrid {
public:
    int tablePosts = 0;
    int windowPosts = 0;
    int enterEditModes = 0;
    // Null until a test sets it. After that, both the before-post hook and the after-scroll hook
    // add to it.
    int* hookCalls = nullptr;  // counts every hook the table calls, wherever the window is

protected:
    // Every instance uses the name frmTestGrid. The caption "Test Grid" is expected in the menu
    // title and on the printed page.
    TfrmTestGrid(QWidget* parent, int glos, bool editorKeys = true)
        : TfrmBaseGrid(parent, "frmTestGrid"), glos_(glos), editorKeys_(editorKeys) {
        setWindowTitle("Test Grid");
    }
    void CreateTheTable() override { TheTable = std::make_unique<TCountingExpTable>(glos_, &tablePosts); }
    // The Escape test passes !gridCancels here. False lets the grid's own Escape handling cancel
    // an edit.
    bool GridEditorKeysHandled() const override { return editorKeys_; }
    void CustomTableBeforePost(sql::Dataset& ds) override {
        ++windowPosts;
        if (hookCalls) ++*hookCalls;
        TfrmBaseGrid::CustomTableBeforePost(ds);
    }
    void CustomTableAfterScroll(sql::Dataset& ds) override {
        if (hookCalls) ++*hookCalls;
        TfrmBaseGrid::CustomTableAfterScroll(ds);
    }
    // Replaces the base's behaviour with a counter, so the right-click test can check the call
    // count.
    void EnterEditMode() override { ++enterEditModes; }

private:
    int glos_;
    bool editorKeys_;
};

// Each test gets a temporary database with one two-language glossary holding five rows, apple to
// elder, each with its upper-case form in the second column.
struct GridWindowTest : ::testing::Test, ExpDbFixture {
    testing_support::ScriptedPrompter prompter;
    std::unique_ptr<TfrmTestGrid> win;
    int glos = 0;

    GridWindowTest() {
        // Font size 12 is the base the font and row-height tests count from. The duplicate check
        // lets a duplicate expression be refused on post.
        Configuration.DefaultGridFontSize = 12;
        Configuration.CheckForDuplicateExpressions = true;
        glos = addGlossary("Test", {"English", "Spanish"});
        TExpTable t(glos);
        t.SelectAll();
        for (const char* w : {"apple", "banana", "cherry", "damson", "elder"})
            postRow(t, {QString::fromLatin1(w), QString::fromLatin1(w).toUpper()});
    }
    // Destroys the window first, while the database and the prompter are still in place.
    ~GridWindowTest() override { win.reset(); }

    // Replaces any previous window with a new one and shows it.
    void open() {
        win.reset(CreateForm<TfrmTestGrid>(nullptr, glos));
        testing_support::showGridWindow(win.get());
    }
    widgets::DBGrid* grid() const { return win->TheGrid; }
    // Counts rows in the glossary's table in the file, so it only sees posted data, never an
    // unposted edit.
    qint64 rowsWhere(const QString& condition) {
        return testing_support::scalar(conn(), "select count(*) from EXP" + QString::number(glos) + " where " + condition);
    }
    sql::Dataset& ds() const { return *win->TheTable->DataSet; }
    QString text(int row, const QString& field = "cExp1") const {
        return ds().cell(row, ds().fieldByName(field).index()).toString();
    }
    int col(const QString& field) const { return ds().fieldByName(field).index(); }
    QPoint cellCenter(int row, const QString& field = "cExp1") const {
        return grid()->visualRect(grid()->model()->index(row, col(field))).center();
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(grid(), Qt::Key(k), m); }
    // A right click at the centre of the row's first cell; the right-click test shows that this
    // makes the row current for editing.
    void rightClickRow(int row) { QTest::mouseClick(grid()->viewport(), Qt::RightButton, {}, cellCenter(row)); }
    void rightClickTitle(const QString& field) {
        QHeaderView* h = grid()->horizontalHeader();
        const int c = col(field);
        QTest::mouseClick(h->viewport(), Qt::RightButton, {}, QPoint(h->sectionViewportPosition(c) + 5, 5));
    }
    // Types into the current cell as a user does after an alternate click on the row.
    void typeInto(int row, const QString& s) {
        // The right click turns on AutoEdit, so the first character opens the editor. The rest is
        // typed into that editor.
        rightClickRow(row);
        QTest::keyClick(grid(), s.at(0).toLatin1());
        ASSERT_TRUE(grid()->editorShown());
        QTest::keyClicks(grid()->openEditor(), s.mid(1));
    }
};

// The menu title is the caption plus " Menu". The items are checked with their shortcuts, a
// separator shown as "-".
TEST_F(GridWindowTest, GridMenuCarriesTheCaptionItemsAndShortcuts) {
    open();
    EXPECT_EQ(win->miGrid->title(), "Test Grid Menu");
    QStringList items;
    for (QAction* a : win->miGrid->actions())
        items << (a->isSeparator() ? QString("-") : a->text() + "|" + a->shortcut().toString());
    EXPECT_EQ(items, (QStringList{"Increase Column Width|Ctrl+Right", "Decrease Column Width|Ctrl+Left",
                                  "Increase Row Height|Ctrl+Down", "Decrease Row Height|Ctrl+Up", "&Find|Ctrl+F",
                                  "Find &Again|Ctrl+G", "&Refresh|Ctrl+R", "&Print|Ctrl+P", "-", "&Close|"}));
    // One column per visible field; the font list follows them.
    ASSERT_EQ(win->FontAttributes.size(), 2u);
    EXPECT_EQ(win->FontAttributes[1].FieldName, "cExp2");
    EXPECT_EQ(win->FontAttributes[1].Index, 1);
    EXPECT_EQ(win->GridPrintColumns().size(), 2u);
    EXPECT_EQ(win->GridPrintColumns()[0].Title, "English");
    // HeaderColumn 0 means no column title has been picked.
    EXPECT_EQ(win->HeaderColumn, 0);
    // 23 is the default row height at font size 12.
    EXPECT_EQ(grid()->defaultRowHeight(), 23);
}

// A post made by leaving the row and a post made through the navigator each call the table's hook
// once and the window's hook once.
TEST_F(GridWindowTest, TheTablesBeforePostRunsOncePerPostThroughTheWindow) {
    open();
    typeInto(1, "blueberry");
    key(Qt::Key_Down);  // leaves the row: posted
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    EXPECT_EQ(win->tablePosts, 1);
    EXPECT_EQ(win->windowPosts, 1);
    EXPECT_EQ(rowsWhere("cExp1 = 'blueberry'"), 1);

    key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(ds().state(), sql::DsState::Insert);
    ds().fieldByName("cExp1").setValue("fig");
    win->TheDBNavigator->click(widgets::DBNavigator::nbPost);
    EXPECT_EQ(win->tablePosts, 2);
    EXPECT_EQ(win->windowPosts, 2);
}

// The main window shows a copy of the docked grid window's menu. Disabling the window's controls
// disables the copy's menu action and each of its items, and enabling restores them.
TEST_F(GridWindowTest, DisablingTheGridMenuDisablesTheMainMenuBarsCopy) {
    std::unique_ptr<TfrmMain> main(CreateForm<TfrmMain>(nullptr));
    auto* w = CreateForm<TfrmTestGrid>(main.get(), glos);
    main->ShowFormAsTab(w);
    QMenu* copy = main->miChildFormMenu;
    EXPECT_EQ(copy->title(), "Test Grid Menu");
    EXPECT_TRUE(copy->menuAction()->isVisible());
    w->ToggleControlsEnabled(false);
    EXPECT_FALSE(copy->menuAction()->isEnabled());
    for (QAction* a : copy->actions()) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    w->ToggleControlsEnabled(true);
    EXPECT_TRUE(copy->menuAction()->isEnabled());
    EXPECT_TRUE(copy->actions().first()->isEnabled());
    // Destroying the main window also deletes w, which is its child.
    main.reset();
}

// Ctrl+Z first cancels an unposted new row. With nothing in edit, it falls through to the table's
// undo, which reports that there is nothing to undo.
TEST_F(GridWindowTest, RecordKeysInsertCancelUndoDeleteAndCopyPasteTheField) {
    open();
    key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(ds().state(), sql::DsState::Insert);
    EXPECT_EQ(ds().recordCount(), 6);
    key(Qt::Key_Z, Qt::ControlModifier);  // cancels the new row
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    EXPECT_EQ(ds().recordCount(), 5);
    prompter.answer(prompts::Ok);
    key(Qt::Key_Z, Qt::ControlModifier);  // nothing in edit: the table's undo
    EXPECT_EQ(prompter.messages(), QStringList{"Nothing To Undo!"});
    prompter.clearSeen();

    ds().moveTo(2);
    // The answers are used in order: No keeps the record (still 5 rows) and Yes deletes it (4
    // rows).
    prompter.answer(prompts::No).answer(prompts::Yes);
    key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(ds().recordCount(), 5);
    key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(ds().recordCount(), 4);
    EXPECT_EQ(prompter.messages(), (QStringList{"Delete record?", "Delete record?"}));
    // With DeleteDisabled set, Ctrl+Backspace leaves the count at 4.
    win->DeleteDisabled = true;
    key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(ds().recordCount(), 4);

    ds().first();
    grid()->setCurrentIndex(grid()->model()->index(0, col("cExp2")));
    // Ctrl+C copies the current field, here the second column of apple. Ctrl+V then puts the row
    // into Edit with the editor holding the clipboard text.
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "APPLE");
    QGuiApplication::clipboard()->setText("zucchini");
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ds().state(), sql::DsState::Edit);
    EXPECT_TRUE(grid()->editorShown());
    EXPECT_EQ(qobject_cast<QLineEdit*>(grid()->openEditor())->text(), "zucchini");
    // With the editor shown, Ctrl+C/V are the editor's.
    QTest::keyClick(grid()->openEditor(), Qt::Key_Down);
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    EXPECT_EQ(rowsWhere("cExp2 = 'zucchini'"), 1);
}

// The rows are read again once, a moment after the window is shown. A row the
// user has begun by then stays theirs: neither dropped nor posted under them.
TEST_F(GridWindowTest, TheReadAgainAfterShowingLeavesARowBeingChangedAlone) {
    // Each case starts a row in its own way before the delayed read-again runs.
    struct Case {
        const char* name;
        bool insert;
        const char* typed;  // into the first column, or nothing
    };
    const Case cases[] = {
        {"a new row, untouched", true, nullptr},
        {"a new row typed into", true, "fig"},
        {"a row typed into", false, "avocado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        if (c.insert) {
            key(Qt::Key_I, Qt::ControlModifier);
            if (c.typed) {
                ASSERT_EQ(QApplication::focusWidget(), grid());
                QTest::keyClick(QApplication::focusWidget(), c.typed[0]);
                ASSERT_TRUE(grid()->editorShown());
                QTest::keyClicks(QApplication::focusWidget(), c.typed + 1);
            }
        } else {
            typeInto(0, c.typed);
        }
        // Wherever the moment after showing fell on this machine, the read-again comes now.
        win->tempTimer->start(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !win->tempTimer->isActive(); }));
        // Processes whatever the read-again left queued before the row's state is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(ds().state(), c.insert ? sql::DsState::Insert : sql::DsState::Edit);
        // A new row counts in the dataset (6) but never reaches the file: the typed text has no
        // row there.
        EXPECT_EQ(ds().recordCount(), c.insert ? 6 : 5);
        EXPECT_EQ(grid()->editorShown(), c.typed != nullptr);
        if (c.typed) {
            EXPECT_EQ(qobject_cast<QLineEdit*>(grid()->openEditor())->text(), c.typed);
            EXPECT_EQ(rowsWhere(QStringLiteral("cExp1 = '%1'").arg(c.typed)), 0);
        }
        // The edit is dropped without posting, so the next case opens on the same five rows.
        grid()->discardEditor();
        ds().cancel();
    }
}

// A delta of 120 is one full notch, and a negative delta moves down: record 2 becomes 3. Two half
// notches of 60 add up to one step up, so only the second moves the record back to 2.
TEST_F(GridWindowTest, OneWheelNotchMovesOneRecord) {
    open();
    ds().moveTo(2);
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(20, 20), grid()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid()->viewport(), &e);
    };
    wheel(-120);
    EXPECT_EQ(ds().recNo(), 3);
    wheel(60);
    EXPECT_EQ(ds().recNo(), 3);
    wheel(60);
    EXPECT_EQ(ds().recNo(), 2);
}

TEST_F(GridWindowTest, RightClicksOpenTheTitleMenuWithItsMarksOrMakeTheRowCurrentForEditing) {
    open();
    // The title of cExp2 (field index 1) sets HeaderColumn to 2, because HeaderColumn counts the
    // indicator as 0. ColumnFont(1) is therefore this column's font.
    rightClickTitle("cExp2");
    EXPECT_EQ(win->HeaderColumn, 2);
    EXPECT_TRUE(win->menuGridHeaderPopup->isVisible());
    EXPECT_EQ(win->miColFontSize->text(), "Current Font Size: 12");
    EXPECT_TRUE(win->miColColorDefault->isChecked());
    EXPECT_FALSE(win->miColColorRed->isChecked());
    win->miColColorRed->trigger();
    win->miColBold->trigger();
    win->menuGridHeaderPopup->close();
    // Opening the menu again shows marks that follow the column's new font, red and bold.
    rightClickTitle("cExp2");
    EXPECT_FALSE(win->miColColorDefault->isChecked());
    EXPECT_TRUE(win->miColColorRed->isChecked());
    EXPECT_TRUE(win->miColBold->isChecked());
    EXPECT_FALSE(win->miColItalics->isChecked());
    win->miColBold->trigger();  // switches it off again
    EXPECT_FALSE(win->ColumnFont(1).Bold);
    EXPECT_EQ(win->ColumnFont(1).Color, clRed);
    EXPECT_EQ(win->ColumnFont(0).Color, clDefault);
    win->menuGridHeaderPopup->close();

    // AutoEdit is off until a row is right-clicked. The click makes that row current, turns
    // AutoEdit on and calls EnterEditMode once.
    EXPECT_FALSE(grid()->AutoEdit);
    rightClickRow(3);
    EXPECT_EQ(ds().recNo(), 3);
    EXPECT_TRUE(grid()->AutoEdit);
    EXPECT_EQ(win->enterEditModes, 1);
    key(Qt::Key_Up);  // another record: typing no longer edits
    EXPECT_FALSE(grid()->AutoEdit);
    QTest::keyClick(grid(), 'x');
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
}

// Cancel keeps the row in Edit with its typed value and the window open. No closes without
// posting, and Yes posts before closing.
TEST_F(GridWindowTest, TheCloseQuestionYesPostsNoDiscardsCancelKeeps) {
    open();
    typeInto(0, "avocado");
    prompter.answer(prompts::Cancel);
    EXPECT_FALSE(win->close());
    EXPECT_EQ(prompter.seen().back().text, "Save Changes Prior To Closing?");
    EXPECT_EQ(prompter.seen().back().defaultButton, prompts::Yes);
    EXPECT_EQ(ds().state(), sql::DsState::Edit);
    EXPECT_EQ(ds().fieldByName("cExp1").asString(), "avocado");

    prompter.answer(prompts::No);
    EXPECT_TRUE(win->close());
    EXPECT_EQ(rowsWhere("cExp1 = 'avocado'"), 0);
    // Taking the window out of the unique_ptr keeps it from being deleted a second time. Sending
    // the DeferredDelete events carries out the pending deletion before the next open.
    win.release()->deleteLater();  // closing frees the window
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    open();
    typeInto(0, "avocado");
    prompter.answer(prompts::Yes);
    EXPECT_TRUE(win->close());
    EXPECT_EQ(rowsWhere("cExp1 = 'avocado'"), 1);
    win.release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Posting zebra resorts the rows to banana, cherry, damson, elder, zebra. The click aimed at
// damson's old row 3, yet it must land on damson (now row 2) by its bookmark, with the grid's
// current row matching the record.
TEST_F(GridWindowTest, AClickWhileTheEditedRowResortsLandsOnTheClickedRow) {
    open();
    ds().moveTo(3);
    const QVariant damson = ds().bookmark();
    ASSERT_EQ(text(3), "damson");
    typeInto(0, "zebra");  // apple becomes zebra: it sorts last when posted
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cellCenter(3));
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    EXPECT_EQ(ds().fieldByName("cExp1").asString(), "damson");
    EXPECT_EQ(QVariant(ds().bookmark()), damson);
    EXPECT_EQ(grid()->currentIndex().row(), ds().recNo());
    EXPECT_EQ(text(4), "zebra");

    // A refused post (a duplicate: the table drops the change) stays on its row.
    const int banana = 0;
    typeInto(banana, "cherry");
    ds().fieldByName("cExp2").setValue("CHERRY");  // another field: the typing stays in the editor
    EXPECT_EQ(qobject_cast<QLineEdit*>(grid()->openEditor())->text(), "cherry");
    prompter.answer(prompts::Ok);
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cellCenter(3));
    // The refused post shows one message. The record stays at row 0 with its old value, and the
    // grid keeps it current.
    EXPECT_EQ(prompter.messages(), QStringList{"Duplicate Expressions Not Allowed"});
    EXPECT_EQ(ds().recNo(), banana);
    EXPECT_EQ(ds().fieldByName("cExp1").asString(), "banana");
    EXPECT_EQ(grid()->currentIndex().row(), banana);
}

TEST_F(GridWindowTest, FontSizesClampRowsFollowTheLargestFontAndWidthsStepByFive) {
    open();
    win->HeaderColumn = 1;
    // Each increase adds 2 to the size, so three take 12 to 18. The default row height follows the
    // largest font: 33 at size 18.
    for (int i = 0; i < 3; ++i) win->miColSizeIncrease->trigger();  // 12 -> 18
    EXPECT_EQ(win->ColumnFont(0).Size, 18);
    EXPECT_EQ(win->FontAttributes[0].Size, 18);
    EXPECT_EQ(grid()->defaultRowHeight(), 33);
    EXPECT_EQ(win->RowHeightStep, 33);
    win->miGridIncreaseRowHeight->trigger();
    // One row-height increase doubles the height to 66 and draws two text lines. Of the two
    // decreases, only the first has an effect: the height does not drop below one step.
    EXPECT_EQ(grid()->defaultRowHeight(), 66);
    EXPECT_EQ(grid()->textLines(), 2);
    win->miGridDecreaseRowHeight->trigger();
    win->miGridDecreaseRowHeight->trigger();
    EXPECT_EQ(grid()->defaultRowHeight(), 33);
    EXPECT_EQ(grid()->rowHeight(4), 33);

    // The size stays between 7 and 20. A step of 2 from 19 stops at 20, 20 stays at 20, 8 goes to
    // 7, and 7 stays at 7.
    const struct {
        int from;
        QAction* item;
        int to;
    } steps[] = {{19, win->miColSizeIncrease, 20}, {20, win->miColSizeIncrease, 20},
                 {8, win->miColSizeDecrease, 7},   {7, win->miColSizeDecrease, 7}};
    for (const auto& s : steps) {
        win->SetFontAttributesForSelectedCol(faSize, s.from, false);
        s.item->trigger();
        EXPECT_EQ(win->ColumnFont(0).Size, s.to) << s.from;
    }
    // Alt+Up and Alt+Down act on the current column even without a title click.
    grid()->setCurrentIndex(grid()->model()->index(ds().recNo(), col("cExp2")));
    win->HeaderColumn = 0;
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(win->ColumnFont(1).Size, 14);
    EXPECT_EQ(win->HeaderColumn, 2);
    win->miColResetSizeToDefault->trigger();
    EXPECT_EQ(win->ColumnFont(1).Size, 12);

    // Ctrl+Right widens every column by 5. Two decreases after it leave the column 5 narrower than
    // at the start.
    const int w0 = grid()->columnWidth(col("cExp1"));
    const int w1 = grid()->columnWidth(col("cExp2"));
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(grid()->columnWidth(col("cExp1")), w0 + 5);
    EXPECT_EQ(grid()->columnWidth(col("cExp2")), w1 + 5);
    win->miGridDecreaseColumnWidth->trigger();
    win->miGridDecreaseColumnWidth->trigger();
    EXPECT_EQ(grid()->columnWidth(col("cExp1")), w0 - 5);
}

// HeaderColumn 0 (the indicator) and 3 (past both columns) are not valid columns, so the size and
// colour items change no font.
TEST_F(GridWindowTest, NoValidColumnChangesNoFont) {
    open();
    win->HeaderColumn = 0;  // the indicator
    win->miColSizeIncrease->trigger();
    win->HeaderColumn = 3;  // past the shown columns
    win->miColColorRed->trigger();
    for (const TFontAttributeRec& a : win->FontAttributes) {
        EXPECT_EQ(a.Size, 12);
        EXPECT_EQ(a.Color, clDefault);
    }
    // Every column hidden: Alt+Down names no column.
    ds().fieldByName("cExp1").setVisible(false);
    ds().fieldByName("cExp2").setVisible(false);
    // With every field hidden, Alt+Down finds no column: HeaderColumn stays 0 and no message is
    // shown.
    key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(win->HeaderColumn, 0);
    EXPECT_TRUE(prompter.seen().empty());
}

// One Escape rule for every state of a grid window, keys sent where the keyboard
// is, press and release apart: a release acts only where its press came, unused;
// a held Escape's repeats do nothing; an Escape that cancelled an edit closes
// nothing; a row being edited is never left without the question.
TEST_F(GridWindowTest, EscapeClosesOnlyOnItsOwnUnusedPressAndNeverDropsAnEditUnasked) {
    // The row can be untouched, typed into with its editor still open, or typed into and confirmed
    // with Return, which closes the editor but leaves the row in Edit.
    enum Edit { kNone, kTyped, kTypedReturn };
    // Held: flagged as repeats, or as X sends them, each repeat a release and a press of one time.
    enum Keys { kEscape, kHeld, kHeldX, kReleaseOnly, kRepeatsOnly, kRepeatsOnlyX, kTwice };
    struct Case {
        const char* name;
        Edit edit;
        // Whether grid quick editing is on. In that mode, a move to the row followed by typing
        // opens the editor without a right click.
        bool quickEdit;
        bool gridCancels;  // the grid's own Escape handling (its cell editors keep their keys)
        Keys keys;
        // These answers are queued for the questions Escape raises. The number of questions asked
        // must equal the number of answers.
        std::vector<prompts::Button> answers;
        bool closed;
        // After each case, the file's row for BANANA must hold this cExp1.
        const char* stored;  // cExp1 of the edited row in the file
    };
    const Case cases[] = {
        {"nothing edited: Escape closes", kNone, false, false, kEscape, {}, true, "banana"},
        {"nothing edited: held, it closes once", kNone, false, false, kHeld, {}, true, "banana"},
        {"a release whose press went elsewhere", kNone, false, false, kReleaseOnly, {}, false, "banana"},
        {"the repeats of an Escape held elsewhere", kNone, false, false, kRepeatsOnly, {}, false, "banana"},
        {"typed: Escape asks, Cancel keeps it", kTyped, false, false, kEscape, {prompts::Cancel}, false, "banana"},
        {"typed: held, asked once", kTyped, false, false, kHeld, {prompts::Cancel}, false, "banana"},
        {"typed: held (X), asked once", kTyped, false, false, kHeldX, {prompts::Cancel}, false, "banana"},
        {"nothing edited: held (X), it closes once", kNone, false, false, kHeldX, {}, true, "banana"},
        {"typed, Return: repeats held elsewhere (X)", kTypedReturn, true, false, kRepeatsOnlyX, {}, false, "banana"},
        {"typed: Cancel, asked again", kTyped, false, false, kTwice, {prompts::Cancel, prompts::Yes}, true, "bilberry"},
        {"typed, Return (quick edit): Yes posts", kTypedReturn, true, false, kEscape, {prompts::Yes}, true, "bilberry"},
        {"typed, Return: Escape asks, No drops it", kTypedReturn, false, false, kEscape, {prompts::No}, true, "banana"},
        {"typed, Return: repeats held elsewhere", kTypedReturn, true, false, kRepeatsOnly, {}, false, "banana"},
        {"typed where the grid cancels: the cancel uses it up", kTyped, false, true, kEscape, {}, false, "banana"},
        {"typed, Return where the grid cancels: used up", kTypedReturn, false, true, kEscape, {}, false, "banana"},
    };
    // Each event gets a new, later timestamp. sameTime reuses the last one, so an X-style release
    // and press pair share a single time.
    quint64 time = 1000;
    const auto send = [&time](QEvent::Type type, bool autoRepeat, bool sameTime = false) {
        QKeyEvent e(type, Qt::Key_Escape, Qt::NoModifier, QString(), autoRepeat);
        e.setTimestamp(sameTime ? time : ++time);
        // Nowhere, once the program has no window with the keyboard.
        if (QWidget* keys = QApplication::focusWidget()) QApplication::sendEvent(keys, &e);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        REG_WriteGridQuickEditing(c.quickEdit);
        // When gridCancels is set, the window reports editor keys as not handled, so the grid's
        // own Escape handling cancels the edit.
        win.reset(CreateForm<TfrmTestGrid>(nullptr, glos, !c.gridCancels));
        testing_support::showGridWindow(win.get());
        if (c.edit != kNone) {
            if (c.quickEdit) {
                // In quick editing, Down makes banana (record 1) current, and typing opens the
                // editor directly.
                key(Qt::Key_Down);
                ASSERT_EQ(ds().recNo(), 1);
                ASSERT_EQ(QApplication::focusWidget(), grid());
                QTest::keyClick(QApplication::focusWidget(), 'b');
                ASSERT_TRUE(grid()->editorShown());
                QTest::keyClicks(QApplication::focusWidget(), "ilberry");
            } else {
                typeInto(1, "bilberry");
            }
            if (c.edit == kTypedReturn) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                QCoreApplication::processEvents();  // the editor closes on the next turn
            }
            // The starting state: the editor is open only for kTyped, and the row is in Edit in
            // both typed cases.
            ASSERT_EQ(grid()->editorShown(), c.edit == kTyped);
            ASSERT_EQ(ds().state(), sql::DsState::Edit);
        }
        for (prompts::Button b : c.answers) prompter.answer(b);
        // The questions seen so far are recorded, so only those raised by the Escape keys are
        // counted.
        const size_t asked = prompter.seen().size();
        switch (c.keys) {
            // A full press and release, after which the case falls through to a second full press
            // and release.
            case kTwice:
                send(QEvent::KeyPress, false);
                send(QEvent::KeyRelease, false);
                [[fallthrough]];
            case kEscape:
                send(QEvent::KeyPress, false);
                send(QEvent::KeyRelease, false);
                break;
            case kHeld:
            case kHeldX:
            case kRepeatsOnly:
            case kRepeatsOnlyX:
                // Only the held cases start with a real press. Next come three release and press
                // pairs, flagged as auto-repeat or X-style with one shared timestamp. Every key
                // case then ends with a plain release.
                if (c.keys == kHeld || c.keys == kHeldX) send(QEvent::KeyPress, false);
                for (int i = 0; i < 3; ++i) {
                    const bool flagged = c.keys == kHeld || c.keys == kRepeatsOnly;
                    send(QEvent::KeyRelease, flagged);
                    send(QEvent::KeyPress, flagged, true);
                }
                [[fallthrough]];
            case kReleaseOnly:
                send(QEvent::KeyRelease, false);
                break;
        }
        EXPECT_EQ(prompter.seen().size() - asked, c.answers.size());
        EXPECT_EQ(!win->isVisible(), c.closed);
        if (!c.closed) {
            // Whatever was asked and answered, the row is as the user left it.
            const bool kept = c.edit != kNone && !c.gridCancels;
            EXPECT_EQ(ds().state(), kept ? sql::DsState::Edit : sql::DsState::Browse);
            if (kept) {
                const auto* editor = qobject_cast<QLineEdit*>(grid()->openEditor());
                EXPECT_EQ(editor ? editor->text() : ds().fieldByName("cExp1").asString(), "bilberry");
            }
            // Drops what is left of the edit so that nothing is posted as the window goes away.
            grid()->discardEditor();
            if (ds().changing()) ds().cancel();
        }
        EXPECT_EQ(rowsWhere(QString("cExp2 = 'BANANA' and cExp1 = '%1'").arg(c.stored)), 1);
        // Destroys the window, completes any pending deletion, and puts banana back in the file so
        // every case starts from the same row.
        win.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        conn().exec("update EXP" + QString::number(glos) + " set cExp1 = 'banana' where cExp2 = 'BANANA'");
    }
}

// While a TLongOperation exists, navigator insert is disabled. The Ctrl+I, Ctrl+Backspace,
// right-click and typing attempts together bring the refusal three times, and they change neither
// the row state nor the record count.
TEST_F(GridWindowTest, WhileBusyTheWindowRefusesChangesWithAMessage) {
    open();
    const QString refusal =
        "Records Cannot Be Changed While Another Operation Is Running.\r\rPlease Wait Until It Has Finished.";
    TLongOperation op(TLongOperation::Options{false, false, QString()});
    EXPECT_FALSE(win->TheDBNavigator->button(widgets::DBNavigator::nbInsert)->isEnabled());
    prompter.answer(prompts::Ok).answer(prompts::Ok).answer(prompts::Ok);
    key(Qt::Key_I, Qt::ControlModifier);
    key(Qt::Key_Backspace, Qt::ControlModifier);
    rightClickRow(1);
    QTest::keyClick(grid(), 'x');
    EXPECT_EQ(prompter.messages(), (QStringList{refusal, refusal, refusal}));
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    EXPECT_EQ(ds().recordCount(), 5);
}

// Destroying the window with the editor open calls neither hook and posts nothing: no cranberry
// row reaches the file.
TEST_F(GridWindowTest, DestroyingTheWindowWithAnOpenEditorCallsNoHook) {
    open();
    typeInto(2, "cranberry");
    int calls = 0;
    win->hookCalls = &calls;
    win.reset();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(rowsWhere("cExp1 = 'cranberry'"), 0);
}

using GridScreenshots = GridWindowTest;

TEST_F(GridScreenshots, GridWindowWithColumnFonts) {
    // Runs only when the screenshots directory variable is set.
    if (!testing_support::screenshotsWanted()) GTEST_SKIP() << "GLOSSAVAN_SCREENSHOTS_DIR not set";
    {
        TExpTable t(glos);
        t.SelectAll();
        // The added rows give one text too long for its column, a soft hyphen and a line break.
        postRow(t, {"fig & date < walnut: a longer text that does not fit in its column", "FIG"});
        // A soft hyphen (shown only where a line breaks at it) and a line break.
        postRow(t, {"grape\u00ADfruit", "POMELO"});
        postRow(t, {"hazel\nnut on a line of its own", "HAZELNUT"});
    }
    open();
    win->resize(760, 420);
    win->HeaderColumn = 1;
    win->miColSizeIncrease->trigger();
    win->miColSizeIncrease->trigger();
    win->miColBold->trigger();  // switches bold on
    win->miColColorBlue->trigger();
    win->HeaderColumn = 2;
    win->miColColorRed->trigger();
    win->SetFontAttributesForSelectedCol(faItalic, true, true);
    for (int i = 0; i < 8; ++i) win->miGridIncreaseColumnWidth->trigger();
    ds().moveTo(2);
    testing_support::saveScreenshot(win.get(), "grid-window.png");
    win->miGridIncreaseRowHeight->trigger();
    win->resize(760, 640);  // every row shown, the line break among them
    ds().edit();
    ds().fieldByName("cExp2").setValue("CHERRY (edited)");
    testing_support::saveScreenshot(win.get(), "grid-window-two-lines.png");
    ds().cancel();

    // The printed page, kept beside the pictures for the browser to draw.
    QTemporaryDir cache;
    // qgetenv returns a null array when the variable is unset, which lets the restore below tell
    // unset apart from empty.
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    // The printed page is written under a temporary cache directory rather than the real one.
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    const QString page = QDir(qEnvironmentVariable("GLOSSAVAN_SCREENSHOTS_DIR")).filePath("print-page.html");
    // setUrlOpener returns the previous opener, which is put back after printing. This opener
    // copies the page into the screenshots directory instead of opening it.
    const os::UrlOpener previous = os::setUrlOpener([&](const QUrl& url) {
        // The old page is removed first, because QFile::copy does not replace an existing file.
        QFile::remove(page);
        QFile::copy(url.toLocalFile(), page);
        return os::OpenResult(true);
    });
    win->miGridPrint->trigger();
    os::setUrlOpener(previous);
    if (savedCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", savedCache);
    EXPECT_TRUE(QFile::exists(page));
}


// Find asks for the text and searches from the top; Find Again goes on to the
// right of the hit. Print writes the window's rows under its caption and hands
// the page to the desktop once.
TEST_F(GridWindowTest, FindAndPrintRunFromTheGridMenu) {
    // The cache is redirected and the opener only records URLs, so printing opens nothing on the
    // desktop.
    QTemporaryDir cache;
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    QList<QUrl> opened;
    const os::UrlOpener previous = os::setUrlOpener([&](const QUrl& url) {
        opened << url;
        return os::OpenResult(true);
    });
    std::unique_ptr<TfrmFind> find(CreateForm<TfrmFind>(nullptr));
    // The global frmFind is pointed at this dialog for the test and cleared again before the
    // dialog is destroyed.
    frmFind = find.get();
    open();

    // When the dialog is run modally, the prompter enters "nan" and accepts.
    prompter.answerModal([](QObject* w) {
        static_cast<TfrmFind*>(w)->edtTextToFind->setText("nan");
        return int(QDialog::Accepted);
    });
    win->miGridFind->trigger();
    // The first hit is banana in record 1. Find Again then stays on record 1 and moves right to
    // cExp2, which holds BANANA, so matching ignores case.
    EXPECT_EQ(ds().recNo(), 1);
    EXPECT_EQ(grid()->currentIndex().column(), col("cExp1"));
    win->miGridFindAgain->trigger();
    EXPECT_EQ(ds().recNo(), 1);
    EXPECT_EQ(grid()->currentIndex().column(), col("cExp2"));
    EXPECT_FALSE(win->Busy());

    win->miGridPrint->trigger();
    // Printing hands exactly one page URL to the opener. The page carries the caption as its title
    // and the rows, with the record back where it was.
    ASSERT_EQ(opened.size(), 1);
    QFile page(opened.first().toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(html.contains("<title>Test Grid</Title>"));
    EXPECT_TRUE(html.contains(">damson</td>"));
    EXPECT_EQ(ds().recNo(), 1);  // back where it was
    EXPECT_FALSE(win->Busy());

    // The window is destroyed before frmFind is cleared and the opener and cache variable are
    // restored.
    win.reset();
    frmFind = nullptr;
    os::setUrlOpener(previous);
    if (savedCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", savedCache);
}

}  // namespace

namespace {

// The columns are made as wide as their fields in the font the grid draws in.
TEST_F(GridWindowTest, ColumnsAreAsWideAsTheirFieldsInTheGridsOwnFont) {
    // At font size 24, cExp1 is expected to be 20 average characters of the grid's own font plus 8
    // pixels wide.
    Configuration.DefaultGridFontSize = 24;
    open();
    EXPECT_EQ(grid()->font().pointSize(), 24);
    EXPECT_EQ(grid()->columnWidth(col("cExp1")), 20 * QFontMetrics(grid()->font()).averageCharWidth() + 8);
}

}  // namespace
