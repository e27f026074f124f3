// The data-aware grid over an in-memory dataset: current row both ways, what
// leaving a row does, the keys and the wheel, what the model tells the view,
// and that only visible rows are read.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <memory>

#include <sqlite3.h>

#include "platform/sql/keysetquery.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dbnavigator.h"
#include "support/scriptedprompter.h"
#include "support/tempdb.h"

namespace {

// Counts the rows read from storage.
class CountingDataset : public sql::MemDataset {
public:
    // Counts every call to storedRow, so a row read twice counts twice.
    int reads = 0;
    // The distinct row indexes read, for checking which part of the table a paint touched.
    std::set<int> rowsRead;
    // The rows asked for ahead, and how many rows were read one by one before it.
    std::vector<std::pair<int, int>> readsAhead;
    // Stays -1 until the first read-ahead. A 0 here means the read-ahead came before any single
    // row was read.
    int readsBeforeAhead = -1;

protected:
    // Counts the read and then hands it to the in-memory rows unchanged.
    const sql::Row& storedRow(int i) override {
        ++reads;
        rowsRead.insert(i);
        return MemDataset::storedRow(i);
    }
    // Records the range and notes how many single reads had already happened at the first one.
    void storeReadAhead(int first, int last) override {
        readsAhead.emplace_back(first, last);
        if (readsBeforeAhead < 0) readsBeforeAhead = reads;
    }
};

// Members are destroyed in reverse order, so the grid goes before the dataset it shows.
struct GridFixture : ::testing::Test {
    testing_support::ScriptedPrompter prompter;
    CountingDataset ds;
    std::unique_ptr<widgets::DBGrid> grid;

