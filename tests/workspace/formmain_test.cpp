// The main window: start-up, opening and closing databases, the Recent
// Databases menu, the tabs with their menu and guard, the database file
// commands, and the end of the run.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>

#include "database/configrec.h"
#include "database/dbroutines.h"
#include "database/global.h"
#include "database/newdatabase.h"
#include "database/regprefs.h"
#include "database/texptable.h"
#include "database/tfontstylestable.h"
#include "platform/os/os.h"
#include "platform/widgets/qtprompter.h"
#include "support/prefsfixture.h"
#include "support/qelinfo.h"
#include "support/screenshot.h"
#include "support/scriptedprompter.h"
#include "support/tempdb.h"
#include "support/userprompts.h"
#include "support/withoutoverride.h"
#include "workspace/backups.h"
#include "workspace/commandhandlers.h"
#include "workspace/expressionpaste.h"
#include "workspace/formeditmemo.h"
#include "workspace/formexpressions.h"
#include "workspace/formglossaryindex.h"
#include "workspace/formmain.h"
#include "workspace/formfind.h"
#include "workspace/formmultiglossarysearch.h"
#include "workspace/formwhatsnew.h"
#include "workspace/longoperation.h"

namespace {

using testing_support::column0;
using testing_support::PromptRecord;
using testing_support::scalar;

// Drives the main window through gtest fixtures against real SQLite files in a temporary folder,
// with preferences held in memory and dialog answers queued in advance on a scripted prompter.
// Each test builds its databases with makeDatabase, makes and shows a window, acts on it through
// menu actions, tool buttons, key clicks, drops or direct calls, and then checks four things: the
// global open path g_PathAndDB, the window title, the prompter's record of what was asked, and
// what a separate connection reads from the file. The fixture restores the global SysInfo, AppInfo
// and Configuration afterwards, and it destroys the window before the global connection.
// KeyboardTest adds real focus and key routing on a copy of the sample database, with the window
// active.
const QString kFirstStartText =
    "To Create A New Database For Yourself, Simply Select New Database Off Of The File Menu.";
// Tests append "\r\rClose All Opened Windows?" to this text, because the guard asks that question.
// The messages in this program break their lines with carriage returns.
const QString kOpenGuard = "You Cannot Open Another Database Until All Other glossavan Windows Are Closed!";
const QString kAlreadyExists = "Database Already Exists.  Do You Want To Overwrite It?";
// The question asked when the commit at quit fails. The tests expect No to be its default button,
// so an accidental Return keeps the program running.
const QString kQuitWithoutChange =
    "Do You Want To Quit Anyway?\r\rThe Change Under Way Will Be Lost; Everything Saved Before It Is Kept.";
const QString kSaveChanges = "Save Changes Prior To Closing?";

// A window of the kind the main window docks as a tab: with its own menu (as
// the grid windows have) or without (as the news window), optionally in the
// middle of an edit that asks before closing.
class TfrmTabProbe : public TfrmBase {
public:
    // Kept hidden inside the probe. While this tab is current, the tests expect the main window's
    // child-form menu to carry this bar's "&Probe" title and its single Do It item.
    QMenuBar* TheChildMenu = nullptr;
    QMenu* miProbe = nullptr;
    QAction* miProbeDoIt = nullptr;
    // Counts Do It triggers. It shows that an item reached through the main window's borrowed menu
    // still runs this window's slot.
    int doIts = 0;
    // When true, FormCloseQuery asks the save question before closing. Tests set it to make a tab
    // refuse to close, or to answer for it.
    bool editing = false;
    // The probe owns the table, so the table lives exactly as long as the tab. That lets the quit
    // test confirm that the row being typed is posted or cancelled before the tab goes.
    std::unique_ptr<TFontStylesTable> table;  // when set, `editing` is a row typed in it
    // Called from FormDestroy. Tests record g_PathAndDB here to prove that a tab is destroyed
    // while its database is still open.
    std::function<void()> onDestroy;

protected:
    // Protected, so the tests build a probe only through CreateForm, which passes withMenu on.
    // Without a menu the constructor returns right after the title, and the three menu pointers
    // stay null.
    TfrmTabProbe(QWidget* parent, bool withMenu) : TfrmBase(parent, QStringLiteral("frmTabProbe")) {
        setWindowTitle(withMenu ? "Grid Probe" : "News Probe");
        if (!withMenu) return;
        TheChildMenu = new QMenuBar(this);
        TheChildMenu->setObjectName("TheChildMenu");
        TheChildMenu->hide();
        miProbe = TheChildMenu->addMenu("&Probe");
        miProbeDoIt = miProbe->addAction("Do It");
        QObject::connect(miProbeDoIt, &QAction::triggered, this, [this] { ++doIts; });
    }
    // The base class decides first. The question is asked only if the base allows closing and an
    // edit is under way. Cancel vetoes the close. Yes posts the row and No cancels it, and both of
    // those let the tab close.
    void FormCloseQuery(bool& CanClose) override {
        TfrmBase::FormCloseQuery(CanClose);
        if (!CanClose || !editing) return;
        const prompts::Button answer = prompts::MessageDlg(kSaveChanges, prompts::MsgType::Confirmation,
                                                           prompts::Yes | prompts::No | prompts::Cancel);
        CanClose = answer != prompts::Cancel;
        if (table && answer == prompts::Yes) table->DataSet->post();
        if (table && answer == prompts::No) table->DataSet->cancel();
    }
    // caFree makes a close destroy the window. The tests observe this through QPointers that
    // become null, in some cases only after the event loop runs.
    void FormClose(TCloseAction& Action) override { Action = TCloseAction::caFree; }
    // The hook runs before the base teardown, so it sees the global database state as it is at the
    // moment the tab goes.
    void FormDestroy() override {
        if (onDestroy) onDestroy();
        TfrmBase::FormDestroy();
    }
};

struct MainWindowTest : ::testing::Test {
    // These are the first members constructed and the last destroyed. The in-memory preferences
    // and the scripted prompter therefore cover the whole life of the window, including the
    // geometry it saves when it is destroyed.
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;
    QTemporaryDir dir;
    // Copies taken when the fixture is built. The destructor writes them back, because the
    // constructor, the window and some tests change these globals.
    TSysInfo savedSysInfo = SysInfo;
    TAppInfo savedAppInfo = AppInfo;
    TConfigRec savedConfig = Configuration;
    std::unique_ptr<TfrmMain> main;

    // The trailing slash matters: tests build file paths by plain concatenation, such as
    // DocumentsDir + "Sample.gsvn2". Both folders are created at once, so start-up finds them
    // present.
    MainWindowTest() {
        SysInfo.DocumentsDir = dir.filePath("Documents") + "/";
        AppInfo.ResourcesPath = dir.filePath("resources") + "/";
        QDir().mkpath(SysInfo.DocumentsDir);
        QDir().mkpath(AppInfo.ResourcesPath);
    }
    ~MainWindowTest() override {
        // The window goes first, while the connection still exists. Then the global connection,
        // open path and sort configurations are cleared, so no later test starts with a database
        // open.
        main.reset();
        g_DBConn.reset();
        g_PathAndDB.clear();
        aSortConf.clear();
        SysInfo = savedSysInfo;
        AppInfo = savedAppInfo;
        Configuration = savedConfig;
    }

    // CreateForm with no parent. reset() deletes any window made earlier, so each call starts a
    // fresh window on the same globals.
    void makeMain() { main.reset(CreateForm<TfrmMain>(nullptr)); }

    QString path(const QString& name) const { return dir.filePath(name); }

    // A complete new database file, made without touching the test's preferences.
    QString makeDatabase(const QString& name, const QString& glossary = QString()) {
        const QString file = path(name);
        {
            testing_support::MemoryPreferences scratch;
            CreateNewDB(file);
            if (!glossary.isEmpty()) {
                // The glossary name is spliced into the SQL between single quotes, so a name given
                // here must not contain one. The sort column gets the upper-cased name, and the
                // commit makes the row visible to other connections.
                auto c = sql::Connection::open(file);
                c->exec("insert into GLOS (cGlosName, cGlosSort) values ('" + glossary + "', '" + glossary.toUpper() +
                        "')");
                c->commit();
            }
        }
        return file;
    }

    // What another program reading the file sees.
    QStringList glossaries(const QString& file) {
        // A fresh connection sees only committed rows. This is how tests tell what was committed
        // from what is still pending on g_DBConn. Ordering by iGlosNum gives the order of
        // insertion.
        auto c = sql::Connection::open(file);
        return column0(*c, "select cGlosName from GLOS order by iGlosNum");
    }

    // Start-up runs only after the window has shown, so the helper shows the window and then polls
    // StartupDone for up to five seconds.
    void startAndWait() {
        main->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return main->StartupDone; }, 5000));
    }

    // The window shown and started on `file`, the most recent database.
    void startWith(const QString& file) {
        // Turning What's New off keeps start-up free of a modal window the prompter would have to
        // answer. Saving the file as an opened database makes it the most recent one, which
        // start-up opens when there is no argument and no drop.
        REG_WriteShowWhatsNew(false);
        SaveOpendDBToRegistry(file);
        makeMain();
        startAndWait();
        ASSERT_EQ(g_PathAndDB, file);
    }

    // Started on `file` with a change under way whose commit fails: another
    // program reads the file and keeps its lock until the returned connection lets go.
    std::unique_ptr<sql::Connection> startWithAFailingCommit(const QString& file) {
        startWith(file);
        // A 50 ms busy timeout makes the commit give up quickly instead of waiting on the reader's
        // lock.
        g_DBConn->setBusyTimeout(50);
        // Leaves an uncommitted insert on the global connection, so closing must commit it.
        g_DBConn->exec("insert into GLOS (cGlosName) values ('Pending')");
        auto reader = sql::Connection::open(file);
        // BEGIN followed by a read holds SQLite's shared lock until COMMIT. That keeps the main
        // connection from getting the exclusive lock its commit needs, so the commit fails as
        // busy.
        EXPECT_EQ(sqlite3_exec(reader->handle(), "BEGIN; SELECT count(*) FROM GLOS;", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        return reader;
    }

    // Opening a database opens the glossary index as a tab; a test of the other tabs
    // and of the commands guarded by them closes it first.
    void closeIndex() {
        // Deleting the form must itself clear the global pointer. The assertion checks that, so
        // later code cannot reach a dangling frmGlossaryIndex.
        delete frmGlossaryIndex;
        ASSERT_EQ(frmGlossaryIndex, nullptr);
    }

    TfrmTabProbe* addTab(bool withMenu = true) {
        // Parented to the main window and docked as a tab. The returned pointer is not owned by
        // the test: closing the tab frees the probe, since its FormClose returns caFree.
        auto* probe = CreateForm<TfrmTabProbe>(main.get(), withMenu);
        main->ShowFormAsTab(probe);
        return probe;
    }

    QStringList recentItems() const {
        QStringList texts;
        // Item texts look like "0. /path". The number is the entry's zero-based position in the
        // stored list, so gaps show which entries were skipped.
        for (QAction* a : main->miFileRecentDatabases->actions()) texts << a->text();
        return texts;
    }
};

// ---- Start-up

TEST_F(MainWindowTest, FirstStartCopiesTheSampleWritableAndOpensIt) {
    // The sample sits in the resources folder, where start-up looks for it when there is no
    // database to open.
    const QString sample = makeDatabase("resources/Sample.gsvn2", "Sample Glossary");
    // An installed sample is read-only, and readable by all.
    QFile::setPermissions(sample, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    makeMain();
    // The queued answers are taken in order. Ok answers the first-start information message.
    // What's New is not switched off here, so its dialog is expected next and is answered with
    // mrOk.
    prompter.answer(prompts::Ok).answerModal([](QObject* w) {
        EXPECT_STREQ(w->metaObject()->className(), "TfrmWhatsNew");
        return mrOk;
    });

    // A user who keeps new files private.
    const mode_t umaskBefore = ::umask(0077);
    // umask 0077 removes all group and other bits from files created during start-up, which is
    // where the copy is made.
    main->show();
    // The start-up runs after the window has shown, not inside the show event.
    EXPECT_TRUE(prompter.seen().empty());
    // Right after show() nothing has run yet: the prompter has seen nothing and StartupDone is
    // still false.
    EXPECT_FALSE(main->StartupDone);
    // The mask is restored only after the wait, because the copy is made during the start-up being
    // waited for.
    const bool started = QTest::qWaitFor([&] { return main->StartupDone; }, 5000);
    ::umask(umaskBefore);
    ASSERT_TRUE(started);

    // The copy goes into the documents folder under the sample's own file name.
    const QString copy = SysInfo.DocumentsDir + "Sample.gsvn2";
    ASSERT_EQ(prompter.messages(), QStringList({kFirstStartText}));
    EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Information);
    EXPECT_EQ(g_PathAndDB, copy);
    EXPECT_EQ(main->windowTitle(), "glossavan - Sample.gsvn2");
    EXPECT_TRUE(main->DatabaseCommandsEnabled());
    EXPECT_TRUE(main->miFileDatabaseSaveAs->isEnabled());
    // The copy is a new file of the user's: the bits the user's mask gives one, and it takes changes.
    struct stat st {};
    // The expected mode is 0600, read-write for the owner only. It keeps nothing of the sample's
    // read-only bits and gives nothing to group or others, which is what a 0077 mask gives a new
    // file.
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Writing and committing proves the copy takes changes, even though the sample it came from
    // was read-only.
    EXPECT_NO_THROW(g_DBConn->exec("insert into GLOS (cGlosName) values ('Mine')"));
    EXPECT_NO_THROW(g_DBConn->commit());
    EXPECT_EQ(glossaries(copy), QStringList({"Sample Glossary", "Mine"}));
}

TEST_F(MainWindowTest, MissingMostRecentDatabaseFallsBackOnAnExistingSampleCopyWithoutCopying) {
    // Two samples with different contents. The one that is expected to open shows whether the
    // existing copy was kept or overwritten.
    makeDatabase("resources/Sample.gsvn2", "Fresh Sample");
    makeDatabase("Documents/Sample.gsvn2", "My Edited Sample");
    // Slot 1 names a file that does not exist, so start-up has no recent database to open and
    // falls back on the sample.
    REG_WriteOpenedDB(1, path("deleted.gsvn2"));
    REG_WriteShowWhatsNew(false);
    makeMain();
    prompter.answer(prompts::Ok);
    startAndWait();
    EXPECT_EQ(prompter.messages(), QStringList({kFirstStartText}));
    EXPECT_EQ(g_PathAndDB, SysInfo.DocumentsDir + "Sample.gsvn2");
    // The copy's own glossary, not "Fresh Sample", shows the existing copy was opened without
    // copying over it.
    EXPECT_EQ(glossaries(g_PathAndDB), QStringList({"My Edited Sample"}));
}

TEST_F(MainWindowTest, StartupOpensTheDroppedFileThenTheArgumentThenTheMostRecent) {
    const QString a = makeDatabase("a.gsvn2");
    const QString b = makeDatabase("b.gsvn2");
    const QString recent = makeDatabase("recent.gsvn2");
    const QString kept = QDir::currentPath();
    // Switching the current folder into the temporary folder lets the relative argument "b.gsvn2"
    // resolve as a terminal would give it. The original folder is restored after the loop.
    QDir::setCurrent(dir.path());
    // The rows run in precedence order: a file argument, a relative argument, an option followed
    // by a file, a drop that beats an argument, and the most recent database when nothing else is
    // given.
    const struct {
        QString dropped;
        QStringList arguments;
        QString expected;
    } cases[] = {
        {"", {a}, a},
        {"", {"b.gsvn2"}, b},                 // relative to the current folder, as a terminal gives it
        {"", {"--verbose", "./a.gsvn2"}, a},  // options are no files
        {b, {a}, b},                          // dropped before the window showed
        {"", {}, recent},
    };
    for (const auto& c : cases) {
        REG_WriteShowWhatsNew(false);
        // Rewritten on each pass, because each opening may reorder the stored list.
        REG_WriteOpenedDB(1, recent);
        makeMain();
        main->CommandLineArguments = c.arguments;
        // Dropped after the window is made but before it shows. The drop is only remembered, and
        // start-up later prefers it over the arguments.
        if (!c.dropped.isEmpty()) main->FormDropFiles({c.dropped});
        EXPECT_TRUE(g_PathAndDB.isEmpty()) << "a drop before the start-up is only kept";
        startAndWait();
        EXPECT_EQ(g_PathAndDB, c.expected) << c.arguments.join(",").toStdString();
        EXPECT_EQ(main->windowTitle(), "glossavan - " + QFileInfo(c.expected).fileName());
        // The window is destroyed and the database closed before the next case, so each start
        // begins with nothing open.
        main.reset();
        CloseCurrentDB();
    }
    QDir::setCurrent(kept);
    EXPECT_TRUE(prompter.seen().empty());
}

TEST_F(MainWindowTest, FailedStartupOpeningLeavesNoDatabaseAndLaterDropsStillOpen) {
    // 4096 bytes of 'x' are not an SQLite file, so opening it fails inside start-up.
    const QString junk = path("junk.gsvn2");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const QString good = makeDatabase("good.gsvn2");
    REG_WriteShowWhatsNew(true);  // not reached: the sequence ends at the failed opening
    makeMain();
    main->CommandLineArguments = {junk};
    // A single Ok answers the "Problem Opening Database" error. Any further prompt would be
    // unscripted.
    prompter.answer(prompts::Ok);
    startAndWait();
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages()[0].startsWith("Problem Opening Database '" + junk + "'."));
    EXPECT_TRUE(g_PathAndDB.isEmpty());
    EXPECT_EQ(main->windowTitle(), "glossavan");
    EXPECT_FALSE(main->DatabaseCommandsEnabled());

    // A real drag-enter and drop pair of events. Only the file's URL is carried, as a file manager
    // would send it.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(good)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(main.get(), &enter);
    // Accepting the drag-enter is what lets the drop event follow.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(main.get(), &drop);
    // Nothing is open after the failed start, so the drop opens the file directly, with no tab
    // guard question.
    EXPECT_EQ(main->DroppedFile, good);
    EXPECT_EQ(g_PathAndDB, good);
}

