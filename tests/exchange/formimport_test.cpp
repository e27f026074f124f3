// The import window over real files and a real database: the list all chosen
// at start, the into-existing controls following every change of the choice,
// the refusal with nothing chosen, a refused run (its message, the duplicate
// setting put back, nothing imported), Cancel part-way, the main window's
// commands, an XLS helper that gives no answer, and (when
// GLOSSAVAN_SCREENSHOTS_DIR is set) its picture.
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "database/regprefs.h"
#include "exchange/formimport.h"
#include "exchange/importfixture.h"
#include "onlinefixture.h"
#include "support/screenshot.h"
#include "support/userprompts.h"
#include "workspace/commandhandlers.h"
#include "workspace/formglossaryindex.h"
#include "workspace/formmain.h"
#include "workspace/formmessage.h"
#include "workspace/longoperation.h"

using testing_support::ImportFixture;

namespace {

// Three glossaries in the text import format: First has two languages and two rows, Second one
// language and four rows, Third one row. The tests count on these sizes: a stop at Second's second
// expression keeps "red" and "green" and no Third, and a full run makes three glossaries.
const QByteArray kThree =
    "New GLOSSARY\nFirst\nEnglish\tGerman\none\teins\ntwo\tzwei\n"
    "New GLOSSARY\nSecond\nEnglish\nred\ngreen\nblue\nblack\n"
    "New GLOSSARY\nThird\nEnglish\nx\n";

// Holds the window under test; open must run before selected or choose, which read win. The
// unique_ptr deletes the window at the end of each test, and open replaces any earlier one.
struct ImportWindowTest : ImportFixture {
    std::unique_ptr<TfrmImport> win;

