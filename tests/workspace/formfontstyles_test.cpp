// The font styles window over a temporary database: its layout in edit mode,
// rows drawn in their own styles, the pop-up of a style row with its marks, size
// steps and clamps, the refusals, select mode and its endings, the two commands
// that show it modally, and (when GLOSSAVAN_SCREENSHOTS_DIR is set) its picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "database/configrec.h"
#include "database/dbfixture.h"
#include "database/tfontstylestable.h"
#include "support/prefsfixture.h"
#include "showgrid.h"
#include "support/scriptedprompter.h"
#include "workspace/formfontstyles.h"
#include "workspace/formmain.h"

namespace {

using testing_support::column0;

// Row positions in the dataset as it is ordered by code. The default style "  " comes first, then
// "A ", "B " and "C ", which is how stored() finds the same rows by code.
constexpr int kDefault = 0, kA = 1, kB = 2, kC = 3;  // rows, in code order

// Each test gets an open database, in-memory preferences and a prompter that gives scripted
// answers to the window's messages. The global Configuration is restored when the test ends.
struct FontStylesWindowTest : ::testing::Test, testing_support::OpenDbFixture {
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;
    // The member initializer copies Configuration before the constructor body changes the font
    // size, so the destructor restores the values the test started with.
    TConfigRec savedConfiguration = Configuration;
    // The QPointer goes null once the window frees itself, so the later `delete win.data()` calls
    // do nothing for a window that is already gone.
    QPointer<TfrmFontStyles> win;  // a closed window frees itself

    // The tests count on a default size of 12: the pop-up reads "Current Font Size: 12", and a 10
    // stepped up by 2 lands on the default and is stored as -1.
    FontStylesWindowTest() { Configuration.DefaultGridFontSize = 12; }
    ~FontStylesWindowTest() override {
        // The window is freed before Configuration is restored, so it never sees the restored
        // values.
        delete win.data();
        Configuration = savedConfiguration;
    }

    // Any earlier window is freed first, so a loop can reopen the window for each case. A
    // language, even an empty one, switches the window to select mode before it is shown; no
    // language leaves it in edit mode.
    void open(const std::optional<QString>& selectLanguage = std::nullopt) {
        delete win.data();
        win = CreateForm<TfrmFontStyles>(nullptr);
        if (selectLanguage) win->EnableSelectFontMode(*selectLanguage);
        testing_support::showGridWindow(win.data());
    }
    widgets::DBGrid* grid() const { return win->TheGrid; }
    sql::Dataset& ds() const { return *win->TheTable->DataSet; }
    // The field's index is used as the model column, so the grid's columns are expected to follow
    // the dataset's field order.
    QModelIndex descCell(int row) const { return grid()->model()->index(row, ds().fieldByName("cDesc").index()); }
    // Right-clicks the centre of the description cell on the viewport, as a user would; this also
    // makes that row current.
    void rightClickRow(int row) {
        QTest::mouseClick(grid()->viewport(), Qt::RightButton, {}, grid()->visualRect(descCell(row)).center());
    }
    // A user's double-click: the press and release of the first click come first.
    void doubleClick(int row) {
        const QPoint p = grid()->visualRect(descCell(row)).center();
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, p);
    }
    // The style as the file holds it (read by another connection: it is committed).
    TLangFontAttrRec stored(const QString& code) {
        // A second connection sees only committed data, so a match here shows the change was
        // saved, not just held in an edit buffer.
        auto other = db.second();
        const QStringList hex = column0(*other, "select hex(cFontAttr) from FONTSTYLES where cCode = '" + code + "'");
        // Unless exactly one row matches, a default-constructed record is returned.
        return hex.size() == 1 ? LangFontAttrFromBytes(QByteArray::fromHex(hex[0].toLatin1())) : TLangFontAttrRec{};
    }
    // Asks the grid's cell font provider directly for the font of the description cell. This gives
    // the size, colour and flags without painting anything.
    widgets::CellFont drawnFont(int row) const {
        widgets::CellFont font;
        grid()->cellFontProvider()(descCell(row), font);
        return font;
    }
    // Pixels of the row's description cell as drawn that are (nearly) this colour.
    int pixelsOf(int row, QColor color) {
        // Scrolls the row into view first, because visualRect is empty for a row that is not
        // shown.
        grid()->scrollTo(descCell(row));
        const QImage image = grid()->viewport()->grab(grid()->visualRect(descCell(row))).toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Counts a pixel when the summed RGB differences are under 60. For example, (230,
                // 20, 10) against pure red gives 25 + 20 + 10 = 55, so it counts.
                if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                        std::abs(c.blue() - color.blue()) <
                    60)
                    ++n;
            }
        return n;
    }
};