// A handed-over file that is gone: said so, then the open dialog. The backup
// warning goes by the name asked for, not by the file finally opened.
TEST_F(MainWindowTest, AHandedOverFileThatIsGoneIsSaidThenTheOpenDialogComes) {
    const QString other = makeDatabase("other.gsvn2");
    const QString warning =
        "You Have Opened Up A Backup Database.  If You Want To Use This Database, You Should Choose 'Database Save "
        "As...' Off Of The File Menu And Save It As Something Else.";
    // Three cases. In the first, the open dialog is cancelled (nullopt). In the second, another
    // file is chosen. In the third, the name asked for looks like a backup, so the backup warning
    // follows the choice.
    const struct {
        QString argument;
        std::optional<QString> chosen;
        QStringList messages;
    } cases[] = {
        {path("gone.gsvn2"), std::nullopt, {}},
        {path("gone.gsvn2"), other, {}},
        {path("Gone_gsvn_backup_20200101_080000.gsvn2"), other, {warning}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        REG_WriteShowWhatsNew(false);
        makeMain();
        main->CommandLineArguments = {c.argument};
        // Cleared each pass, because the fixture's prompter lives across all iterations of the
        // loop.
        prompter.clearSeen();
        // Ok answers the not-found error, then the file answer either picks a file or, with
        // nullopt, cancels the open dialog.
        prompter.answer(prompts::Ok).answerFile(c.chosen);
        // One extra Ok for each warning the case expects after the opening.
        for (int i = 0; i < c.messages.size(); ++i) prompter.answer(prompts::Ok);
        startAndWait();
        // The not-found error and the open dialog, plus one entry for each extra message. The
        // third case therefore expects three.
        ASSERT_EQ(prompter.seen().size(), 2u + c.messages.size());
        EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Error);
        EXPECT_EQ(prompter.seen()[1].kind, PromptRecord::OpenFile);
        EXPECT_EQ(prompter.seen()[1].dlg.title, "Select Database To Open");
        EXPECT_EQ(prompter.messages(), QStringList({"The File '" + c.argument + "' Was Not Found."}) + c.messages);
        EXPECT_EQ(g_PathAndDB, c.chosen.value_or(QString()));
        EXPECT_EQ(main->windowTitle(), c.chosen ? "glossavan - other.gsvn2" : "glossavan");
        EXPECT_EQ(main->DatabaseCommandsEnabled(), c.chosen.has_value());
        main.reset();
        CloseCurrentDB();
    }
}

// After the start-up, a dropped file and a Recent Databases item both ask to close the tabs first.
TEST_F(MainWindowTest, ALaterDropOrRecentItemAsksToCloseTheTabsFirst) {
    const QString first = makeDatabase("first.gsvn2");
    const QString second = makeDatabase("second.gsvn2");
    const struct {
        const char* way;
        std::function<void(TfrmMain&)> open;
    } ways[] = {
        {"drop", [&](TfrmMain& m) { m.FormDropFiles({second}); }},
        {"recent", [](TfrmMain& m) { m.miFileRecentDatabases->actions().at(0)->trigger(); }},
    };
    for (const auto& w : ways) {
        for (const prompts::Button answer : {prompts::No, prompts::Yes}) {
            SCOPED_TRACE(std::string(w.way) + (answer == prompts::Yes ? " Yes" : " No"));
            // Only slot 1 is filled. Starting on first puts first at the head of the list, and the
            // expected item "1. " shows that second then stands at index 1 of the zero-based list.
            for (int i = 1; i <= 5; ++i) REG_WriteOpenedDB(i, i == 1 ? second : QString());
            startWith(first);  // second stands next in the list
            ASSERT_EQ(recentItems(), QStringList({"1. " + second}));
            // A QPointer becomes null once the probe is destroyed, so the test can tell whether
            // the guard closed the tab.
            QPointer<TfrmTabProbe> tab(addTab(true));
            prompter.clearSeen();
            // Yes closes every tab and opens second. No leaves the tab and the database untouched.
            prompter.answer(answer);
            w.open(*main);
            EXPECT_EQ(prompter.messages(), QStringList({kOpenGuard + "\r\rClose All Opened Windows?"}));
            EXPECT_EQ(tab.isNull(), answer == prompts::Yes);
            EXPECT_EQ(g_PathAndDB, answer == prompts::Yes ? second : first);
            main.reset();
            CloseCurrentDB();
        }
    }
}

TEST_F(MainWindowTest, ADamagedGeometryPreferenceIsReportedAndTheWindowIsStillBuilt) {
    // "wide" does not convert to a number, so reading the window's width fails.
    prefs.store().setValue("\\Forms-frmMain Width", "wide");
    makeMain();
    // The warning names the key in quotes, and taking the warning clears it, so later tests do not
    // see it.
    EXPECT_TRUE(TakePreferenceStoreWarning().contains("\"\\Forms-frmMain Width\""));
    EXPECT_EQ(main->windowTitle(), "glossavan");
    EXPECT_EQ(main->miUtilitiesConfiguration->text(), "Preferences...");
    EXPECT_EQ(main->miFileOpenDatabase->shortcut(), QKeySequence("Ctrl+O"));
    // Menus, shortcuts and both status bar panels exist despite the bad value, which shows the
    // window was built in full.
    EXPECT_EQ(main->StatusBar1->PanelCount(), 2);
}

// A preference that does not convert is told once the window shows, and its
// default serves: three backups kept, not none.
TEST_F(MainWindowTest, ADamagedPreferenceIsToldAtStartAndItsDefaultServes) {
    // Three backups of Terms already exist under the backup naming pattern, each with its own date
    // stamp.
    const QString terms = makeDatabase("Terms.gsvn2");
    for (const char* stamp : {"20240101_000000", "20240102_000000", "20240103_000000"})
        makeDatabase(QStringLiteral("Terms_gsvn_backup_%1.gsvn2").arg(stamp));
    // "three" does not convert, so the stored value is rejected and reported.
    prefs.store().setValue("Database Backups To Keep", "three");
    // Ok answers the report of the damaged preference. It comes once the window shows.
    prompter.answer(prompts::Ok);
    startWith(terms);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages().first().contains("\"Database Backups To Keep\""));
    EXPECT_EQ(Configuration.DatabaseBackupsToKeep, 3);
    // Closing makes a backup of Terms and then trims the backups to the number to keep.
    ASSERT_TRUE(main->close());
    // Still three after a new backup was added, so the trimming used the default of three rather
    // than a zero taken from the bad text.
    EXPECT_EQ(ListDatabaseBackups(terms).size(), 3);
}

// ---- Menus

TEST_F(MainWindowTest, MenusCarryTheirCaptionsShortcutsAndEnabledRules) {
    makeMain();
    struct Item {
        QAction* action;
        QString caption;
        QString shortcut;
        bool needsDatabase;
    };
    // needsDatabase states whether the item is disabled while nothing is open. The first loop
    // checks enabled == !needsDatabase.
    const std::vector<Item> items = {
        {main->miFileOpenDatabase, "&Open Database", "Ctrl+O", false},
        {main->miFileNewDatabase, "&New Database", "Ctrl+N", false},
        {main->miFileDatabaseSaveAs, "Database Save &As...", "", true},
        {main->miFileGlossaryIndex, "&Glossary Index", "Ctrl+Shift+G", true},
        {main->miFileExpressions, "&Expressions", "Ctrl+E", true},
        {main->miFileMultiGlossarySearch, "&Multi Glossary Search", "Ctrl+M", true},
        {main->miFileSearchAndSortConfigurations, "Search And Sort Configurations", "", true},
        {main->miFileDefineFontStyles, "Define Font Styles", "", true},
        {main->miFileExit, "E&xit", "Ctrl+Q", false},
        {main->miUtilitiesCompactDatabaase, "Compact The Database", "", true},
        {main->miUtilitiesImport->menuAction(), "&Import", "", true},
        {main->miUtilitiesImportFromTextFile, "From &Text File", "", true},
        {main->miUtilitiesImportFromExcelFile, "From &Excel File", "", true},
        {main->miUtilitiesExport->menuAction(), "&Export", "", true},
        {main->miUtilitiesExportToTextFile, "To &Text File", "", true},
        {main->miUtilitiesExportToExcel, "To &Excel", "", true},
        {main->miUtilitiesExportToWord, "To &Word", "", true},
        {main->miUtilitiesConfiguration, "Preferences...", "Ctrl+,", false},
        {main->menuGlossavanHelpHelp, "glossavan &Help", "", false},
        {main->miHelpSendEmail, "&Send Email", "", false},
        {main->miHelpCheckForUpdates, "Check For &Updates", "", false},
        {main->miHelpUploadDatabase, "Upload &Database", "", true},
        {main->miHelpNews, "&News", "", false},
        {main->miHelpCheckDatabase, "Check Database", "", true},
        {main->miHelpAbout, "&About", "", false},
    };
    for (const Item& item : items) {
        EXPECT_EQ(item.action->text(), item.caption);
        EXPECT_EQ(item.action->shortcut().toString(), item.shortcut) << item.caption.toStdString();
        EXPECT_EQ(item.action->isEnabled(), !item.needsDatabase) << item.caption.toStdString();
    }
    const struct {
        QToolButton* button;
        QString hint;
        bool needsDatabase;
    } buttons[] = {
        {main->btnExit, "Exit The Application", false},
        {main->btnGlossaryIndex, "Glossary Index", true},
        {main->btnExpressions, "Expressions", true},
        {main->btnMultiGlossarySearch, "Multi Glossary Search", true},
        {main->btnConfiguration, "Preferences...", false},
        {main->btnImportText, "Import From Text", true},
        {main->btnImportExcel, "Import From Excel", true},
        {main->btnExportText, "Export To Text", true},
        {main->btnExportExcel, "Export To Excel", true},
        {main->btnExportWord, "Export To Word", true},
    };
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->toolTip(), b.hint);
        EXPECT_EQ(b.button->isEnabled(), !b.needsDatabase) << b.hint.toStdString();
    }
    // With nothing open and nothing listed, the Recent Databases submenu is disabled. The
    // child-form menu stays hidden until a tab lends it a menu.
    EXPECT_FALSE(main->miFileRecentDatabases->menuAction()->isEnabled());
    EXPECT_FALSE(main->miChildFormMenu->menuAction()->isVisible());
    EXPECT_EQ(main->lblImport->text(), "Import");
    EXPECT_EQ(main->lblExport->text(), "Export");

    // Opening a database must enable every item and button that was disabled before.
    main->Priv_OpenDB(makeDatabase("open.gsvn2"), false);
    for (const Item& item : items) {
        // A hidden item (Define Font Styles) also reads disabled.
        if (item.action->isVisible()) {
            // Visible items only, because an action hidden through its menu also reports itself
            // disabled.
            EXPECT_TRUE(item.action->isEnabled()) << item.caption.toStdString();
        }
    }
    for (const auto& b : buttons) EXPECT_TRUE(b.button->isEnabled()) << b.hint.toStdString();
    // Define Font Styles is shown only while font styles are chosen by language.
    EXPECT_FALSE(main->miFileDefineFontStyles->isVisible());
}