    // Builds a new import window over a file planted with text, giving it the file before
    // LoadGlossaries fills lstGlossaries.
    void open(const QByteArray& text) {
        win.reset(CreateForm<TfrmImport>(nullptr));
        win->CreateTextFileImport(plant("in.txt", text));
        win->LoadGlossaries();
    }
    // Texts of the selected items in the order selectedItems returns them; tests compare against
    // the file's order.
    QStringList selected() const {
        QStringList out;
        for (QListWidgetItem* item : win->lstGlossaries->selectedItems()) out << item->text();
        return out;
    }
    // Clears first so that exactly one row stays selected; row must exist in the list, because
    // item(row) is used without a check.
    void choose(int row) {
        win->lstGlossaries->clearSelection();
        win->lstGlossaries->item(row)->setSelected(true);
    }
};

// The window's height tracks the controls shown: 400 with neither, 420 once the check box shows
// (one glossary chosen), 460 once the combo box shows too (box checked).
TEST_F(ImportWindowTest, TheIntoExistingControlsFollowEveryChangeOfTheChoice) {
    addGlossary("Existing", {"English"});
    open(kThree);
    EXPECT_EQ(win->windowTitle(), "Import");
    EXPECT_EQ(selected(), QStringList({"First", "Second", "Third"}));
    EXPECT_EQ(win->cmbGlos->currentText(), "Existing");
    EXPECT_EQ(win->height(), 400);
    EXPECT_TRUE(win->chbImportIntoExistingGlossary->isHidden());

    choose(1);
    EXPECT_EQ(win->height(), 420);
    EXPECT_FALSE(win->chbImportIntoExistingGlossary->isHidden());
    EXPECT_TRUE(win->cmbGlos->isHidden());
    win->chbImportIntoExistingGlossary->setChecked(true);
    EXPECT_EQ(win->height(), 460);
    EXPECT_FALSE(win->cmbGlos->isHidden());

    // Select All alone puts the box away: several glossaries never pour into one.
    win->btnSelectAll->click();
    // Choosing several glossaries unchecks and hides the box as well as hiding it, so no earlier
    // tick carries over to a later single choice.
    EXPECT_EQ(win->height(), 400);
    EXPECT_FALSE(win->chbImportIntoExistingGlossary->isChecked());
    EXPECT_TRUE(win->chbImportIntoExistingGlossary->isHidden());
    EXPECT_TRUE(win->cmbGlos->isHidden());

    win->btnUnselectAll->click();
    EXPECT_TRUE(selected().isEmpty());
    // One Ok is queued because the refusal shows one message; the glossary count stays at 1, the
    // Existing one added above.
    prompter.answer(prompts::Ok);
    win->btnDoImport->click();
    EXPECT_EQ(prompter.messages(), QStringList{"Please select glossaries to import."});
    EXPECT_EQ(glossaries().size(), 1u);
}

// Row 2 is Third, whose only row is "x"; importing it into Existing adds no glossary and puts "x"
// in Existing.
TEST_F(ImportWindowTest, OneChosenGlossaryGoesIntoTheExistingOne) {
    const int existing = addGlossary("Existing", {"English"});
    open(kThree);
    choose(2);
    win->chbImportIntoExistingGlossary->setChecked(true);
    // Whatever dialog the import opens modally is shown and its OK button pressed, and its result
    // is returned as the modal answer.
    prompter.answerModal([](QObject* o) {
        auto* w = qobject_cast<TfrmBase*>(o);
        w->show();
        w->findChild<QPushButton*>("btnOK")->click();
        return w->result();
    });
    prompter.answer(prompts::Ok);
    win->btnDoImport->click();
    EXPECT_EQ(prompter.messages(), QStringList{"Import Complete."});
    EXPECT_EQ(win->result(), mrOk);
    EXPECT_EQ(glossaries().size(), 1u);
    EXPECT_EQ(rows(existing, 1), QStringList{"x"});
}

TEST_F(ImportWindowTest, ARefusedRunSaysWhyImportsNothingAndPutsTheDuplicateCheckBack) {
    // Duplicate checking is turned on so the window offers its disable box checked, and the test
    // can see that the setting is put back after the refusal.
    Configuration.CheckForDuplicateExpressions = true;
    std::unique_ptr<TfrmGlossaryIndex> index(CreateForm<TfrmGlossaryIndex>(nullptr));
    EXPECT_EQ(index->TheTable->DataSet->recordCount(), 0);
    // The second glossary is refused by the glossaries table (a language twice).
    open("New GLOSSARY\nG\nEnglish\none\none\nNew GLOSSARY\nH\nEnglish\tEnglish\nx\tx\n");
    EXPECT_FALSE(win->chbDisableCheckForDups->isHidden());
    EXPECT_TRUE(win->chbDisableCheckForDups->isChecked());
    // Two Ok answers are queued, one for each message the refused run shows.
    prompter.answer(prompts::Ok).answer(prompts::Ok);
    win->btnDoImport->click();
    EXPECT_EQ(prompter.messages(),
              QStringList({"Cannot Have Duplicate Languages.", "Import Failed!\r\rOperation aborted"}));
    // Although the checked box turned the check off for the run, the setting is true again
    // afterwards.
    EXPECT_TRUE(Configuration.CheckForDuplicateExpressions);
    // Refused before anything was written: the first glossary is not imported either.
    EXPECT_TRUE(glossaries().empty());
    // The index window opened before the import still shows no glossary: nothing was written for
    // it to show.
    EXPECT_EQ(index->TheTable->DataSet->recordCount(), 0);
    EXPECT_TRUE(win->btnStopImport->isHidden());
    EXPECT_TRUE(win->btnDoImport->isEnabled());
    EXPECT_FALSE(win->Busy());
}

TEST_F(ImportWindowTest, CancelInTheSecondOfThreeKeepsWhatWasImported) {
    open(kThree);
    // Called as each expression is imported, with the glossary's name and a count; the Stop click
    // at Second's second call leaves Second with two rows and stops before Third.
    win->OnImportStatus = [this](const QString& name, int n) {
        if (name == "Second") {
            EXPECT_TRUE(win->Busy());
            EXPECT_FALSE(win->btnStopImport->isHidden());
            EXPECT_FALSE(win->btnDoImport->isEnabled());
            if (n == 2) win->btnStopImport->click();
        }
    };
    prompter.answer(prompts::Ok);
    win->btnDoImport->click();
    EXPECT_EQ(prompter.messages(), QStringList{"Import Aborted By User."});
    const auto g = glossaries();
    EXPECT_EQ(rows(g.at("First"), 2), QStringList({"one|eins", "two|zwei"}));
    EXPECT_EQ(rows(g.at("Second"), 1), QStringList({"red", "green"}));
    EXPECT_FALSE(g.count("Third"));
}

TEST_F(ImportWindowTest, TheMainWindowsCommandsAskForTheFileAndShowTheWindow) {
    // Installs the import commands for RunExchangeCommand; each test that installs them clears
    // them at its end.
    InstallImportCommands();
    std::unique_ptr<TfrmMain> main(CreateForm<TfrmMain>(nullptr));
    const QString file = plant("three.txt", kThree);
    // The planted file answers the file dialog, and the modal answer clicks Import in the window
    // that lists its three glossaries.
    prompter.answerFile(file);
    prompter.answerModal([](QObject* o) {
        auto* w = qobject_cast<TfrmImport*>(o);
        EXPECT_EQ(w->lstGlossaries->count(), 3);
        w->btnDoImport->click();
        return w->result();
    });
    prompter.answer(prompts::Ok);
    EXPECT_TRUE(RunExchangeCommand(TExchangeCommand::ImportFromTextFile, *main));
    EXPECT_EQ(prompter.seen()[0].dlg.title, "Choose Text File To Import");
    EXPECT_EQ(glossaries().size(), 3u);
    // The folder of the chosen file is remembered as the last import and export path.
    EXPECT_EQ(REG_ReadLastImportExportPath(), files.path());
    EXPECT_TRUE(main->findChildren<TfrmImport*>().isEmpty());

    prompter.clearSeen();
    prompter.answerFile(QStringLiteral(GLOSSAVAN_FIXTURES "/import/small.xls"));
    // Returning mrCancel plays a user closing the window unused: the command still succeeds but
    // the glossary count stays at 3.
    prompter.answerModal([](QObject* o) {
        EXPECT_EQ(qobject_cast<TfrmImport*>(o)->lstGlossaries->count(), 2);
        return int(mrCancel);
    });
    EXPECT_TRUE(RunExchangeCommand(TExchangeCommand::ImportFromExcelFile, *main));
    EXPECT_EQ(prompter.seen()[0].dlg.title, "Choose Excel File To Import");
    EXPECT_EQ(prompter.seen()[0].dlg.filters, QStringList{"Excel Files (*.xlsx *.xls)"});
    EXPECT_EQ(glossaries().size(), 3u);
    ClearExchangeCommandHandlers();
}

// The import as a user runs it from the main window: the keyboard is back in the
// shown tab's grid once "Import Complete." is answered with Return.
using ImportFromTheMainWindowTest = testing_support::OnlineMainTest;

// Runs the command from its menu item with real modal handling, so focus moves as it does for a
// user.
TEST_F(ImportFromTheMainWindowTest, TheKeyboardIsBackInTheGridAfterTheMessage) {
    InstallImportCommands();
    start();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    ASSERT_NE(frmGlossaryIndex, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), frmGlossaryIndex->TheGrid);

