// The window frame: busy refusal, geometry per shared window name, names and
// help contexts, key preview for the grid windows.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "database/regprefs.h"
#include "support/prefsfixture.h"
#include "support/scriptedprompter.h"
#include "workspace/formbase.h"

namespace {

class TfrmProbe : public TfrmBase {
public:
    QLineEdit* edit = nullptr;
    QList<int> keysSeen;
    int closes = 0;

protected:
    TfrmProbe(QWidget* parent, const QString& name, TPosition position = TPosition::poDefault)
        : TfrmBase(parent, name, position) {
        auto* layout = new QVBoxLayout(ClientArea);
        edit = new QLineEdit(ClientArea);
        layout->addWidget(edit);
        resize(500, 300);
    }
    bool FormKeyDown(QKeyEvent* e) override {
        keysSeen << e->key();
        return e->key() == Qt::Key_Delete;
    }
    void FormClose(TCloseAction& Action) override {
        ++closes;
        TfrmBase::FormClose(Action);
    }
};

using Probe = std::unique_ptr<TfrmProbe>;

Probe makeProbe(const QString& name, TPosition position = TPosition::poDefault, QWidget* parent = nullptr) {
    return Probe(CreateForm<TfrmProbe>(parent, name, position));
}

struct Fixture : ::testing::Test {
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;

    QString stored(const QString& form, const QString& what) {
        return prefs.store().values().value("\\Forms-" + form + " " + what);
    }
};

using FormBaseTest = Fixture;

TEST_F(FormBaseTest, FrameHasToolBarAndTwoStatusPanelsOf100Pixels) {
    Probe f = makeProbe("frmProbe");
    ASSERT_EQ(f->StatusBar1->PanelCount(), 2);
    EXPECT_EQ(f->StatusBar1->Panel(0)->width(), 100);
    EXPECT_EQ(f->StatusBar1->Panel(1)->width(), 100);
    EXPECT_EQ(f->ToolBarBase->height(), 34);
    EXPECT_FALSE(f->Busy());
}

TEST_F(FormBaseTest, ABusyWindowRefusesToCloseSilentlyUntilEnabledAgain) {
    Probe f = makeProbe("frmProbe");
    f->show();
    f->ToggleControlsEnabled(false);
    EXPECT_TRUE(f->Busy());
    EXPECT_FALSE(f->ToolBarBase->isEnabled());
    EXPECT_FALSE(f->close());
    f->SetModalResult(mrOk);  // a modal result does not get round it either
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->closes, 0);

    f->ToggleControlsEnabled(true);
    EXPECT_TRUE(f->ToolBarBase->isEnabled());
    EXPECT_TRUE(f->close());
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->closes, 1);
    EXPECT_TRUE(prompter.seen().empty());
}

TEST_F(FormBaseTest, ADockedWindowRefusesToCloseWhileBusyToo) {
    QWidget tabSheet;
    Probe f = makeProbe("frmProbe", TPosition::poDefault, &tabSheet);
    f->setWindowFlags(Qt::Widget);
    tabSheet.show();
    f->show();
    f->ToggleControlsEnabled(false);
    EXPECT_FALSE(f->close());
    EXPECT_TRUE(f->isVisible());
    f.release();  // the tab sheet owns it
}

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
    EXPECT_EQ(this->stored("frmProbe", "Width"), "610");
    EXPECT_EQ(this->stored("frmProbe", "Height"), "333");
    EXPECT_EQ(this->stored("frmProbe", "Left"), "12");
    EXPECT_EQ(this->stored("frmProbe", "Top"), "21");
    EXPECT_EQ(this->stored("frmProbe", "Window State"), "0");

    // A second window of the same kind shares the name and its geometry.
    QWidget owner;
    TfrmProbe* first = CreateForm<TfrmProbe>(&owner, "frmProbe", TPosition::poDefault);
    TfrmProbe* second = CreateForm<TfrmProbe>(&owner, "frmProbe", TPosition::poDefault);
    EXPECT_EQ(first->objectName(), "frmProbe");
    EXPECT_EQ(second->objectName(), "frmProbe_1");
    EXPECT_EQ(second->width(), 610);
}

TEST_F(FormBaseTest, AMaximisedWindowWritesOnlyItsState) {
    REG_WriteFormInformation("frmProbe", TFormInformation{40, 30, 250, 420, 0});
    {
        Probe f = makeProbe("frmProbe");
        f->show();
        f->setWindowState(Qt::WindowMaximized);
        QTest::qWait(10);
        ASSERT_NE(f->width(), 420);
    }
    EXPECT_EQ(stored("frmProbe", "Window State"), "2");
    EXPECT_EQ(stored("frmProbe", "Width"), "420");
    EXPECT_EQ(stored("frmProbe", "Height"), "250");
}

TEST_F(FormBaseTest, ACentredWindowNeitherReadsNorWritesGeometry) {
    { Probe f = makeProbe("frmCentred", TPosition::poScreenCenter); }
    for (const QString& key : prefs.store().values().keys())
        EXPECT_FALSE(key.contains("frmCentred")) << key.toStdString();
}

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

TEST_F(FormBaseTest, HelpContextComesFromTheSharedName) {
    QWidget owner;
    CreateForm<TfrmProbe>(&owner, "frmExpressions", TPosition::poDefault);
    TfrmProbe* second = CreateForm<TfrmProbe>(&owner, "frmExpressions", TPosition::poDefault);
    EXPECT_EQ(second->objectName(), "frmExpressions_1");
    EXPECT_EQ(second->HelpContext(), 30);
}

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
    EXPECT_EQ(f->edit->text(), "xabc");
    EXPECT_EQ(f->keysSeen, (QList<int>{Qt::Key_Delete, Qt::Key_F6, Qt::Key_X}));
}

}  // namespace