    void SetUp() override {
        // The id field is the key, which is what selectedKeys reports.
        ds.addField("id", sql::FieldType::Integer).key = true;
        ds.addField("name");
        ds.addField("note");
        ds.open();
    }
    // Ids run 1 to n with names "row 1" to "row n", and notes stay null. Ending on the first row
    // puts every test at row 0.
    void fill(int n) {
        for (int i = 1; i <= n; ++i) {
            ds.append();
            ds.field(0).setValue(i);
            ds.field(1).setValue(QString("row %1").arg(i));
            ds.post();
        }
        ds.first();
    }
    // A grid passed in replaces the default, so a subclass such as LayoutCountingGrid can be
    // tested. Focus lets key clicks reach the grid, and waiting for exposure makes paints and
    // screen grabs real.
    void show(int height = 300, std::unique_ptr<widgets::DBGrid> own = nullptr) {
        grid = own ? std::move(own) : std::make_unique<widgets::DBGrid>();
        grid->resize(400, height);
        grid->setDataset(&ds);
        grid->show();
        grid->activateWindow();
        grid->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }
    int viewRow() const { return grid->currentIndex().row(); }
    QRect cellRect(int row, int col) const { return grid->visualRect(grid->model()->index(row, col)); }
};

using DBGridTest = GridFixture;

// Counts how often the view lays out all its items.
class LayoutCountingGrid : public widgets::DBGrid {
public:
    int layouts = 0;

protected:
    // Counts each layout and then does it.
    void updateGeometries() override {
        ++layouts;
        DBGrid::updateGeometries();
    }
};

// RGB32 gives widget renders and screen grabs one format, so they compare pixel for pixel.
QImage grabbed(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(DBGridTest, CurrentRowFollowsBothWaysAndClicksMoveTheDataset) {
    fill(5);
    show();
    EXPECT_EQ(viewRow(), 0);
    ds.moveTo(3);
    EXPECT_EQ(viewRow(), 3);
    // Clicking the middle of row 1's name cell moves the dataset as well as the view.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect(1, 1).center());
    EXPECT_EQ(ds.recNo(), 1);
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(ds.recNo(), 2);
    // The current row's title carries the grid's marker character.
    EXPECT_EQ(grid->model()->headerData(2, Qt::Vertical).toString(), QString(QChar(0x25B6)));
    // The id column is shown too; hiding it keeps the cursor on a shown column.
    ds.field(0).setVisible(false);
    EXPECT_TRUE(grid->isColumnHidden(0));
    EXPECT_EQ(grid->shownColumns(), (QList<int>{1, 2}));
}

TEST_F(DBGridTest, TypingEditsOnlyWithAutoEditAndLeavingTheRowPostsIt) {
    fill(3);
    show();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    // This key goes nowhere while AutoEdit is off.
    QTest::keyClicks(grid.get(), "x");
    EXPECT_EQ(ds.state(), sql::DsState::Browse);  // AutoEdit off: typing does nothing
    EXPECT_FALSE(grid->editorShown());

    grid->AutoEdit = true;
    // With AutoEdit on, one letter opens the editor and starts the edit. The letter is kept, since
    // the text after "ew" reads "new".
    QTest::keyClick(grid.get(), Qt::Key_N, Qt::NoModifier);
    ASSERT_TRUE(grid->editorShown());
    EXPECT_EQ(ds.state(), sql::DsState::Edit);
    QTest::keyClicks(grid->openEditor(), "ew");
    // Down inside the editor posts the row and moves on to row 1.
    QTest::keyClick(grid->openEditor(), Qt::Key_Down);
    EXPECT_EQ(ds.state(), sql::DsState::Browse);
    EXPECT_EQ(ds.cell(0, 1).toString(), "new");
    EXPECT_EQ(ds.recNo(), 1);
}

TEST_F(DBGridTest, ARefusedPostKeepsTheRowAndItsEdit) {
    fill(3);
    show();
    int refusals = 0;
    // Refuses only the name "bad", and counts each refusal.
    ds.beforePost = [&](sql::Dataset& d) {
        if (d.fieldByName("name").asString() == "bad") {
            ++refusals;
            throw sql::DatabaseError("Not allowed");
        }
    };
    ds.moveTo(1);
    ds.edit();
    ds.field(1).setValue("bad");
    // The queued Ok answers the error box that the refused post brings up.
    prompter.answer(prompts::Ok);
    // Clicking row 2 tries to leave row 1, which posts it; the refusal must keep dataset, view and
    // edit on row 1.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect(2, 1).center());
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(prompter.messages(), QStringList{"Not allowed"});
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(viewRow(), 1);
    EXPECT_EQ(ds.state(), sql::DsState::Edit);
    EXPECT_EQ(ds.field(1).asString(), "bad");
}

TEST_F(DBGridTest, DownOnTheLastRowAppendsOnceAndLeavingTheUntouchedRowDropsIt) {
    fill(2);
    show();
    ds.last();
    // Down from the last row appends a row, which the model shows as a third row.
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(ds.state(), sql::DsState::Insert);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(viewRow(), 2);
    QTest::keyClick(grid.get(), Qt::Key_Down);  // an untouched new row: no second one
    EXPECT_EQ(grid->model()->rowCount(), 3);
    // Leaving an untouched new row drops it again, and both the model and the dataset go back to 2
    // rows.
    QTest::keyClick(grid.get(), Qt::Key_Up);
    EXPECT_EQ(ds.state(), sql::DsState::Browse);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(viewRow(), 1);
}

TEST_F(DBGridTest, EscapeCancelsAnEdit) {
    fill(2);
    show();
    ds.edit();
    ds.field(1).setValue("changed");
    QTest::keyClick(grid.get(), Qt::Key_Escape);
    EXPECT_EQ(ds.state(), sql::DsState::Browse);
    // The cell shows its stored value again.
    EXPECT_EQ(ds.cell(0, 1).toString(), "row 1");
}

TEST_F(DBGridTest, OneWheelNotchMovesOneRecordAndSmallStepsAddUp) {
    fill(10);
    show();
    ds.moveTo(5);
    // Builds a vertical wheel event with the given angle delta and sends it to the viewport. 120
    // is one notch.
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(50, 50), grid->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &e);
    };
    // A notch up moves back one record, from 5 to 4.
    wheel(120);
    EXPECT_EQ(ds.recNo(), 4);
    wheel(-120);
    EXPECT_EQ(ds.recNo(), 5);
    for (int i = 0; i < 5; ++i) wheel(-30);  // a touchpad: 150 units, one record
    EXPECT_EQ(ds.recNo(), 6);
    wheel(-90);  // with the 30 left over, a second one
    EXPECT_EQ(ds.recNo(), 7);
    EXPECT_EQ(viewRow(), 7);
}