TEST_F(MainWindowTest, ExchangeCommandsRunTheInstalledHandlersAndOtherwiseNothing) {
    makeMain();
    main->Priv_OpenDB(makeDatabase("open.gsvn2"), false);
    const struct {
        TExchangeCommand command;
        QAction* item;
        QToolButton* button;
    } commands[] = {
        {TExchangeCommand::ImportFromTextFile, main->miUtilitiesImportFromTextFile, main->btnImportText},
        {TExchangeCommand::ImportFromExcelFile, main->miUtilitiesImportFromExcelFile, main->btnImportExcel},
        {TExchangeCommand::ExportToTextFile, main->miUtilitiesExportToTextFile, main->btnExportText},
        {TExchangeCommand::ExportToExcel, main->miUtilitiesExportToExcel, main->btnExportExcel},
        {TExchangeCommand::ExportToWord, main->miUtilitiesExportToWord, main->btnExportWord},
        {TExchangeCommand::SendEmail, main->miHelpSendEmail, nullptr},
        {TExchangeCommand::CheckForUpdates, main->miHelpCheckForUpdates, nullptr},
        {TExchangeCommand::UploadDatabase, main->miHelpUploadDatabase, nullptr},
        {TExchangeCommand::News, main->miHelpNews, nullptr},
    };
    for (const auto& c : commands) {
        // No handler is installed yet, so this trigger must do nothing, not even report an error.
        c.item->trigger();  // nothing installed: nothing happens
        int runs = 0;
        // The handler receives the main window. It counts by reference into runs, which is reset
        // for each command.
        SetExchangeCommandHandler(c.command, [&](TfrmMain& m) {
            EXPECT_EQ(&m, main.get());
            ++runs;
        });
        c.item->trigger();
        // Commands that have a tool button must also run the same handler when the button is
        // clicked.
        if (c.button) QTest::mouseClick(c.button, Qt::LeftButton);
        // 2 means the item and the button both ran the handler; 1 means the item alone, for
        // commands without a button.
        EXPECT_EQ(runs, c.button ? 2 : 1) << c.item->text().toStdString();
    }
    // A handler's error is shown like any other command's.
    SetExchangeCommandHandler(TExchangeCommand::News, [](TfrmMain&) { throw std::runtime_error("No news server"); });
    // The handler installed just above throws. The Ok answers the error the window shows for it.
    prompter.answer(prompts::Ok);
    main->miHelpNews->trigger();
    EXPECT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages()[0].contains("No news server"));
    // The handler table outlives the test, so it is emptied for the tests that follow.
    ClearExchangeCommandHandlers();
}

TEST_F(MainWindowTest, HelpOpensTheHelpDocumentOfTheResourcesFolderAndSaysWhenItCannot) {
    makeMain();
    QList<QUrl> opened;
    const os::UrlOpener previous = os::setUrlOpener([&](const QUrl& url) {
        opened << url;
        return os::OpenResult(false, "No Program To Open It Was Found.");
    });
    prompter.answer(prompts::Ok);
    main->menuGlossavanHelpHelp->trigger();
    os::setUrlOpener(previous);
    const QString path = AppInfo.ResourcesPath + "glossavan Help Mac.pdf";
    EXPECT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(path)}));
    ASSERT_EQ(prompter.seen().size(), 1u);
    EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Error);
    // The error joins the document's path and the opener's reason with a single carriage return.
    EXPECT_EQ(prompter.seen()[0].text,
              "Problem Opening The Help Document '" + path + "'.\rNo Program To Open It Was Found.");
}

// ---- Recent Databases

TEST_F(MainWindowTest, RecentDatabasesSkipBlankMissingAndOpenEntriesAndEachItemOpensItsOwnFile) {
    const QString a = makeDatabase("a.gsvn2", "In A");
    const QString c = makeDatabase("c.gsvn2", "In C");
    const QString d = makeDatabase("d.gsvn2", "In D");
    // Entry 2 is blank, entry 3 is missing, and entry 4 is the database about to be open. Only a
    // and d survive, as "0." and "4.".
    const QStringList entries = {a, "  ", path("b-missing.gsvn2"), c, d};
    for (int i = 0; i < 5; ++i) REG_WriteOpenedDB(i + 1, entries[i]);
    makeMain();
    // Marking start-up as done makes a later drop open at once, instead of being kept for
    // start-up.
    main->StartupDone = true;
    main->Priv_OpenDB(c, false);
    // With the index tab closed there is no tab guard question, so the scripted Ok goes to the
    // opening error.
    closeIndex();
    EXPECT_EQ(recentItems(), QStringList({"0. " + a, "4. " + d}));
    EXPECT_TRUE(main->miFileRecentDatabases->menuAction()->isEnabled());

    // An opening that fails goes back to the database that was open, with the
    // list as it was.
    const QString junk = path("junk.gsvn2");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    prompter.answer(prompts::Ok);
    // The junk file cannot be opened. A single Ok answers the error, and the drop returns to c.
    EXPECT_FALSE(prompts::guard([&] { main->FormDropFiles({junk}); }));
    EXPECT_EQ(g_PathAndDB, c);
    EXPECT_EQ(main->windowTitle(), "glossavan - c.gsvn2");
    EXPECT_TRUE(main->DatabaseCommandsEnabled());
    // The stored list is byte for byte what was written, blanks and missing entries included: the
    // failed opening did not record junk.
    EXPECT_EQ(ReadOpenedDBListFromRegistry(), entries);
    ASSERT_EQ(recentItems(), QStringList({"0. " + a, "4. " + d}));

    closeIndex();
    // Item 0 is a. After it opens, a drops out of the menu and c takes its place at index 0.
    main->miFileRecentDatabases->actions().at(0)->trigger();
    EXPECT_EQ(g_PathAndDB, a);
    EXPECT_EQ(glossaries(g_PathAndDB), QStringList({"In A"}));
    EXPECT_EQ(recentItems(), QStringList({"0. " + c, "4. " + d}));
}

// Another program's file: said to be no glossavan database, not left open and
// not listed; the database open before is open again, and a file that is gone
// is said before the open dialog, whose Cancel keeps that database open.
TEST_F(MainWindowTest, AFailedOpeningGoesBackToTheDatabaseOpenBefore) {
    const QString plain = path("plain.gsvn2");
    {
        auto c = sql::Connection::open(plain);
        c->exec("create table OTHER (x Integer)");
        c->commit();
    }
    const QString good = makeDatabase("good.gsvn2", "Good");
    const QString gone = makeDatabase("gone.gsvn2");
    // gone exists until later in the test; older never exists. That leaves gone as the only menu
    // item while good is open.
    const QStringList list = {gone, path("older.gsvn2"), "", "", ""};
    for (int i = 0; i < 5; ++i) REG_WriteOpenedDB(i + 1, list[i]);
    makeMain();
    main->Priv_OpenDB(good, false);
    ASSERT_EQ(recentItems(), QStringList({"0. " + gone}));

    prompter.answer(prompts::Ok);
    // The failed opening must reopen good and leave the stored list and the menu as they were.
    EXPECT_FALSE(prompts::guard([&] { main->Priv_OpenDB(plain, false); }));
    EXPECT_EQ(prompter.messages(),
              QStringList({"The File '" + plain + "' Is Not A glossavan Database.\rno such table: CONFIG"}));
    EXPECT_EQ(g_PathAndDB, good);
    EXPECT_EQ(glossaries(good), QStringList({"Good"}));
    EXPECT_EQ(main->windowTitle(), "glossavan - good.gsvn2");
    EXPECT_TRUE(main->DatabaseCommandsEnabled());
    EXPECT_EQ(ReadOpenedDBListFromRegistry(), list);
    EXPECT_EQ(recentItems(), QStringList({"0. " + gone}));

    // The file of a Recent Databases item vanishes while the menu shows.
    QFile::remove(gone);
    // The index tab is closed so the Recent item goes straight to opening, without the guard
    // question.
    closeIndex();
    prompter.clearSeen();
    // Ok for the not-found error, then nullopt cancels the open dialog. good stays open.
    prompter.answer(prompts::Ok).answerFile(std::nullopt);
    main->miFileRecentDatabases->actions().at(0)->trigger();
    EXPECT_EQ(prompter.messages(), QStringList({"The File '" + gone + "' Was Not Found."}));
    EXPECT_EQ(prompter.seen()[1].kind, PromptRecord::OpenFile);
    EXPECT_EQ(g_PathAndDB, good);
    EXPECT_EQ(main->windowTitle(), "glossavan - good.gsvn2");
    EXPECT_EQ(ReadOpenedDBListFromRegistry(), list);
}

TEST_F(MainWindowTest, OpeningABackupWarnsAfterOpeningIt) {
    // Upper-case "GSVN_Backup" here, lower case elsewhere: a backup is recognised whatever the
    // case of the marker.
    const QString backup = makeDatabase("Terms_GSVN_Backup_20200216_215833.gsvn2");
    makeMain();
    prompter.answer(prompts::Ok);
    main->Priv_OpenDB(backup, false);
    EXPECT_EQ(g_PathAndDB, backup);
    ASSERT_EQ(prompter.seen().size(), 1u);
    EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Warning);
    EXPECT_EQ(prompter.seen()[0].text,
              "You Have Opened Up A Backup Database.  If You Want To Use This Database, You Should Choose 'Database "
              "Save As...' Off Of The File Menu And Save It As Something Else.");
}

TEST_F(MainWindowTest, AFolderNamedLikeABackupIsNoBackup) {
    // Only the folder has a backup-like name. The file inside it has a plain name and must open
    // without the warning.
    QDir().mkpath(path("old_gsvn_backup_files"));
    const QString db = makeDatabase("old_gsvn_backup_files/Terms.gsvn2");
    makeMain();
    main->Priv_OpenDB(db, false);  // no warning: the scripted prompter would fail on one
    EXPECT_EQ(g_PathAndDB, db);
}

// ---- Tabs

TEST_F(MainWindowTest, TheActiveTabLendsItsMenuToTheMenuBar) {
    startWith(makeDatabase("tabs.gsvn2"));
    // Opening a database docks the glossary index. Closing it makes the probe the first and only
    // tab.
    closeIndex();
    TfrmTabProbe* grid = addTab(true);
    EXPECT_EQ(main->PageControl1->count(), 1);
    EXPECT_EQ(main->PageControl1->tabText(0), "Grid Probe");
    EXPECT_TRUE(main->miChildFormMenu->menuAction()->isVisible());
    EXPECT_EQ(main->miChildFormMenu->title(), "&Probe");
    ASSERT_EQ(main->miChildFormMenu->actions().size(), 1);
    main->miChildFormMenu->actions().at(0)->trigger();
    EXPECT_EQ(grid->doIts, 1);

    // The news probe has no menu, so making it current hides the child-form menu.
    TfrmTabProbe* news = addTab(false);
    EXPECT_EQ(main->PageControl1->currentIndex(), 1);
    EXPECT_FALSE(main->miChildFormMenu->menuAction()->isVisible());

    // Setting the current index stands in for the user choosing the tab. The grid's menu comes
    // back.
    main->PageControl1->setCurrentIndex(0);  // the user picks the grid tab
    EXPECT_TRUE(main->miChildFormMenu->menuAction()->isVisible());
    // ShowForm brings an existing tab to the front and reports true. For null it reports false.
    EXPECT_TRUE(main->ShowForm(news));
    EXPECT_EQ(main->PageControl1->currentIndex(), 1);
    EXPECT_FALSE(main->miChildFormMenu->menuAction()->isVisible());
    EXPECT_FALSE(main->ShowForm(nullptr));

    // A title change is picked up as it happens, so the tab text follows the window title.
    grid->setWindowTitle("Grid Probe - Renamed");
    EXPECT_EQ(main->PageControl1->tabText(0), "Grid Probe - Renamed");

    // A closed tab window takes its tab and its menu with it.
    main->PageControl1->setCurrentIndex(0);
    // The close frees the probe only later, from the event loop, hence the wait on a QPointer
    // rather than an immediate check.
    QPointer<TfrmTabProbe> gone(grid);
    ASSERT_TRUE(grid->close());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 2000));
    EXPECT_EQ(main->PageControl1->count(), 1);
    // The menu lent by the closed tab is emptied rather than left pointing into a destroyed
    // window.
    EXPECT_TRUE(main->miChildFormMenu->actions().isEmpty());
    EXPECT_FALSE(main->ShowForm(gone.data()));

    // Escape in a tab does not close the main window.
    QTest::keyClick(news, Qt::Key_Escape);
    // Escape went to the news probe. The main window must stay open whatever the tab does with the
    // key.
    EXPECT_TRUE(main->isVisible());
}

TEST_F(MainWindowTest, TabGuardNoKeepsTheTabsYesDestroysThemBeforeTheDatabaseCloses) {
    const QString first = makeDatabase("first.gsvn2");
    const QString second = makeDatabase("second.gsvn2");
    makeMain();
    main->Priv_OpenDB(first, false);
    closeIndex();
    QStringList openAtDestroy;
    TfrmTabProbe* one = addTab(true);
    TfrmTabProbe* two = addTab(false);
    // Each probe records the open path as it is destroyed. Two entries of first prove both tabs
    // went before first was closed.
    for (TfrmTabProbe* p : {one, two}) p->onDestroy = [&] { openAtDestroy << g_PathAndDB; };
    QPointer<TfrmTabProbe> watchOne(one), watchTwo(two);

    // No keeps both tabs and does not show the open dialog.
    prompter.answer(prompts::No);
    main->miFileOpenDatabase->trigger();
    EXPECT_EQ(prompter.messages(), QStringList({kOpenGuard + "\r\rClose All Opened Windows?"}));
    EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Information);
    EXPECT_EQ(prompter.seen()[0].buttons, prompts::Yes | prompts::No);
    EXPECT_EQ(main->PageControl1->count(), 2);
    EXPECT_EQ(g_PathAndDB, first);

    prompter.clearSeen();
    // Yes closes the tabs, then the file answer picks second in the open dialog.
    prompter.answer(prompts::Yes).answerFile(second);
    main->miFileOpenDatabase->trigger();
    EXPECT_TRUE(watchOne.isNull());
    EXPECT_TRUE(watchTwo.isNull());
    // Only the new database's glossary index.
    EXPECT_EQ(main->TabForms(), std::vector<TfrmBase*>({frmGlossaryIndex}));
    EXPECT_EQ(openAtDestroy, QStringList({first, first}));
    EXPECT_EQ(g_PathAndDB, second);
    ASSERT_EQ(prompter.seen().size(), 2u);
    const prompts::FileDialogSpec& dlg = prompter.seen()[1].dlg;
    EXPECT_EQ(dlg.title, "Select Database To Open");
    // The open dialog starts in the folder of the database that was open, with a trailing slash.
    EXPECT_EQ(dlg.folder, dir.path() + "/");
    EXPECT_EQ(dlg.filters, QStringList({"glossavan Databases (*.gsvn2)"}));
    EXPECT_EQ(dlg.defaultSuffix, "gsvn2");
}

