/*
 * Tests how TConfigTable moves the global Configuration to and from storage. The settings are
 * split between six named rows in the database's CONFIG table and the user's preference store,
 * held here in memory by MemoryPreferences. LoadConfigRecord reads only the database half, and
 * LoadUserConfigRecord reads the user half. A stored value that is out of bounds or unreadable
 * falls back to its default, and all such values are reported together in one prompter message. A
 * save writes CONFIG rows and preferences together, or writes neither if a row fails. The fixture
 * resets Configuration on both ends, because it is a shared global.
 */
#include <gtest/gtest.h>

#include "database/regprefs.h"
#include "database/tconfigtable.h"
#include "dbfixture.h"
#include "support/prefsfixture.h"
#include "support/scriptedprompter.h"

using testing_support::column0;
using testing_support::MemoryPreferences;
using testing_support::OpenDbFixture;
using testing_support::scalar;

namespace {

// CreateTable makes CONFIG and its unique index CONFIG_1 on the test database, so every test
// starts from an empty table.
struct ConfigTest : ::testing::Test, OpenDbFixture {
    ConfigTest() {
        Configuration = TConfigRec{};
        TConfigTable t;
        t.CreateTable();
    }
    // Configuration outlives the fixture, so it is reset here to keep one test's values out of the
    // next.
    ~ConfigTest() override { Configuration = TConfigRec{}; }
    void load() {
        TConfigTable t;
        t.LoadConfigRecord();
    }
    // A fresh TConfigTable for each call, as for load().
    void save() {
        TConfigTable t;
        t.SaveConfigRecord();
    }
    // "insert or replace" relies on the unique index over cConfigName, so a key never holds two
    // rows. The value is bound as text, as another program might have stored it.
    void put(const QString& key, const QString& value) {
        auto st = conn().prepare("insert or replace into CONFIG (cConfigName, cConfigValue) values (?1, ?2)");
        st->bind(1, key);
        st->bind(2, value);
        st->run();
    }
    // An in-memory preference store that starts empty for each test.
    MemoryPreferences prefs;
};

TEST_F(ConfigTest, EmptyTableAndStoreLoadTheDefaults) {
    load();
    const TConfigRec& c = Configuration;
    // The database's half only: the user's is read on its own, whatever database opens.
    EXPECT_EQ(c.DatabaseBackupsToKeep, 0);
    // The flag is still false here, so LoadConfigRecord did not touch the user's half.
    EXPECT_FALSE(c.PreferencesRead);
    LoadUserConfigRecord();
    EXPECT_TRUE(c.PreferencesRead);
    EXPECT_EQ(c.DefaultGridFontSize, 12);
    EXPECT_EQ(c.DefaultExpressionColWidth, 20);
    EXPECT_EQ(c.DefaultExpressionRowHeight, 1);
    EXPECT_FALSE(c.CheckForDuplicateExpressions);
    EXPECT_EQ(c.MultiGlossarySearchGlosNums, "");
    EXPECT_FALSE(c.ChooseFontStylesByLanguage);
    // The user's part, from an empty preference store.
    EXPECT_FALSE(c.UseLegacyFind);
    EXPECT_EQ(c.CheckForUpdatesFrequency, 30);
    EXPECT_EQ(c.DatabaseBackupsToKeep, 3);
    EXPECT_EQ(c.HasCursorOnExpressionsOpen, 0);
    EXPECT_EQ(c.CheckForNewsFrequency, 7);
    EXPECT_TRUE(c.DoExpCountInGlosIndex);
    EXPECT_FALSE(c.GridQuickEditing);
    EXPECT_FALSE(c.EditExpressionsInSeparateWindow);
    EXPECT_TRUE(c.SearchAsYouTypeInExp);
    // Reading the defaults writes nothing back to the store.
    EXPECT_TRUE(prefs.store().values().isEmpty());
}

// Bounds shown by the cases: font size 7 to 20 (default 12), column width 5 to 50 (default 20),
// row height 1 to 4 (default 1).
TEST_F(ConfigTest, StoredTextsAreReadAsTheLoaderReadsThem) {
    // A number outside the settings window's bounds, or no number, takes its default and is told.
    const struct {
        const char* key;
        const char* stored;
        int expected;  // the integer, or 1/0 for a Boolean
        // The reason expected in the message; null means no message may appear.
        const char* told = nullptr;
    } cases[] = {
        {"Default Grid Font Size", "14", 14},
        {"Default Grid Font Size", "7", 7},
        {"Default Grid Font Size", "20", 20},
        {"Default Grid Font Size", "6", 12, "6 is not between 7 and 20"},
        {"Default Grid Font Size", "21", 12, "21 is not between 7 and 20"},
        {"Default Grid Font Size", "abc", 12, "\"abc\" is not a whole number"},
        {"Default Grid Font Size", "", 12, "\"\" is not a whole number"},
        {"Default Expression Column Width", "-5", 20, "-5 is not between 5 and 50"},
        {"Default Expression Column Width", "2147483647", 20, "2147483647 is not between 5 and 50"},
        {"Default Expression Column Width", "99999999999", 20, "\"99999999999\" is not a whole number"},
        {"Default Expression Column Width", "9x", 20, "\"9x\" is not a whole number"},
        {"Default Expression Column Width", "50", 50},
        {"Default Expression Row Height", "3", 3},
        {"Default Expression Row Height", "0", 1, "0 is not between 1 and 4"},
        {"Default Expression Row Height", "5", 1, "5 is not between 1 and 4"},
        {"Check For Duplicate Expressions", "YES", 1},
        {"Check For Duplicate Expressions", "yes", 1},
        {"Check For Duplicate Expressions", "True", 1},
        {"Check For Duplicate Expressions", "NO", 0},
        {"Check For Duplicate Expressions", "", 0},
        {"Choose Font Styles By Language", "YES", 1},
        {"Choose Font Styles By Language", "yes", 0},
        {"Choose Font Styles By Language", "True", 0},
    };
    // Each case starts from a CONFIG with only its own row and a reset Configuration, so no
    // earlier case can leak into it.
    for (const auto& c : cases) {
        conn().exec("delete from CONFIG");
        put(c.key, c.stored);
        Configuration = TConfigRec{};
        // The prompter answers Ok only when a message is expected, so an unexpected message fails
        // the case.
        testing_support::ScriptedPrompter prompter;
        if (c.told) prompter.answer(prompts::Ok);
        load();
        if (c.told) {
            // Parts are separated by \r. For example, "6" gives the reason "6 is not between 7 and
            // 20" and then "Its default (12) is used.".
            EXPECT_EQ(prompter.messages(), QStringList(QStringLiteral("The setting \"") + c.key +
                                                       "\" of this database cannot be used: " + c.told +
                                                       ".\rIts default (" + QString::number(c.expected) + ") is used."))
                << c.key << " = '" << c.stored << "'";
        }
        const TConfigRec& r = Configuration;
        const QString key = c.key;
        // Picks the field that belongs to the case's key, with Booleans as 1 or 0. "99999999999"
        // is too big for an int and is rejected as not a whole number, while 2147483647 parses and
        // only fails the bounds check. "Check For Duplicate Expressions" accepts YES in any case
        // and also "True", but "Choose Font Styles By Language" accepts only "YES".
        const int got = key == "Default Grid Font Size"            ? r.DefaultGridFontSize
                        : key == "Default Expression Column Width" ? r.DefaultExpressionColWidth
                        : key == "Default Expression Row Height"   ? r.DefaultExpressionRowHeight
                        : key == "Check For Duplicate Expressions" ? int(r.CheckForDuplicateExpressions)
                                                                   : int(r.ChooseFontStylesByLanguage);
        EXPECT_EQ(got, c.expected) << c.key << " = '" << c.stored << "'";
    }
}

// Absurd sizes stored by another program: each takes its default, and the user is told once.
TEST_F(ConfigTest, SettingsOutOfBoundsTakeTheirDefaultsWithOneMessage) {
    put("Default Grid Font Size", "2147483647");
    put("Default Expression Column Width", "2147483647");
    put("Default Expression Row Height", "2");
    put("Check For Duplicate Expressions", "YES");
    testing_support::ScriptedPrompter prompter;
    prompter.answer(prompts::Ok);
    load();
    EXPECT_EQ(Configuration.DefaultGridFontSize, 12);
    EXPECT_EQ(Configuration.DefaultExpressionColWidth, 20);
    // A row height of 2 is within 1 to 4, so it is kept.
    EXPECT_EQ(Configuration.DefaultExpressionRowHeight, 2);
    EXPECT_TRUE(Configuration.CheckForDuplicateExpressions);
    // The two failures are joined by \r\r in key order and shown as one message.
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.messages().first(),
              "The setting \"Default Grid Font Size\" of this database cannot be used: 2147483647 is not between 7 "
              "and 20.\rIts default (12) is used.\r\rThe setting \"Default Expression Column Width\" of this "
              "database cannot be used: 2147483647 is not between 5 and 50.\rIts default (20) is used.");
    // What is stored stays as it is until the settings are saved.
    EXPECT_EQ(scalar(conn(), "select cConfigValue from CONFIG where cConfigName = 'Default Grid Font Size'"),
              2147483647);
}

