// The start-up's update and news questions, with the date clock fixed.
#include <gtest/gtest.h>

#include <QLocale>

#include "database/configrec.h"
#include "database/regprefs.h"
#include "exchange/formnews.h"
#include "exchange/startupquestions.h"
#include "onlinefixture.h"
#include "support/dateclock.h"
#include "workspace/commandhandlers.h"
#include "workspace/formglossaryindex.h"
#include "workspace/formwhatsnew.h"

namespace {

// The one day the date clock below returns; every expected question date and every stored check
// date is counted from it.
const QDate kToday(2026, 3, 10);

// Builds the update question the code is expected to show. The next date is today plus the
// interval, written in the current locale's short format, so the text matches under whatever
// locale the test runs in. For example, updateQuestion(30) names the day 30 days after kToday.
QString updateQuestion(int days) {
    return "Do You Want To Check For Updates?  You Will Be Asked Again On (or after) " +
           QLocale().toString(kToday.addDays(days), QLocale::ShortFormat) +
           ".\r\rTo Change The Check For Updates Frequency, Please Go To Configuration.";
}
QString newsQuestion(int days) {
    return "Do You Want To Check For News?  You Will Be Asked Again On (or after) " +
           QLocale().toString(kToday.addDays(days), QLocale::ShortFormat) +
           ".\r\rTo Change The Check For News Frequency, Please Go To Configuration.";
}

// Replaces the date clock and the update and news commands with recorders, so answering Yes only
// notes which command would run and nothing goes online.
struct StartupQuestionsTest : testing_support::OnlineMainTest {
    // Reachable servers are not needed: the commands are recorded.
    testing_support::ServicesFile services{testing_support::loopbackServices(nullptr, nullptr)};
    // SetDateClock returns the clock it replaces; the destructor puts that clock back.
    TDateClock savedClock = SetDateClock([] { return QDateTime(kToday, QTime(9, 30)); });
    QStringList ran;  // the commands run, with whether the index tab was open then

    // Both commands get the same recording handler. It notes whether the glossary index form was
    // among the main window's tab forms when the command ran, which shows whether the index was
    // closed around that command.
    StartupQuestionsTest() {
        for (auto [command, name] :
             {std::pair{TExchangeCommand::CheckForUpdates, "update"}, std::pair{TExchangeCommand::News, "news"}})
            SetExchangeCommandHandler(command, [this, name = QString(name)](TfrmMain& m) {
                bool index = false;
                for (TfrmBase* form : m.TabForms()) index = index || form == frmGlossaryIndex;
                ran << name + (index ? " with index" : " without index");
            });
    }
    // Restoring the handlers and the clock here keeps the recorders and the fixed day out of later
    // tests.
    ~StartupQuestionsTest() override {
        ClearExchangeCommandHandlers();
        SetDateClock(savedClock);
    }
    bool indexOpen() const {
        for (TfrmBase* form : main->TabForms())
            if (form == frmGlossaryIndex) return true;
        return false;
    }
    // Intervals are in days; the case table below shows that 0 means the question is never asked.
    void intervals(int updates, int news) {
        Configuration.CheckForUpdatesFrequency = updates;
        Configuration.CheckForNewsFrequency = news;
    }
};

TEST_F(StartupQuestionsTest, AFirstStartAsksBothUpdateFirstAndStoresTheDatesOnNo) {
    start();
    intervals(30, 7);
    // One No is queued for each question, and the update question comes first. A No still stores
    // today as the last check date, so a second call on the same day asks nothing.
    prompter.answer(prompts::No).answer(prompts::No);
    AskStartupQuestions(*main);
    EXPECT_EQ(prompter.messages(), (QStringList{updateQuestion(30), newsQuestion(7)}));
    EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Confirmation);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(REG_ReadLastCheckForUpdates(), kToday);
    EXPECT_EQ(REG_ReadLastCheckForNews(), kToday);

    // Asked that day already: nothing more.
    prompter.clearSeen();
    AskStartupQuestions(*main);
    EXPECT_TRUE(prompter.seen().empty());
}

// The start-up sequence asks them once the database is open, with the intervals read at start.
TEST_F(StartupQuestionsTest, TheStartupSequenceAsksThem) {
    // The start-up sequence runs the StartupQuestions command; routing it to AskStartupQuestions
    // makes start() ask the real questions. intervals() is not called, so the expected 30 and 7
    // are the configuration's own values as start() reads them.
    SetExchangeCommandHandler(TExchangeCommand::StartupQuestions, [](TfrmMain& m) { AskStartupQuestions(m); });
    prompter.answer(prompts::No).answer(prompts::Yes);
    start();
    EXPECT_EQ(prompter.messages(), (QStringList{updateQuestion(30), newsQuestion(7)}));
    // Only news was answered Yes, and it ran while the index tab was open.
    EXPECT_EQ(ran, QStringList{"news with index"});
}

