// The preferences window: its controls filled from the settings, the bounds
// checked in order with the page brought to the front, OK saving the record
// only when the database took it, the user's half alone without a database,
// and the main window's command with the "Define Font Styles" item.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "database/configrec.h"
#include "database/dbfixture.h"
#include "database/global.h"
#include "database/tconfigtable.h"
#include "support/prefsfixture.h"
#include "support/screenshot.h"
#include "support/scriptedprompter.h"
#include "workspace/formmain.h"
#include "workspace/formsettings.h"

namespace {

using testing_support::scalar;

// Fixture: each test starts from a known global Configuration and gets it back afterwards.
// prompter takes the queued answers and records each message shown, and prefs.store() holds what
// the window saved to the preferences.
struct SettingsWindowTest : ::testing::Test {
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;
    // Member initialisers run before the constructor body, so this copy holds the Configuration
    // from before the test, and the destructor puts it back.
    TConfigRec saved = Configuration;
    // This stays empty unless openDatabase() is called, which lets
    // WithoutDatabaseOnlyTheUserPreferencesAreSaved run with no database opened.
    std::optional<testing_support::OpenDbFixture> db;
    // The QPointer goes null if the window is deleted elsewhere, so the later delete of win.data()
    // then does nothing.
    QPointer<TfrmConfiguration> win;

    // Every bound here is within range (font 12 of 7–20, column width 20 of 5–50, backups 3 of
    // 0–10), so OK saves unless a test puts in a bad value.
    SettingsWindowTest() {
        Configuration = TConfigRec{};
        Configuration.DefaultGridFontSize = 12;
        Configuration.DefaultExpressionColWidth = 20;
        Configuration.DefaultExpressionRowHeight = 1;
        Configuration.CheckForUpdatesFrequency = 30;
        Configuration.DatabaseBackupsToKeep = 3;
        Configuration.CheckForNewsFrequency = 7;
    }
    ~SettingsWindowTest() override {
        delete win.data();
        Configuration = saved;
    }
    void openDatabase() {
        db.emplace();
        TConfigTable t;
        // The CONFIG table must exist before OK can write the database half;
        // BoundsAreCheckedInOrderWithThePageInFront counts six rows in it after a save.
        t.CreateTable();
    }
    void open() {
        // Any earlier window is deleted first, so EscapeCancelsAndReturnSaves can open the window
        // a second time.
        delete win.data();
        win = CreateForm<TfrmConfiguration>(nullptr);
        win->show();
    }
    // OK pressed; the messages it showed.
    QStringList ok() {
        // The seen list is cleared first, so the result holds only the messages from this click.
        prompter.clearSeen();
        win->btnOk->click();
        return prompter.messages();
    }
};

TEST_F(SettingsWindowTest, ControlsShowTheSettingsInForce) {
    openDatabase();
    Configuration.DefaultExpressionRowHeight = 3;
    Configuration.CheckForUpdatesFrequency = 45;  // not in the list: the first entry
    Configuration.ChooseFontStylesByLanguage = true;
    Configuration.HasCursorOnExpressionsOpen = 5;  // read as "not the grid"
    open();
    EXPECT_EQ(win->windowTitle(), "Preferences");
    EXPECT_EQ(win->PageControl1->currentIndex(), 0);
    EXPECT_EQ(win->edtDefaultGridFontSize->text(), "12");
    EXPECT_EQ(win->cmbDefaultExpressionRowHeight->currentText(), "3");
    // The value 45 is not in the list, so the first entry "0" is shown.
    EXPECT_EQ(win->cmbCheckForUpdatesFrequency->currentText(), "0");
    EXPECT_EQ(win->cmbChooseFontStylesByLanguage->currentText(), "Yes");
    EXPECT_EQ(win->cmbHasCursorOnExpressionsOpen->currentText(), "The Search Text Field");
    EXPECT_TRUE(win->lblLegacyFind2->text().contains("Ctrl+G Find Again"));
    EXPECT_TRUE(win->tabDatabaseConfigs->isEnabled());
}

TEST_F(SettingsWindowTest, BoundsAreCheckedInOrderWithThePageInFront) {
    openDatabase();
    open();
    const QString fontMessage = "Default Grid Font Size Must Be A Whole Number Between 7 and 20.";
    const QString widthMessage = "Default Expression Column Width Must Be A Whole Number Between 5 and 50.";
    const QString backupMessage = "Number Of Database Backups To Keep Must Be A Whole Number Between 0 and 10.";
    // Backups are set out of range before the loop, so the third check still fails after the font
    // and width are fixed; this shows the checks run font, then width, then backups.
    win->edtNumDbBackupsToKeep->setText("11");
    // Each value fails the font check in a different way (6 is below, 21 is above, 12.5 is not
    // whole, "" and "twelve" are not numbers), yet all give the same single message.
    for (const char* bad : {"6", "21", "12.5", "", "twelve"}) {
        // Another page is put in front before each try, so the test can see OK bring the database
        // page back.
        win->PageControl1->setCurrentIndex(2);
        win->edtDefaultGridFontSize->setText(bad);
        prompter.answer(prompts::Ok);
        EXPECT_EQ(ok(), QStringList{fontMessage}) << bad;
        EXPECT_EQ(win->PageControl1->currentWidget(), win->tabDatabaseConfigs);
        // After the message the whole faulty text is selected, ready to be typed over.
        EXPECT_EQ(win->edtDefaultGridFontSize->selectedText(), win->edtDefaultGridFontSize->text());
    }
    win->edtDefaultGridFontSize->setText("20");
    win->edtDefaultExpressionColWidth->setText("4");
    prompter.answer(prompts::Ok);
    EXPECT_EQ(ok(), QStringList{widthMessage});
    win->edtDefaultExpressionColWidth->setText("50");
    prompter.answer(prompts::Ok);
    EXPECT_EQ(ok(), QStringList{backupMessage});
    // The backups field is on the user page, so that page is brought forward this time.
    EXPECT_EQ(win->PageControl1->currentWidget(), win->tabUserConfigs1);
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(Configuration.DefaultGridFontSize, 12);  // nothing taken yet

    win->edtNumDbBackupsToKeep->setText("0");
    // No answer is queued here because a good save shows no message.
    EXPECT_EQ(ok(), QStringList{});
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(Configuration.DefaultGridFontSize, 20);
    EXPECT_EQ(Configuration.DatabaseBackupsToKeep, 0);
    EXPECT_EQ(scalar(*g_DBConn, "select count(*) from CONFIG"), 6);
    // The user's half is saved to the preferences under this key as text.
    EXPECT_EQ(prefs.store().values().value("Database Backups To Keep"), "0");
}

// When the database refuses the rows, the error shows, the window stays, and
// neither the settings in force nor the preferences have taken anything.
TEST_F(SettingsWindowTest, FailedSaveLeavesEverythingAsItWas) {
    openDatabase();
    // The trigger aborts every insert into CONFIG, so the save fails with a message that carries
    // "injected".
    g_DBConn->exec("create trigger refuse before insert on CONFIG begin select raise(abort, 'injected'); end");
    open();
    win->edtDefaultGridFontSize->setText("16");
    win->edtNumDbBackupsToKeep->setText("8");
    win->cmbSearchAsYouTypeInExp->setCurrentIndex(1);
    prompter.answer(prompts::Ok);
    const QStringList shown = ok();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("injected")) << shown[0].toStdString();
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(Configuration.DefaultGridFontSize, 12);
    EXPECT_EQ(Configuration.DatabaseBackupsToKeep, 3);
    EXPECT_FALSE(Configuration.SearchAsYouTypeInExp);
    // The preferences are left untouched too, so neither half is kept when the database fails.
    EXPECT_TRUE(prefs.store().values().isEmpty());
    win->btnCancel->click();
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(Configuration.DefaultGridFontSize, 12);
}