// A NULL cConfigValue counts as missing: numbers and Booleans take their defaults, and the
// glossary list is overwritten with empty text rather than keeping "stale".
TEST_F(ConfigTest, NullValuesTakeTheDefaults) {
    conn().exec("insert into CONFIG (cConfigName) values ('Default Grid Font Size')");
    conn().exec("insert into CONFIG (cConfigName) values ('Check For Duplicate Expressions')");
    conn().exec("insert into CONFIG (cConfigName) values ('Multi Glossary Search Glos Nums')");
    Configuration.MultiGlossarySearchGlosNums = "stale";
    load();
    EXPECT_EQ(Configuration.DefaultGridFontSize, 12);
    EXPECT_FALSE(Configuration.CheckForDuplicateExpressions);
    EXPECT_EQ(Configuration.MultiGlossarySearchGlosNums, "");
}

// The first save inserts the rows in a fixed order. Booleans are written as YES or NO. The
// glossary list is written to cConfigMemo with a NULL cConfigValue, and every other setting is
// written to cConfigValue with a NULL memo.
TEST_F(ConfigTest, FirstSaveInsertsSixRowsAndTheNextUpdatesThem) {
    TConfigRec& c = Configuration;
    c = TConfigRec{};
    c.DefaultGridFontSize = 14;
    c.DefaultExpressionColWidth = 25;
    c.DefaultExpressionRowHeight = 2;
    c.CheckForDuplicateExpressions = true;
    c.MultiGlossarySearchGlosNums = ";3;;7;";
    c.ChooseFontStylesByLanguage = false;
    c.CheckForUpdatesFrequency = 0;
    c.DatabaseBackupsToKeep = 5;
    c.HasCursorOnExpressionsOpen = 1;
    save();
    const QString rows =
        "select cConfigName || '=' || coalesce(cConfigValue, 'NULL') || '/' || "
        "coalesce(cConfigMemo, 'NULL') from CONFIG order by rowid";
    EXPECT_EQ(column0(conn(), rows), QStringList({
                                         "Default Grid Font Size=14/NULL",
                                         "Default Expression Column Width=25/NULL",
                                         "Default Expression Row Height=2/NULL",
                                         "Check For Duplicate Expressions=YES/NULL",
                                         "Multi Glossary Search Glos Nums=NULL/;3;;7;",
                                         "Choose Font Styles By Language=NO/NULL",
                                     }));
    // The user's settings go to the preference store as text, not to CONFIG. The store holds nine
    // entries after the save.
    EXPECT_EQ(prefs.store().values().value("Check For Updates Frequency"), "0");
    EXPECT_EQ(prefs.store().values().value("Database Backups To Keep"), "5");
    EXPECT_EQ(prefs.store().values().value("Has The Curson Upon Expressions Opening"), "1");
    EXPECT_EQ(prefs.store().values().size(), 9);

    // Committed: another connection sees the rows.
    EXPECT_EQ(scalar(*db.second(), "select count(*) from CONFIG"), 6);

    // The second save updates the same six rows in place: the count stays six and each key keeps
    // its position in rowid order.
    c.DefaultGridFontSize = 9;
    c.CheckForDuplicateExpressions = false;
    c.MultiGlossarySearchGlosNums = "it's";  // quotes are doubled, never cut the statement
    c.ChooseFontStylesByLanguage = true;
    save();
    EXPECT_EQ(scalar(conn(), "select count(*) from CONFIG"), 6);
    EXPECT_EQ(column0(conn(), rows).at(0), "Default Grid Font Size=9/NULL");
    EXPECT_EQ(column0(conn(), rows).at(3), "Check For Duplicate Expressions=NO/NULL");
    EXPECT_EQ(column0(conn(), rows).at(4), "Multi Glossary Search Glos Nums=NULL/it's");

    // A full round trip: the database rows and the preferences together bring back every value
    // saved above.
    Configuration = TConfigRec{};
    load();
    LoadUserConfigRecord();
    EXPECT_EQ(c.DefaultGridFontSize, 9);
    EXPECT_EQ(c.DefaultExpressionColWidth, 25);
    EXPECT_EQ(c.DefaultExpressionRowHeight, 2);
    EXPECT_FALSE(c.CheckForDuplicateExpressions);
    EXPECT_EQ(c.MultiGlossarySearchGlosNums, "it's");
    EXPECT_TRUE(c.ChooseFontStylesByLanguage);
    EXPECT_EQ(c.CheckForUpdatesFrequency, 0);
    EXPECT_EQ(c.DatabaseBackupsToKeep, 5);
    EXPECT_EQ(c.HasCursorOnExpressionsOpen, 1);
}