TEST_F(DBGridTest, DisabledControlsTellNothingAndOneResetFollows) {
    fill(3);
    show();
    QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(grid->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(grid->model(), &QAbstractItemModel::dataChanged);
    // Two calls nest, so the first enableControls below still leaves the controls off.
    ds.disableControls();
    ds.disableControls();
    ds.append();
    ds.field(1).setValue("quiet");
    ds.post();
    ds.last();
    // The model still reports the count it had before the calls were disabled.
    EXPECT_EQ(grid->model()->rowCount(), 3);  // as last told
    ds.enableControls();
    EXPECT_EQ(resets.count() + inserts.count() + changes.count(), 0);
    ds.enableControls();
    // The second enable sends one reset and nothing else, after which the model shows the 4 rows
    // and the new last row.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(viewRow(), 3);
}

TEST_F(DBGridTest, HeadersFollowLabelsAndMovesWithoutAReset) {
    fill(3);
    show();
    // The width set here is used to check that a column's width moves with its field.
    grid->setColumnWidth(1, 150);
    QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
    QSignalSpy titles(grid->model(), &QAbstractItemModel::headerDataChanged);
    // A new label changes only that header title: one headerDataChanged and no reset.
    ds.field(1).setLabel("Name");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(titles.count(), 1);
    ds.moveField(1, 2);
    EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(grid->columnWidth(2), 150);  // the width went with the field
    // Dragging a title moves the field; the header stays in field order.
    grid->horizontalHeader()->moveSection(2, 0);
    EXPECT_EQ(ds.field(0).name, "name");
    // Visual and logical positions stay the same, so the dataset's field order alone decides the
    // columns.
    EXPECT_EQ(grid->horizontalHeader()->logicalIndex(0), 0);
    EXPECT_EQ(grid->columnWidth(0), 150);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(DBGridTest, OnlyVisibleRowsAreReadAndRowsKeepOneHeight) {
    // 2000 rows in a view 200 pixels high, with 20-pixel rows: about ten rows fit, and 15 leaves a
    // margin.
    fill(2000);
    show(200);
    grid->setDefaultRowHeight(20);
    // Lets the pending layout and paints finish before the counters are cleared.
    QTest::qWait(20);
    ds.reads = 0;
    ds.rowsRead.clear();
    grid->viewport()->repaint();
    EXPECT_GT(ds.reads, 0);
    EXPECT_LE(*ds.rowsRead.rbegin(), 15);
    // Moving to the last row scrolls to the end, after which only rows near 1999 may be read.
    ds.last();
    grid->viewport()->repaint();
    EXPECT_EQ(grid->rowHeight(1999), 20);
    ds.rowsRead.clear();
    grid->viewport()->repaint();
    // The last rows start at 1980 (2000 minus ten rows), so nothing from the top of the table is
    // read.
    EXPECT_GE(*ds.rowsRead.begin(), 1980);
    // A long text in one row changes no height.
    ds.edit();
    ds.field(2).setValue(QString(500, 'w'));
    ds.post();
    EXPECT_EQ(grid->rowHeight(1999), 20);
}

TEST_F(DBGridTest, APaintAsksForItsVisibleRowsAtOnceBeforeReadingThem) {
    fill(2000);
    show(200);
    QCoreApplication::processEvents();
    ds.moveTo(1000);
    ds.reads = 0;
    ds.readsAhead.clear();
    ds.readsBeforeAhead = -1;
    // This event pass holds the paint caused by the jump to row 1000.
    QCoreApplication::processEvents();
    const int top = grid->rowAt(0), bottom = grid->rowAt(grid->viewport()->height() - 1);
    // A single read-ahead covering exactly the rows on screen, asked for before any of them is
    // read.
    ASSERT_EQ(ds.readsAhead.size(), 1u);
    EXPECT_EQ(ds.readsAhead[0], std::make_pair(top, bottom));
    EXPECT_EQ(ds.readsBeforeAhead, 0);
    EXPECT_GT(ds.reads, 0);
}

TEST(DBGridOverAFile, AJumpReadsItsVisibleRowsWithOneStatementAndShowsThem) {
    testing_support::ScriptedPrompter prompter;
    testing_support::TempDb db;
    auto conn = db.open();
    conn->exec("create table T (iNum Integer Primary Key, cText WideChar)");
    // 2000 rows with texts "text 1" to "text 2000", matching keys 1 to 2000.
    for (int i = 1; i <= 2000; ++i) conn->exec(QString("insert into T (cText) values ('text %1')").arg(i));
    conn->commit();
    // A keyed query, so rows are fetched from the file as needed rather than all held at open.
    sql::KeysetQuery q(conn.get(), "iNum");
    q.addField("iNum", sql::FieldType::Integer).key = true;
    q.addField("cText");
    q.setSql("select * from T order by iNum");
    q.open();
    widgets::DBGrid grid;
    grid.resize(300, 400);
    grid.setDataset(&q);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    int reads = 0;  // statements that read rows
    // For each statement that starts to run, the callback gets its SQL text and counts the
    // selects, to show how many statements a jump costs.
    sqlite3_trace_v2(
        conn->handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* count, void*, void* sql) {
            if (QByteArray(static_cast<const char*>(sql)).startsWith("select")) ++*static_cast<int*>(count);
            return 0;
        },
        &reads);
    // Jumps to rows shown across two pages of the query, one onto a row being inserted among them.
    for (int target : {1030, 1540}) {
        q.moveTo(target);
        // The insert adds an empty row at index 1540 and pushes the rows from there down by one.
        if (target == 1540) q.insert();
        reads = 0;
        QCoreApplication::processEvents();
        // All the rows shown after the jump came from a single select.
        EXPECT_EQ(reads, 1) << "at row " << target;
        const int top = grid.rowAt(0), bottom = grid.rowAt(grid.viewport()->height() - 1);
        // Some rows above the target must be on screen, so the shifted numbering below is really
        // checked.
        ASSERT_LT(top, target);
        for (int row = top; row <= bottom; ++row) {
            // Row r shows "text r+1" above an inserted row and "text r" below it. For example, row
            // 1539 shows "text 1540", row 1540 is the new empty row, and row 1541 shows "text
            // 1541".
            const int number = target == 1540 && row >= target ? row : row + 1;
            const QString shown = grid.model()->index(row, 1).data().toString();
            EXPECT_EQ(shown, target == 1540 && row == target ? QString() : QString("text %1").arg(number)) << row;
        }
    }
    // Reading the shown cells in the check loop ran no further select.
    EXPECT_EQ(reads, 1);
    // Removes the trace before reads, which the callback writes to, goes out of scope.
    sqlite3_trace_v2(conn->handle(), 0, nullptr, nullptr);
    // Drops the unposted inserted row before the query and grid are destroyed.
    q.cancel();
}

TEST_F(DBGridTest, MovesBetweenTwoPaintsLeaveTheScreenAsTheGridDrawsIt) {
    fill(300);
    show(200);
    QCoreApplication::processEvents();
    // What the screen shows of a widget (the viewport by default).
    const auto screen = [&](QWidget* w = nullptr) {
        if (!w) w = grid->viewport();
        const QPoint at = w->mapTo(grid->window(), QPoint(0, 0));
        return grid->window()
            ->windowHandle()
            ->screen()
            ->grabWindow(grid->window()->winId())
            .toImage()
            .copy(QRect(at, w->size()))
            .convertToFormat(QImage::Format_RGB32);
    };
    // One row down past the bottom (one scroll), several rows one by one, a page, and back up.
    for (const std::vector<int>& moves : std::vector<std::vector<int>>{{9, 10}, {11, 12, 13, 14}, {40}, {38, 37, 2}}) {
        // Several moves before one event pass, so their scrolls and repaints are merged before the
        // check.
        for (int row : moves) ds.moveTo(row);
        QCoreApplication::processEvents();
        EXPECT_EQ(screen(), grabbed(grid->viewport())) << "after moving to row " << moves.back();
        // The scroll bar is repainted alone, over nothing painted under it.
        EXPECT_EQ(screen(grid->verticalScrollBar()), grabbed(grid->verticalScrollBar()))
            << "the scroll bar after moving to row " << moves.back();
        // The row titles, the current row's mark drawn once and kept.
        EXPECT_EQ(screen(grid->verticalHeader()->viewport()), grabbed(grid->verticalHeader()->viewport()))
            << "the row titles after moving to row " << moves.back();
    }
    // Sideways over a table wider than the view, then down again.
    grid->setColumnWidth(2, 500);
    QCoreApplication::processEvents();
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(screen(), grabbed(grid->viewport())) << "scrolled sideways";
    ds.moveTo(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen(), grabbed(grid->viewport())) << "scrolled sideways and down";
}

TEST_F(DBGridTest, SelectedKeysAreTheKeysOfTheSelectedRows) {
    fill(5);
    show();
    ds.moveTo(2);
    // Record 2 is the third row, whose id is 3. With no selection mode changed, the current row
    // alone is selected.
    EXPECT_EQ(grid->selectedKeys(), (QList<QVariantList>{{qint64(3)}}));
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->selectionModel()->select(QItemSelection(grid->model()->index(3, 1), grid->model()->index(4, 1)),
                                   QItemSelectionModel::Select);
    EXPECT_EQ(grid->selectedKeys(), (QList<QVariantList>{{qint64(3)}, {qint64(4)}, {qint64(5)}}));
}

// The current cell of a grid with the keyboard but no selection (as in a window's copy
// mode before a row is picked) is framed, and its text is as readable as any other.
TEST_F(DBGridTest, TheCurrentCellWithoutASelectionShowsItsTextInTheTextColour) {
    fill(3);
    show();
    const QModelIndex current = grid->model()->index(1, 1);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Makes the cell current without selecting it, as happens before a row is picked.
    grid->selectionModel()->setCurrentIndex(current, QItemSelectionModel::Clear);
    ASSERT_FALSE(grid->selectionModel()->isSelected(current));
    ASSERT_TRUE(grid->hasFocus());
    const QImage image = grabbed(grid->viewport());
    const QColor text = grid->palette().color(QPalette::Text);
    // Counts pixels darker than halfway between the text colour's grey and white, which is roughly
    // the pixels of drawn text.
    const auto darkPixels = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += qGray(image.pixel(x, y)) < (qGray(text.rgb()) + 255) / 2;
        return n;
    };
    // A plain cell in row 2 sets the reference; more than 10 dark pixels proves it has text.
    const int plain = darkPixels(grid->visualRect(grid->model()->index(2, 1)).adjusted(2, 2, -2, -2));
    ASSERT_GT(plain, 10);
    // The current cell must show at least half as much dark text as the plain cell, so it is not
    // drawn faded.
    EXPECT_GT(darkPixels(grid->visualRect(current).adjusted(2, 2, -2, -2)), plain / 2);
}