    testing_support::UserPrompts user;
    QTemporaryDir files;
    const QString file = files.filePath("three.txt");
    testing_support::writeFile(file, kThree);
    user.answerFile(file);
    testing_support::onNextModal([](QWidget* w) { qobject_cast<TfrmImport*>(w)->btnDoImport->click(); }, "TfrmImport");
    testing_support::pressOnNextModal(Qt::Key_Return, "QMessageBox");
    main->miUtilitiesImportFromTextFile->trigger();
    // Lets the window system hand focus back before the key is sent; without it the key could go
    // to the wrong widget.
    QCoreApplication::processEvents();  // what the window system does before the next key
    EXPECT_TRUE(main->findChildren<TfrmImport*>().isEmpty());
    ASSERT_EQ(frmGlossaryIndex->TheTable->DataSet->recordCount(), 3);
    ASSERT_EQ(frmGlossaryIndex->TheTable->DataSet->recNo(), 0);

    QWidget* keys = QApplication::focusWidget();
    ASSERT_NE(keys, nullptr);
    // Down moves the grid's current record from 0 to 1 only if the keyboard is in the glossary
    // index's grid.
    QTest::keyClick(keys, Qt::Key_Down);
    EXPECT_EQ(frmGlossaryIndex->TheTable->DataSet->recNo(), 1);
    ClearExchangeCommandHandlers();
}

// Each case is refused before an import window opens; the last check confirms that none was left
// behind.
TEST_F(ImportWindowTest, AFileThatHoldsNoGlossaryOrIsNoFileIsRefusedBeforeTheWindow) {
    InstallImportCommands();
    std::unique_ptr<TfrmMain> main(CreateForm<TfrmMain>(nullptr));
    const QString plain = plant("plain.txt", "house\tHaus\ntree\tBaum\n");
    const QString pipe = files.filePath("pipe.txt");
    // A named pipe with owner-only access; opening it as a text file must be refused with its own
    // message.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const std::pair<QString, QString> cases[] = {
        {plain, "The text file '" + plain +
                    "' holds no glossary.\r\rEach glossary in a text file begins with a line that reads exactly \"New "
                    "GLOSSARY\", followed by a line with the glossary's name, a line with its languages separated by "
                    "tabs, and one line per expression with its texts separated by tabs."},
        {pipe, "Problem Opening Text File '" + pipe +
                   "'.\r\rIt is a named pipe, not a file that can be read."},
    };
    for (const auto& [file, message] : cases) {
        prompter.clearSeen();
        prompter.answerFile(file);
        prompter.answer(prompts::Ok);  // no window is shown: none is expected
        // As the menu runs it: through the guard, which shows what went wrong.
        EXPECT_FALSE(prompts::guard([&] { RunExchangeCommand(TExchangeCommand::ImportFromTextFile, *main); }));
        EXPECT_EQ(prompter.messages(), QStringList{message});
    }
    EXPECT_TRUE(main->findChildren<TfrmImport*>().isEmpty());
    ClearExchangeCommandHandlers();
}