// Builds a CONFIG without cConfigMemo and stores one value in it before TConfigTable ever sees the
// table.
TEST_F(ConfigTest, OldTableWithoutMemoColumnIsMigratedAndLoads) {
    conn().exec("drop table CONFIG");
    conn().exec("create table CONFIG (cConfigName WideChar, cConfigValue WideChar)");
    conn().exec("create unique index CONFIG_1 on CONFIG (cConfigName)");
    put("Default Grid Font Size", "16");
    { TConfigTable t; }
    // Constructing the table object alone adds the column, and the row already stored survives, as
    // the load of 16 shows.
    EXPECT_EQ(column0(conn(), "select sql from sqlite_master where name = 'CONFIG'"),
              QStringList({"CREATE TABLE CONFIG (cConfigName WideChar, cConfigValue WideChar, cConfigMemo Text)"}));
    load();
    EXPECT_EQ(Configuration.DefaultGridFontSize, 16);
    // A second construction finds the column and changes nothing.
    { TConfigTable t; }
    // Still three columns: the column is added only when it is missing.
    EXPECT_EQ(scalar(conn(), "select count(*) from pragma_table_info('CONFIG')"), 3);
}

// Without CONFIG, the load sets the three numbers and the duplicate check to their defaults before
// it throws. The glossary list and the user's half keep their earlier values.
TEST_F(ConfigTest, WithoutConfigTheLoadStopsAfterTheGuardedDefaults) {
    conn().exec("drop table CONFIG");
    Configuration.DefaultGridFontSize = 99;
    Configuration.CheckForDuplicateExpressions = true;
    Configuration.MultiGlossarySearchGlosNums = ";1;";
    Configuration.CheckForUpdatesFrequency = 77;
    EXPECT_THROW(load(), sql::DatabaseError);
    EXPECT_EQ(Configuration.DefaultGridFontSize, 12);
    EXPECT_EQ(Configuration.DefaultExpressionColWidth, 20);
    EXPECT_EQ(Configuration.DefaultExpressionRowHeight, 1);
    EXPECT_FALSE(Configuration.CheckForDuplicateExpressions);
    EXPECT_EQ(Configuration.MultiGlossarySearchGlosNums, ";1;");
    EXPECT_EQ(Configuration.CheckForUpdatesFrequency, 77);

    // A save looks every key up first: it fails before any preference is written.
    EXPECT_THROW(save(), sql::DatabaseError);
    EXPECT_TRUE(prefs.store().values().isEmpty());
}