TEST_F(DBGridTest, MovingTheCurrentRowRepaintsItsIndicatorWithoutALayout) {
    fill(50);
    // The fixture takes ownership; counting stays valid for as long as grid lives.
    auto* counting = new LayoutCountingGrid;
    show(300, std::unique_ptr<widgets::DBGrid>(counting));
    QCoreApplication::processEvents();
    // Cleared after the first layout, so only layouts caused by the moves are counted.
    counting->layouts = 0;
    ds.moveTo(3);
    ds.moveTo(4);
    QCoreApplication::processEvents();
    EXPECT_EQ(counting->layouts, 0);
    // What the screen shows: the indicator in row 4 and nowhere else.
    QHeaderView* rows = grid->verticalHeader();
    const QPoint at = rows->viewport()->mapTo(grid->window(), QPoint(0, 0));
    const QImage shown = grid->window()->windowHandle()->screen()->grabWindow(grid->window()->winId()).toImage();
    // Each row title inset by 2 pixels, leaving out the borders between sections.
    const auto section = [&](int row) {
        return QRect(at.x() + 2, at.y() + rows->sectionViewportPosition(row) + 2, rows->width() - 4,
                     rows->sectionSize(row) - 4);
    };
    EXPECT_NE(shown.copy(section(4)), shown.copy(section(3)));
    // Row 3, where the marker was a moment before, now looks like row 0, so no trace of the marker
    // is left.
    EXPECT_EQ(shown.copy(section(3)), shown.copy(section(0)));
}

