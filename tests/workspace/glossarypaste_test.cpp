// Pasting a whole glossary from the glossary index: the languages mapped and a
// new one added, a destination row changed by another window, a completed cut,
// Cancel part-way (with writes refused meanwhile and the list moved by a
// command), the refusals before anything is pasted, a refused new language, an
// error part-way, and a process killed in the middle of a paste, of a cut
// between its steps and of a paste that added a language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "database/killedchild.h"
#include "database/tsortconftable.h"
#include "pastefixture.h"
#include "showgrid.h"
#include "support/screenshot.h"
#include "workspace/formexpressions.h"
#include "workspace/formglossaryindex.h"
#include "workspace/glossarypaste.h"
#include "workspace/longoperation.h"

namespace {

using testing_support::column0;

const char* const kCrashDbVariable = "GLOSSAVAN_PASTE_CRASH_DB";

struct GlossaryPasteTest : ::testing::Test, testing_support::PasteFixture {
    int source = 0, dest = 0;
    QPointer<TfrmGlossaryIndex> win;
    qint64 now = 0;

    GlossaryPasteTest() {
        source = addGlossary("Source", {"English", "French"});
        dest = addGlossary("Dest", {"French", "German"});
        TExpTable s(source);
        s.SelectAll();
        for (const char* w : {"apple", "banana", "cherry", "damson", "elder", "fig"})
            postRow(s, {w, QString(w) + "-fr"});
        TExpTable d(dest);
        d.SelectAll();
        postRow(d, {"maison", "Haus"});
        g_DBConn->commit();
        // Every pass of a loop lets the events run.
        TLongOperation::SetClock([this] { return now += 100; });
        win = CreateForm<TfrmGlossaryIndex>(nullptr);
        testing_support::showGridWindow(win.data());
    }
    ~GlossaryPasteTest() override {
        delete win.data();
        TLongOperation::SetClock({});
    }
    // Marks a glossary (1 copy, 2 cut) and makes another current.
    void mark(int glos, int mode, int current) {
        ASSERT_TRUE(win->FindGlosNo(glos));
        (mode == 1 ? win->miGridCopyGlossary : win->miGridCutGlossary)->trigger();
        ASSERT_TRUE(win->FindGlosNo(current));
    }
    void paste() {
        prompts::guard([this] { win->miGridPasteGlossaryClick(); });
    }
    int currentGlos() const { return int(win->TheTable->DataSet->fieldByName("iGlosNum").asInteger()); }
    qint64 glossaries(int glos) {
        auto c = db.second();
        return testing_support::scalar(*c, QStringLiteral("select count(*) from GLOS where iGlosNum = %1").arg(glos));
    }
};

TEST_F(GlossaryPasteTest, TheLanguagesGoWhereTheMatchupPutsThemAndANewOneIsAdded) {
    mark(source, 1, dest);
    setLanguage(dest, 4, "Italian");  // by another window, after the index read the row
    QStringList destinations;
    prompter.answer(prompts::Yes);
    answerMatchup([&](TfrmLanguageMatchup& m) {
        for (int i = 0; i < 4; ++i) destinations << m.lbToLanguages->item(i)->text();
        m.lbFromLanguages->setCurrentRow(1);  // 02-French to the top
        m.MoveLanguageUp();
        m.lbFromLanguages->setCurrentRow(1);  // 01-English below the empty 03-
        m.MoveLanguageDown();
    });
    paste();
    ASSERT_TRUE(prompter.allAnswered());
    EXPECT_EQ(prompter.messages(), QStringList{"Are You Sure You Want To Paste 'Source' Into 'Dest'?"});
    EXPECT_EQ(destinations, QStringList({"01-French", "02-German", "03-** New Language **", "04-Italian"}));
    EXPECT_EQ(storedLanguage(dest, 3), "English");
    EXPECT_EQ(stored(dest, "cExp1"),
              QStringList({"maison", "apple-fr", "banana-fr", "cherry-fr", "damson-fr", "elder-fr", "fig-fr"}));
    EXPECT_EQ(stored(dest, "cExp2").mid(1), QStringList(6, " "));
    EXPECT_EQ(stored(dest, "cExp3"), QStringList({" ", "apple", "banana", "cherry", "damson", "elder", "fig"}));
    EXPECT_EQ(win->ProgressBar1->value(), 6);
    EXPECT_EQ(win->ProgressBar1->maximum(), 6);
    // A copy keeps its source; the mark is gone and the index is usable again on the destination.
    EXPECT_EQ(glossaries(source), 1);
    EXPECT_EQ(win->CutOrCopy(), 0);
    EXPECT_FALSE(win->miGridPasteGlossary->isEnabled());
    EXPECT_FALSE(win->btnCancel->isEnabled());
    EXPECT_TRUE(win->TheGrid->isEnabled() && win->ToolBarBase->isEnabled() && win->miGridCopyGlossary->isEnabled());
    EXPECT_FALSE(TLongOperation::IsBusy());
    EXPECT_EQ(currentGlos(), dest);
}

TEST_F(GlossaryPasteTest, ACompletedCutDeletesTheSourceWithoutAQuestion) {
    mark(source, 2, dest);
    prompter.answer(prompts::Yes);
    answerMatchup();
    paste();
    EXPECT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(glossaries(source), 0);
    auto c = db.second();
    EXPECT_EQ(testing_support::scalar(
                  *c, QStringLiteral("select count(*) from sqlite_master where name = 'EXP%1'").arg(source)),
              0);
    EXPECT_EQ(stored(dest, "cExp1").size(), 7);
    EXPECT_EQ(win->CutOrCopy(), 0);
    EXPECT_EQ(currentGlos(), dest);
}

// Cancel part-way: a cut keeps nothing (the glossary stays where it was), a copy
// keeps the rows pasted so far; writes elsewhere are refused meanwhile.
TEST_F(GlossaryPasteTest, CancelKeepsNothingOfACutAndTheRowsPastedSoFarOfACopy) {
    for (const auto& [mode, pasted] : {std::pair<int, QStringList>{2, {"maison"}}, {1, {"maison", "apple"}}}) {
        SCOPED_TRACE(mode);
        QPointer<TfrmExpressions> other = CreateForm<TfrmExpressions>(nullptr, dest);
        other->show();
        mark(source, mode, dest);
        prompter.answer(prompts::Yes);
        answerMatchup();
        prompter.answer(prompts::Ok);  // the refused insert
        prompter.answer(prompts::Ok);  // "Pasting Aborted By User."
        int rowsInOther = -1;
        std::function<void()> duringPaste = [&] {
            // Once rows are being pasted (the bar is set for them): another window's
            // insert, a command moving the index to the source, then Cancel.
            if (win->ProgressBar1->maximum() != 6) {
                QTimer::singleShot(0, win.data(), duringPaste);
                return;
            }
            rowsInOther = other->TheTable->DataSet->recordCount();
            QTest::keyClick(other->TheGrid, Qt::Key_I, Qt::ControlModifier);
            win->TheTable->DataSet->moveTo(win->TheTable->DataSet->recordCount() - 1);
            ASSERT_EQ(currentGlos(), source);
            win->btnCancel->click();
        };
        QTimer::singleShot(0, win.data(), duringPaste);
        const QStringList before = prompter.messages();
        paste();
        delete other.data();
        const QStringList messages = prompter.messages().mid(before.size());
        ASSERT_EQ(messages.size(), 3);
        EXPECT_TRUE(messages[1].startsWith("Records Cannot Be Changed While Another Operation Is Running."));
        EXPECT_EQ(messages[2], "Pasting Aborted By User.");
        EXPECT_EQ(stored(dest, "cExp1"), pasted);  // committed
        EXPECT_EQ(stored(source, "cExp1").size(), 6);
        EXPECT_EQ(glossaries(source), 1);
        EXPECT_EQ(win->CutOrCopy(), 0);
        EXPECT_EQ(currentGlos(), dest);
        win->ProgressBar1->setRange(0, 0);
    }
}

// While a paste runs the keyboard is on its Cancel, and Escape cancels it as in
// the other long operations; then the keyboard is back in the grid, the index open.
TEST_F(GlossaryPasteTest, EscapeCancelsAPasteAndTheKeyboardComesBack) {
    win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.data()));
    ASSERT_EQ(QApplication::focusWidget(), win->TheGrid);
    mark(source, 1, dest);
    prompter.answer(prompts::Yes);
    answerMatchup();
    prompter.answer(prompts::Ok);  // "Pasting Aborted By User."
    QWidget* during = nullptr;
    std::function<void()> duringPaste = [&] {
        if (win->ProgressBar1->maximum() != 6) {
            QTimer::singleShot(0, win.data(), duringPaste);
            return;
        }
        // The offscreen platform does not give the index back its activation when the matchup closes.
        QApplication::setActiveWindow(win.data());
        during = QApplication::focusWidget();
        if (during) QTest::keyClick(during, Qt::Key_Escape);
    };
    QTimer::singleShot(0, win.data(), duringPaste);
    paste();
    EXPECT_EQ(during, win->btnCancel);
    EXPECT_EQ(prompter.messages().back(), "Pasting Aborted By User.");
    EXPECT_LT(stored(dest, "cExp1").size(), 7);
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), win->TheGrid);
    win->ProgressBar1->setRange(0, 0);
}