// A damaged preference is the user's problem, never a reason to refuse a database.
TEST_F(ConfigTest, DamagedPreferenceDoesNotStopTheDatabaseLoad) {
    // The database load does not fail on the preference store, even when an entry cannot be
    // parsed.
    prefs.store().setValue("Database Backups To Keep", "three");
    put("Default Grid Font Size", "14");
    EXPECT_NO_THROW(load());
    EXPECT_EQ(Configuration.DefaultGridFontSize, 14);
}

// The bad entry takes its default of 3, and the entries after it are still read. The warning is
// kept for the caller and names the key.
TEST_F(ConfigTest, DamagedPreferenceTakesItsDefault) {
    prefs.store().setValue("Database Backups To Keep", "three");
    LoadUserConfigRecord();
    EXPECT_EQ(Configuration.DatabaseBackupsToKeep, 3);
    EXPECT_EQ(Configuration.CheckForNewsFrequency, 7);  // the reading goes on past it
    EXPECT_TRUE(TakePreferenceStoreWarning().contains("\"Database Backups To Keep\""));
}

// The statements stored in sqlite_master match the text the program uses, including the lowercase
// "on" in the index.
TEST_F(ConfigTest, SchemaIsWhatTheStatementsStore) {
    EXPECT_EQ(column0(conn(), "select sql from sqlite_master where tbl_name = 'CONFIG' order by name"),
              QStringList({"CREATE TABLE CONFIG (cConfigName WideChar, cConfigValue WideChar, cConfigMemo Text)",
                           "CREATE UNIQUE INDEX CONFIG_1 on CONFIG (cConfigName)"}));
}

}  // namespace