TEST_F(SettingsWindowTest, WithoutDatabaseOnlyTheUserPreferencesAreSaved) {
    Configuration.DefaultGridFontSize = 0;  // no database has been read
    // No openDatabase() call here, so the database page is disabled and only the user's half can
    // be saved.
    open();
    EXPECT_FALSE(win->tabDatabaseConfigs->isEnabled());
    EXPECT_EQ(win->edtNumDbBackupsToKeep->text(), "3");
    win->edtNumDbBackupsToKeep->setText("5");
    win->cmbHasCursorOnExpressionsOpen->setCurrentIndex(1);
    EXPECT_EQ(ok(), QStringList{});
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(Configuration.DatabaseBackupsToKeep, 5);
    EXPECT_EQ(Configuration.HasCursorOnExpressionsOpen, 1);
    EXPECT_EQ(Configuration.DefaultGridFontSize, 0);
    EXPECT_EQ(prefs.store().values().value("Database Backups To Keep"), "5");
}

TEST_F(SettingsWindowTest, EscapeCancelsAndReturnSaves) {
    openDatabase();
    open();
    win->edtDefaultGridFontSize->setText("9");
    // Escape closes the window without saving the 9; the Return below acts as OK and keeps it.
    QTest::keyClick(win->edtDefaultGridFontSize, Qt::Key_Escape);
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(Configuration.DefaultGridFontSize, 12);
    open();
    win->edtDefaultGridFontSize->setText("9");
    QTest::keyClick(win->edtDefaultGridFontSize, Qt::Key_Return);
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(Configuration.DefaultGridFontSize, 9);
}

// The main window's command: "Define Font Styles" shows exactly when fonts come by language.
TEST_F(SettingsWindowTest, MainCommandShowsDefineFontStylesByTheSetting) {
    openDatabase();
    std::unique_ptr<TfrmMain> main(CreateForm<TfrmMain>(nullptr));
    // Each call answers the next modal window: it sets the combo, presses OK or Cancel, hands back
    // the dialog's result, and then reports whether the main window shows the menu item.
    const auto choose = [&](int fontsByLanguage, bool pressOk) {
        prompter.answerModal([=](QObject* o) {
            auto* w = qobject_cast<TfrmConfiguration*>(o);
            w->cmbChooseFontStylesByLanguage->setCurrentIndex(fontsByLanguage);
            (pressOk ? w->btnOk : w->btnCancel)->click();
            return w->result();
        });
        main->miUtilitiesConfiguration->trigger();
        return main->miFileDefineFontStyles->isVisible();
    };
    // Traced in order: 1 with OK shows the item; 0 with Cancel leaves it shown; 0 with OK hides
    // it; 1 with Cancel leaves it hidden.
    EXPECT_TRUE(choose(1, true));
    EXPECT_TRUE(choose(0, false));
    EXPECT_FALSE(choose(0, true));
    EXPECT_FALSE(choose(1, false));
    // Every queued modal answer was used, so the command opened the window all four times.
    EXPECT_TRUE(prompter.allAnswered());
}

TEST_F(SettingsWindowTest, Screenshot) {
    // Skipped unless screenshots are wanted; the skip message names the variable that turns them
    // on.
    if (!testing_support::screenshotsWanted()) GTEST_SKIP() << "GLOSSAVAN_SCREENSHOTS_DIR not set";
    openDatabase();
    open();
    testing_support::saveScreenshot(win, "preferences.png");
}

}  // namespace