TEST_F(DBGridTest, TheScrollBarLooksAsTheStyleDrawsIt) {
    fill(500);
    show();
    QScrollBar* bar = grid->verticalScrollBar();
    for (int row : {0, 250, 499, 0}) {
        ds.moveTo(row);
        // A plain scroll bar, parented to the grid so it gets the same style and palette, set up
        // like the grid's own.
        QScrollBar plain(Qt::Vertical, grid.get());
        plain.setRange(bar->minimum(), bar->maximum());
        plain.setPageStep(bar->pageStep());
        plain.setValue(bar->value());
        plain.resize(bar->size());
        EXPECT_EQ(grabbed(bar), grabbed(&plain)) << "at row " << row;
    }
}

TEST_F(DBGridTest, TheRowTitlesLookAsTheViewsOwnTitles) {
    fill(100);
    show();
    // The same model in a plain view of the same size and rows, its current row the grid's.
    QTableView plain;
    // The plain view shares the grid's model, so only the drawing of the titles can differ.
    plain.setModel(grid->model());
    plain.verticalHeader()->setDefaultSectionSize(grid->defaultRowHeight());
    plain.verticalHeader()->setFixedWidth(grid->verticalHeader()->width());
    plain.verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    plain.resize(grid->size());
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    for (int row : {0, 50, 99}) {
        for (bool editing : {false, true}) {
            ds.moveTo(row);
            if (editing) ds.edit();
            plain.setCurrentIndex(grid->currentIndex());
            plain.verticalScrollBar()->setValue(grid->verticalScrollBar()->value());
            EXPECT_EQ(grabbed(grid->verticalHeader()->viewport()), grabbed(plain.verticalHeader()->viewport()))
                << "at row " << row << (editing ? " editing" : "");
            // Ends each edit so that it does not carry over to the next row.
            ds.cancel();
        }
    }
}