TEST_F(MainWindowTest, TabGuardStopsWhenATabRefusesToClose) {
    const QString first = makeDatabase("first.gsvn2");
    for (const bool busy : {true, false}) {
        makeMain();
        main->Priv_OpenDB(first, false);
        QPointer<TfrmTabProbe> willClose(addTab(true));
        QPointer<TfrmTabProbe> refuses(addTab(true));
        // A busy tab, with its controls disabled, refuses to close without asking. An editing tab
        // asks its own question, which is answered with Cancel.
        if (busy)
            refuses->ToggleControlsEnabled(false);
        else
            refuses->editing = true;
        prompter.answer(prompts::Yes);
        // This second answer is queued only for the editing case, where the probe's own question
        // comes after the guard's Yes.
        if (!busy) prompter.answer(prompts::Cancel);  // its own "Save Changes Prior To Closing?"
        main->miFileNewDatabase->trigger();           // no save dialog follows
        EXPECT_TRUE(willClose.isNull());
        ASSERT_FALSE(refuses.isNull());
        // The tab that could close is gone, but the refusing tab stops the command: the database
        // stays open and no save dialog follows.
        EXPECT_EQ(main->TabForms(), std::vector<TfrmBase*>({refuses.data()}));
        EXPECT_EQ(g_PathAndDB, first);
        EXPECT_EQ(prompter.messages().first(),
                  "You Cannot Create A New Database Until All Other glossavan Windows Are Closed!\r\rClose All "
                  "Opened Windows?");
        prompter.clearSeen();
        // Restored so that the teardown, which closes the window, is not refused by the tab.
        refuses->ToggleControlsEnabled(true);
        refuses->editing = false;
        main.reset();
        CloseCurrentDB();
    }
}

// ---- New, Save As

TEST_F(MainWindowTest, NewDatabaseCreatesAndOpensTheFileWithTheDatabaseExtension) {
    const QString old = makeDatabase("Old.gsvn2", "Old Glossary");
    makeMain();
    main->Priv_OpenDB(old, false);
    closeIndex();
    // An uncommitted change. The check against old further down shows it was committed before the
    // new file replaced the connection.
    g_DBConn->exec("insert into GLOS (cGlosName) values ('Pending')");

    // A name with another extension. The file created and opened is Fresh.gsvn2, because the
    // extension is replaced with the database extension.
    prompter.answerFile(path("Fresh.txt"));
    main->miFileNewDatabase->trigger();
    const QString fresh = path("Fresh.gsvn2");
    EXPECT_EQ(g_PathAndDB, fresh);
    EXPECT_EQ(main->windowTitle(), "glossavan - Fresh.gsvn2");
    // The second status panel is empty after the switch.
    EXPECT_EQ(main->StatusBar1->PanelText(1), "");
    EXPECT_EQ(glossaries(fresh), QStringList());
    EXPECT_EQ(glossaries(old), QStringList({"Old Glossary", "Pending"}));  // committed on the way
    ASSERT_EQ(prompter.seen().size(), 1u);
    EXPECT_EQ(prompter.seen()[0].dlg.title, "Enter Database To Save To");
    // The dialog does not confirm overwriting. For an existing file the command asks its own
    // question, as the next test shows.
    EXPECT_FALSE(prompter.seen()[0].dlg.confirmOverwrite);
    // Creating the file put it first in the list.
    EXPECT_EQ(recentItems(), QStringList({"1. " + old}));
}

TEST_F(MainWindowTest, NewDatabaseOnAnExistingFileAsksDefaultingToNo) {
    const QString terms = makeDatabase("Terms.gsvn2", "Keep Me");
    makeMain();
    // "Terms" with no extension becomes Terms.gsvn2, which exists, so the command asks. No leaves
    // the file alone.
    prompter.answerFile(path("Terms")).answer(prompts::No);
    main->miFileNewDatabase->trigger();
    EXPECT_EQ(prompter.messages(), QStringList({kAlreadyExists}));
    // Entry 0 is the save dialog, and entry 1 is the already-exists question.
    EXPECT_EQ(prompter.seen()[1].type, prompts::MsgType::Confirmation);
    EXPECT_EQ(prompter.seen()[1].defaultButton, prompts::No);
    EXPECT_TRUE(g_PathAndDB.isEmpty());
    EXPECT_EQ(glossaries(terms), QStringList({"Keep Me"}));

    prompter.answerFile(path("Terms")).answer(prompts::Yes);
    main->miFileNewDatabase->trigger();
    EXPECT_EQ(g_PathAndDB, terms);
    // Yes replaced the file with a new, empty database: its glossary is gone, and a new font
    // styles table exists with its full set of rows.
    EXPECT_EQ(glossaries(terms), QStringList());
    auto c = sql::Connection::open(terms);
    EXPECT_EQ(scalar(*c, "select count(*) from FONTSTYLES"), 27);
}

// A journal of the file that is replaced, as a crash in the middle of a change leaves it.
void plantStaleJournal(const QString& file) {
    // The journal is saved under another name first, because ROLLBACK deletes the journal in
    // SQLite's default journal mode.
    const QString saved = file + ".saved-journal";
    sqlite3* db = nullptr;
    // Opened with the raw SQLite API, outside the program's connection class, to control the
    // transaction by hand.
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    // A change larger than the page cache writes pages into the file, and the
    // journal that can undo them is complete on disk.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA cache_size = 2; BEGIN; UPDATE GLOS SET cGlosName = 'Changing'; "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                           "INSERT INTO GLOS (cGlosName) SELECT hex(randomblob(500)) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The journal exists while the transaction is open. It holds the pages needed to undo what was
    // written.
    ASSERT_TRUE(QFile::exists(file + "-journal"));
    ASSERT_TRUE(QFile::copy(file + "-journal", saved));
    // After the rollback the file is unchanged and its journal is gone.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The saved journal is put back beside the file. SQLite treats such a journal as one to play
    // back on the next open, so a copy written over this file must not leave the journal behind.
    ASSERT_TRUE(QFile::rename(saved, file + "-journal"));
}

TEST_F(MainWindowTest, SaveAsCommitsCopiesAndOpensTheCopyLeavingTheOriginal) {
    const QString original = makeDatabase("Original.gsvn2", "First");
    const QString terms = makeDatabase("Terms.gsvn2", "Old Terms");
    // Terms gets a leftover journal before it is replaced by Save As.
    plantStaleJournal(terms);
    makeMain();
    main->Priv_OpenDB(original, false);
    // A pending change on Original. The checks further down show it was committed into both the
    // original and the copy.
    g_DBConn->exec("insert into GLOS (cGlosName) values ('Pending')");

    // The dialog confirmed replacing Terms.gsvn2 itself.
    prompter.answerFile(terms);
    // The dialog answer above is queued before the index closes. Nothing is asked between the two,
    // so the order does not matter.
    closeIndex();
    main->miFileDatabaseSaveAs->trigger();
    EXPECT_EQ(prompter.seen()[0].dlg.title, "Enter Database To Save As");
    // Save As lets the file dialog confirm overwriting, and it offers the open file's name as the
    // default.
    EXPECT_TRUE(prompter.seen()[0].dlg.confirmOverwrite);
    EXPECT_EQ(prompter.seen()[0].dlg.fileName, "Original.gsvn2");
    EXPECT_EQ(g_PathAndDB, terms);
    EXPECT_EQ(main->windowTitle(), "glossavan - Terms.gsvn2");
    // No journal may remain beside the copy. The integrity check below shows no pages of the old
    // Terms were played back into it.
    EXPECT_FALSE(QFile::exists(terms + "-journal"));
    EXPECT_EQ(glossaries(terms), QStringList({"First", "Pending"}));
    {
        auto c = sql::Connection::open(terms);
        EXPECT_EQ(column0(*c, "pragma integrity_check"), QStringList({"ok"}));
    }
    // The original keeps its content, now including the committed pending row.
    EXPECT_EQ(glossaries(original), QStringList({"First", "Pending"}));
    EXPECT_EQ(main->StatusBar1->PanelText(1), "");

    // Onto the open file itself: nothing is lost.
    prompter.answerFile(terms);
    // A second Save As onto the file that is now open. The content must survive being copied onto
    // itself.
    closeIndex();
    main->miFileDatabaseSaveAs->trigger();
    EXPECT_EQ(g_PathAndDB, terms);
    EXPECT_EQ(glossaries(terms), QStringList({"First", "Pending"}));
}

TEST_F(MainWindowTest, SaveAsAsksBeforeReplacingAFileTheDialogDidNotConfirm) {
    const QString original = makeDatabase("Original.gsvn2", "From Original");
    const QString terms = makeDatabase("Terms.gsvn2", "Existing Terms");
    makeMain();
    main->Priv_OpenDB(original, false);

    // Terms.db becomes Terms.gsvn2, which the dialog never confirmed because it was asked about
    // Terms.db. So the command asks, and No keeps Original open.
    prompter.answerFile(path("Terms.db")).answer(prompts::No);
    closeIndex();
    main->miFileDatabaseSaveAs->trigger();
    EXPECT_EQ(prompter.messages(), QStringList({kAlreadyExists}));
    EXPECT_EQ(prompter.seen()[1].defaultButton, prompts::No);
    EXPECT_EQ(g_PathAndDB, original);
    EXPECT_EQ(glossaries(terms), QStringList({"Existing Terms"}));

    // Yes replaces Terms.gsvn2 with a copy of Original and opens it.
    prompter.answerFile(path("Terms.db")).answer(prompts::Yes);
    closeIndex();
    main->miFileDatabaseSaveAs->trigger();
    EXPECT_EQ(g_PathAndDB, terms);
    EXPECT_EQ(glossaries(terms), QStringList({"From Original"}));
}

// The copy is as private as the database, and a link at the chosen name is replaced, not written through.
// The copy is a new file of the user's: the permission bits the user's mask gives one, not the original's.
TEST_F(MainWindowTest, SaveAsCopyIsANewFileOfTheUserAndNeverWritesThroughALink) {
    const QString original = makeDatabase("Original.gsvn2", "Private");
    // The original is owner-only (0600), so a copy that kept the original's mode could not be told
    // apart from a new file.
    ASSERT_TRUE(QFile::setPermissions(original, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim.txt");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not yours");
    }
    const QString copy = path("Copy.gsvn2");
    // The chosen name is a symbolic link to a file in another folder. Writing through the link
    // would change that file.
    ASSERT_TRUE(QFile::link(victim, copy));
    makeMain();
    main->Priv_OpenDB(original, false);

    // A 0027 mask on read-write for everyone gives 0640, which differs from the original's 0600.
    // The expected mode therefore proves the copy is a new file.
    const mode_t umaskBefore = ::umask(0027);
    prompter.answerFile(copy);
    closeIndex();
    main->miFileDatabaseSaveAs->trigger();
    ::umask(umaskBefore);

    EXPECT_EQ(g_PathAndDB, copy);
    EXPECT_EQ(glossaries(copy), QStringList({"Private"}));
    EXPECT_FALSE(QFileInfo(copy).isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    // Only the rwx bits are compared; the higher mode bits are left out.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The link's target still holds its own bytes, so the copy replaced the link instead of
    // writing through it.
    EXPECT_EQ(f.readAll(), "not yours");
}

TEST_F(MainWindowTest, FailedSaveAsCopyIsReportedAndTheOriginalReopened) {
    const QString original = makeDatabase("Original.gsvn2", "From Original");
    // A folder at the chosen path makes the copy fail in a second way, beside a target whose
    // folder does not exist.
    QDir().mkpath(path("Blocked.gsvn2"));  // a folder in the way
    makeMain();
    for (const QString& target : {path("no-such-folder/Copy.gsvn2"), path("Blocked.gsvn2")}) {
        main->Priv_OpenDB(original, false);
        prompter.clearSeen();
        // The file answer picks the target, and Ok answers the error.
        prompter.answerFile(target).answer(prompts::Ok);
        closeIndex();
        main->miFileDatabaseSaveAs->trigger();
        ASSERT_EQ(prompter.messages().size(), 1);
        // The message names both the target and the original, and then gives the copy error's
        // reason after a colon.
        EXPECT_TRUE(prompter.messages()[0].startsWith("Problem Saving Database As '" + target + "'.\r\rThe database '" +
                                                      original + "' cannot be copied to '" + target + "': "))
            << prompter.messages()[0].toStdString();
        EXPECT_EQ(prompter.seen()[1].type, prompts::MsgType::Error);
        EXPECT_EQ(g_PathAndDB, original);
        EXPECT_EQ(main->windowTitle(), "glossavan - Original.gsvn2");
        EXPECT_TRUE(main->DatabaseCommandsEnabled());
    }
}

// ---- Compact, Check Database

TEST_F(MainWindowTest, CompactSizesAreMegabytesRoundedHalfToEven) {
    const struct {
        qint64 bytes;
        double mb;
    } sizes[] = {{1234567, 1.23}, {1000000, 1.00}, {5000, 0.00}, {15000, 0.02}, {25000, 0.02}, {0, 0.00}};
    // One MB is 1,000,000 bytes, rounded to two places with ties to even: 5000 is 0.005 and gives
    // 0.00, 15000 is 0.015 and gives 0.02, and 25000 is 0.025 and also gives 0.02.
    for (const auto& s : sizes) EXPECT_DOUBLE_EQ(TfrmMain::DatabaseSizeInMB(s.bytes), s.mb) << s.bytes;
    // The report prints both sizes with two decimals and the difference as the savings: 1.23 −
    // 1.00 gives 0.23.
    EXPECT_EQ(TfrmMain::CompactReport(1.23, 1.00),
              "Database Compact Complete!\r\rSize Before Compact = 1.23 MB\rSize After Compact = 1.00 MB\r\rSpace "
              "Savings = 0.23 MB");
    EXPECT_EQ(TfrmMain::CompactReport(1234.5, 1234.5),
              "Database Compact Complete!\r\rSize Before Compact = 1234.50 MB\rSize After Compact = 1234.50 MB\r\r"
              "Space Savings = 0.00 MB");
}

TEST_F(MainWindowTest, CompactShrinksTheFileAndReportsBothSizes) {
    const QString file = makeDatabase("Big.gsvn2");
    {
        auto c = sql::Connection::open(file);
        // 4000 rows of a 1000-character string each, about 4 MB. Deleting the rows leaves the
        // pages free, so the file stays large until it is compacted.
        c->exec("create table BULK (t WideChar)");
        c->exec(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 4000) "
            "insert into BULK select printf('%.1000d', i) from n");
        c->commit();
        c->exec("delete from BULK");
        c->commit();
    }
    makeMain();
    main->Priv_OpenDB(file, false);
    const qint64 before = QFileInfo(file).size();
    prompter.answer(prompts::Ok);
    closeIndex();
    main->miUtilitiesCompactDatabaase->trigger();
    const qint64 after = QFileInfo(file).size();
    // After compacting, the file must be less than a tenth of its earlier size.
    EXPECT_LT(after, before / 10);
    EXPECT_EQ(
        prompter.messages(),
        QStringList({TfrmMain::CompactReport(TfrmMain::DatabaseSizeInMB(before), TfrmMain::DatabaseSizeInMB(after))}));
    EXPECT_EQ(g_PathAndDB, file);
    // After compacting, the connection is back in a transaction, as it is after opening. The long
    // operation has ended.
    EXPECT_TRUE(g_DBConn->inTransaction());
    EXPECT_FALSE(TLongOperation::IsBusy());
}