// News from a server that cannot be reached: the failure is shown, the news
// tab stays with empty pages, and the start-up goes on to What's New.
TEST_F(StartupQuestionsTest, AFailedNewsDownloadLetsTheStartupGoOn) {
    SetExchangeCommandHandler(TExchangeCommand::StartupQuestions, [](TfrmMain& m) { AskStartupQuestions(m); });
    SetExchangeCommandHandler(TExchangeCommand::News, [](TfrmMain& m) { miHelpNewsClick(m); });
    showWhatsNew = true;
    bool whatsNew = false;
    // Answers are taken in order: No to the update question, Yes to news, Ok to the connection
    // failure box. The modal answer records whether the dialog shown was the What's New window.
    prompter.answer(prompts::No).answer(prompts::Yes).answer(prompts::Ok).answerModal([&](QObject* o) {
        whatsNew = qobject_cast<TfrmWhatsNew*>(o) != nullptr;
        return 0;
    });
    start();
    const QStringList messages = prompter.messages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages.mid(0, 2), (QStringList{updateQuestion(30), newsQuestion(7)}));
    EXPECT_TRUE(messages[2].startsWith("Failed To Establish Connection To Server:\r\r")) << messages[2].toStdString();
    EXPECT_TRUE(whatsNew);
    ASSERT_TRUE(frmNews);
    // The news page stays the current tab even though its download failed.
    EXPECT_TRUE(main->PageControl1->currentWidget()->isAncestorOf(frmNews));
    EXPECT_EQ(frmNews->richNews->toPlainText(), "");
    delete frmNews.data();
}

TEST_F(StartupQuestionsTest, YesRunsTheCommandsWithTheIndexClosedDuringTheCheck) {
    start();
    main->miFileGlossaryIndexClick();
    ASSERT_TRUE(indexOpen());
    intervals(30, 7);
    prompter.answer(prompts::Yes).answer(prompts::Yes);
    AskStartupQuestions(*main);
    // The update command ran with the index closed, news ran with it open, and the index is open
    // again afterwards.
    EXPECT_EQ(ran, (QStringList{"update without index", "news with index"}));
    EXPECT_TRUE(indexOpen());
}

TEST_F(StartupQuestionsTest, EachQuestionComesOncePerItsInterval) {
    start();
    struct Case {
        int updates, news;
        int updateDaysAgo, newsDaysAgo;
        QStringList asked;
    };
    // Each row is {update interval, news interval, days since the last update check, days since
    // the last news check, questions expected}. A question is asked once the days since its last
    // check reach its interval: 29 of 30 asks nothing but 30 asks, and 6 of 7 asks nothing but 7
    // asks. An interval of 0 asks nothing even after 400 days.
    const Case cases[] = {
        {0, 0, 400, 400, {}},
        {30, 7, 29, 6, {}},
        {30, 7, 30, 6, {updateQuestion(30)}},
        {30, 7, 29, 7, {newsQuestion(7)}},
        {0, 7, 400, 8, {newsQuestion(7)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.updates << " " << c.news << " " << c.updateDaysAgo << " "
                                        << c.newsDaysAgo);
        intervals(c.updates, c.news);
        REG_WriteLastCheckForUpdates(kToday.addDays(-c.updateDaysAgo));
        REG_WriteLastCheckForNews(kToday.addDays(-c.newsDaysAgo));
        prompter.clearSeen();
        // Exactly one No is queued for each question the row expects.
        for (qsizetype i = 0; i < c.asked.size(); ++i) prompter.answer(prompts::No);
        AskStartupQuestions(*main);
        EXPECT_EQ(prompter.messages(), c.asked);
        // A question not asked leaves its date alone.
        EXPECT_EQ(REG_ReadLastCheckForUpdates(),
                  c.asked.contains(updateQuestion(30)) ? kToday : kToday.addDays(-c.updateDaysAgo));
        EXPECT_EQ(REG_ReadLastCheckForNews(),
                  c.asked.contains(newsQuestion(7)) ? kToday : kToday.addDays(-c.newsDaysAgo));
    }
}

TEST_F(StartupQuestionsTest, NothingIsAskedWithoutADatabaseOrWithoutConfiguredServices) {
    start();
    intervals(30, 7);
    {
        testing_support::ServiceValues values = testing_support::loopbackServices(nullptr, nullptr);
        // A host left as a placeholder counts as services not configured, so this call asks
        // nothing.
        values["ftp_host"] = "<ftp-host>";
        testing_support::ServicesFile placeholders(values);
        AskStartupQuestions(*main);
    }
    // With the database closed, the second call asks nothing either.
    main->Priv_CloseCurrentDB();
    AskStartupQuestions(*main);
    EXPECT_TRUE(prompter.seen().empty());
    // The stored update date is unchanged by both calls.
    EXPECT_EQ(REG_ReadLastCheckForUpdates(), QDate(2000, 1, 1));
}

}  // namespace
