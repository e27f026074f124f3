// The window frame: busy refusal, geometry per shared window name, names and
// help contexts, key preview for the grid windows.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "database/regprefs.h"
#include "support/prefsfixture.h"
#include "support/scriptedprompter.h"
#include "workspace/formbase.h"

namespace {

// A minimal window over the frame that records each key its FormKeyDown receives and counts
// FormClose calls, so the tests can see what the frame passes down to a window and what it holds
// back. Its constructor is protected, so windows are made through CreateForm.
class TfrmProbe : public TfrmBase {
public:
    // The only focusable control, placed in ClientArea; the key preview test sends its keys here.
    QLineEdit* edit = nullptr;
    // Every key FormKeyDown was given, in the order it arrived.
    QList<int> keysSeen;
    // Stays 0 while a busy window refuses to close, because the refusal comes before FormClose is
    // reached.
    int closes = 0;

protected:
    TfrmProbe(QWidget* parent, const QString& name, TPosition position = TPosition::poDefault)
        : TfrmBase(parent, name, position) {
        // The layout goes on ClientArea rather than the window itself, so the frame's tool bar and
        // status bar stay around the content.
        auto* layout = new QVBoxLayout(ClientArea);
        edit = new QLineEdit(ClientArea);
        layout->addWidget(edit);
        // This is the window's own size. The damaged-preference test expects width 500 when the
        // stored width cannot be read.
        resize(500, 300);
    }
    // Only Delete is reported as used. With key preview on, the edit never receives Delete, while
    // every other key goes on to the focused control.
    bool FormKeyDown(QKeyEvent* e) override {
        keysSeen << e->key();
        return e->key() == Qt::Key_Delete;
    }
    // The base's close handling runs after the count.
    void FormClose(TCloseAction& Action) override {
        ++closes;
        TfrmBase::FormClose(Action);
    }
};

using Probe = std::unique_ptr<TfrmProbe>;

// Each window is held in a unique_ptr, so it is destroyed when the test's scope ends; the geometry
// tests read the stored values after that point.
Probe makeProbe(const QString& name, TPosition position = TPosition::poDefault, QWidget* parent = nullptr) {
    return Probe(CreateForm<TfrmProbe>(parent, name, position));
}

struct Fixture : ::testing::Test {
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;

    // Builds the key as the frame writes it. For example, stored("frmProbe", "Width") reads
    // "\\Forms-frmProbe Width" from the in-memory store.
    QString stored(const QString& form, const QString& what) {
        return prefs.store().values().value("\\Forms-" + form + " " + what);
    }
};

using FormBaseTest = Fixture;

// The tool bar is shown only while it holds an action. Panel 0 is fixed at 100 pixels, and the
// last panel stretches to within 10 pixels of the bar's right edge, wide enough for the whole
// path.
TEST_F(FormBaseTest, FrameShowsItsToolBarWhileItHoldsSomethingAndItsLastStatusPanelStretches) {
    Probe f = makeProbe("frmProbe");
    ASSERT_EQ(f->StatusBar1->PanelCount(), 2);
    f->show();
    EXPECT_FALSE(f->ToolBarBase->isVisible());  // nothing in it
    EXPECT_TRUE(f->StatusBar1->isVisible());
    EXPECT_EQ(f->Busy(), false);

    QAction* button = f->ToolBarBase->addAction(TfrmBase::ImageListIcon(iiCloseWindow), "Close");
    EXPECT_TRUE(f->ToolBarBase->isVisible());
    f->ToolBarBase->removeAction(button);
    EXPECT_FALSE(f->ToolBarBase->isVisible());
    delete button;

    const QString path = "Creating Database /home/someone/Documents/Terms.gsvn2";
    f->StatusBar1->SetPanelText(1, path);
    // The short wait lets the layout settle before the panel widths are measured.
    QTest::qWait(10);
    EXPECT_EQ(f->StatusBar1->Panel(0)->width(), 100);
    QLabel* last = f->StatusBar1->Panel(1);
    EXPECT_GE(last->width(), last->fontMetrics().horizontalAdvance(path));
    EXPECT_GE(last->geometry().right(), f->StatusBar1->width() - 10);
    EXPECT_EQ(f->windowIcon().pixmap(32).toImage(), TfrmBase::AppIcon().pixmap(32).toImage());
}

// A place stored on a screen that is not there now.
TEST_F(FormBaseTest, RestoredGeometryIsKeptInsideTheScreens) {
    // The available geometry of the primary screen is the area the restored window must lie in.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The field order is top, left, height, width, state, as the geometry test below shows. Here
    // the top is 900 below the screen and the left is 1500 past its right edge.
    REG_WriteFormInformation("frmProbe", TFormInformation{screen.bottom() + 900, screen.right() + 1500, 250, 420, 0});
    {
        Probe f = makeProbe("frmProbe");
        EXPECT_TRUE(screen.contains(QRect(f->pos(), f->size()))) << f->x() << "," << f->y();
        EXPECT_EQ(f->size(), QSize(420, 250));
    }
    // Larger than the screen: fitted inside it.
    REG_WriteFormInformation("frmProbe", TFormInformation{-40, -3000, screen.height() + 200, screen.width() + 300, 0});
    Probe f = makeProbe("frmProbe");
    EXPECT_TRUE(screen.contains(QRect(f->pos(), f->size())));
    EXPECT_EQ(f->size(), screen.size());
}

// While Busy, close() returns false before FormClose runs (closes stays 0), and no question is
// shown to the user.
TEST_F(FormBaseTest, ABusyWindowRefusesToCloseSilentlyUntilEnabledAgain) {
    Probe f = makeProbe("frmProbe");
    f->show();
    f->ToggleControlsEnabled(false);
    EXPECT_TRUE(f->Busy());
    EXPECT_FALSE(f->ToolBarBase->isEnabled());
    EXPECT_FALSE(f->close());
    f->SetModalResult(mrOk);  // a modal result does not get round it either
    // Setting a modal result does not close the window either.
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->closes, 0);