TEST_F(MainWindowTest, CheckDatabaseConfirmsAHealthyFileOrShowsTheReportInTheViewer) {
    // The viewer is owned by the test, and the global frmEditMemo points at it for the duration of
    // the test.
    std::unique_ptr<TfrmEditMemo> memo(CreateForm<TfrmEditMemo>(nullptr));
    frmEditMemo = memo.get();
    makeMain();
    main->Priv_OpenDB(makeDatabase("Healthy.gsvn2"), false);
    prompter.answer(prompts::Ok);
    main->miHelpCheckDatabase->trigger();
    ASSERT_EQ(prompter.seen().size(), 1u);
    EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Confirmation);
    EXPECT_EQ(prompter.seen()[0].buttons, prompts::Ok);
    EXPECT_EQ(prompter.seen()[0].text,
              "No database problems have been found.  If you still suspect a problem with your database, then choose "
              "Upload Database off of the Help menu and someone will contact you after looking into it");

    // A glossary without its expressions table.
    main->Priv_OpenDB(makeDatabase("Broken.gsvn2", "Broken"), false);
    prompter.clearSeen();
    QString shown;
    // The report is shown in the viewer as a modal window. The handler shows it, reads its title
    // and text, checks the copy button, and then closes it with Cancel.
    prompter.answerModal([&](QObject* w) {
        auto* viewer = qobject_cast<TfrmEditMemo*>(w);
        EXPECT_EQ(viewer, memo.get());
        viewer->show();
        shown = viewer->windowTitle() + "|" + viewer->TheMemo->toPlainText();
        EXPECT_TRUE(viewer->btnCopy->isVisible());
        viewer->hide();
        return mrCancel;
    });
    main->miHelpCheckDatabase->trigger();
    EXPECT_TRUE(
        shown.startsWith("Messages|* Glossary \"Broken\" - the underlying expressions table appears to be "
                         "missing."))
        << shown.toStdString();
    // The report carries no trailing newline.
    EXPECT_FALSE(shown.endsWith("\n"));
    // After the report, the viewer is emptied and leaves viewer mode, so its next use as an editor
    // starts clean.
    EXPECT_TRUE(memo->TheMemo->toPlainText().isEmpty());
    EXPECT_FALSE(memo->ViewerMode);
    // The window is destroyed here, while the viewer it used still exists.
    main.reset();
}

// ---- Busy, quitting