TEST_F(FontStylesWindowTest, EditModeIsAFixedCentredGridOfTheStylesWithoutInsertOrDelete) {
    open();
    EXPECT_EQ(win->windowTitle(), "Font Styles");
    EXPECT_EQ(win->miGrid->title(), "Font Styles Menu");
    EXPECT_EQ(win->Position(), TPosition::poScreenCenter);
    // The width is pinned, since the minimum and maximum both equal it, and the window has no
    // minimize or maximize buttons.
    EXPECT_EQ(win->width(), 717);
    EXPECT_EQ(win->minimumWidth(), 717);
    EXPECT_EQ(win->maximumWidth(), 717);
    EXPECT_FALSE(win->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(win->SelectMode());
    EXPECT_FALSE(win->btnOk->isVisible());
    EXPECT_TRUE(win->PanelGridBase->isVisible());
    EXPECT_FALSE(win->TheDBNavigator->button(widgets::DBNavigator::nbInsert)->isVisible());
    EXPECT_FALSE(win->TheDBNavigator->button(widgets::DBNavigator::nbDelete)->isVisible());
    EXPECT_TRUE(win->TheDBNavigator->button(widgets::DBNavigator::nbPost)->isVisible());

    // The file holds 27 styles, and only two columns are shown: the code and the description.
    ASSERT_EQ(ds().recordCount(), 27);
    EXPECT_EQ(grid()->shownColumns().size(), 2);
    const int code = ds().fieldByName("cCode").index();
    EXPECT_EQ(grid()->model()->headerData(code, Qt::Horizontal), "Font Styles Code");
    EXPECT_GE(grid()->columnWidth(code), grid()->horizontalHeader()->sectionSizeHint(code));  // the title reads whole
    // Every row is as high as a 20-point style asks; so is a step of the row-height commands.
    EXPECT_EQ(grid()->defaultRowHeight(), 37);
    EXPECT_EQ(grid()->rowHeight(26), 37);
    EXPECT_EQ(win->RowHeightStep, 37);
    EXPECT_EQ(win->CurrentRowHeight, 37);
    // One step of the row-height command adds a full step of 37, taking the rows from 37 to 74.
    win->miGridIncreaseRowHeight->trigger();
    EXPECT_EQ(grid()->defaultRowHeight(), 74);
}

TEST_F(FontStylesWindowTest, EveryRowIsDrawnInItsOwnStyle) {
    open();
    // Row B gets a colour, a larger size and bold. Row C gets only italics and strikeout, so its
    // size and colour stay at their defaults.
    ds().moveTo(kB);
    win->miColColorRed->trigger();
    win->miColSizeIncrease->trigger();  // 14
    win->miColBold->trigger();
    ds().moveTo(kC);
    win->miColItalics->trigger();
    win->miColStrikeout->trigger();
    ds().moveTo(kDefault);  // no row of interest is selected while it is drawn

    const widgets::CellFont b = drawnFont(kB);
    EXPECT_EQ(b.pointSize, 14);
    EXPECT_EQ(b.color, QColor(Qt::red));
    EXPECT_TRUE(b.bold);
    EXPECT_FALSE(b.italic);
    const widgets::CellFont c = drawnFont(kC);
    EXPECT_EQ(c.pointSize, 12);  // stored as the default size
    EXPECT_FALSE(c.color.isValid());
    EXPECT_TRUE(c.italic && c.strikeOut && !c.bold);
    // Row B's red text shows as red pixels in its cell, while row C, which has no colour, shows
    // none.
    EXPECT_GT(pixelsOf(kB, Qt::red), 10);
    EXPECT_EQ(pixelsOf(kC, Qt::red), 0);

    // A style kept at the default size follows a change of that size.
    Configuration.DefaultGridFontSize = 16;
    // C's size is stored as -1, so it follows the new default of 16. B's explicit 14 does not
    // change.
    EXPECT_EQ(drawnFont(kC).pointSize, 16);
    EXPECT_EQ(drawnFont(kB).pointSize, 14);
}

TEST_F(FontStylesWindowTest, ThePopUpOfAStyleRowShowsItsMarksAndStoresEachChangeAtOnce) {
    open();
    rightClickRow(kA);
    // The right-click also moved the current record to the clicked row.
    EXPECT_EQ(ds().recNo(), kA);
    ASSERT_TRUE(win->menuGridHeaderPopup->isVisible());
    EXPECT_EQ(win->miColFontSize->text(), "Current Font Size: 12");
    // Never coloured (stored 0): no colour is checked.
    for (QAction* a : win->miColColor->actions()) EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
    // Each menu item stores its change as soon as it is triggered; closing the menu is not needed
    // to save it.
    win->miColSizeIncrease->trigger();
    win->miColColorDefault->trigger();
    win->miColUnderline->trigger();
    win->menuGridHeaderPopup->close();
    // Choosing the Default colour stores a value different from the 0 of a never-coloured style,
    // which is why Default shows as checked when the menu reopens. The size goes from 12 to 14,
    // and the third flag is underline.
    EXPECT_EQ(stored("A "), (TLangFontAttrRec{0x20000000, 14, false, false, true, false}));
    // Each change is posted straight away, leaving the dataset in Browse rather than Edit.
    EXPECT_EQ(ds().state(), sql::DsState::Browse);

    rightClickRow(kA);
    EXPECT_EQ(win->miColFontSize->text(), "Current Font Size: 14");
    EXPECT_TRUE(win->miColColorDefault->isChecked());
    EXPECT_FALSE(win->miColColorRed->isChecked());
    EXPECT_TRUE(win->miColUnderline->isChecked());
    EXPECT_FALSE(win->miColBold->isChecked());
    win->miColUnderline->trigger();  // off again
    win->miColColorPurple->trigger();
    win->menuGridHeaderPopup->close();
    // Underline is off again and purple replaces the Default colour. The size of 14 is kept.
    EXPECT_EQ(stored("A "), (TLangFontAttrRec{0x800080, 14, false, false, false, false}));
    // The title has no pop-up here.
    QHeaderView* titles = grid()->horizontalHeader();
    // Right-clicks 5 pixels inside the description column's title, on the header rather than on a
    // row.
    QTest::mouseClick(titles->viewport(), Qt::RightButton, {},
                      QPoint(titles->sectionViewportPosition(descCell(0).column()) + 5, 5));
    EXPECT_FALSE(win->menuGridHeaderPopup->isVisible());
}

TEST_F(FontStylesWindowTest, SizesStepByTwoWithinSevenToTwentyAndTheDefaultSizeIsStoredAsMinusOne) {
    open();
    ds().moveTo(kB);
    const struct {
        int from;
        QAction* item;
        int to;
    } steps[] = {
        {8, win->miColSizeDecrease, 7},         {7, win->miColSizeDecrease, 7},
        {19, win->miColSizeIncrease, 20},       {20, win->miColSizeIncrease, 20},
        {10, win->miColSizeIncrease, -1},  // 12, the default size
        {-1, win->miColSizeIncrease, 14},       {-1, win->miColSizeDecrease, 10},
        {18, win->miColResetSizeToDefault, -1}, {-1, win->miColResetSizeToDefault, -1},
    };
    // Each case writes a style with only the chosen starting size into the current row, triggers
    // the item and reads the committed size. For example, 8 − 2 = 6 is clamped to 7, 19 + 2 = 21
    // is clamped to 20, and -1 stands for the default 12, so it steps to 14 or 10.
    for (const auto& s : steps) {
        TLangFontAttrRec r;
        r.Size = s.from;
        // Starts each case from a known size, whatever the previous case left behind.
        win->FontStylesTable().FontAttrToField(r);
        s.item->trigger();
        EXPECT_EQ(stored("B ").Size, s.to) << s.from << " " << s.item->text().toStdString();
    }
    // Alt+Up and Alt+Down change the current style the same way.
    QTest::keyClick(grid(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(stored("B ").Size, 14);
    QTest::keyClick(grid(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(stored("B ").Size, -1);
}

TEST_F(FontStylesWindowTest, InsertsDeletesAndChangesOfTheDefaultStyleAreRefused) {
    open();
    // The default style is saved first so the test can show it is unchanged after the refused
    // edit.
    const TLangFontAttrRec before = stored("  ");
    ds().moveTo(kC);
    // Two Ok answers are queued, one for each refusal expected below. The Ctrl+Backspace delete
    // shows no message, so it uses neither.
    prompter.answer(prompts::Ok).answer(prompts::Ok);
    QTest::keyClick(grid(), Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(grid(), Qt::Key_Backspace, Qt::ControlModifier);  // nothing, not even a question
    rightClickRow(kDefault);
    win->miColBold->trigger();
    win->menuGridHeaderPopup->close();
    EXPECT_EQ(prompter.messages(),
              (QStringList{"You Cannot Insert Font Styles.", "You Cannot Edit The Default Font Style."}));
    // The refusal to edit the default style is reported as an error.
    EXPECT_EQ(prompter.seen().back().type, prompts::MsgType::Error);
    EXPECT_EQ(ds().recordCount(), 27);
    EXPECT_EQ(ds().state(), sql::DsState::Browse);  // the refused style is not left waiting to be saved
    EXPECT_EQ(stored("  "), before);
    // The row count is also checked in the file, not only in the dataset's view of it.
    EXPECT_EQ(testing_support::scalar(conn(), "select count(*) from FONTSTYLES"), 27);
}

TEST_F(FontStylesWindowTest, APasteChangesNoCodeAndTheStyleStaysWritable) {
    open();
    ds().moveTo(kA);
    QGuiApplication::clipboard()->setText("Q");
    const auto paste = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier); };
    // Pasting into the key column is ignored: no editor opens, no edit starts, and the code keeps
    // its value.
    grid()->setSelectedIndex(0);  // the code, the table's key
    paste();
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
    EXPECT_FALSE(grid()->editorShown());
    EXPECT_EQ(ds().fieldByName("cCode").asString(), "A ");

    grid()->setSelectedIndex(1);  // the description takes it
    paste();
    EXPECT_EQ(ds().state(), sql::DsState::Edit);
    // Moving down leaves the row, which posts the pasted description. The second query shows the
    // code did not change along with it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(column0(conn(), "select cDesc from FONTSTYLES where cCode = 'A '"), QStringList({"Q"}));
    EXPECT_EQ(column0(conn(), "select cCode from FONTSTYLES where cDesc = 'Q'"), QStringList({"A "}));

    // After the pasted edit is posted, the style can still be changed through the pop-up without
    // any message.
    rightClickRow(kA);
    win->miColBold->trigger();
    win->menuGridHeaderPopup->close();
    EXPECT_TRUE(stored("A ").Bold);
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_F(FontStylesWindowTest, SelectModeIsAPickerNamedForTheLanguage) {
    const struct {
        QString language;
        QString caption;
    } captions[] = {
        {"Spanish", "Select A Font Style For Language - Spanish"},
        {" Old Norse ", "Select A Font Style For Language -  Old Norse "},
        {"  ", "Select A Font Style"},
        {"", "Select A Font Style"},
    };
    // The language is appended after " - " exactly as given, spaces and all. A blank or empty
    // language gives the plain caption, yet select mode still applies.
    for (const auto& c : captions) {
        open(c.language);
        EXPECT_EQ(win->windowTitle(), c.caption);
    }
    // These checks run on the last window opened, the one with an empty language, which shows that
    // select mode holds even without a name.
    EXPECT_TRUE(win->SelectMode());
    EXPECT_TRUE(win->btnOk->isVisible());
    EXPECT_TRUE(win->btnOk->isDefault());
    EXPECT_EQ(win->btnOk->text(), "&Ok");
    EXPECT_EQ(win->btnCancel->text(), "&Cancel");
    EXPECT_EQ(win->PanelBottom->height(), 56);
    EXPECT_FALSE(win->PanelGridBase->isVisible());
    EXPECT_FALSE(win->ToolBarBase->isVisible());
    EXPECT_EQ(grid()->selectionBehavior(), QAbstractItemView::SelectRows);
    ds().moveTo(kC);  // whole rows are picked, however the row became current
    EXPECT_TRUE(grid()->selectionModel()->isSelected(descCell(kC)));
    EXPECT_TRUE(grid()->selectionModel()->isRowSelected(kC));
    // A picked row is not edited by typing.
    QTest::keyClick(grid(), 'x');
    EXPECT_EQ(ds().state(), sql::DsState::Browse);
}

TEST_F(FontStylesWindowTest, ReturnAndDoubleClickAcceptEscapeAndCancelReject) {
    const struct {
        const char* how;
        bool select;
        std::function<void(FontStylesWindowTest&)> end;
        int result;
    } endings[] = {
        {"Return", true, [](auto& t) { QTest::keyClick(t.grid(), Qt::Key_Return); }, mrOk},
        {"double-click", true, [](auto& t) { t.doubleClick(kC); }, mrOk},
        {"Escape", true, [](auto& t) { QTest::keyClick(t.grid(), Qt::Key_Escape); }, mrCancel},
        {"Cancel", true, [](auto& t) { t.win->btnCancel->click(); }, mrCancel},
        {"Return in edit mode", false, [](auto& t) { QTest::keyClick(t.grid(), Qt::Key_Return); }, mrOk},
    };
    // Each case reopens the window; the default argument gives edit mode for the last case.
    for (const auto& e : endings) {
        open(e.select ? std::optional<QString>("Spanish") : std::nullopt);
        e.end(*this);
        // The window is only hidden, not freed, so its result can still be read after it closes.
        ASSERT_TRUE(win) << e.how;
        EXPECT_FALSE(win->isVisible()) << e.how;
        EXPECT_EQ(win->result(), e.result) << e.how;
    }
    // A double-click in edit mode edits, it does not close.
    open();
    doubleClick(kC);
    EXPECT_TRUE(win->isVisible());
}

TEST_F(FontStylesWindowTest, ReturnWhileADescriptionIsEditedAsksBeforeClosing) {
    open();
    // Makes the description cell of B current so that typing goes into that column.
    grid()->setCurrentIndex(descCell(kB));
    win->TheDBNavigator->click(widgets::DBNavigator::nbEdit);
    // The first key opens the cell editor holding "H". The rest of the word goes into that editor.
    QTest::keyClick(grid(), 'H');
    ASSERT_TRUE(grid()->editorShown());
    QTest::keyClicks(grid()->openEditor(), "eadings");
    // The Yes is queued before Return, because Return is what raises the save question.
    prompter.answer(prompts::Yes);
    QTest::keyClick(grid()->openEditor(), Qt::Key_Return);
    EXPECT_EQ(prompter.messages(), QStringList{"Save Changes Prior To Closing?"});
    EXPECT_EQ(win->result(), mrOk);
    // A second connection sees "Headings", which shows the edit was committed before the window
    // closed.
    auto other = db.second();
    EXPECT_EQ(column0(*other, "select cDesc from FONTSTYLES where cCode = 'B '"), QStringList{"Headings"});
}

TEST_F(FontStylesWindowTest, TheCommandsShowTheWindowModallyAndFreeIt) {
    std::unique_ptr<TfrmMain> main(CreateForm<TfrmMain>(nullptr));
    // The callback is given the window when it would be shown modally, and its return value stands
    // for the modal result.
    prompter.answerModal([&](QObject* o) {
        auto* w = qobject_cast<TfrmFontStyles*>(o);
        // The define command opens the window in edit mode, parented to the main form.
        EXPECT_TRUE(w && !w->SelectMode() && w->parent() == main.get());
        return mrOk;
    });
    main->miFileDefineFontStylesClick();
    // No font styles window is left as a child of the main form once the command returns.
    EXPECT_TRUE(main->findChildren<TfrmFontStyles*>().isEmpty());

    // Picking row C and pressing OK inside the modal call makes SelectFontStyle return that row's
    // code.
    prompter.answerModal([](QObject* o) {
        auto* w = qobject_cast<TfrmFontStyles*>(o);
        EXPECT_EQ(w->windowTitle(), "Select A Font Style For Language - Spanish");
        w->TheTable->DataSet->moveTo(kC);
        w->btnOk->click();
        return w->result();
    });
    EXPECT_EQ(SelectFontStyle(main.get(), "Spanish"), std::optional<QString>("C "));
    // A cancelled pick returns no code, even though row C was made current.
    prompter.answerModal([](QObject* o) {
        static_cast<TfrmFontStyles*>(o)->TheTable->DataSet->moveTo(kC);
        return int(mrCancel);
    });
    EXPECT_EQ(SelectFontStyle(main.get(), "Spanish"), std::nullopt);
    EXPECT_TRUE(main->findChildren<TfrmFontStyles*>().isEmpty());
    main.reset();
}

TEST_F(FontStylesWindowTest, Screenshot) {
    if (qEnvironmentVariableIsEmpty("GLOSSAVAN_SCREENSHOTS_DIR")) GTEST_SKIP() << "GLOSSAVAN_SCREENSHOTS_DIR not set";
    {
        // Sample descriptions and styles are written through a separate table object, and
        // committed row by row, before the window opens. The block ends first so that this table
        // is freed before the window reads the data.
        TFontStylesTable t;
        t.SelectAll();
        const struct {
            int row;
            const char* desc;
            TLangFontAttrRec style;
        } looks[] = {
            {kA, "Headings", {0x0000FF, 16, false, true, false, false}},
            {kB, "Notes", {0xFF0000, 10, true, false, false, false}},
            {kC, "Obsolete terms", {0x808080, -1, false, false, false, true}},
            {4, "Key terms", {0x008000, 20, false, true, true, false}},
            {5, "Loan words", {0x800080, 14, true, false, false, false}},
        };
        for (const auto& l : looks) {
            t.DataSet->moveTo(l.row);
            t.DataSet->edit();
            t.SetValue("cDesc", QString::fromLatin1(l.desc));
            t.FontAttrToField(l.style);
            t.DataSet->post();
        }
    }
    open();
    QTest::qWait(800);  // under a window manager, the frame is drawn by then
    const QString folder = qEnvironmentVariable("GLOSSAVAN_SCREENSHOTS_DIR");
    QDir().mkpath(folder);
    QPixmap shot = win->grab();
    // Under X11 the frame is grabbed from the screen so that the window decorations are included.
    // Elsewhere, the grab covers the widget alone.
    if (QGuiApplication::platformName() == "xcb") {
        const QRect frame = win->frameGeometry();
        shot = win->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    }
    EXPECT_TRUE(shot.save(QDir(folder).filePath("fontstyles.png")));
}

}  // namespace