TEST_F(DBGridTest, NavigatorCommandsAndDeleteAsksFirst) {
    fill(3);
    show();
    widgets::DBNavigator nav;
    nav.setModel(grid->datasetModel());
    // On the first row Prior is off, and Post is off while browsing.
    EXPECT_FALSE(nav.button(widgets::DBNavigator::nbPrior)->isEnabled());
    EXPECT_FALSE(nav.button(widgets::DBNavigator::nbPost)->isEnabled());
    nav.click(widgets::DBNavigator::nbLast);
    EXPECT_EQ(viewRow(), 2);
    EXPECT_FALSE(nav.button(widgets::DBNavigator::nbNext)->isEnabled());
    nav.click(widgets::DBNavigator::nbEdit);
    EXPECT_TRUE(nav.button(widgets::DBNavigator::nbPost)->isEnabled());
    nav.click(widgets::DBNavigator::nbCancel);
    // Two answers are queued: No keeps the row at the first delete, and Yes lets the second delete
    // go through.
    prompter.answer(prompts::No).answer(prompts::Yes);
    nav.click(widgets::DBNavigator::nbDelete);
    EXPECT_EQ(ds.recordCount(), 3);
    nav.click(widgets::DBNavigator::nbDelete);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(prompter.messages(), (QStringList{"Delete record?", "Delete record?"}));
    // A gate that refuses: nothing changes.
    grid->datasetModel()->setChangeGate([] { throw prompts::SilentAbort(); });
    nav.click(widgets::DBNavigator::nbInsert);
    EXPECT_EQ(ds.state(), sql::DsState::Browse);
}

}  // namespace