TEST_F(MainWindowTest, WhileALongOperationRunsTheWindowStaysAndDatabaseChangesAreDisabled) {
    // A second entry in the list, so the Recent Databases submenu is enabled before the operation
    // starts.
    REG_WriteOpenedDB(1, makeDatabase("Other.gsvn2"));
    const QString file = makeDatabase("Busy.gsvn2");
    startWith(file);
    ASSERT_TRUE(main->miFileRecentDatabases->menuAction()->isEnabled());
    QSignalSpy closed(main.get(), &TfrmMain::Closed);
    {
        TLongOperation::Options options;
        // With no progress window, the operation only marks the program as busy for the scope of
        // this block.
        options.showProgress = false;
        TLongOperation operation(options);
        // Each command that opens, replaces or changes the database file is disabled while the
        // operation lives.
        for (QAction* a : {main->miFileOpenDatabase, main->miFileNewDatabase, main->miFileDatabaseSaveAs,
                           main->miUtilitiesCompactDatabaase, main->miUtilitiesImportFromTextFile,
                           main->miHelpUploadDatabase, main->miFileRecentDatabases->menuAction()})
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        // Commands that only show data, such as Expressions, stay enabled.
        EXPECT_TRUE(main->miFileExpressions->isEnabled());
        // Both close() and Ctrl+Q are refused: the window stays, Closed is not emitted, and the
        // database stays open.
        EXPECT_FALSE(main->close());
        QTest::keyClick(main.get(), Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(g_PathAndDB, file);
    }
    // The end of the scope ends the operation, and the disabled commands come back.
    EXPECT_TRUE(main->miFileOpenDatabase->isEnabled());
    EXPECT_TRUE(main->miFileRecentDatabases->menuAction()->isEnabled());
    EXPECT_TRUE(main->miFileDatabaseSaveAs->isEnabled());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(prompter.seen().empty());
}

TEST_F(MainWindowTest, QuittingCommitsBacksUpAndSavesTheGeometry) {
    const QString file = makeDatabase("Terms.gsvn2", "Committed");
    startWith(file);
    g_DBConn->exec("insert into GLOS (cGlosName) values ('Pending 1')");
    g_DBConn->exec("insert into GLOS (cGlosName) values ('Pending 2')");
    QSignalSpy closed(main.get(), &TfrmMain::Closed);

    // The exit button runs the whole quit: commit, backup and close.
    QTest::mouseClick(main->btnExit, Qt::LeftButton);
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(g_PathAndDB.isEmpty());
    // Both pending rows were committed before the file closed.
    EXPECT_EQ(glossaries(file), QStringList({"Committed", "Pending 1", "Pending 2"}));
    // The single backup holds the committed content, so it was made after the commit.
    const QStringList backups = ListDatabaseBackups(file);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(glossaries(backups[0]), QStringList({"Committed", "Pending 1", "Pending 2"}));
    // The file is still first in the stored list.
    EXPECT_EQ(REG_ReadOpenedDB(1), file);

    main.reset();
    // Checked after the window is destroyed. By then the window's width has been written to the
    // preferences.
    EXPECT_TRUE(prefs.store().values().contains("\\Forms-frmMain Width"));
    EXPECT_TRUE(prompter.seen().empty());
}

// The file dialogs open at the size the user last gave them, also in the next run;
// a stored size too small to use is not taken.
TEST_F(MainWindowTest, TheFileDialogSizeIsKeptFromOneRunToTheNext) {
    makeMain();
    EXPECT_EQ(widgets::QtPrompter::FileDialogSize(), widgets::QtPrompter::kDefaultFileDialogSize);
    // The size is a static value. Destroying the window stores it, and it is then reset, so only
    // the next window's load can bring 1000×640 back.
    widgets::QtPrompter::SetFileDialogSize(QSize(1000, 640));
    main.reset();
    widgets::QtPrompter::SetFileDialogSize(widgets::QtPrompter::kDefaultFileDialogSize);
    makeMain();
    EXPECT_EQ(widgets::QtPrompter::FileDialogSize(), QSize(1000, 640));
    main.reset();
    // A stored width of 20 is too small to use, so it is not taken. The size loaded before stays.
    prefs.store().setValue("\\Forms-frmFileDialog Width", "20");
    makeMain();
    EXPECT_EQ(widgets::QtPrompter::FileDialogSize(), QSize(1000, 640));
    // Restored so later tests start from the default size.
    widgets::QtPrompter::SetFileDialogSize(widgets::QtPrompter::kDefaultFileDialogSize);
}

TEST_F(MainWindowTest, AFailedCommitAtQuitCancelsTheQuitWithoutABackup) {
    const QString file = makeDatabase("Locked.gsvn2");
    // The window is started with a pending insert, while another connection holds a read lock
    // until it commits.
    auto reader = startWithAFailingCommit(file);
    QSignalSpy closed(main.get(), &TfrmMain::Closed);

    // Ok answers the failed-commit error. No answers "Quit anyway?" and keeps the program running.
    prompter.answer(prompts::Ok).answer(prompts::No);
    EXPECT_FALSE(main->close());
    ASSERT_EQ(prompter.messages().size(), 2);
    EXPECT_TRUE(prompter.messages()[0].startsWith("Problem Closing Database '" + file + "'."));
    EXPECT_EQ(prompter.messages()[1], kQuitWithoutChange);
    // Entry 1 is the quit question, and No is its default.
    EXPECT_EQ(prompter.seen()[1].defaultButton, prompts::No);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(g_PathAndDB, file);
    EXPECT_EQ(main->windowTitle(), "glossavan - Locked.gsvn2");
    EXPECT_TRUE(main->DatabaseCommandsEnabled());
    // No backup is made of a file whose changes could not be committed.
    EXPECT_TRUE(ListDatabaseBackups(file).isEmpty());

    // Once the other program lets go, quitting works.
    sqlite3_exec(reader->handle(), "COMMIT", nullptr, nullptr, nullptr);
    // Ending the reader's transaction and closing its connection releases the lock, so the second
    // close commits and backs up.
    reader.reset();
    EXPECT_TRUE(main->close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(g_PathAndDB.isEmpty());
    EXPECT_EQ(ListDatabaseBackups(file).size(), 1);
}

// When the commit keeps failing (a full disk), the user can still leave: the
// change under way is rolled back, no backup is made of the file, and the run
// ends as usual.
TEST_F(MainWindowTest, AFailedCommitAtQuitCanQuitWithoutTheChangeUnderWay) {
    const QString file = makeDatabase("Locked.gsvn2", "Committed");
    // An existing backup. Quitting without the change must leave the backups exactly as they are.
    makeDatabase("Locked_gsvn_backup_20240101_000000.gsvn2");
    auto reader = startWithAFailingCommit(file);
    QSignalSpy closed(main.get(), &TfrmMain::Closed);

    // Yes answers "Quit anyway?": the pending insert is rolled back and the program ends.
    prompter.answer(prompts::Ok).answer(prompts::Yes);
    EXPECT_TRUE(main->close());
    EXPECT_EQ(prompter.messages().size(), 2);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(g_PathAndDB.isEmpty());
    // The global connection is released, not only the path cleared.
    EXPECT_EQ(g_DBConn, nullptr);
    EXPECT_EQ(REG_ReadOpenedDB(1), file);
    sqlite3_exec(reader->handle(), "COMMIT", nullptr, nullptr, nullptr);
    reader.reset();
    // Only the committed glossary is in the file, so the pending row was rolled back.
    EXPECT_EQ(glossaries(file), QStringList({"Committed"}));
    EXPECT_EQ(ListDatabaseBackups(file), QStringList({path("Locked_gsvn_backup_20240101_000000.gsvn2")}));
    main.reset();
    EXPECT_TRUE(prefs.store().values().contains("\\Forms-frmMain Width"));
}

// At quit every tab asks its own question, and Cancel keeps the program running;
// otherwise each tab, with the table object it holds, is gone before the database closes.
TEST_F(MainWindowTest, QuittingAsksEachTabAndDestroysThemBeforeTheDatabaseCloses) {
    const QString file = makeDatabase("Typed.gsvn2");
    auto description = [&] {
        auto c = sql::Connection::open(file);
        // The stored description of one font style, read through a separate connection so only
        // committed values count.
        return column0(*c, "select cDesc from FONTSTYLES where cCode = 'A '").value(0);
    };
    const QString stored = description();
    // Cancel stops the quit. No cancels the typed row and quits. Yes posts the row and quits.
    for (const prompts::Button answer : {prompts::Cancel, prompts::No, prompts::Yes}) {
        SCOPED_TRACE(answer);
        startWith(file);
        TfrmTabProbe* probe = addTab(true);
        // A second tab, without a menu and not editing. It closes without asking, so exactly one
        // question is expected.
        addTab(false);
        probe->table = std::make_unique<TFontStylesTable>();
        ASSERT_TRUE(probe->table->SelectOneFontStyle("A "));
        // The table is put into edit mode and given a new description, which makes an unposted
        // change.
        probe->table->DataSet->edit();
        probe->table->SetValue("cDesc", "Typed");
        probe->editing = true;
        QPointer<TfrmTabProbe> watch(probe);
        QString openAtDestroy = "not destroyed";
        probe->onDestroy = [&] { openAtDestroy = g_PathAndDB; };
        QSignalSpy closed(main.get(), &TfrmMain::Closed);

        prompter.clearSeen();
        // A single answer for the editing probe's save question.
        prompter.answer(answer);
        QTest::mouseClick(main->btnExit, Qt::LeftButton);
        EXPECT_EQ(prompter.messages(), QStringList({kSaveChanges}));
        if (answer == prompts::Cancel) {
            EXPECT_EQ(closed.count(), 0);
            EXPECT_TRUE(main->isVisible());
            ASSERT_FALSE(watch.isNull());
            // After Cancel the row is still being edited, so nothing was posted or thrown away.
            EXPECT_EQ(watch->table->DataSet->state(), sql::DsState::Edit);
            EXPECT_EQ(main->PageControl1->count(), 2);
            EXPECT_EQ(g_PathAndDB, file);
            main.reset();
            // The database is closed by hand, because the window was reset without quitting.
            CloseCurrentDB();
        } else {
            EXPECT_EQ(closed.count(), 1);
            EXPECT_TRUE(watch.isNull());
            EXPECT_EQ(main->PageControl1->count(), 0);
            // The tab was destroyed while the file was still open, so its table went before the
            // connection.
            EXPECT_EQ(openAtDestroy, file);
            EXPECT_TRUE(g_PathAndDB.isEmpty());
            main.reset();
        }
        // Only Yes stores "Typed". Cancel and No leave the stored description.
        EXPECT_EQ(description(), answer == prompts::Yes ? "Typed" : stored);
    }
}

// The backups of a file are trimmed by the user's number to keep, read as the
// program starts: never by the zeros of settings that no database gave.
TEST_F(MainWindowTest, AStartOnAFileThatIsNoGlossavanDatabaseKeepsEveryBackup) {
    const QString z = path("z.gsvn2");
    {
        QFile empty(z);
        // An empty file: start-up finds no CONFIG table in it.
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    const QString zBackup = makeDatabase("z_gsvn_backup_20240101_000000.gsvn2");
    const QString terms = makeDatabase("Terms.gsvn2");
    // Two backups of Terms. With the default of three to keep, quitting adds one and removes none.
    makeDatabase("Terms_gsvn_backup_20240101_000000.gsvn2");
    makeDatabase("Terms_gsvn_backup_20240102_000000.gsvn2");
    for (const bool thenAnother : {false, true}) {
        SCOPED_TRACE(thenAnother ? "then another database" : "quit at once");
        REG_WriteShowWhatsNew(false);
        makeMain();
        // The empty file is handed over as the argument, so start-up tries it first.
        main->CommandLineArguments = {z};
        prompter.clearSeen();
        prompter.answer(prompts::Ok);
        startAndWait();
        EXPECT_EQ(prompter.messages(),
                  QStringList({"The File '" + z + "' Is Not A glossavan Database.\rno such table: CONFIG"}));
        EXPECT_TRUE(g_PathAndDB.isEmpty());
        // In the second pass another database is opened after the failure and before quitting.
        if (thenAnother) main->Priv_OpenDB(terms, false);
        ASSERT_TRUE(main->close());
        // The failed file gets no backup, and its existing backup is kept.
        EXPECT_EQ(ListDatabaseBackups(z), QStringList({zBackup}));
        // The empty file stays empty: the failed opening wrote nothing into it.
        EXPECT_EQ(QFileInfo(z).size(), 0);
        // The failed file was not added to the stored list.
        EXPECT_FALSE(ReadOpenedDBListFromRegistry().contains(z));
        // Three to keep when the user set nothing: the two there and a new one.
        if (thenAnother) {
            EXPECT_EQ(ListDatabaseBackups(terms).size(), 3);
        }
        main.reset();
    }
}

// A database that opens but cannot take changes says why as it opens, not at
// the first change; the user can still read it and save it elsewhere.
TEST_F(MainWindowTest, AReadOnlyFileOrFolderIsSaidAsTheDatabaseOpens) {
    testing_support::WithoutPermissionOverride asAUser;
    QDir().mkpath(path("locked"));
    const QString inLockedFolder = makeDatabase("locked/Shared.gsvn2");
    const QString readOnly = makeDatabase("ReadOnly.gsvn2");
    // Read for everyone, with no write bit anywhere.
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const struct {
        QString file;
        QString locked;  // the file or folder made read-only
        QString message;
    } cases[] = {
        {readOnly, readOnly,
         "The File '" + readOnly +
             "' Is Read-Only: Changes To This Database Cannot Be Saved.\r\rTo Work In It, Choose 'Database Save "
             "As...' Off Of The File Menu And Save It As Something Else."},
        {inLockedFolder, path("locked"),
         "The Folder '" + path("locked") +
             "' Is Not Writable: Changes To The Database 'Shared.gsvn2' Cannot Be Saved.\r\rTo Work In It, Choose "
             "'Database Save As...' Off Of The File Menu And Save It In Another Folder."},
    };
    makeMain();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QFileDevice::Permissions kept = QFile::permissions(c.locked);
        // A folder also gets the owner's execute bit, so its file can still be reached and opened.
        // Only writing is taken away.
        QFile::setPermissions(
            c.locked, readable | (QFileInfo(c.locked).isDir() ? QFileDevice::ExeOwner : QFileDevice::Permissions()));
        prompter.clearSeen();
        prompter.answer(prompts::Ok);
        // The database opens despite the missing write permission. The warning is shown during the
        // opening itself.
        main->Priv_OpenDB(c.file, false);
        EXPECT_EQ(prompter.messages(), QStringList({c.message}));
        EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Warning);
        EXPECT_EQ(g_PathAndDB, c.file);
        EXPECT_TRUE(main->DatabaseCommandsEnabled());
        // What the message foretells.
        EXPECT_ANY_THROW({
            g_DBConn->exec("insert into GLOS (cGlosName) values ('Change')");
            g_DBConn->commit();
        });
        // The database is closed before the permissions are restored, so the next case starts with
        // nothing open.
        main->Priv_CloseCurrentDB();
        // The original permissions are put back, so the temporary folder can be cleaned up.
        QFile::setPermissions(c.locked, kept);
    }
}

// Compacting: the report shows once the operation has ended, with the tool bar's
// database commands all alike.
TEST_F(MainWindowTest, TheCompactReportShowsWithTheCommandsAsUsual) {
    // A scripted prompter that runs a hook each time a message is shown, so the test can look at
    // the window while the report is up.
    struct WatchingPrompter : testing_support::ScriptedPrompter {
        std::function<void()> onMessage;
        prompts::Button message(const QString& text, prompts::MsgType type, prompts::Buttons buttons,
                                prompts::Button defaultButton) override {
            // The hook runs before the scripted answer is given, while the message is still
            // showing.
            if (onMessage) onMessage();
            return ScriptedPrompter::message(text, type, buttons, defaultButton);
        }
    } watching;
    makeMain();
    main->Priv_OpenDB(makeDatabase("Compact.gsvn2"), false);
    QStringList disabled;
    // Collects the tooltip of each database tool button that is disabled when the report shows.
    watching.onMessage = [&] {
        for (QToolButton* b : {main->btnGlossaryIndex, main->btnImportText, main->btnImportExcel, main->btnExportText,
                               main->btnExportExcel, main->btnExportWord})
            if (!b->isEnabled()) disabled << b->toolTip();
    };
    watching.answer(prompts::Ok);
    main->miUtilitiesCompactDatabaase->trigger();
    EXPECT_EQ(watching.messages().size(), 1);
    // None of the buttons was disabled, so the report came after the long operation had ended.
    EXPECT_EQ(disabled, QStringList());
}

// ---- The keyboard in the tabs

// Started on a copy of the sample, the window active as the user finds it.
struct KeyboardTest : MainWindowTest {
    QString sample;

    void start() {
        // An empty path means the sample could not be copied.
        sample = testing_support::copyOfSample(dir.path());
        ASSERT_FALSE(sample.isEmpty()) << "the sample database is not built";
        startWith(sample);
        // Focus goes only to an active window, so the test waits until the window reports itself
        // active.
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        ASSERT_NE(frmGlossaryIndex, nullptr);
    }
    // Keys are always sent to the widget that has the focus at that moment, as a real keyboard's
    // would be.
    static QWidget* keys() { return QApplication::focusWidget(); }
    // Each key goes to whatever has the keyboard when it is pressed.
    static void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        ASSERT_NE(keys(), nullptr);
        QTest::keyClick(keys(), Qt::Key(key), mods);
    }
    static void type(const QString& text) {
        for (const QChar c : text) {
            ASSERT_NE(keys(), nullptr);
            // Each character is sent as its Latin-1 code, so type() suits plain ASCII text. The
            // long-text test sends other letters its own way.
            QTest::keyClick(keys(), c.toLatin1());
        }
    }
    TfrmBase* shownTab() const {
        // The form sits inside the page widget as its direct child, not as the page itself, so it
        // is looked up among the page's children.
        return main->PageControl1->currentWidget()->findChild<TfrmBase*>(QString(), Qt::FindDirectChildrenOnly);
    }
    void clickTab(int index) {
        QTabBar* bar = main->PageControl1->tabBar();
        // A real click on the middle of the tab, so whatever the window does when the user chooses
        // a tab takes place.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
};

TEST_F(KeyboardTest, TheGridOfTheShownTabHasTheKeyboardAndANewRowIsTypedFromItsFirstCell) {
    start();
    TfrmGlossaryIndex* index = frmGlossaryIndex;
    EXPECT_EQ(keys(), index->TheGrid);

    // Return opens the current glossary (the first by name); the new tab's grid has the keyboard.
    press(Qt::Key_Return);
    // The current glossary opens as a new Expressions tab, and that tab becomes current.
    auto* exps = qobject_cast<TfrmExpressions*>(shownTab());
    ASSERT_NE(exps, nullptr);
    EXPECT_EQ(exps->windowTitle(), "Expressions");
    EXPECT_EQ(exps->cmbGlos->currentText(), "Kitchen and Food");
    EXPECT_EQ(keys(), exps->TheGrid);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    // Two presses of Down from the first row give record number 2.
    EXPECT_EQ(exps->TheTable->DataSet->recNo(), 2);

    // Back on the index by its tab, and "+": the typing fills the new row from its first cell.
    clickTab(0);
    EXPECT_EQ(keys(), index->TheGrid);
    // The navigator's insert button starts a new row in the index.
    QTest::mouseClick(index->TheDBNavigator->button(widgets::DBNavigator::nbInsert), Qt::LeftButton);
    EXPECT_EQ(index->TheTable->DataSet->state(), sql::DsState::Insert);
    type("Abc");
    // Tab moves to the next cell of the new row, so "Def" goes into the second column.
    press(Qt::Key_Tab);
    type("Def");
    QTest::mouseClick(index->TheDBNavigator->button(widgets::DBNavigator::nbPost), Qt::LeftButton);
    EXPECT_EQ(index->TheTable->DataSet->state(), sql::DsState::Browse);
    auto file = sql::Connection::open(sample);
    // The new glossary row holds both typed texts, read through a separate connection, so the post
    // also committed.
    EXPECT_EQ(column0(*file, "select cGlosName || '|' || ifnull(cLang1, '') from GLOS where iGlosNum > 4"),
              QStringList({"Abc|Def"}));

    // The setting puts the keyboard in the search text of a new expressions window instead.
    Configuration.HasCursorOnExpressionsOpen = 1;
    // The setting is read when an Expressions window opens, so only the window opened here puts
    // focus in its search text.
    main->btnExpressions->click();
    exps = qobject_cast<TfrmExpressions*>(shownTab());
    ASSERT_NE(exps, nullptr);
    EXPECT_EQ(keys(), exps->edtSearchText);
    clickTab(0);
    EXPECT_EQ(keys(), index->TheGrid);
    // Going back to the third tab returns focus to the search text, which had it before the
    // switch.
    clickTab(2);
    EXPECT_EQ(keys(), exps->edtSearchText);
}

TEST_F(KeyboardTest, CtrlAInATextSelectsItsTextAndOneTabFromTheSearchTextReachesTheGrid) {
    start();
    Configuration.HasCursorOnExpressionsOpen = 1;
    main->btnExpressions->click();
    auto* exps = qobject_cast<TfrmExpressions*>(shownTab());
    ASSERT_NE(exps, nullptr);
    ASSERT_EQ(keys(), exps->edtSearchText);
    // The number of grid columns currently shown.
    const auto shown = [&] { return exps->TheGrid->shownColumns().size(); };
    const qsizetype all = shown();
    // Ctrl+1 hides a column even while the search text has the focus.
    press(Qt::Key_1, Qt::ControlModifier);  // the column commands stay
    ASSERT_EQ(shown(), all - 1);

    type("house");
    // Ctrl+A selects the whole text, so the next typing replaces "house". The column count shows
    // Ctrl+A did not act on the grid.
    press(Qt::Key_A, Qt::ControlModifier);
    type("tree");
    EXPECT_EQ(exps->edtSearchText->text(), "tree");
    EXPECT_EQ(shown(), all - 1);

    // A single Tab goes from the search text straight to the grid.
    press(Qt::Key_Tab);
    EXPECT_EQ(keys(), exps->TheGrid);

    // In a cell editor too; in the grid itself Ctrl+A shows every column.
    press(Qt::Key_I, Qt::ControlModifier);
    type("ab");
    ASSERT_NE(exps->TheGrid->openEditor(), nullptr);
    EXPECT_EQ(keys(), exps->TheGrid->openEditor());
    press(Qt::Key_A, Qt::ControlModifier);
    type("cd");
    auto* editor = qobject_cast<QLineEdit*>(exps->TheGrid->openEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "cd");
    EXPECT_EQ(shown(), all - 1);
    // The editor and the new row are thrown away, so the Ctrl+A that follows acts on the grid
    // itself.
    exps->TheGrid->discardEditor();
    exps->TheTable->DataSet->cancel();
    exps->TheGrid->setFocus();
    // In the grid, Ctrl+A shows the hidden column again.
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(shown(), all);

    // So from the search text of the multi-glossary search.
    main->btnMultiGlossarySearch->click();
    // The multi-glossary search opens as a tab of its own.
    auto* mgs = qobject_cast<TfrmMultiGlossarySearch*>(shownTab());
    ASSERT_NE(mgs, nullptr);
    QTest::mouseClick(mgs->edtSearchText, Qt::LeftButton);
    ASSERT_EQ(keys(), mgs->edtSearchText);
    press(Qt::Key_Tab);
    EXPECT_EQ(keys(), mgs->TheGrid);

    // Tool buttons and tabs are for the mouse: no Tab stop on the way.
    for (QWidget* w : main->findChildren<QWidget*>()) {
        // Only tool buttons and tab bars are checked. Neither may take the focus through Tab.
        if (!qobject_cast<QToolButton*>(w) && !qobject_cast<QTabBar*>(w)) continue;
        EXPECT_FALSE(w->focusPolicy() & Qt::TabFocus) << w->objectName().toStdString();
    }
}

TEST_F(KeyboardTest, AnEscapeThatClosesADropDownListLeavesTheTab) {
    start();
    press(Qt::Key_Return);
    QPointer<TfrmExpressions> exps = qobject_cast<TfrmExpressions*>(shownTab());
    ASSERT_TRUE(exps);
    // The release goes to what has the keyboard once the list is up no more (the offscreen
    // platform does not give the main window back its activation when a pop-up closes).
    const auto release = [this] {
        // Activation is put back by hand before the release, because the popup's closing does not
        // give it back on this platform.
        QApplication::setActiveWindow(main.get());
        ASSERT_NE(keys(), nullptr);
        QTest::keyRelease(keys(), Qt::Key_Escape);
    };

    // The press goes to the list that dropped down, the release to the window.
    QTest::mouseClick(exps->cmbGlos, Qt::LeftButton);
    // Clicking the combo box drops its list down as the active popup.
    QWidget* list = QApplication::activePopupWidget();
    ASSERT_NE(list, nullptr);
    // The Escape press goes to the list, or to whatever has the focus inside it, and closes the
    // list.
    QTest::keyPress(list->focusWidget() ? list->focusWidget() : list, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    release();
    QCoreApplication::processEvents();
    ASSERT_TRUE(exps);

    // A press that reaches the window while the list is still down.
    exps->cmbGlos->showPopup();
    // A list opened from code. The press then goes to the widget that has the focus, not to the
    // list.
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    ASSERT_NE(keys(), nullptr);
    // This Escape press reaches the window while the list is still down. Its release comes only
    // after the list is closed.
    QTest::keyPress(keys(), Qt::Key_Escape);
    exps->cmbGlos->hidePopup();
    release();
    QCoreApplication::processEvents();
    ASSERT_TRUE(exps);

    // The window's own Escape closes it when released.
    exps->TheGrid->setFocus();
    // A press and release both inside the tab close it. The closing is deferred, hence the wait.
    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return exps.isNull(); }, 2000));
}

