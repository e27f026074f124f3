// The export window and the main window's three export commands, driven
// through the scripted prompt seam: the choice of glossaries, the messages of a
// run, Cancel part-way, the output complete before success is announced, the
// questions about existing files, and (when GLOSSAVAN_SCREENSHOTS_DIR is set)
// its picture.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTimer>

#include "database/regprefs.h"
#include "exchange/exportcommands.h"
#include "exchange/formexport.h"
#include "exportfixture.h"
#include "platform/os/os.h"
#include "support/screenshot.h"
#include "support/scriptedprompter.h"
#include "workspace/commandhandlers.h"
#include "workspace/longoperation.h"
#include "workspace/otherprogramlock.h"

namespace {

using prompts::MsgType;
using testing_support::readFile;
using testing_support::writeFile;

QStringList selected(const QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) names << list->item(i)->text();
    return names;
}

// Remembers, for each message box, whether the file it watches was there then.
class WatchingPrompter : public testing_support::ScriptedPrompter {
public:
    QString watched;
    QList<bool> existed;
    prompts::Button message(const QString& text, MsgType type, prompts::Buttons buttons,
                            prompts::Button defaultButton) override {
        existed << QFileInfo::exists(watched);
        return ScriptedPrompter::message(text, type, buttons, defaultButton);
    }
};

struct ExportWindow : ::testing::Test, testing_support::ExportFixture {
    WatchingPrompter prompter;
    qint64 now = 0;
    int a = 0, b = 0, c = 0;

    ExportWindow() {
        // Every progress report lets events run.
        TLongOperation::SetClock([this] { return now += TLongOperation::PumpInterval; });
        a = addGlossaryWithRows("Alpha", {"English", "French"}, {{"one", "un"}, {"two", "deux"}});
        b = addGlossaryWithRows("Beta", {"English"}, {{"b1"}, {"b2"}, {"b3"}});
        c = addGlossaryWithRows("Gamma", {"English"}, {{"g1"}});
        REG_WriteLastImportExportPath(dir.path());
    }
    ~ExportWindow() override { TLongOperation::SetClock({}); }

    // Queues the export window, driven by `drive`, which returns its result.
    void onWindow(std::function<int(TfrmExport&)> drive) {
        prompter.answerModal([drive](QObject* w) {
            auto* form = qobject_cast<TfrmExport*>(w);
            EXPECT_NE(form, nullptr);
            return form ? drive(*form) : mrCancel;
        });
    }
    static int exportAll(TfrmExport& form) {
        form.btnDoExport->click();
        return form.result();
    }
};

TEST_F(ExportWindow, AllSelectedAtStartAndNothingSelectedIsRefused) {
    prompter.answerFile(out("out.txt"));
    onWindow([this](TfrmExport& form) {
        EXPECT_EQ(form.windowTitle(), "Export");
        EXPECT_EQ(form.ClientArea->width(), 581);
        EXPECT_EQ(selected(form.lstGlossaries), QStringList({"Alpha", "Beta", "Gamma"}));
        EXPECT_FALSE(form.btnStopExport->isVisibleTo(&form));
        form.btnUnselectAllClick();
        prompter.answer(prompts::Ok);
        form.btnDoExport->click();
        EXPECT_EQ(prompter.messages().last(), TfrmExport::kNothingSelected);
        EXPECT_EQ(prompter.seen().back().type, MsgType::Error);
        EXPECT_TRUE(form.btnDoExport->isEnabled());
        form.btnSelectAllClick();
        EXPECT_EQ(selected(form.lstGlossaries).size(), 3);
        form.lstGlossaries->item(1)->setSelected(false);
        prompter.answer(prompts::Ok);
        return exportAll(form);
    });
    ExportToTextFileCommand(nullptr);
    EXPECT_EQ(prompter.messages(), QStringList({TfrmExport::kNothingSelected, TfrmExport::kComplete}));
    EXPECT_EQ(readFile(out("out.txt")), QByteArray("New GLOSSARY\nAlpha\nEnglish\tFrench\none\tun\ntwo\tdeux\n"
                                                   "New GLOSSARY\nGamma\nEnglish\ng1\n"));
    EXPECT_EQ(REG_ReadLastImportExportPath(), dir.path());
}

