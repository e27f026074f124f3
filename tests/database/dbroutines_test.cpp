/*
 * Exercises the database routines on real files in a temporary folder, with the preferences held
 * in memory. The tests cover the recent-files list, opening with its settings and sort rules,
 * refusing files that are not openable or lack the program's tables, committing at close,
 * discarding, compaction, a posted row outliving a killed process, and the start and end of the
 * run. makeDatabase builds a complete file and closes it, and the fixture resets the globals
 * around each test. ScriptedPrompter answers and records each message, so error paths run without
 * windows. Lock conflicts come from a second connection holding a read transaction, with a short
 * busy timeout on the first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "database/dbroutines.h"
#include "database/killedchild.h"
#include "database/prefsutil.h"
#include "database/regprefs.h"
#include "database/tconfigtable.h"
#include "database/tfontstylestable.h"
#include "database/tglostable.h"
#include "database/tsortconftable.h"
#include "support/prefsfixture.h"
#include "support/scriptedprompter.h"
#include "support/tempdb.h"

using testing_support::column0;
using testing_support::MemoryPreferences;
using testing_support::scalar;
using testing_support::ScriptedPrompter;

namespace {

// Names the database file for the child test; without it the child skips, so running that test
// alone does nothing.
const char* kCrashDbVariable = "GLOSSAVAN_CRASH_TEST_DB";

// A database file with every table this library creates: settings, rules, font styles, glossaries.
void makeDatabase(const QString& path, int gridFontSize = 0) {
    // Closing the new file writes it to a recent list, and that list belongs to scratch, which
    // goes away when makeDatabase returns.
    MemoryPreferences scratch;  // leaves the test's own store untouched
    // true creates the file: the open loads neither settings nor rules.
    OpenDB(path, true);
    TConfigTable config;
    config.CreateTable();
    // 0 keeps the configuration as CreateTable left it. Any other size is saved together with the
    // default expression column width and row height from their bounds.
    if (gridFontSize) {
        Configuration = TConfigRec{};
        Configuration.DefaultGridFontSize = gridFontSize;
        Configuration.DefaultExpressionColWidth = kExpressionColWidthBounds.Default;
        Configuration.DefaultExpressionRowHeight = kExpressionRowHeightBounds.Default;
        config.SaveConfigRecord();
    }
    TSortConfTable rules;
    rules.CreateTable();
    rules.PopulateTableWithDefaults();
    { TFontStylesTable styles; }
    TGlosTable glossaries;
    glossaries.CreateTable();
    CloseCurrentDB();
}

struct DbRoutinesTest : ::testing::Test {
    // Configuration and aSortConf are process-wide. Both are reset before and after each test. The
    // destructor also drops the connection and the path, in case a test left a database open or
    // stopped midway.
    DbRoutinesTest() {
        Configuration = TConfigRec{};
        aSortConf.clear();
    }
    ~DbRoutinesTest() override {
        g_DBConn.reset();
        g_PathAndDB.clear();
        aSortConf.clear();
        Configuration = TConfigRec{};
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    QStringList recent() const { return ReadOpenedDBListFromRegistry(); }

    // A fresh folder per test, removed with the fixture.
    QTemporaryDir dir;
    MemoryPreferences prefs;
};

TEST_F(DbRoutinesTest, RecentListKeepsFiveNewestFirst) {
    // An empty store still reads as five entries, each empty.
    EXPECT_EQ(recent(), QStringList({"", "", "", "", ""}));

    SaveOpendDBToRegistry("/d/a.gsvn2");
    EXPECT_EQ(recent(), QStringList({"/d/a.gsvn2", "", "", "", ""}));
    // All five entries are written, the free ones as empty texts.
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(prefs.store().values().contains(QString("Opened Database%1").arg(i)));

    SaveOpendDBToRegistry("/d/b.gsvn2");
    SaveOpendDBToRegistry("/d/c.gsvn2");
    SaveOpendDBToRegistry("/d/c.gsvn2");  // already first: nothing moves
    EXPECT_EQ(recent(), QStringList({"/d/c.gsvn2", "/d/b.gsvn2", "/d/a.gsvn2", "", ""}));
    SaveOpendDBToRegistry("/d/A.gsvn2");  // differs only in letter case: another entry
    SaveOpendDBToRegistry("/d/e.gsvn2");
    EXPECT_EQ(recent(), QStringList({"/d/e.gsvn2", "/d/A.gsvn2", "/d/c.gsvn2", "/d/b.gsvn2", "/d/a.gsvn2"}));
    SaveOpendDBToRegistry("/d/f.gsvn2");  // a sixth drops the oldest
    EXPECT_EQ(recent(), QStringList({"/d/f.gsvn2", "/d/e.gsvn2", "/d/A.gsvn2", "/d/c.gsvn2", "/d/b.gsvn2"}));
    SaveOpendDBToRegistry("/d/A.gsvn2");  // entry 3 moves to the top
    EXPECT_EQ(recent(), QStringList({"/d/A.gsvn2", "/d/f.gsvn2", "/d/e.gsvn2", "/d/c.gsvn2", "/d/b.gsvn2"}));
}

TEST_F(DbRoutinesTest, ClosingPutsTheDatabaseOnTopOfTheList) {
    const QString path = file("third.gsvn2");
    makeDatabase(path);
    // The file is entry 3, so closing it must move it to the top and shift entries 1 and 2 down,
    // not add it a second time.
    REG_WriteOpenedDB(1, "/x/one.gsvn2");
    REG_WriteOpenedDB(2, "/x/two.gsvn2");
    REG_WriteOpenedDB(3, path);
    OpenDB(path, false);
    EXPECT_EQ(recent().at(0), "/x/one.gsvn2");  // opening does not touch the list
    CloseCurrentDB();
    EXPECT_EQ(recent(), QStringList({path, "/x/one.gsvn2", "/x/two.gsvn2", "", ""}));
    EXPECT_TRUE(g_PathAndDB.isEmpty());
    EXPECT_EQ(g_DBConn, nullptr);

    // Closing with no database open changes nothing.
    prefs.store().setValue("Opened Database1", "/x/kept.gsvn2");
    CloseCurrentDB();
    EXPECT_EQ(recent().at(0), "/x/kept.gsvn2");
}

TEST_F(DbRoutinesTest, OpeningAnExistingFileLoadsSettingsAndRules) {
    const QString path = file("settings.gsvn2");
    makeDatabase(path, 15);
    OpenDB(path, false);
    EXPECT_EQ(g_PathAndDB, path);
    ASSERT_NE(g_DBConn, nullptr);
    EXPECT_EQ(Configuration.DefaultGridFontSize, 15);
    EXPECT_FALSE(Configuration.PreferencesRead);  // the user's half is read as the program starts
    // 17 is the number of rules makeDatabase stored through PopulateTableWithDefaults.
    EXPECT_EQ(aSortConf.size(), 17u);
    // The loaded rules drive StringToSortString.
    EXPECT_EQ(TSortConfTable::StringToSortString("l'été"), "L ETE");
    // The folder of the opened file is remembered.
    EXPECT_EQ(prefs.store().values().value("Last Database Path"), dir.path());
    CloseCurrentDB();

    // A file being created loads neither.
    Configuration.DefaultGridFontSize = 77;
    aSortConf = {{"x", "y"}};
    OpenDB(file("new.gsvn2"), true);
    EXPECT_EQ(Configuration.DefaultGridFontSize, 77);
    ASSERT_EQ(aSortConf.size(), 1u);
    EXPECT_EQ(aSortConf[0].FromString, "x");
    EXPECT_EQ(g_PathAndDB, file("new.gsvn2"));
}

// A file whose settings, rules or glossaries cannot be read is said to be no
// database of ours, closed as it was found and kept off the recent list.
TEST_F(DbRoutinesTest, FileWithoutSettingsRulesOrGlossariesIsClosedAndNamedNoGlossavanDatabase) {
    // Each case lacks one more table, in the order the open checks them: CONFIG, then SORTCONF,
    // then GLOS. The reason shown is the engine's message for the first table missing.
    const struct {
        const char* name;
        const char* schema;  // null: a file of zero bytes
        QString reason;
    } cases[] = {
        {"empty.gsvn2", nullptr, "no such table: CONFIG"},
        {"other-program.gsvn2", "create table OTHER (x Integer)", "no such table: CONFIG"},
        {"norules.gsvn2", "create table CONFIG (cConfigName WideChar, cConfigValue WideChar, cConfigMemo Text)",
         "no such table: SORTCONF"},
        {"noglossaries.gsvn2",
         "create table CONFIG (cConfigName WideChar, cConfigValue WideChar, cConfigMemo Text);"
         "create table SORTCONF (cFromString WideChar, cToString WideChar)",
         "no such table: GLOS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(c.name);
        {
            // The file is created empty first, so the zero-byte case exists and the schema cases
            // write into it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        if (c.schema) {
            auto conn = sql::Connection::open(path);
            conn->exec(c.schema);
            conn->commit();
        }
        // The bytes are read before the open, so the file can be compared with them afterwards:
        // the failed open leaves the file as it was and leaves no journal.
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray contents = before.readAll();
        REG_WriteOpenedDB(1, "/x/other.gsvn2");

        ScriptedPrompter prompter;
        // Ok answers the one error message; OpenDB then throws SilentAbort, since the problem has
        // already been shown.
        prompter.answer(prompts::Ok);
        EXPECT_THROW(OpenDB(path, false), prompts::SilentAbort);
        EXPECT_EQ(prompter.messages(),
                  QStringList({"The File '" + path + "' Is Not A glossavan Database.\r" + c.reason}));
        EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Error);
        EXPECT_TRUE(g_PathAndDB.isEmpty());
        EXPECT_EQ(g_DBConn, nullptr);
        // A close after the failed open must not put the file on the recent list.
        CloseCurrentDB();
        EXPECT_EQ(recent(), QStringList({"/x/other.gsvn2", "", "", "", ""}));
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), contents);
        EXPECT_FALSE(QFile::exists(path + "-journal"));
    }
}

TEST_F(DbRoutinesTest, PathThatCannotBeOpenedShowsTheProblemAndAbortsSilently) {
    // 4096 bytes of 'x' give a file whose header the engine rejects.
    const QString junk = file("junk.gsvn2");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const QString pipe = file("pipe.gsvn2");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(file("folder")));
    // folder is what Last Database Path should hold afterwards: the parent of each path, even when
    // that folder does not exist.
    const struct {
        QString path;
        QString folder;
        QString engineMessage;
    } cases[] = {
        {file("missing-folder/db.gsvn2"), file("missing-folder"), "unable to open database file"},
        // The connection reads the file's header as it opens: no half-open database.
        {junk, dir.path(), "file is not a database"},
        // Refused by what it is before the engine reads it.
        {pipe, dir.path(), "It is a named pipe, not a file that can be read."},
        {file("folder"), dir.path(), "It is a folder, not a file that can be read."},
        {"/dev/null", "/dev", "It is a device, not a file that can be read."},
    };
    for (const auto& c : cases) {
        ScriptedPrompter prompter;
        prompter.answer(prompts::Ok);
        EXPECT_THROW(OpenDB(c.path, false), prompts::SilentAbort);
        ASSERT_EQ(prompter.seen().size(), 1u);
        EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Error);
        EXPECT_EQ(prompter.seen()[0].text, "Problem Opening Database '" + c.path + "'.\r" + c.engineMessage);
        EXPECT_TRUE(g_PathAndDB.isEmpty());
        EXPECT_EQ(g_DBConn, nullptr);
        EXPECT_EQ(prefs.store().values().value("Last Database Path"), c.folder);
        // Still 0 from the fixture, because nothing was loaded.
        EXPECT_EQ(Configuration.DefaultGridFontSize, 0);
    }
}

TEST_F(DbRoutinesTest, FailedCommitAtCloseKeepsEverythingAsItWas) {
    const QString path = file("locked.gsvn2");
    makeDatabase(path);
    OpenDB(path, false);
    // With a 50 ms busy timeout the lock conflict fails quickly instead of waiting.
    g_DBConn->setBusyTimeout(50);
    // A change made outside any change scope is still waiting for the commit at close.
    g_DBConn->exec("update FONTSTYLES set cDesc = 'Pending' where cCode = 'A '");
    // Another program reads the file and keeps its shared lock.
    auto reader = sql::Connection::open(path);
    // BEGIN and a SELECT in one call leave a read transaction open with its shared lock, so the
    // commit at close cannot write.
    ASSERT_EQ(sqlite3_exec(reader->handle(), "BEGIN; SELECT count(*) FROM FONTSTYLES;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // A close that fails must not add the file to the list.
    REG_WriteOpenedDB(1, "/x/other.gsvn2");
    {
        ScriptedPrompter prompter;
        prompter.answer(prompts::Ok);
        EXPECT_THROW(CloseCurrentDB(), prompts::SilentAbort);
        EXPECT_EQ(prompter.messages(),
                  QStringList({"Problem Closing Database '" + path + "'.\r" + sql::databaseInUseMessage()}));
        EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Error);
    }
    EXPECT_EQ(g_PathAndDB, path);
    ASSERT_NE(g_DBConn, nullptr);
    EXPECT_EQ(recent(), QStringList({"/x/other.gsvn2", "", "", "", ""}));

    // Once the other program lets go, the database keeps working and closes.
    sqlite3_exec(reader->handle(), "COMMIT", nullptr, nullptr, nullptr);
    {
        // A new edit and post after the failed close show that the connection still works; the
        // reader then sees "After".
        TFontStylesTable t;
        ASSERT_TRUE(t.SelectOneFontStyle("A "));
        t.DataSet->edit();
        t.SetValue("cDesc", "After");
        t.DataSet->post();
    }
    CloseCurrentDB();
    EXPECT_TRUE(g_PathAndDB.isEmpty());
    EXPECT_EQ(recent().at(0), path);
    EXPECT_EQ(column0(*reader, "select cDesc from FONTSTYLES where cCode = 'A '"), QStringList({"After"}));
}

// The way out of a quit whose commit keeps failing.
TEST_F(DbRoutinesTest, DiscardingRollsBackTheChangeUnderWayAndListsTheFile) {
    const QString path = file("discard.gsvn2");
    makeDatabase(path);
    OpenDB(path, false);
    // The committed change on A must survive; B's uncommitted change must fall back to its default
    // text.
    g_DBConn->exec("update FONTSTYLES set cDesc = 'Committed' where cCode = 'A '");
    g_DBConn->commit();
    g_DBConn->exec("update FONTSTYLES set cDesc = 'Under way' where cCode = 'B '");
    DiscardCurrentDB();
    EXPECT_TRUE(g_PathAndDB.isEmpty());
    EXPECT_EQ(g_DBConn, nullptr);
    EXPECT_EQ(recent().at(0), path);
    auto c = sql::Connection::open(path);
    EXPECT_EQ(column0(*c, "select cDesc from FONTSTYLES where cCode in ('A ', 'B ') order by cCode"),
              QStringList({"Committed", "Font Style B"}));
    // With nothing open, entry 2 stays empty: the second discard adds nothing.
    DiscardCurrentDB();  // nothing open: nothing happens
    EXPECT_EQ(recent().at(1), "");
}

TEST_F(DbRoutinesTest, CompactionShrinksTheFile) {
    const QString path = file("compact.gsvn2");
    makeDatabase(path);
    OpenDB(path, false);
    {
        sql::ChangeScope scope(*g_DBConn);
        g_DBConn->exec("create table BULK (t WideChar)");
        // 2000 rows of 500-digit texts, about a megabyte. Deleting them leaves free pages that
        // only compaction gives back.
        g_DBConn->exec(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
            "insert into BULK select printf('%.500d', i) from n");
        scope.commit();
    }
    {
        sql::ChangeScope scope(*g_DBConn);
        g_DBConn->exec("delete from BULK");
        scope.commit();
    }
    const qint64 before = QFileInfo(path).size();
    CompactOpenedDatabase();
    const qint64 after = QFileInfo(path).size();
    EXPECT_LT(after, before / 10) << before << " -> " << after;
    // Compaction leaves the connection in a transaction, so later changes are committed at close
    // as usual.
    EXPECT_TRUE(g_DBConn->inTransaction());
    EXPECT_EQ(g_PathAndDB, path);
}

TEST_F(DbRoutinesTest, FailedVacuumStillBeginsANewTransaction) {
    const QString path = file("vacuum.gsvn2");
    makeDatabase(path);
    OpenDB(path, false);
    g_DBConn->setBusyTimeout(50);
    auto reader = sql::Connection::open(path);
    // The reader's shared lock makes the compaction fail with DatabaseError once the 50 ms timeout
    // runs out.
    ASSERT_EQ(sqlite3_exec(reader->handle(), "BEGIN; SELECT count(*) FROM CONFIG;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_THROW(CompactOpenedDatabase(), sql::DatabaseError);
    // A transaction is begun again even after the failure. The post below is committed and visible
    // to the other connection.
    EXPECT_TRUE(g_DBConn->inTransaction());
    sqlite3_exec(reader->handle(), "COMMIT", nullptr, nullptr, nullptr);

    TFontStylesTable t;
    ASSERT_TRUE(t.SelectOneFontStyle("K "));
    t.DataSet->edit();
    t.SetValue("cDesc", "Later post");
    t.DataSet->post();
    EXPECT_EQ(column0(*reader, "select cDesc from FONTSTYLES where cCode = 'K '"), QStringList({"Later post"}));
}

// Run in a child process by the test below: opens the database, posts a row,
// begins another change, says so and waits to be killed.
TEST(CrashChild, DISABLED_PostThenWaitToBeKilled) {
    const QString path = qEnvironmentVariable(kCrashDbVariable);
    if (path.isEmpty()) GTEST_SKIP() << "only run as the child of PostedRowSurvivesAKilledProcess";
    MemoryPreferences prefs;
    OpenDB(path, false);
    TFontStylesTable t;
    ASSERT_TRUE(t.SelectOneFontStyle("B "));
    t.DataSet->edit();
    t.SetValue("cDesc", "Posted before the kill");
    t.DataSet->post();
    // This scope is never committed: the update on C is what the kill must lose.
    sql::ChangeScope underWay(*g_DBConn);
    g_DBConn->exec("update FONTSTYLES set cDesc = 'Under way' where cCode = 'C '");
    // The mark stands on a line of its own and is flushed, so the parent sees it before killing;
    // the loop then waits.
    std::printf("\nCHILD-POSTED\n");
    std::fflush(stdout);
    for (;;) QThread::sleep(1);
}

TEST_F(DbRoutinesTest, PostedRowSurvivesAKilledProcess) {
    const QString path = file("crash.gsvn2");
    makeDatabase(path);
    // Runs the disabled test in a child with the variable set to path, and kills the child once
    // the mark appears.
    testing_support::RunChildAndKillAtMark("CrashChild.DISABLED_PostThenWaitToBeKilled", kCrashDbVariable, path,
                                           "CHILD-POSTED");
    // A fatal failure in the helper means the child produced no file to check.
    if (HasFatalFailure()) return;

    auto c = sql::Connection::open(path);
    // B, posted, survives; C, still under way, is back to its default text, and the integrity
    // check passes.
    EXPECT_EQ(column0(*c, "select cDesc from FONTSTYLES where cCode in ('B ', 'C ') order by cCode"),
              QStringList({"Posted before the kill", "Font Style C"}));
    EXPECT_EQ(column0(*c, "PRAGMA integrity_check"), QStringList({"ok"}));
}

TEST_F(DbRoutinesTest, EndOfRunCommitsAndWritesThePreferences) {
    const QString path = file("end.gsvn2");
    makeDatabase(path);
    // The installed store is set aside and put back at the end, so later tests keep it.
    TCFPreferences* const installed = std::exchange(g_MacPreferences, nullptr);
    InitDatabaseGlobals();  // the user's preference file under GLOSSAVAN_CONFIG_DIR
    ASSERT_NE(g_MacPreferences, nullptr);
    // Read back after the next InitDatabaseGlobals, this shows that DoneDatabaseGlobals wrote the
    // preference file.
    REG_WriteValue("Glossavan Test Marker", "written at the end");
    OpenDB(path, false);
    g_DBConn->exec("update FONTSTYLES set cDesc = 'Last change' where cCode = 'Z '");
    // Commits the pending change on Z, closes the database and clears the globals, as the asserts
    // below check.
    DoneDatabaseGlobals();
    EXPECT_EQ(g_MacPreferences, nullptr);
    EXPECT_EQ(g_DBConn, nullptr);
    EXPECT_TRUE(g_PathAndDB.isEmpty());
    EXPECT_TRUE(aSortConf.empty());
    EXPECT_EQ(Configuration.DefaultGridFontSize, 0);
    auto c = sql::Connection::open(path);
    EXPECT_EQ(column0(*c, "select cDesc from FONTSTYLES where cCode = 'Z '"), QStringList({"Last change"}));

    InitDatabaseGlobals();
    EXPECT_EQ(REG_ReadValue("Glossavan Test Marker", ""), "written at the end");
    DoneDatabaseGlobals();
    g_MacPreferences = installed;
}

}  // namespace

namespace {

TEST_F(DbRoutinesTest, TheCopyBufferIsEmptyAtTheStartOfTheRunAndReleasedAtItsEnd) {
    // Puts one row and a source glossary name in the copy buffer. The ASSERT inside the lambda
    // returns only from the lambda.
    const auto fill = [] {
        TCopyBuffer::Languages langs;
        langs[0] = "English";
        ACopyExp.Start(langs);
        const std::string_view text[] = {"copied"};
        ACopyExp.AppendRow(text);
        CopyFromGlos = "Alpha";
        ASSERT_TRUE(ACopyExp.HoldsExpressions());
    };
    fill();
    // Both InitDatabaseGlobals and DoneDatabaseGlobals must empty the buffer and the glossary
    // name.
    InitDatabaseGlobals();
    EXPECT_EQ(ACopyExp.RowCount(), 0);
    EXPECT_TRUE(CopyFromGlos.isEmpty());
    fill();
    DoneDatabaseGlobals();
    EXPECT_EQ(ACopyExp.RowCount(), 0);
    EXPECT_TRUE(CopyFromGlos.isEmpty());
}

}  // namespace