    f->ToggleControlsEnabled(true);
    // Enabling the controls again clears Busy, so the next close goes through and reaches
    // FormClose once.
    EXPECT_TRUE(f->ToolBarBase->isEnabled());
    EXPECT_TRUE(f->close());
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->closes, 1);
    EXPECT_TRUE(prompter.seen().empty());
}

TEST_F(FormBaseTest, ADockedWindowRefusesToCloseWhileBusyToo) {
    // A plain parent widget acts as the docking host.
    QWidget tabSheet;
    Probe f = makeProbe("frmProbe", TPosition::poDefault, &tabSheet);
    // Qt::Widget makes the window a child widget inside its parent instead of a top-level window,
    // as it is when docked in a tab.
    f->setWindowFlags(Qt::Widget);
    tabSheet.show();
    f->show();
    f->ToggleControlsEnabled(false);
    EXPECT_FALSE(f->close());
    EXPECT_TRUE(f->isVisible());
    f.release();  // the tab sheet owns it
}

// The inner scope ends with the window's destruction, and that is when its new size and position
// are written.
TEST_F(FormBaseTest, GeometryIsRestoredAndSavedUnderTheSharedName) {
    TFormInformation stored{40, 30, 250, 420, 0};
    REG_WriteFormInformation("frmProbe", stored);
    {
        Probe f = makeProbe("frmProbe");
        EXPECT_EQ(f->width(), 420);
        EXPECT_EQ(f->height(), 250);
        EXPECT_EQ(f->pos(), QPoint(30, 40));
        f->resize(610, 333);
        f->move(12, 21);
    }
    // The values are stored as decimal strings.
    EXPECT_EQ(this->stored("frmProbe", "Width"), "610");
    EXPECT_EQ(this->stored("frmProbe", "Height"), "333");
    EXPECT_EQ(this->stored("frmProbe", "Left"), "12");
    EXPECT_EQ(this->stored("frmProbe", "Top"), "21");
    EXPECT_EQ(this->stored("frmProbe", "Window State"), "0");

    // A second window of the same kind shares the name and its geometry.
    QWidget owner;
    // Both windows have owner as their parent, so owner deletes them. The second is named
    // frmProbe_1 but reads its geometry under frmProbe, so it gets the width of 610 written above.
    TfrmProbe* first = CreateForm<TfrmProbe>(&owner, "frmProbe", TPosition::poDefault);
    TfrmProbe* second = CreateForm<TfrmProbe>(&owner, "frmProbe", TPosition::poDefault);
    EXPECT_EQ(first->objectName(), "frmProbe");
    EXPECT_EQ(second->objectName(), "frmProbe_1");
    EXPECT_EQ(second->width(), 610);
}

// A maximised window stores state 2 but keeps the last normal size, 420 by 250, instead of writing
// the maximised size.
TEST_F(FormBaseTest, AMaximisedWindowWritesOnlyItsState) {
    REG_WriteFormInformation("frmProbe", TFormInformation{40, 30, 250, 420, 0});
    {
        Probe f = makeProbe("frmProbe");
        f->show();
        f->setWindowState(Qt::WindowMaximized);
        QTest::qWait(10);
        // This check confirms that the maximise took effect; without it the stored values would
        // prove nothing.
        ASSERT_NE(f->width(), 420);
    }
    EXPECT_EQ(stored("frmProbe", "Window State"), "2");
    EXPECT_EQ(stored("frmProbe", "Width"), "420");
    EXPECT_EQ(stored("frmProbe", "Height"), "250");
}