TEST_F(ExportWindow, CancelInTheSecondOfThreeGlossaries) {
    prompter.answerFile(out("out"));  // gets ".txt"
    QStringList statusSeen;
    onWindow([&](TfrmExport& form) {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QString status = form.StatusBar1->PanelText(0) + " " + form.StatusBar1->PanelText(1);
            if (statusSeen.isEmpty() || statusSeen.last() != status) statusSeen << status;
            EXPECT_TRUE(form.btnStopExport->isVisibleTo(&form));
            EXPECT_FALSE(form.btnDoExport->isEnabled());
            EXPECT_TRUE(form.Busy());
            if (form.StatusBar1->PanelText(1) == "Exporting Glossary 'Beta'") form.btnStopExport->click();
        });
        watch.start(0);
        prompter.answer(prompts::Ok);
        const int result = exportAll(form);
        EXPECT_EQ(form.StatusBar1->PanelText(0), "");
        EXPECT_EQ(form.StatusBar1->PanelText(1), "");
        EXPECT_FALSE(form.Busy());
        return result;
    });
    prompter.watched = out("out.txt");
    ExportToTextFileCommand(nullptr);
    EXPECT_EQ(prompter.messages(), QStringList({TfrmExport::kAborted}));
    EXPECT_EQ(prompter.existed, QList<bool>({true}));  // complete before the message
    EXPECT_EQ(statusSeen.first(), "1 Exporting Glossary 'Alpha'");
    EXPECT_TRUE(statusSeen.contains("1 Exporting Glossary 'Beta'"));
    // Alpha complete, Beta up to its first expression, Gamma not started.
    EXPECT_EQ(readFile(out("out.txt")), QByteArray("New GLOSSARY\nAlpha\nEnglish\tFrench\none\tun\ntwo\tdeux\n"
                                                   "New GLOSSARY\nBeta\nEnglish\nb1\n"));
}

// Saving the output (the workbook put together, each document compressed) is
// part of the run: meanwhile the window is busy, says what it saves and lets
// events through; success comes after.
TEST_F(ExportWindow, SavingIsPartOfTheRun) {
    QStringList saving;
    const auto watched = [&](TfrmExport& form) {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QString status = form.StatusBar1->PanelText(1);
            if (!status.startsWith("Saving")) return;
            EXPECT_TRUE(form.Busy());
            EXPECT_TRUE(TLongOperation::IsBusy());
            EXPECT_FALSE(form.btnDoExport->isEnabled());
            EXPECT_EQ(form.StatusBar1->PanelText(0), "");
            // A run killed now would leave its private temporary folder empty (to be removed at a later start).
            EXPECT_EQ(QDir(os::privateTempDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList());
            if (saving.isEmpty() || saving.last() != status) saving << status;
        });
        watch.start(0);
        prompter.answer(prompts::Ok);
        return exportAll(form);
    };
    prompter.answerFile(out("book.xlsx"));
    onWindow(watched);
    ExportToExcelCommand(nullptr);
    EXPECT_EQ(saving, QStringList({"Saving 'book.xlsx'"}));
    EXPECT_EQ(testing_support::readWorkbook(out("book.xlsx")).toArray().size(), 3);

    saving.clear();
    const QString folder = out("docs");
    ASSERT_TRUE(QDir().mkpath(folder));
    prompter.answerFolder(folder);
    onWindow(watched);
    ExportToWordCommand(nullptr);
    EXPECT_EQ(saving, QStringList({"Saving 'Alpha.docx'", "Saving 'Beta.docx'", "Saving 'Gamma.docx'"}));
    EXPECT_EQ(prompter.messages(), QStringList({TfrmExport::kComplete, TfrmExport::kComplete}));
}

TEST_F(ExportWindow, OutputThatCannotBeCompletedIsAFailureNotASuccess) {
    // A folder stands at the target: the workbook is written, but cannot take its place.
    ASSERT_TRUE(QDir(dir.path()).mkpath("book.xlsx/inside"));
    prompter.answerFile(out("book.xlsx"));
    onWindow([this](TfrmExport& form) {
        prompter.answer(prompts::Ok);
        return exportAll(form);
    });
    ExportToExcelCommand(nullptr);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages().first().startsWith(TfrmExport::kFailed + "The file '" + out("book.xlsx") +
                                                       "' cannot be written: "))
        << prompter.messages().first().toStdString();
    EXPECT_EQ(prompter.seen().back().type, MsgType::Error);
    EXPECT_EQ(files(), QStringList({"book.xlsx"}));  // the folder in the way, and nothing beside it
}

TEST_F(ExportWindow, FailedRunKeepsTheWindowAndWhatWasExported) {
    const QString folder = out("docs");
    ASSERT_TRUE(QDir().mkpath(folder));
    prompter.answerFolder(folder + "/");
    onWindow([&](TfrmExport& form) {
        // The glossary's document cannot be written once the folder is gone.
        EXPECT_TRUE(QDir().rename(folder, folder + "-moved"));
        prompter.answer(prompts::Ok);
        form.btnDoExport->click();
        EXPECT_TRUE(prompter.messages().last().startsWith(TfrmExport::kFailed))
            << prompter.messages().last().toStdString();
        EXPECT_TRUE(form.btnDoExport->isEnabled());  // idle and open: the user may try again
        EXPECT_TRUE(QDir().rename(folder + "-moved", folder));
        prompter.answer(prompts::Ok);
        return exportAll(form);
    });
    ExportToWordCommand(nullptr);
    EXPECT_EQ(prompter.messages().last(), TfrmExport::kComplete);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList({"Alpha.docx", "Beta.docx", "Gamma.docx"}));
    EXPECT_EQ(REG_ReadLastImportExportPath(), folder);
}