TEST_F(GlossaryPasteTest, RefusalsBeforeThePasteKeepTheMark) {
    prompter.answer(prompts::Ok);
    paste();
    EXPECT_EQ(prompter.messages().last(), "Must Copy Or Cut Before Pasting");

    mark(source, 1, source);
    prompter.answer(prompts::Ok);
    paste();
    EXPECT_EQ(prompter.messages().last(), "Cannot Paste Into Same Glossary");

    ASSERT_TRUE(win->FindGlosNo(dest));
    prompter.answer(prompts::Yes);
    answerMatchup({}, false);
    prompter.answer(prompts::Ok);
    paste();
    EXPECT_EQ(prompter.messages().last(), "Paste Aborted.");
    EXPECT_EQ(win->CutOrCopy(), 1);
    EXPECT_TRUE(win->miGridPasteGlossary->isEnabled());

    {
        TGlosTable other;
        other.ConfirmDelete = false;
        ASSERT_TRUE(other.SelectOneGlos(source));
        other.DataSet->remove();
    }
    prompter.answer(prompts::Ok);
    paste();
    EXPECT_EQ(prompter.messages().last(), "Source Glossary Not Found Any More");
    EXPECT_EQ(win->CutOrCopy(), 1);
    EXPECT_EQ(stored(dest, "cExp1").size(), 1);
}

