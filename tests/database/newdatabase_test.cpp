/*
 * Tests making a new database file and checking an existing one. CreateNewDB writes the tables and
 * their default rows, leaves no database open and puts the new path first in the recent list. When
 * it fails, it tells the user through the prompter, removes what it made and throws SilentAbort.
 * CheckDatabase measures each stored language name with the measurer it is given and reports names
 * that are too wide and glossaries whose expressions table is gone. Each test works on a temporary
 * file, and the fixture resets the shared connection, path, sort rules and configuration
 * afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <map>

#include "database/configrec.h"
#include "database/dbroutines.h"
#include "database/global.h"
#include "database/newdatabase.h"
#include "database/tglostable.h"
#include "support/prefsfixture.h"
#include "support/scriptedprompter.h"
#include "support/tempdb.h"

using namespace sql;
using prompts::SilentAbort;
using testing_support::column0;
using testing_support::MemoryPreferences;
using testing_support::scalar;
using testing_support::ScriptedPrompter;
using testing_support::TempDb;

namespace {

// The statements that make each table, exactly as the table objects write them.
const char* const kReferenceSchema[] = {
    "create table FONTSTYLES (cCode WideChar, cDesc WideChar, cFontAttr Blob)",
    "create unique index FONTSTYLES_1 on FONTSTYLES (cCode)",
    "create table GLOS (iGlosNum Integer Primary Key, cGlosName WideChar, cGlosSort WideChar, cLang1 WideChar, "
    "cFontCode1 WideChar, cLang2 WideChar, cFontCode2 WideChar, cLang3 WideChar, cFontCode3 WideChar, cLang4 "
    "WideChar, cFontCode4 WideChar, cLang5 WideChar, cFontCode5 WideChar, cLang6 WideChar, cFontCode6 WideChar, "
    "cLang7 WideChar, cFontCode7 WideChar, cLang8 WideChar, cFontCode8 WideChar, cLang9 WideChar, cFontCode9 "
    "WideChar, cLang10 WideChar, cFontCode10 WideChar, cLang11 WideChar, cFontCode11 WideChar, cLang12 WideChar, "
    "cFontCode12 WideChar,  cLangOrder WideChar,  lMemoExp Bit,  cFontAttr Blob)",
    "create unique index GLOS_1 on GLOS (iGlosNum)",
    "create index GLOS_2 on GLOS (cGlosSort)",
    "create table SORTCONF (cFromString WideChar, cToString WideChar)",
    "create unique index SORTCONF_1 on SORTCONF (cFromString, cToString)",
    "create table CONFIG (cConfigName WideChar, cConfigValue WideChar, cConfigMemo Text)",
    "create unique index CONFIG_1 on CONFIG (cConfigName)",
};

// Gives one line per schema object, in creation order, with its stored statement text. Two files
// therefore compare equal only if the same statements built them in the same order.
const QString kMaster = "select type || '|' || name || '|' || tbl_name || '|' || sql from sqlite_master order by rowid";

struct NewDatabaseTest : ::testing::Test {
    MemoryPreferences prefs;
    ScriptedPrompter prompter;
    TempDb db;
    // Copied when the fixture is built, so the destructor can put back any configuration a test
    // changed.
    TConfigRec savedConfig = Configuration;

    ~NewDatabaseTest() override {
        // CreateNewDB, OpenDB and CheckDatabase work through these globals; clearing them keeps
        // one test's open database or loaded sort rules from reaching the next test.
        g_DBConn.reset();
        g_PathAndDB.clear();
        aSortConf.clear();
        Configuration = savedConfig;
    }
};

// One line of the CheckDatabase report for a language name measured as too wide; each report line
// ends with a carriage return.
QString widthLine(const QString& glos, const QString& lang) {
    return "* Glossary \"" + glos + "\" - Language \"" + lang +
           "\" may be too long.  If getting an access violation when trying to open this glossary, then try "
           "shortening this language.\r";
}

QString missingLine(const QString& glos) {
    return "* Glossary \"" + glos +
           "\" - the underlying expressions table appears to be missing.  If you get an error stating that \"... "
           "ERROR: no such table: EXP...\" when trying to open this glossary, then you should delete this glossary.\r";
}

}  // namespace

TEST_F(NewDatabaseTest, NewFileHoldsExactlyTheTablesTheirDefaultsAndIsClosedFirstInTheRecentList) {
    // An older entry already in the recent list shows that the new path goes in front and pushes
    // that entry to the second of the five slots.
    SaveOpendDBToRegistry("/elsewhere/older.gsvn2");
    CreateNewDB(db.path());
    EXPECT_TRUE(g_PathAndDB.isEmpty());
    EXPECT_EQ(g_DBConn, nullptr);
    EXPECT_TRUE(prompter.seen().empty());
    EXPECT_EQ(ReadOpenedDBListFromRegistry(), (QStringList{db.path(), "/elsewhere/older.gsvn2", "", "", ""}));
    EXPECT_FALSE(QFile::exists(db.path() + "-journal"));

    auto file = db.open();
    TempDb refDb;
    auto ref = refDb.open();
    // The reference is an empty file given the same statements by hand, so the comparison below
    // catches any table or index that was added, left out, renamed or reordered.
    for (const char* statement : kReferenceSchema) ref->exec(statement);
    EXPECT_EQ(column0(*file, kMaster), column0(*ref, kMaster));
    EXPECT_EQ(scalar(*file, "select count(*) from FONTSTYLES"), 27);
    // Every default style holds the twelve-byte default font record: colour 0, size -1 and no
    // flags.
    EXPECT_EQ(scalar(*file, "select count(*) from FONTSTYLES where hex(cFontAttr) = '00000000FFFFFFFF00000000'"), 27);
    EXPECT_EQ(scalar(*file, "select count(*) from SORTCONF"), 17);
    EXPECT_EQ(scalar(*file, "select count(*) from GLOS"), 0);
    EXPECT_EQ(scalar(*file, "select count(*) from CONFIG"), 0);
    EXPECT_EQ(column0(*file, "PRAGMA integrity_check"), QStringList{"ok"});
}

// A new database is a new file of the user's: the permission bits the user's mask gives one.
TEST_F(NewDatabaseTest, TheFileHasTheBitsTheUsersMaskGivesANewFile) {
    for (const mode_t mask : {mode_t(0077), mode_t(0002)}) {
        SCOPED_TRACE(testing::Message() << std::oct << mask);
        // The file is removed first, so each round makes it anew and it gets its bits from the
        // mask in force.
        QFile::remove(db.path());
        // umask returns the old mask, which is put back right after creation so that later tests
        // do not make files under this test's mask.
        const mode_t before = ::umask(mask);
        CreateNewDB(db.path());
        ::umask(before);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(db.path()).constData(), &st), 0);
        // With mask 0077 the file is 0600; with mask 0002 it is 0664.
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    }
}

TEST_F(NewDatabaseTest, AFailedCreationClosesAndDeletesTheHalfMadeFile) {
    // The engine cannot make its journal, so the first write fails after the file was opened.
    ASSERT_TRUE(QDir().mkdir(db.path() + "-journal"));
    // One Ok answers the single error box.
    prompter.answer(prompts::Ok);
    EXPECT_THROW(CreateNewDB(db.path()), SilentAbort);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages()[0].startsWith("Error Creating New Database.\r"))
        << prompter.messages()[0].toStdString();
    // The message is longer than the heading alone, so it carries the detail of the failure.
    EXPECT_GT(prompter.messages()[0].size(), QString("Error Creating New Database.\r").size());
    EXPECT_FALSE(QFile::exists(db.path()));
    EXPECT_TRUE(g_PathAndDB.isEmpty());
    EXPECT_EQ(g_DBConn, nullptr);
    // A creation that failed is not added to the recent list.
    EXPECT_EQ(ReadOpenedDBListFromRegistry(), (QStringList{"", "", "", "", ""}));
}

TEST_F(NewDatabaseTest, AFileThatCannotBeOpenedShowsBothMessages) {
    // The folder does not exist, so opening the file fails before any table is made.
    const QString path = db.filePath("missing-folder/new.gsvn2");
    prompter.answer(prompts::Ok).answer(prompts::Ok);
    EXPECT_THROW(CreateNewDB(path), SilentAbort);
    ASSERT_EQ(prompter.messages().size(), 2);
    EXPECT_TRUE(prompter.messages()[0].startsWith("Problem Opening Database '" + path + "'.\r"));
    // The opening error comes first, then the creation error with its fixed ending.
    EXPECT_EQ(prompter.messages()[1], "Error Creating New Database.\rOperation aborted");
    EXPECT_TRUE(g_PathAndDB.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

namespace {
struct CheckDatabaseTest : NewDatabaseTest {
    std::map<QString, int> widths;  // by text; anything else is 10 pixels wide
    QStringList measured;
    QList<int> sizes;
    // Records each text and point size in call order, so a test can check what was measured and
    // how often.
    TTextWidthMeasurer measurer = [this](const QString& text, int pointSize) {
        measured << text;
        sizes << pointSize;
        const auto it = widths.find(text);
        return it == widths.end() ? 10 : it->second;
    };

    // Each check test starts with a new database that has been made and then opened, so its GLOS
    // table is empty.
    CheckDatabaseTest() {
        CreateNewDB(db.path());
        OpenDB(db.path(), false);
    }
    int addGlossary(const QString& name, const std::map<int, QString>& langs) {
        TGlosTable t;
        t.SelectAll();
        t.DataSet->append();
        t.SetValue("cGlosName", name);
        // Only the slots given here are set; the others keep whatever the table gives a new row.
        for (const auto& [slot, lang] : langs) t.SetValue("cLang" + QString::number(slot), lang);
        t.DataSet->post();
        return int(t.DataSet->fieldByName("iGlosNum").asInteger());
    }
};
}  // namespace

TEST_F(CheckDatabaseTest, AHealthyDatabaseGivesAnEmptyReportAndMeasuresEveryStoredName) {
    widths["Wide210"] = 210;
    addGlossary("Medical", {{1, "English"}, {2, "Wide210"}});
    // Slot 12 becomes NULL in every row, while the nine slots never given a name hold a single
    // space after posting.
    g_DBConn->exec("update GLOS set cLang12 = NULL");
    // Wide210 measures 210 and is not reported, while 211 is reported in the next test, so only
    // widths above 210 count as too long.
    EXPECT_EQ(CheckDatabase(measurer), "");
    // Blank slots are measured like any text; a NULL slot is not.
    EXPECT_EQ(measured, (QStringList{"English", "Wide210", " ", " ", " ", " ", " ", " ", " ", " ", " "}));
    // Names are measured at 12 points.
    EXPECT_EQ(sizes.value(0), 12);
}

TEST_F(CheckDatabaseTest, WideLanguagesComeFirstInListOrderThenMissingTables) {
    widths["Wide211"] = 211;
    widths["Huge"] = 500;
    addGlossary("Zoology", {{1, "Wide211"}});
    // Botany's number is kept so that its expressions table, EXP followed by that number, can be
    // dropped.
    const int b = addGlossary("Botany", {{2, "Huge"}, {5, "Wide211"}});
    addGlossary("Chemistry", {{1, "English"}});
    g_DBConn->exec("drop table EXP" + QString::number(b));
    const QString report = CheckDatabase(measurer);
    // Botany is reported before Zoology although it was added after it, so the order is not the
    // order of insertion. Within a glossary, slot 2 comes before slot 5, and Chemistry's 10-wide
    // name gives no line. Missing-table lines follow all the width lines.
    EXPECT_EQ(report, widthLine("Botany", "Huge") + widthLine("Botany", "Wide211") + widthLine("Zoology", "Wide211") +
                          missingLine("Botany"));
    // Checking only reports: the glossary whose table is gone is still there.
    EXPECT_EQ(scalar(*g_DBConn, "select count(*) from GLOS"), 3);
}