// An Escape closes a tab only when its press came to the tab: after Escape has
// stopped a search, an Escape that closes something over the tab (its press there,
// its release in the tab) leaves the tab open; the tab's own Escape closes it.
TEST_F(KeyboardTest, AnEscapeClosesTheTabOnlyWhenItsPressCameThere) {
    start();
    // The UserPrompts object makes messages appear as real modal windows, which the key helpers
    // below act on.
    testing_support::UserPrompts userPrompts;
    // The Find prompt is owned by the test and published through the global frmFind until the end
    // of the test.
    std::unique_ptr<TfrmFind> find(CreateForm<TfrmFind>(nullptr));
    frmFind = find.get();
    Configuration.HasCursorOnExpressionsOpen = 1;
    struct Case {
        const char* name;
        std::function<void(KeyboardTest&, TfrmExpressions&)> pressElsewhere;  // null: the press comes to the tab
    };
    const Case cases[] = {
        {"Escape on the Find prompt",
         [](KeyboardTest&, TfrmExpressions&) {
             // Escape is queued for the next modal window, and then Ctrl+F opens the Find prompt,
             // which that Escape closes.
             testing_support::pressOnNextModal(Qt::Key_Escape);
             press(Qt::Key_F, Qt::ControlModifier);
             // The pending events are handled here, as the window system would before the next
             // key.
             QCoreApplication::processEvents();  // what the window system does before the next key
         }},
        {"Escape on the glossary drop-down",
         [](KeyboardTest& t, TfrmExpressions& exps) {
             // A click drops the glossary list down, and the Escape press then closes the list.
             QTest::mouseClick(exps.cmbGlos, Qt::LeftButton);
             QWidget* list = QApplication::activePopupWidget();
             ASSERT_NE(list, nullptr);
             QTest::keyPress(list->focusWidget() ? list->focusWidget() : list, Qt::Key_Escape);
             ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
             // The offscreen platform does not give the main window back its activation when a pop-up closes.
             QCoreApplication::processEvents();
             // Activation is given back to the main window by hand after the popup closes.
             QApplication::setActiveWindow(t.main.get());
         }},
        {"Escape (No) on the question before another database opens",
         [](KeyboardTest& t, TfrmExpressions&) {
             testing_support::pressOnNextModal(Qt::Key_Escape);
             // The guard question before opening another database is closed with Escape, which
             // counts as No. Nothing else happens.
             t.main->miFileOpenDatabase->trigger();
             QCoreApplication::processEvents();
         }},
        {"Escape on What's New",
         [](KeyboardTest& t, TfrmExpressions&) {
             // Turned back on so that What's New shows, and Escape then closes it.
             REG_WriteShowWhatsNew(true);
             testing_support::pressOnNextModal(Qt::Key_Escape);
             ShowWhatsNewIfWanted(t.main.get());
             QCoreApplication::processEvents();
         }},
        {"Escape pressed in the tab as a message came up, released and pressed again there",
         [](KeyboardTest&, TfrmExpressions&) {
             // This press comes in the tab. The message opened next takes the release and a new
             // press before it closes.
             QTest::keyPress(keys(), Qt::Key_Escape);
             testing_support::onNextModal([](QWidget*) {
                 QTest::keyRelease(keys(), Qt::Key_Escape);
                 QTest::keyPress(keys(), Qt::Key_Escape);
             });
             // An information message, standing in for any message that comes up during typing.
             prompts::ShowInformation("Import Complete.");
             QCoreApplication::processEvents();
         }},
        {"the tab's own Escape", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Activated again for each case, because some cases leave the activation elsewhere.
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        main->btnExpressions->click();
        QPointer<TfrmExpressions> exps = qobject_cast<TfrmExpressions*>(shownTab());
        ASSERT_TRUE(exps);
        ASSERT_EQ(keys(), exps->edtSearchText);
        type("milk");
        // Return runs the search on "milk", and the Escape after it stops the search without
        // closing the tab.
        press(Qt::Key_Return);
        ASSERT_TRUE(exps->InSearchMode());
        press(Qt::Key_Escape);
        ASSERT_FALSE(exps->InSearchMode());
        ASSERT_EQ(shownTab(), exps.data());

        if (c.pressElsewhere) {
            c.pressElsewhere(*this, *exps);
            // Each case must leave no modal window behind, so the release below goes to the tab.
            ASSERT_EQ(QApplication::activeModalWidget(), nullptr);
        } else {
            ASSERT_NE(keys(), nullptr);
            QTest::keyPress(keys(), Qt::Key_Escape);
        }
        ASSERT_NE(keys(), nullptr);
        // The release reaches the tab in every case. Only a press that came to the tab as well may
        // close it.
        QTest::keyRelease(keys(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        if (c.pressElsewhere) {
            EXPECT_TRUE(exps) << "the tab was closed";
            if (exps) {
                // A tab left open is closed by hand, so each case opens a fresh Expressions tab.
                EXPECT_TRUE(exps->close());
            }
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return exps.isNull(); }, 2000));
    }
    frmFind = nullptr;
}

// Tab and Shift+Tab move between the cells of a grid; Ctrl+Tab and Ctrl+Shift+Tab
// take the keyboard out of it to the window's next and previous controls, from an
// open cell editor too (keeping what was typed).
TEST_F(KeyboardTest, CtrlTabAndCtrlShiftTabLeaveAGridTabAndShiftTabMoveInIt) {
    start();
    press(Qt::Key_Return);
    auto* exps = qobject_cast<TfrmExpressions*>(shownTab());
    ASSERT_NE(exps, nullptr);
    widgets::DBGrid* grid = exps->TheGrid;
    ASSERT_EQ(keys(), grid);
    ASSERT_GE(grid->shownColumns().size(), 2);
    // Column 0 of the first row is the starting point for the Tab moves.
    ASSERT_EQ(grid->selectedIndex(), 0);

    // Inside the grid, Tab moves one cell to the right and Shift+Tab one cell back, and neither
    // changes the row.
    press(Qt::Key_Tab);
    EXPECT_EQ(keys(), grid);
    EXPECT_EQ(grid->selectedIndex(), 1);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(keys(), grid);
    EXPECT_EQ(grid->selectedIndex(), 0);
    EXPECT_EQ(exps->TheTable->DataSet->recNo(), 0);

    // Out to the next control (which one depends on the platform's Tab stops) and back by
    // Shift+Tab; out to the search text (the previous one) and back by Tab.
    const auto outOfTheGrid = [&] { return keys() && keys() != grid && exps->isAncestorOf(keys()); };
    // Ctrl+Tab leaves the grid for another control in the same tab. Which control that is depends
    // on the platform.
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(outOfTheGrid());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(keys(), grid);
    // Ctrl+Shift+Tab goes back to the search text, which comes before the grid.
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(keys(), exps->edtSearchText);
    press(Qt::Key_Tab);
    EXPECT_EQ(keys(), grid);
    EXPECT_EQ(grid->selectedIndex(), 0);
    EXPECT_EQ(exps->TheTable->DataSet->recNo(), 0);

    // From a cell editor: the text typed is kept.
    grid->setFocus();
    press(Qt::Key_I, Qt::ControlModifier);
    type("ab");
    ASSERT_NE(grid->openEditor(), nullptr);
    ASSERT_EQ(keys(), grid->openEditor());
    ASSERT_EQ(exps->TheTable->DataSet->state(), sql::DsState::Insert);
    // Leaving the grid with Ctrl+Tab closes the editor and keeps its text in the row's field.
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(outOfTheGrid());
    EXPECT_EQ(grid->openEditor(), nullptr);
    // The new row is still in insert mode and is cancelled at the end, so nothing is stored.
    EXPECT_EQ(exps->TheTable->DataSet->fieldByName("cExp1").asString(), "ab");
    exps->TheTable->DataSet->cancel();
}

// The keyboard reaches the title menu of the current column: the Menu key and
// Shift+F10 open it, and its items are chosen by their letters.
TEST_F(KeyboardTest, TheMenuKeyAndShiftF10OpenTheTitleMenuOfTheCurrentColumn) {
    start();
    press(Qt::Key_Return);
    auto* exps = qobject_cast<TfrmExpressions*>(shownTab());
    ASSERT_NE(exps, nullptr);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int column;  // shown, from 0
        bool ascending;
    };
    // Qt::Key_unknown: the event an X11 desktop sends for the Menu key besides the key itself.
    for (const Case& c : {Case{Qt::Key_Menu, Qt::NoModifier, 1, true}, Case{Qt::Key_F10, Qt::ShiftModifier, 2, false},
                          Case{Qt::Key_unknown, Qt::NoModifier, 0, false}}) {
        // Each case picks a shown column (counted from 0), opens the menu a different way, and
        // sorts in one direction.
        SCOPED_TRACE(c.column);
        ASSERT_EQ(keys(), exps->TheGrid);
        exps->TheGrid->setSelectedIndex(c.column);
        if (c.key != Qt::Key_unknown) {
            press(c.key, c.mods);
        } else {
            // A keyboard context-menu event sent on its own, as a desktop sends for the Menu key.
            QContextMenuEvent platform(QContextMenuEvent::Keyboard, QPoint(1, 1), keys()->mapToGlobal(QPoint(1, 1)));
            QApplication::sendEvent(keys(), &platform);
        }
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_EQ(menu, exps->menuGridHeaderPopup);
        // HeaderColumn counts from 1, so shown column 1 is reported as 2.
        EXPECT_EQ(exps->HeaderColumn, c.column + 1);
        // Under the title of the column.
        QHeaderView* titles = exps->TheGrid->horizontalHeader();
        const int logical = exps->TheGrid->shownColumns().at(c.column);
        // The menu's left edge lies within one section width of the column title's left edge on
        // screen.
        EXPECT_LE(std::abs(menu->pos().x() -
                           titles->viewport()->mapToGlobal(QPoint(titles->sectionViewportPosition(logical), 0)).x()),
                  titles->sectionSize(logical));
        // Font items too (fonts come from the glossary here).
        EXPECT_TRUE(exps->miColBold->isVisible());
        // S opens the Sort submenu, and A or D then sorts ascending or descending and closes every
        // popup.
        QTest::keyClick(menu, Qt::Key_S);
        QWidget* sort = QApplication::activePopupWidget();
        ASSERT_EQ(sort, exps->miColSort);
        QTest::keyClick(sort, c.ascending ? Qt::Key_A : Qt::Key_D);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // The sort language is the tag of the field shown in that column.
        EXPECT_EQ(exps->SortLanguage, exps->TheTable->DataSet->field(logical).tag);
        EXPECT_EQ(keys(), exps->TheGrid);
    }
    // Elsewhere (a text box, a cell being edited) Shift+F10 opens the control's own
    // menu, as the desktop's Menu key does.
    for (const bool editor : {false, true}) {
        // Shift+F10 is tried in a text box and in an open cell editor.
        SCOPED_TRACE(editor);
        if (editor) {
            exps->TheGrid->setFocus();
            press(Qt::Key_F2);
            ASSERT_NE(exps->TheGrid->openEditor(), nullptr);
        } else {
            exps->edtSearchText->setFocus();
        }
        QWidget* control = keys();
        // Outside the grid's own cells, Shift+F10 opens the control's own context menu, not the
        // column title menu.
        press(Qt::Key_F10, Qt::ShiftModifier);
        auto* own = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own, exps->menuGridHeaderPopup);
        own->close();
        EXPECT_EQ(keys(), control);
    }
    exps->TheTable->DataSet->cancel();
}

// With quick editing off, F2 opens the current cell for editing as a right click on
// its row does; what is typed then is stored.
TEST_F(KeyboardTest, F2EditsTheCurrentCellWithQuickEditingOff) {
    start();
    // The sample starts with quick editing off, and the test depends on that.
    ASSERT_FALSE(REG_ReadGridQuickEditing());
    press(Qt::Key_Return);
    auto* exps = qobject_cast<TfrmExpressions*>(shownTab());
    ASSERT_NE(exps, nullptr);
    sql::Dataset& ds = *exps->TheTable->DataSet;
    press(Qt::Key_Down);
    const qint64 expNo = ds.fieldByName("iExpNum").asInteger();
    // The number and the field name are taken before editing, so the check below reads the same
    // cell from the file.
    const QString field = exps->ShownField(exps->SelectedIndex())->name;
    // With quick editing off, typing alone does not open an editor or start an edit.
    type("x");  // typing alone changes nothing
    EXPECT_EQ(ds.state(), sql::DsState::Browse);
    press(Qt::Key_F2);
    ASSERT_NE(exps->TheGrid->openEditor(), nullptr);
    type("zz new");
    // Return closes the editor. Moving to another row posts the change, and the state goes back to
    // Browse.
    press(Qt::Key_Return);
    press(Qt::Key_Up);
    EXPECT_EQ(ds.state(), sql::DsState::Browse);
    // A separate connection sees the new text, so the change was also committed.
    auto file = sql::Connection::open(sample);
    EXPECT_EQ(
        column0(
            *file,
            QString("select %1 from %2 where iExpNum = %3").arg(field, exps->ExpTable()->GetTableName()).arg(expNo)),
        QStringList({"zz new"}));
}