TEST_F(GlossaryPasteTest, ARefusedNewLanguageEndsThePasteWithTheGlossaryAsTheFileHoldsIt) {
    setLanguage(dest, 3, "English");
    setLanguage(source, 3, "German");  // would go to the free slot 4... and German is there already
    mark(source, 1, dest);
    prompter.answer(prompts::Yes);
    answerMatchup([](TfrmLanguageMatchup& m) {
        m.lbFromLanguages->setCurrentRow(2);  // 03-German down to slot 4, a free one
        m.MoveLanguageDown();
    });
    prompter.answer(prompts::Ok);
    paste();
    EXPECT_EQ(prompter.messages().last(), "Cannot Have Duplicate Languages.");
    EXPECT_TRUE(storedLanguage(dest, 4).trimmed().isEmpty());
    EXPECT_EQ(stored(dest, "cExp1").size(), 1);
    EXPECT_EQ(win->TheTable->DataSet->state(), sql::DsState::Browse);
    EXPECT_TRUE(win->TheTable->DataSet->fieldByName("cLang4").asString().trimmed().isEmpty());
    EXPECT_EQ(win->CutOrCopy(), 1);
    EXPECT_FALSE(TLongOperation::IsBusy());
    EXPECT_TRUE(win->TheGrid->isEnabled());
}

// An error part-way: a copy keeps the rows before it but not the failing row, a
// cut keeps nothing; both keep the mark.
TEST_F(GlossaryPasteTest, AnErrorPartWayKeepsTheRowsBeforeItOfACopyAndNothingOfACut) {
    g_DBConn->exec(QStringLiteral("create trigger refuse before insert on EXP%1 when new.cExp2 = 'cherry' "
                                  "begin select raise(abort, 'cherries refused'); end")
                       .arg(dest));
    g_DBConn->commit();
    for (const auto& [mode, pasted] : {std::pair<int, QStringList>{2, {"Haus"}}, {1, {"Haus", "apple", "banana"}}}) {
        SCOPED_TRACE(mode);
        mark(source, mode, dest);
        prompter.answer(prompts::Yes);
        answerMatchup([](TfrmLanguageMatchup& m) {  // English opposite German
            m.lbFromLanguages->setCurrentRow(1);
            m.MoveLanguageUp();
        });
        prompter.answer(prompts::Ok);
        paste();
        EXPECT_TRUE(prompter.messages().last().contains("cherries refused"))
            << prompter.messages().last().toStdString();
        EXPECT_EQ(stored(dest, "cExp2"), pasted);
        EXPECT_EQ(glossaries(source), 1);
        EXPECT_EQ(win->CutOrCopy(), mode);
        EXPECT_FALSE(TLongOperation::IsBusy());
        EXPECT_TRUE(win->TheGrid->isEnabled());
    }
}