TEST_F(ExportWindow, QuestionsAboutExistingFiles) {
    writeFile(out("old.txt"), "keep");
    // A file that cannot be made: no window, the reason goes to the main window's error box.
    prompter.answerFile(out("missing/x.txt"));
    try {
        ExportToTextFileCommand(nullptr);
        ADD_FAILURE() << "an export began into a missing folder";
    } catch (const EExportError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Problem Creating Text File '" + out("missing/x.txt")));
    }
    // Cancel: no window, the file untouched.
    prompter.answerFile(out("old.txt")).answer(prompts::Cancel);
    EXPECT_THROW(ExportToTextFileCommand(nullptr), prompts::SilentAbort);
    EXPECT_EQ(prompter.seen().back().text, "File Already Exists.  Overwrite (Yes) Or Append (No)?");
    EXPECT_EQ(prompter.seen().back().buttons, prompts::Yes | prompts::No | prompts::Cancel);
    // No: appended.
    prompter.answerFile(out("old.txt")).answer(prompts::No);
    onWindow([this](TfrmExport& form) {
        form.lstGlossaries->clearSelection();
        form.lstGlossaries->item(2)->setSelected(true);
        prompter.answer(prompts::Ok);
        return exportAll(form);
    });
    ExportToTextFileCommand(nullptr);
    EXPECT_EQ(readFile(out("old.txt")), "keep\nNew GLOSSARY\nGamma\nEnglish\ng1\n");

    // The workbook's name gets its extension after the dialog's own check: asked again, No keeps the file.
    writeFile(out("book.xlsx"), "a workbook");
    prompter.answerFile(out("book.xls")).answer(prompts::No);
    ExportToExcelCommand(nullptr);
    EXPECT_EQ(prompter.seen().back().text, "File Already Exists.  Do You Want To Overwrite It?");
    EXPECT_TRUE(prompter.seen()[prompter.seen().size() - 2].dlg.confirmOverwrite);
    EXPECT_EQ(readFile(out("book.xlsx")), "a workbook");
    EXPECT_TRUE(prompter.allAnswered());
}

TEST_F(ExportWindow, CommandsAreInstalled) {
    ClearExchangeCommandHandlers();
    InstallExportCommands();
    for (TExchangeCommand command :
         {TExchangeCommand::ExportToTextFile, TExchangeCommand::ExportToExcel, TExchangeCommand::ExportToWord})
        EXPECT_TRUE(HasExchangeCommandHandler(command));
    ClearExchangeCommandHandlers();
}

TEST_F(ExportWindow, Screenshot) {
    if (!testing_support::screenshotsWanted()) GTEST_SKIP() << "GLOSSAVAN_SCREENSHOTS_DIR not set";
    for (const char* name : {"Computing", "Cooking Terms", "Law - Contracts", "Medicine", "Sailing"})
        addGlossaryWithRows(name, {"English"}, {});
    std::unique_ptr<TfrmExport> form(CreateForm<TfrmExport>(nullptr));
    form->CreateTextFileExport(out("shot.txt"), false);
    form->lstGlossaries->item(3)->setSelected(false);
    testing_support::saveScreenshot(form.get(), "export.png");
}

}  // namespace

// Another program holds the file when the export starts: the wait shows and is
// cancelled as the other program lets go; nothing is written and the run is
// reported failed, in words, once.
TEST_F(ExportWindow, AnExportThatCannotReadTheGlossariesWritesNothing) {
    const struct {
        const char* kind;
        void (*command)(QWidget*);
        bool folder;
    } kinds[] = {{"text", ExportToTextFileCommand, false},
                 {"workbook", ExportToExcelCommand, false},
                 {"document", ExportToWordCommand, true}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const QString folder = out(k.kind);
        ASSERT_TRUE(QDir().mkpath(folder));
        if (k.folder)
            prompter.answerFolder(folder + "/");
        else
            prompter.answerFile(folder + "/out");
        std::unique_ptr<testing_support::OtherProgramLock> lock;
        testing_support::UserWhoCancelsTheWait user;
        onWindow([&](TfrmExport& form) {
            g_DBConn->commit();
            lock = std::make_unique<testing_support::OtherProgramLock>(db.path());
            user.setLock(lock.get());
            prompter.answer(prompts::Ok);
            return exportAll(form);
        });
        k.command(nullptr);
        lock.reset();
        EXPECT_EQ(prompter.messages(), QStringList({TfrmExport::kFailed + sql::databaseInUseMessage()}));
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        EXPECT_EQ(user.waits, 1);
        EXPECT_FALSE(TLongOperation::IsBusy());
        prompter.clearSeen();
    }
}