// A window placed with poScreenCenter leaves no key containing its name anywhere in the store.
TEST_F(FormBaseTest, ACentredWindowNeitherReadsNorWritesGeometry) {
    { Probe f = makeProbe("frmCentred", TPosition::poScreenCenter); }
    for (const QString& key : prefs.store().values().keys())
        EXPECT_FALSE(key.contains("frmCentred")) << key.toStdString();
}

// With an unreadable Width ("wide"), the window keeps 500 from its constructor, takes height 250
// from the store, and is still built in full. The bad key is only queued as a warning that names
// it in quotes.
TEST_F(FormBaseTest, ADamagedGeometryPreferenceTakesTheWindowsOwnValueAndIsReported) {
    REG_WriteFormInformation("frmProbe", TFormInformation{40, 30, 250, 420, 0});
    prefs.store().setValue("\\Forms-frmProbe Width", "wide");
    Probe f = makeProbe("frmProbe");
    EXPECT_TRUE(prompter.seen().empty());  // told once the main window is up, not while a window is built
    EXPECT_TRUE(TakePreferenceStoreWarning().contains("\"\\Forms-frmProbe Width\""));
    // Built in full: its own width, the stored height.
    EXPECT_EQ(f->StatusBar1->PanelCount(), 2);
    EXPECT_EQ(f->width(), 500);
    EXPECT_EQ(f->height(), 250);
    EXPECT_EQ(f->HelpContext(), 10);
}

// The suffixed second window still gets the help context that belongs to frmExpressions, so the
// lookup uses the shared name without the suffix.
TEST_F(FormBaseTest, HelpContextComesFromTheSharedName) {
    QWidget owner;
    CreateForm<TfrmProbe>(&owner, "frmExpressions", TPosition::poDefault);
    TfrmProbe* second = CreateForm<TfrmProbe>(&owner, "frmExpressions", TPosition::poDefault);
    EXPECT_EQ(second->objectName(), "frmExpressions_1");
    EXPECT_EQ(second->HelpContext(), 30);
}

// Without preview, 'a' is used by the edit and F6 is not, so the window only hears F6. With
// preview, each key reaches FormKeyDown first.
TEST_F(FormBaseTest, KeyPreviewRunsTheWindowsKeyHandlerBeforeTheFocusedControl) {
    Probe f = makeProbe("frmProbe");
    f->show();

    // Without preview the window only hears keys the control leaves alone.
    QTest::keyClicks(f->edit, "a");
    QTest::keyClick(f->edit, Qt::Key_F6);
    EXPECT_EQ(f->keysSeen, QList<int>{Qt::Key_F6});

    f->keysSeen.clear();
    f->SetKeyPreview(true);
    f->edit->setText("abc");
    f->edit->setCursorPosition(0);
    QTest::keyClick(f->edit, Qt::Key_Delete);  // the window's: the edit never sees it
    QTest::keyClick(f->edit, Qt::Key_F6);      // previewed once, not again on its way up
    QTest::keyClicks(f->edit, "x");
    // Delete was consumed by the window, so "abc" stays intact. The x was previewed but not
    // consumed, so the edit inserts it at position 0, giving "xabc".
    EXPECT_EQ(f->edit->text(), "xabc");
    EXPECT_EQ(f->keysSeen, (QList<int>{Qt::Key_Delete, Qt::Key_F6, Qt::Key_X}));
}

// Each command's icon draws at the tool bars' size, differs from every other
// command's, and looks different when disabled.
TEST_F(FormBaseTest, EachSharedIconIsItsOwnAndGreysWhenDisabled) {
    // These are the twenty command icons the tool bars use.
    const int indexes[] = {iiExit,        iiGlossaryIndex, iiExpressions,  iiMultiGlossarySearch, iiPreferences,
                           iiImportText,  iiImportExcel,   iiExportText,   iiExportExcel,         iiExportWord,
                           iiFind,        iiFindAgain,     iiRowTaller,    iiColumnNarrower,      iiColumnWider,
                           iiRowLower,    iiRefresh,       iiCloseWindow,  iiResort,              iiPrint};
    QList<QImage> seen;
    for (int index : indexes) {
        SCOPED_TRACE(index);
        const QIcon icon = TfrmBase::ImageListIcon(index);
        const QImage normal = icon.pixmap(24, 24).toImage();
        ASSERT_FALSE(normal.isNull());
        // QImage equality compares pixels, so any two commands drawing the same picture would fail
        // here.
        EXPECT_FALSE(seen.contains(normal));
        EXPECT_NE(icon.pixmap(24, 24, QIcon::Disabled).toImage(), normal);
        seen << normal;
    }
    // An index with no icon gives a null QIcon.
    EXPECT_TRUE(TfrmBase::ImageListIcon(30).isNull());
    EXPECT_FALSE(TfrmBase::AppIcon().pixmap(64, 64).isNull());
}

}  // namespace