// A save whose database rows fail takes nothing: no row, no preference, and the
// settings in force stay as they were.
TEST_F(ConfigTest, FailedConfigWriteKeepsSettingsAndPreferences) {
    // The row already exists, so the save must update it. The trigger makes that update abort.
    put("Default Grid Font Size", "12");
    conn().exec("create trigger refuse before update on CONFIG begin select raise(abort, 'injected'); end");
    Configuration.DefaultGridFontSize = 12;
    Configuration.DatabaseBackupsToKeep = 3;
    TConfigRec next = Configuration;
    next.DefaultGridFontSize = 18;
    next.DatabaseBackupsToKeep = 9;
    {
        TConfigTable t;
        // This overload saves the given record instead of Configuration. Configuration takes on
        // the new values only after the write succeeds.
        EXPECT_THROW(t.SaveConfigRecord(next), sql::DatabaseError);
    }
    // After the failure, Configuration, the preferences and CONFIG's single row are all as they
    // were: none of the other five inserts remain.
    EXPECT_EQ(Configuration.DefaultGridFontSize, 12);
    EXPECT_EQ(Configuration.DatabaseBackupsToKeep, 3);
    EXPECT_TRUE(prefs.store().values().isEmpty());
    EXPECT_EQ(scalar(conn(), "select count(*) from CONFIG"), 1);

    // With the trigger gone, the same save goes through: Configuration takes on the new values,
    // the preference is written, and all six rows exist.
    conn().exec("drop trigger refuse");
    {
        TConfigTable t;
        t.SaveConfigRecord(next);
    }
    EXPECT_EQ(Configuration.DefaultGridFontSize, 18);
    EXPECT_EQ(prefs.store().values().value("Database Backups To Keep"), "9");
    EXPECT_EQ(scalar(conn(), "select count(*) from CONFIG"), 6);
}