TEST_F(ImportWindowTest, WhileTheXlsHelperGivesNoAnswerTheWindowsRunAndCancelEndsTheWait) {
    InstallImportCommands();
    std::unique_ptr<TfrmMain> main(CreateForm<TfrmMain>(nullptr));
    const QString xls = QStringLiteral(GLOSSAVAN_FIXTURES "/import/small.xls");
    // messageExpected decides whether an Ok answer is queued, since a Cancel ends the command
    // without a message.
    const auto command = [&](bool messageExpected) {
        prompter.clearSeen();
        prompter.answerFile(xls);
        if (messageExpected) prompter.answer(prompts::Ok);
        return prompts::guard([&] { RunExchangeCommand(TExchangeCommand::ImportFromExcelFile, *main); });
    };
    QElapsedTimer clock;

    // Opening: a progress window with Cancel comes up, and its Cancel ends the command without a word.
    office::XlsReader::UseHelper({hangingXlsHelper(false), 60000});
    int ticks = 0;
    QTimer timer;
    // Waits three ticks, at least 300 ms at the 100 ms interval, before pressing the progress
    // window's Cancel, which shows that events run while the helper gives no answer.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks < 3) return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<TfrmMessage*>(w); progress && progress->isVisible()) {
                EXPECT_TRUE(progress->btnCancel->isVisible());
                EXPECT_TRUE(TLongOperation::IsBusy());
                progress->btnCancel->click();
            }
    });
    timer.start(100);
    clock.start();
    EXPECT_FALSE(command(false));
    timer.stop();
    EXPECT_GE(ticks, 3);
    // Well under the helper's 60000 ms limit, so the command ended on Cancel and not on the limit.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(prompter.messages().isEmpty());
    EXPECT_FALSE(TLongOperation::IsBusy());
    // At the helper's limit the command says why.
    office::XlsReader::UseHelper({hangingXlsHelper(false), 1000});
    EXPECT_FALSE(command(true));
    EXPECT_EQ(prompter.messages(),
              QStringList{"Problem Opening Excel File '" + xls +
                          "'.\r\rFreeXL, the library that reads Excel 97-2003 workbooks, gave no answer on this "
                          "workbook for a second, so it cannot be read."});
    EXPECT_TRUE(main->findChildren<TfrmImport*>().isEmpty());

    // Importing: the rows are awaited with the window's events running, and its Cancel ends the run.
    office::XlsReader::UseHelper({hangingXlsHelper(true), 60000});
    win.reset(CreateForm<TfrmImport>(nullptr));
    win->CreateExcelFileImport(xls);
    win->LoadGlossaries();
    win->show();
    // After 300 ms the window must still be busy waiting for rows, and Stop ends the run.
    QTimer::singleShot(300, [&] {
        EXPECT_TRUE(win->Busy());
        win->btnStopImport->click();
    });
    prompter.clearSeen();
    prompter.answer(prompts::Ok);
    clock.restart();
    win->btnDoImport->click();
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(prompter.messages(), QStringList{"Import Aborted By User."});
    // Stopped before any row arrived, so no glossary is imported.
    EXPECT_TRUE(glossaries().empty());
    ClearExchangeCommandHandlers();
}

TEST_F(ImportWindowTest, Screenshot) {
    // Runs only when a folder for pictures is named in GLOSSAVAN_SCREENSHOTS_DIR.
    if (!testing_support::screenshotsWanted()) GTEST_SKIP() << "GLOSSAVAN_SCREENSHOTS_DIR not set";
    Configuration.CheckForDuplicateExpressions = true;
    addGlossary("Kitchen", {"English", "Deutsch"});
    open("New GLOSSARY\nFruit\nEnglish\nNew GLOSSARY\nVegetables\nEnglish\nNew GLOSSARY\nHerbs and Spices\nEnglish\n");
    // One glossary chosen and the box checked, so the picture shows the into-existing controls
    // with Kitchen to import into.
    choose(0);
    win->chbImportIntoExistingGlossary->setChecked(true);
    testing_support::saveScreenshot(win.get(), "import.png");
}

}  // namespace