TEST_F(GlossaryPasteTest, DuplicatesAmongThePastedRowsAreLeftOutAndAControlCharacterIsNoLanguage) {
    {
        Configuration.CheckForDuplicateExpressions = false;
        TExpTable s(source);
        s.SelectAll();
        postRow(s, {"apple", "apple-fr"});  // a second apple
        Configuration.CheckForDuplicateExpressions = true;
    }
    // A tab is no language name: nothing is copied from that slot and no language is added for it.
    g_DBConn->exec(QStringLiteral("update GLOS set cLang3 = char(9) where iGlosNum = %1").arg(source));
    g_DBConn->commit();
    mark(source, 1, dest);
    prompter.answer(prompts::Yes);
    answerMatchup();
    paste();
    EXPECT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(stored(dest, "cExp1"), QStringList({"maison", "apple", "banana", "cherry", "damson", "elder", "fig"}));
    EXPECT_TRUE(storedLanguage(dest, 3).trimmed().isEmpty());
    EXPECT_EQ(win->ProgressBar1->value(), 7);
}

TEST_F(GlossaryPasteTest, Screenshot) {
    if (!testing_support::screenshotsWanted()) GTEST_SKIP() << "GLOSSAVAN_SCREENSHOTS_DIR not set";
    {
        TExpTable s(source);
        s.SelectAll();
        for (int i = 0; i < 600; ++i) postRow(s, {QStringLiteral("word %1").arg(i), QStringLiteral("mot %1").arg(i)});
    }
    win->resize(900, 420);
    mark(source, 1, dest);
    prompter.answer(prompts::Yes);
    answerMatchup();
    std::function<void()> whilePasting = [&] {
        if (win->ProgressBar1->value() < 256) {
            QTimer::singleShot(0, win.data(), whilePasting);
            return;
        }
        testing_support::saveScreenshot(win.data(), "glossary-paste.png");
    };
    QTimer::singleShot(0, win.data(), whilePasting);
    paste();
    EXPECT_EQ(win->ProgressBar1->value(), 606);
}

// Run in a child process by the test below: pastes one glossary into another
// ("<source>,<dest>" beside the path), says so after some rows and waits to be killed.
TEST(PasteCrashChild, DISABLED_PasteThenWaitToBeKilled) {
    const QStringList given = qEnvironmentVariable(kCrashDbVariable).split(QLatin1Char(','));
    if (given.size() != 3) GTEST_SKIP() << "only run as the child of AKilledPasteLeavesNoneOrAPrefixOfTheRows";
    testing_support::MemoryPreferences prefs;
    Configuration.CheckForDuplicateExpressions = true;
    g_DBConn = sql::Connection::open(given[0]);
    {
        TSortConfTable rules;
        rules.BuildSortConfArray();
    }
    TExpTable source(given[1].toInt()), dest(given[2].toInt());
    source.SelectAll();
    SelectForInsertOnly(dest);
    std::vector<TLanguageMatch> matches(kLanguageSlots);
    for (int i = 0; i < kLanguageSlots; ++i) matches[size_t(i)] = {i + 1, {}, false, i + 1, i < 2 ? "L" : ""};
    PasteGlossaryRows(source, dest, matches, [](qint64 done) {
        if (done == 1500) {
            testing_support::SayMarkAndWaitToBeKilled("CHILD-PASTING");
        }
        return true;
    });
}