// In copy mode Shift with the arrow, Page and Ctrl+Home/End keys extends the
// selection of rows from where it started, a clicked row included.
TEST_F(KeyboardTest, ShiftWithTheMovingKeysSelectsRowsInCopyMode) {
    start();
    press(Qt::Key_Return);
    auto* exps = qobject_cast<TfrmExpressions*>(shownTab());
    ASSERT_NE(exps, nullptr);
    widgets::DBGrid* grid = exps->TheGrid;
    // At least 20 rows are needed, so a page of rows does not reach the end of the table.
    const int rows = grid->model()->rowCount();
    ASSERT_GE(rows, 20);
    // The row numbers from `from` to `to`, both included.
    const auto range = [](int from, int to) {
        std::vector<int> r;
        for (int i = from; i <= to; ++i) r.push_back(i);
        return r;
    };
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        const char* name;
        int clickRow;  // -1: no click
        std::vector<Step> steps;
        std::vector<int> selected;
    };
    // Each case starts at the first row after Ctrl+Home. "a page" has no fixed result and is
    // checked by its shape instead.
    const std::vector<Case> cases = {
        {"all", -1, {{Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_End, ctrlShift}}, range(0, rows - 1)},
        {"down and back",
         -1,
         {{Qt::Key_Down, {}}, {Qt::Key_Down, shift}, {Qt::Key_Down, shift}, {Qt::Key_Up, shift}},
         range(1, 2)},
        {"from a clicked row", 3, {{Qt::Key_Down, shift}, {Qt::Key_Down, shift}}, range(3, 5)},
        {"to the top", 4, {{Qt::Key_Home, ctrlShift}}, range(0, 4)},
        {"a page", 0, {{Qt::Key_PageDown, shift}}, {}},
    };
    // Copy mode turns on the row selection these keys extend.
    exps->miGridToggleCopyMode->trigger();
    ASSERT_TRUE(exps->CopyMode());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), grid);
        // Ctrl+Home puts every case at the first row, so the selections start from the same place.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
        if (c.clickRow >= 0) {
            const QRect cell = grid->visualRect(grid->model()->index(c.clickRow, grid->shownColumns().first()));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        }
        for (const Step& s : c.steps) press(s.key, s.mods);
        // The grid's selected rows, in ascending order.
        const std::vector<int> got = SelectedGridRows(*grid);
        if (c.selected.empty()) {
            // As far as a page reaches, and where the keyboard is.
            ASSERT_GT(got.size(), 2u);
            // Shift+PageDown selects rows 0 to N, more than two of them, and the current record is
            // the last row selected.
            EXPECT_EQ(got, range(0, int(got.size()) - 1));
            EXPECT_EQ(exps->TheTable->DataSet->recNo(), got.back());
        } else {
            EXPECT_EQ(got, c.selected);
        }
    }
    // What is selected is what is copied.
    press(Qt::Key_Home, Qt::ControlModifier);
    press(Qt::Key_End, ctrlShift);
    // Copying takes every selected row, all of them here, and ends copy mode.
    exps->miGridCopyExpressionsClick();
    EXPECT_EQ(ACopyExp.ExpressionCount(), rows);
    EXPECT_FALSE(exps->CopyMode());
}

// Ctrl+PageDown and Ctrl+PageUp switch the main tabs wherever the keyboard is;
// Ctrl+Tab moves it on as Tab does and leaves the tab shown.
TEST_F(KeyboardTest, CtrlPageDownAndUpSwitchTheTabsFromAnywhereAndCtrlTabMovesTheKeyboardOn) {
    start();
    press(Qt::Key_Return);
    auto* exps = qobject_cast<TfrmExpressions*>(shownTab());
    ASSERT_NE(exps, nullptr);
    QTabWidget* tabs = main->PageControl1;
    ASSERT_EQ(tabs->count(), 2);
    // The Expressions tab opened by Return is current, at index 1.
    ASSERT_EQ(tabs->currentIndex(), 1);
    struct Case {
        std::function<QWidget*()> where;
        Qt::Key key;
        int tab;
    };
    // Each case puts focus somewhere and expects a tab. PageDown from the last tab wraps round to
    // the first.
    const std::vector<Case> cases = {
        {[&] { return exps->TheGrid; }, Qt::Key_PageUp, 0},
        {[&] { return frmGlossaryIndex->TheGrid; }, Qt::Key_PageDown, 1},
        {[&] { return exps->edtSearchText; }, Qt::Key_PageDown, 0},  // round from the last
        {[&] { return frmGlossaryIndex->TheGrid; }, Qt::Key_PageUp, 1},
        {[&] { return exps->cmbGlos; }, Qt::Key_PageUp, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        // Focus is set directly, and the assertion checks it landed there before the key is sent.
        c.where()->setFocus();
        ASSERT_EQ(keys(), c.where());
        press(c.key, Qt::ControlModifier);
        EXPECT_EQ(tabs->currentIndex(), c.tab);
        // After the switch, the focus is somewhere inside the tab now shown.
        EXPECT_TRUE(keys() && tabs->widget(c.tab)->isAncestorOf(keys()));
    }
    // Ctrl+Tab from a text box or a list (which Tab leaves too).
    main->btnMultiGlossarySearch->click();
    auto* multi = qobject_cast<TfrmMultiGlossarySearch*>(shownTab());
    ASSERT_NE(multi, nullptr);
    // From the search text and from the glossary list, both Ctrl+Tab and Ctrl+Shift+Tab move focus
    // within the same tab.
    for (QWidget* from : std::initializer_list<QWidget*>{exps, multi}) {
        for (const Qt::KeyboardModifiers mods :
             {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
            QWidget* start = from == exps ? static_cast<QWidget*>(exps->edtSearchText) : multi->clbGlossariesToSearch;
            // The page is the form's parent, so indexOf on it finds the form's tab.
            tabs->setCurrentIndex(tabs->indexOf(from->parentWidget()));
            start->setFocus();
            const int tab = tabs->currentIndex();
            // Ctrl+Tab with Shift arrives as Backtab, as a keyboard sends it.
            press(mods & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, mods);
            EXPECT_EQ(tabs->currentIndex(), tab);
            EXPECT_NE(keys(), start);
            EXPECT_TRUE(keys() && from->isAncestorOf(keys()));
        }
    }
}

// The long-text window, as a user types into it: an empty field (a new row's
// NULL, or the blank an empty text is stored as) opens empty, so what is typed is
// stored without a blank before or after it; Tab moves the keyboard on and types no TAB.
TEST_F(KeyboardTest, TheLongTextWindowStoresWhatIsTypedAndTabMovesTheKeyboardOn) {
    start();
    // With this setting on, long text is edited in a window of its own, which the steps below
    // answer.
    REG_WriteEditExpressionsInSeparateWindow(true);
    std::unique_ptr<TfrmEditMemo> memo(CreateForm<TfrmEditMemo>(nullptr));
    // The editor window is owned by the test and published through the global frmEditMemo until
    // the end of the test.
    frmEditMemo = memo.get();
    testing_support::UserPrompts userPrompts;
    press(Qt::Key_Return);
    auto* exps = qobject_cast<TfrmExpressions*>(shownTab());
    ASSERT_NE(exps, nullptr);
    ASSERT_EQ(keys(), exps->TheGrid);

    // One step for each showing of the window, in turn.
    std::deque<std::function<void(TfrmEditMemo&)>> steps;
    // Sets up a handler for the next appearance of the editor window. The handler runs the first
    // step and, while steps remain, sets itself up again for the next appearance.
    std::function<void()> next = [&] {
        testing_support::onNextModal(
            [&](QWidget* w) {
                // A showing that comes when no step is left is ignored.
                if (steps.empty()) return;
                auto step = std::move(steps.front());
                steps.pop_front();
                step(*qobject_cast<TfrmEditMemo*>(w));
                if (!steps.empty()) next();
            },
            "TfrmEditMemo");
    };
    // Typed as the keyboard sends it, letters beyond ASCII too.
    const auto typeText = [](const QString& text) {
        // The key code comes from the upper-case letter and the text from the character itself, so
        // ü reaches the editor as typed text.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, keys(), Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    };
    QStringList shown;  // the text each showing opened on
    const auto typeAndOk = [&](const QString& text) {
        // The text is captured by value, because the step runs later, when the window shows.
        return [&, text](TfrmEditMemo& m) {
            shown << m.TheMemo->toPlainText();
            typeText(text);
            QTest::keyClick(keys(), Qt::Key_Return);
        };
    };
    const auto cancel = [&](TfrmEditMemo& m) {
        shown << m.TheMemo->toPlainText();
        QTest::keyClick(keys(), Qt::Key_Escape);
    };
    // The new row is found by its text and read through a separate connection. The four columns
    // are joined with '|'.
    const auto stored = [&] {
        auto file = sql::Connection::open(sample);
        return column0(*file,
                       "select cExp1 || '|' || cSort1 || '|' || cExp2 || '|' || cExp3 from EXP2 where cExp1 like "
                       "'%bung%'");
    };

    // A new row: the first language typed, Tab and back, OK; the second left empty, OK; the third cancelled.
    QPointer<QWidget> afterTab;
    QString textAtTab;
    steps.push_back([&](TfrmEditMemo& m) {
        shown << m.TheMemo->toPlainText();
        // The editor's text has the focus when the window opens.
        ASSERT_EQ(keys(), m.TheMemo);
        // The tab's rows are read again a moment after it was shown: here, while the window is open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !exps->tempTimer->isActive(); }));
        typeText(QStringLiteral("übung"));
        // Tab moves the focus to another control of the editor window and types nothing. Shift+Tab
        // brings it back.
        QTest::keyClick(keys(), Qt::Key_Tab);
        afterTab = keys();
        textAtTab = m.TheMemo->toPlainText();
        QTest::keyClick(keys(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(keys(), Qt::Key_Return);
    });
    steps.push_back(typeAndOk(QString()));
    steps.push_back(cancel);
    next();
    press(Qt::Key_I, Qt::ControlModifier);
    // Waits until every step has run and the tab is no longer editing long text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.empty() && !exps->MemoEditing; }, 5000));
    // All three showings opened with empty text.
    EXPECT_EQ(shown, QStringList({"", "", ""}));
    EXPECT_EQ(textAtTab, "übung");
    EXPECT_TRUE(afterTab && afterTab != memo->TheMemo && memo->isAncestorOf(afterTab));
    QTest::mouseClick(exps->TheDBNavigator->button(widgets::DBNavigator::nbPost), Qt::LeftButton);
    // The sort column holds UBUNG for übung, and the two languages left empty are stored as a
    // single blank each.
    EXPECT_EQ(stored(), QStringList({"übung|UBUNG| | "}));

    // The stored blank of the second language opens empty too: what is typed is all that is kept.
    shown.clear();
    // The stored blank of the second language is replaced by exactly what is typed.
    steps.push_back(typeAndOk("Übung"));
    steps.push_back(cancel);
    next();
    // Column 1 is the second language. A right click on its cell opens the editor, as F2 does.
    exps->TheGrid->setSelectedIndex(1);
    const QModelIndex cell = exps->TheGrid->currentIndex();
    QTest::mouseClick(exps->TheGrid->viewport(), Qt::RightButton, {}, exps->TheGrid->visualRect(cell).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.empty() && !exps->MemoEditing; }, 5000));
    EXPECT_EQ(shown, QStringList({"", ""}));
    QTest::mouseClick(exps->TheDBNavigator->button(widgets::DBNavigator::nbPost), Qt::LeftButton);
    EXPECT_EQ(stored(), QStringList({"übung|UBUNG|Übung| "}));
    // The global is cleared while the test still owns the editor window.
    frmEditMemo = nullptr;
}

TEST_F(KeyboardTest, EscapeStopsAMultiGlossarySearch) {
    start();
    main->btnMultiGlossarySearch->click();
    auto* mgs = qobject_cast<TfrmMultiGlossarySearch*>(shownTab());
    ASSERT_NE(mgs, nullptr);
    QTest::mouseClick(mgs->edtSearchText, Qt::LeftButton);
    type("e");
    press(Qt::Key_Return);
    // The number of rows the full search on "e" found. It is compared after the search that Escape
    // stops.
    const int all = mgs->TheTable->DataSet->recordCount();
    ASSERT_GT(all, 2);

    // Escape goes to whatever has the keyboard while the search runs.
    bool pressed = false;
    // Runs from the event loop during the second search. It records whether any widget had the
    // focus to receive the Escape.
    QTimer::singleShot(0, mgs, [&] {
        pressed = keys() != nullptr;
        if (pressed) QTest::keyClick(keys(), Qt::Key_Escape);
    });
    // Return runs the search again, and the Escape queued above stops it partway.
    press(Qt::Key_Return);
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(mgs->InSearchMode());
    // Fewer rows than the full search found, so the search stopped early.
    EXPECT_LT(mgs->TheTable->DataSet->recordCount(), all);
    EXPECT_EQ(keys(), mgs->edtSearchText);
    EXPECT_EQ(shownTab(), mgs);  // stopped, not closed
}

TEST_F(KeyboardTest, TheIndexCountsTheExpressionsAddedMeanwhileWhenItsTabIsChosen) {
    start();
    TfrmGlossaryIndex* index = frmGlossaryIndex;
    // The sample's expression count as the index shows it at start.
    ASSERT_EQ(index->lblExpressionCount->text(), "34");
    press(Qt::Key_Return);
    auto* exps = qobject_cast<TfrmExpressions*>(shownTab());
    ASSERT_NE(exps, nullptr);
    QTest::mouseClick(exps->TheDBNavigator->button(widgets::DBNavigator::nbInsert), Qt::LeftButton);
    type("zebra");
    QTest::mouseClick(exps->TheDBNavigator->button(widgets::DBNavigator::nbPost), Qt::LeftButton);
    ASSERT_EQ(exps->TheTable->DataSet->state(), sql::DsState::Browse);
    clickTab(0);
    // Choosing the index tab updates its count with the expression added meanwhile: 34 becomes 35.
    EXPECT_EQ(index->lblExpressionCount->text(), "35");
}

}  // namespace