TEST_F(GlossaryPasteTest, AKilledPasteLeavesNoneOrAPrefixOfTheRowsAndASoundFile) {
    delete win.data();
    const int into = addGlossary("Into", {"English", "French"});
    {
        TExpTable s(source);
        s.SelectAll();
        sql::ChangeScope scope(*g_DBConn);
        for (int i = 0; i < 3000; ++i) postRow(s, {QStringLiteral("row %1").arg(i, 5, 10, QChar('0')), "texte"});
        scope.commit();
    }
    const QString row = QStringLiteral("select cExp1 || '|' || cExp2 || '|' || cSort1 || '|' || cSort2 from EXP%1 ");
    const QStringList sourceRows = column0(conn(), row.arg(source) + "order by upper(cSort1), iExpNum");
    g_DBConn->commitAndEnd();
    g_DBConn.reset();

    testing_support::RunChildAndKillAtMark("PasteCrashChild.DISABLED_PasteThenWaitToBeKilled", kCrashDbVariable,
                                           QStringLiteral("%1,%2,%3").arg(db.path()).arg(source).arg(into),
                                           "CHILD-PASTING");
    if (HasFatalFailure()) return;

    g_DBConn = db.open();
    EXPECT_EQ(column0(conn(), "PRAGMA integrity_check"), QStringList({"ok"}));
    const QStringList pasted = column0(conn(), row.arg(into) + "order by iExpNum");
    ASSERT_LE(pasted.size(), sourceRows.size());
    EXPECT_EQ(pasted, sourceRows.mid(0, pasted.size()));
}

// Run in a child process by the test below: the whole paste of one glossary into
// another ("<source>,<dest>,cut" or "<source>,<dest>,new-language" beside the path),
// killed when every row of a cut is in, before the source goes, or part-way through
// a copy that added a language first.
TEST(PasteCrashChild, DISABLED_WholePasteThenWaitToBeKilled) {
    const QStringList given = qEnvironmentVariable(kCrashDbVariable).split(QLatin1Char(','));
    if (given.size() != 4) GTEST_SKIP() << "only run as the child of AKilledGlossaryPasteChangesNothing";
    testing_support::MemoryPreferences prefs;
    g_DBConn = sql::Connection::open(given[0]);
    {
        TSortConfTable rules;
        rules.BuildSortConfArray();
    }
    const bool cut = given[3] == "cut";
    std::vector<TLanguageMatch> matches(kLanguageSlots);
    for (int i = 0; i < kLanguageSlots; ++i)
        matches[size_t(i)] = {i + 1, {}, !cut && i == 1, i + 1, i == 0 ? "English" : i == 1 ? "French" : ""};
    PasteGlossaryChange(given[1].toLongLong(), given[2].toLongLong(), matches, cut, [&](qint64 done, qint64 count) {
        if (done == (cut ? count : 1500)) {
            testing_support::SayMarkAndWaitToBeKilled("CHILD-PASTING");
        }
        return true;
    });
}

// Killed between its steps, a glossary cut leaves the glossary in one place only, and
// a paste that added a language first leaves neither the language nor any row.
TEST_F(GlossaryPasteTest, AKilledGlossaryPasteChangesNothing) {
    delete win.data();
    {
        TExpTable s(source);
        s.SelectAll();
        sql::ChangeScope scope(*g_DBConn);
        for (int i = 0; i < 3000; ++i) postRow(s, {QStringLiteral("row %1").arg(i, 5, 10, QChar('0')), "texte"});
        scope.commit();
    }
    for (const QString mode : {"cut", "new-language"}) {
        SCOPED_TRACE(mode.toStdString());
        const int into = addGlossary("Into " + mode, mode == "cut" ? QStringList{"English", "French"}
                                                                      : QStringList{"English"});
        const QString schema = QStringLiteral("select sql from sqlite_master where tbl_name = 'EXP%1' order by name");
        const QStringList intoSchema = column0(conn(), schema.arg(into));
        const QStringList glossaries = column0(conn(), "select iGlosNum || cGlosName || ifnull(cLang2, '') from GLOS");
        g_DBConn->commitAndEnd();
        g_DBConn.reset();

        const QString given = QStringLiteral("%1,%2,%3,%4").arg(db.path()).arg(source).arg(into).arg(mode);
        testing_support::RunChildAndKillAtMark("PasteCrashChild.DISABLED_WholePasteThenWaitToBeKilled",
                                               kCrashDbVariable, given, "CHILD-PASTING");
        if (HasFatalFailure()) return;

        g_DBConn = db.open();
        EXPECT_EQ(column0(conn(), "PRAGMA integrity_check"), QStringList({"ok"}));
        EXPECT_EQ(column0(conn(), "select iGlosNum || cGlosName || ifnull(cLang2, '') from GLOS"), glossaries);
        EXPECT_EQ(column0(conn(), schema.arg(into)), intoSchema);
        EXPECT_EQ(stored(into, "cExp1").size(), 0);
        EXPECT_EQ(stored(source, "cExp1").size(), 3006);
    }
}

}  // namespace
