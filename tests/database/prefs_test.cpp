/*
 * Tests the preference layer that the REG_ accessors go through: the key names it builds, how
 * values are written as text and read back with defaults, and how a file-backed store behaves when
 * its file is damaged or cannot be written. Most tests install an in-memory store with
 * MemoryPreferences and inspect its raw key/value map. The file tests install a store over a
 * temporary file with FilePreferences and read the file back through a separate FileStore to see
 * what reached disk. Problems are queued as one warning text that TakePreferenceStoreWarning hands
 * out once. The last test requires g_MacPreferences to be null, so every test must restore it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "database/dbroutines.h"
#include "database/global.h"
#include "database/prefsutil.h"
#include "database/regprefs.h"
#include "platform/prefs/filestore.h"
#include "support/files.h"
#include "support/prefsfixture.h"
#include "support/qelinfo.h"
#include "support/scriptedprompter.h"

namespace {

using testing_support::MemoryPreferences;
using testing_support::readFile;
using testing_support::ScriptedPrompter;
using testing_support::writeFile;

// The preference file at `path` installed as g_MacPreferences for the life of the object.
class FilePreferences {
public:
    // preferences_ is declared before previous_, so it is built first and its address is ready
    // when the exchange swaps it into the global.
    explicit FilePreferences(const QString& path)
        : preferences_(std::make_unique<prefs::FileStore>(path)),
          previous_(std::exchange(g_MacPreferences, &preferences_)) {}
    // Runs before preferences_ is destroyed, so the global never points at a store that is gone.
    ~FilePreferences() { g_MacPreferences = previous_; }
    // Copies are refused because the global holds the address of this object's own store, and two
    // copies would each restore the previous pointer.
    FilePreferences(const FilePreferences&) = delete;
    FilePreferences& operator=(const FilePreferences&) = delete;

private:
    TCFPreferences preferences_;
    TCFPreferences* previous_;
};

TEST(GetKeyNameForMac, SectionWhenNotBlank) {
    // A section that is not blank goes in front of the name, with a dash between them.
    EXPECT_EQ(GetKeyNameForMac("frmMain Top", "\\Forms"), "\\Forms-frmMain Top");
    EXPECT_EQ(GetKeyNameForMac("Use Legacy Find", ""), "Use Legacy Find");
    EXPECT_EQ(GetKeyNameForMac("Use Legacy Find", "   "), "Use Legacy Find");
}

// Every kind is stored as text: integers in decimal, booleans as 1 or 0 and dates as yyyy-MM-dd.
// Reading converts back to the type of the default passed in.
TEST(RegValue, TextsIntegersBooleansDates) {
    MemoryPreferences prefs;
    REG_WriteValue("t", "é");
    REG_WriteValue("i", -42);
    REG_WriteValue("b", true);
    REG_WriteValue("f", false);
    REG_WriteValue("d", QDate(2021, 3, 5));
    REG_WriteValue("k", 7, "  ");
    const auto& raw = prefs.store().values();
    EXPECT_EQ(raw.value("t"), "é");
    EXPECT_EQ(raw.value("i"), "-42");
    EXPECT_EQ(raw.value("b"), "1");
    EXPECT_EQ(raw.value("f"), "0");
    EXPECT_EQ(raw.value("d"), "2021-03-05");
    EXPECT_EQ(raw.value("k"), "7");  // a blank section adds neither the section nor "-"
    EXPECT_EQ(REG_ReadValue("t", "x"), "é");
    EXPECT_EQ(REG_ReadValue("i", 0), -42);
    EXPECT_TRUE(REG_ReadValue("b", false));
    EXPECT_FALSE(REG_ReadValue("f", true));
    EXPECT_EQ(REG_ReadValue("d", QDate(2000, 1, 1)), QDate(2021, 3, 5));
}

// A read of a missing key returns the caller's default without storing it.
TEST(RegValue, MissingKeyReadsDefaultAndWritesNothing) {
    MemoryPreferences prefs;
    EXPECT_EQ(REG_ReadValue("x", "def"), "def");
    EXPECT_EQ(REG_ReadValue("x", 12), 12);
    EXPECT_TRUE(REG_ReadValue("x", true));
    EXPECT_EQ(REG_ReadValue("x", QDate(1999, 12, 31)), QDate(1999, 12, 31));
    EXPECT_TRUE(prefs.store().values().isEmpty());
}

// Only the number one reads true. "+1" counts as one, so the text is taken as an integer rather
// than matched exactly, and 2 or -1 read false.
TEST(RegValue, BooleanIsTrueOnlyForOne) {
    MemoryPreferences prefs;
    const struct {
        const char* stored;
        bool value;
    } cases[] = {{"1", true}, {"0", false}, {"2", false}, {"-1", false}, {"+1", true}};
    for (const auto& c : cases) {
        prefs.store().setValue("Use Legacy Find", c.stored);
        EXPECT_EQ(REG_ReadUseLegacyFind(), c.value) << c.stored;
    }
}

// The file holds values that do not read as their kind, and values of other JSON kinds. The four
// texts that fail to parse fall back to their defaults and are named in the warning. JSON numbers
// and booleans are read as they are, and null and an array give the default.
TEST(RegValue, ValueThatDoesNotReadUsesItsDefaultAndIsToldOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences");
    writeFile(path, R"({"Database Backups To Keep": "abc", "Check For Updates Frequency": "", "Use Legacy Find": "yes",
                       "Last Checked For News Date": "2021-13-05", "Check For News Frequency": 14,
                       "Enable Quick Editing In Grids": true, "Do Expression Count In Glossary Index": false,
                       "Has The Curson Upon Expressions Opening": null, "Search As You Type In Expressions": [0]})");
    FilePreferences prefs(path);
    // The second round must give the same values as the first.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(REG_ReadDatabaseBackupsToKeep(), 3);
        EXPECT_EQ(REG_ReadCheckForUpdatesFrequency(), 30);
        EXPECT_FALSE(REG_ReadUseLegacyFind());
        EXPECT_EQ(REG_ReadLastCheckForNews(), QDate(2000, 1, 1));
        EXPECT_EQ(REG_ReadCheckForNewsFrequency(), 14);
        EXPECT_TRUE(REG_ReadGridQuickEditing());
        EXPECT_FALSE(REG_ReadDoExpCountInGlosIndex());
        EXPECT_EQ(REG_ReadHasCursonOnExpressionOpen(), 0);
        EXPECT_TRUE(REG_ReadSearchAsYouTypeInExp());
        const QString warning = TakePreferenceStoreWarning();
        if (round == 1) {
            EXPECT_EQ(warning, "");  // told once a run, not at every read
            break;
        }
        for (const char* part : {"\"Database Backups To Keep\"", "\"abc\" is not a valid integer value", "default (3)",
                                 "\"Check For Updates Frequency\"", "\"Use Legacy Find\"",
                                 "\"Last Checked For News Date\"", "\"2021-13-05\" is not a valid date"})
            EXPECT_TRUE(warning.contains(part)) << part << "\n" << warning.toStdString();
        // Each of the four bad values names the file path once.
        EXPECT_EQ(warning.count("'" + path + "'"), 4);
    }
    // Nothing is repaired behind the user's back.
    EXPECT_EQ(g_MacPreferences->GetAppString("Database Backups To Keep"), "abc");
}

// Only the date part of a stored value is used, so a value with a time after it still reads as
// that day.
TEST(RegValue, DateFixedPositions) {
    MemoryPreferences prefs;
    REG_WriteLastCheckForUpdates(QDate(2021, 3, 5));
    EXPECT_EQ(prefs.store().values().value("Last Checked For Updates Date"), "2021-03-05");
    EXPECT_EQ(REG_ReadLastCheckForUpdates(), QDate(2021, 3, 5));
    prefs.store().setValue("Last Checked For News Date", "2019-11-30T10:00");
    EXPECT_EQ(REG_ReadLastCheckForNews(), QDate(2019, 11, 30));
}

TEST(RegAccessors, Defaults) {
    MemoryPreferences prefs;
    // InitInfoRecords sets SysInfo.DocumentsDir, which the two path accessors return when nothing
    // is stored.
    InitInfoRecords();
    EXPECT_EQ(REG_ReadOpenedDB(1), "");
    EXPECT_EQ(REG_ReadLastDatabasePath(), SysInfo.DocumentsDir);
    EXPECT_EQ(REG_ReadLastImportExportPath(), SysInfo.DocumentsDir);
    EXPECT_EQ(REG_ReadFromEmail(), "");
    EXPECT_FALSE(REG_ReadUseLegacyFind());
    EXPECT_FALSE(REG_ReadSpeedUpMGSSearching());
    EXPECT_EQ(REG_ReadCheckForUpdatesFrequency(), 30);
    EXPECT_EQ(REG_ReadLastCheckForUpdates(), QDate(2000, 1, 1));
    EXPECT_EQ(REG_ReadDatabaseBackupsToKeep(), 3);
    EXPECT_EQ(REG_ReadHasCursonOnExpressionOpen(), 0);
    EXPECT_EQ(REG_ReadCheckForNewsFrequency(), 7);
    EXPECT_EQ(REG_ReadLastCheckForNews(), QDate(2000, 1, 1));
    EXPECT_TRUE(REG_ReadDoExpCountInGlosIndex());
    EXPECT_FALSE(REG_ReadGridQuickEditing());
    EXPECT_TRUE(REG_ReadGlossarySortAscending());
    EXPECT_FALSE(REG_ReadEditExpressionsInSeparateWindow());
    EXPECT_TRUE(REG_ReadShowWhatsNew());
    EXPECT_TRUE(REG_ReadSearchAsYouTypeInExp());
    // Reading every default stored nothing.
    EXPECT_TRUE(prefs.store().values().isEmpty());
}

TEST(RegAccessors, KeysAndRoundTrips) {
    MemoryPreferences prefs;
    InitInfoRecords();
    REG_WriteOpenedDB(3, "/a/b.gsvn2");
    REG_WriteLastDatabasePath("/a");
    REG_WriteLastImportExportPath("/c");
    REG_WriteFromEmail("me@example.com");
    REG_WriteUseLegacyFind(true);
    REG_WriteSpeedUpMGSSearching(true);
    REG_WriteCheckForUpdatesFrequency(14);
    REG_WriteLastCheckForUpdates(QDate(2024, 12, 1));
    REG_WriteDatabaseBackupsToKeep(5);
    REG_WriteHasCursonOnExpressionOpen(1);
    REG_WriteCheckForNewsFrequency(2);
    REG_WriteLastCheckForNews(QDate(2023, 1, 9));
    REG_WriteDoExpCountInGlosIndex(false);
    REG_WriteGridQuickEditing(true);
    REG_WriteGlossarySortAscending(false);
    REG_WriteEditExpressionsInSeparateWindow(true);
    REG_WriteShowWhatsNew(false);
    REG_WriteSearchAsYouTypeInExp(false);
    // The whole store is compared, so each accessor writes exactly one key and no other. The
    // What's New key carries the running version.
    const QMap<QString, QString> expected = {
        {"Opened Database3", "/a/b.gsvn2"},
        {"Last Database Path", "/a"},
        {"Last Import Export Path", "/c"},
        {"From Email Address", "me@example.com"},
        {"Use Legacy Find", "1"},
        {"Speed Up Searches In Multi Glossary Search", "1"},
        {"Check For Updates Frequency", "14"},
        {"Last Checked For Updates Date", "2024-12-01"},
        {"Database Backups To Keep", "5"},
        {"Has The Curson Upon Expressions Opening", "1"},
        {"Check For News Frequency", "2"},
        {"Last Checked For News Date", "2023-01-09"},
        {"Do Expression Count In Glossary Index", "0"},
        {"Enable Quick Editing In Grids", "1"},
        {"Glossary Sort Ascending", "0"},
        {"Edit Expressions In A Separate Window", "1"},
        {"Show Whats New " + AppInfo.Version, "0"},
        {"Search As You Type In Expressions", "0"},
    };
    EXPECT_EQ(prefs.store().values(), expected);
    EXPECT_EQ(REG_ReadOpenedDB(3), "/a/b.gsvn2");
    EXPECT_EQ(REG_ReadLastDatabasePath(), "/a");
    EXPECT_EQ(REG_ReadLastImportExportPath(), "/c");
    EXPECT_EQ(REG_ReadFromEmail(), "me@example.com");
    EXPECT_TRUE(REG_ReadUseLegacyFind());
    EXPECT_TRUE(REG_ReadSpeedUpMGSSearching());
    EXPECT_EQ(REG_ReadCheckForUpdatesFrequency(), 14);
    EXPECT_EQ(REG_ReadLastCheckForUpdates(), QDate(2024, 12, 1));
    EXPECT_EQ(REG_ReadDatabaseBackupsToKeep(), 5);
    EXPECT_EQ(REG_ReadHasCursonOnExpressionOpen(), 1);
    EXPECT_EQ(REG_ReadCheckForNewsFrequency(), 2);
    EXPECT_EQ(REG_ReadLastCheckForNews(), QDate(2023, 1, 9));
    EXPECT_FALSE(REG_ReadDoExpCountInGlosIndex());
    EXPECT_TRUE(REG_ReadGridQuickEditing());
    EXPECT_FALSE(REG_ReadGlossarySortAscending());
    EXPECT_TRUE(REG_ReadEditExpressionsInSeparateWindow());
    EXPECT_FALSE(REG_ReadShowWhatsNew());
    EXPECT_FALSE(REG_ReadSearchAsYouTypeInExp());
}

TEST(RegAccessors, WhatsNewIsPerVersion) {
    MemoryPreferences prefs;
    InitInfoRecords();
    // Kept so the version can be put back; the stored false is found again only under that same
    // version.
    const QString version = AppInfo.Version;
    REG_WriteShowWhatsNew(false);
    AppInfo.Version = "9.9.9.9";
    // Under another version the key differs, so the default true is read.
    EXPECT_TRUE(REG_ReadShowWhatsNew());
    AppInfo.Version = version;
    EXPECT_FALSE(REG_ReadShowWhatsNew());
}

TEST(RegAccessors, UnicodePathsRoundTrip) {
    MemoryPreferences prefs;
    const QStringList paths = {
        QString::fromUtf8("/home/user/Été/über/Ñandú.gsvn2"),
        QString::fromUtf8("/home/user/Документы/Словарь.gsvn2"),
        QString::fromUtf8("/home/ÁÍÏÐÝ/сс/l'été.gsvn2"),
        QString::fromUtf8("/home/user/日本語/😀.gsvn2"),
    };
    // Opened-database slots are numbered from 1.
    for (int i = 0; i < paths.size(); ++i) REG_WriteOpenedDB(i + 1, paths[i]);
    REG_WriteLastDatabasePath(paths[2]);
    for (int i = 0; i < paths.size(); ++i) EXPECT_EQ(REG_ReadOpenedDB(i + 1), paths[i]);
    EXPECT_EQ(REG_ReadLastDatabasePath(), paths[2]);
}

TEST(FormInformation, WriteNormalThenRead) {
    MemoryPreferences prefs;
    // Fields are given as top, left, height, width and window state, each stored under its own
    // key.
    REG_WriteFormInformation("frmExpressions", {10, 20, 300, 400, 0});
    const auto& raw = prefs.store().values();
    EXPECT_EQ(raw.value("\\Forms-frmExpressions Top"), "10");
    EXPECT_EQ(raw.value("\\Forms-frmExpressions Left"), "20");
    EXPECT_EQ(raw.value("\\Forms-frmExpressions Height"), "300");
    EXPECT_EQ(raw.value("\\Forms-frmExpressions Width"), "400");
    EXPECT_EQ(raw.value("\\Forms-frmExpressions Window State"), "0");
    // Starts with other values so each field shows that the read overwrote it.
    TFormInformation info{1, 2, 3, 4, 2};
    REG_ReadFormInformation("frmExpressions", info);
    EXPECT_EQ(info.Top, 10);
    EXPECT_EQ(info.Left, 20);
    EXPECT_EQ(info.Height, 300);
    EXPECT_EQ(info.Width, 400);
    EXPECT_EQ(info.WindowState, 0);
}

TEST(FormInformation, MaximisedWritesOnlyItsState) {
    MemoryPreferences prefs;
    REG_WriteFormInformation("frmMain", {10, 20, 300, 400, 0});
    // A state of 2 writes only the state. The five keys from the first write remain, and the
    // position and size from the first write are kept.
    REG_WriteFormInformation("frmMain", {0, 0, 900, 1600, 2});
    EXPECT_EQ(prefs.store().values().size(), 5);
    TFormInformation info{};
    REG_ReadFormInformation("frmMain", info);
    EXPECT_EQ(info.Top, 10);
    EXPECT_EQ(info.Left, 20);
    EXPECT_EQ(info.Height, 300);
    EXPECT_EQ(info.Width, 400);
    EXPECT_EQ(info.WindowState, 2);

    MemoryPreferences fresh;
    // On an empty store the same write leaves just the state key.
    REG_WriteFormInformation("frmMain", {0, 0, 900, 1600, 2});
    EXPECT_EQ(fresh.store().values(), (QMap<QString, QString>{{"\\Forms-frmMain Window State", "2"}}));
}

TEST(FormInformation, MinimisedOpensNormal) {
    MemoryPreferences prefs;
    REG_WriteFormInformation("frmNews", {5, 6, 7, 8, 1});
    EXPECT_EQ(prefs.store().values().value("\\Forms-frmNews Window State"), "1");
    EXPECT_EQ(prefs.store().values().value("\\Forms-frmNews Height"), "7");
    TFormInformation info{};
    REG_ReadFormInformation("frmNews", info);
    // A stored state of 1 is read back as 0, while the size is still read.
    EXPECT_EQ(info.WindowState, 0);
    EXPECT_EQ(info.Height, 7);
}

TEST(FormInformation, MissingKeysKeepTheWindowsOwnValues) {
    MemoryPreferences prefs;
    TFormInformation info{11, 12, 13, 14, 3};
    // With nothing stored, the caller's values, state 3 included, are left alone and nothing is
    // written.
    REG_ReadFormInformation("frmSortConf", info);
    EXPECT_EQ(info.Top, 11);
    EXPECT_EQ(info.Left, 12);
    EXPECT_EQ(info.Height, 13);
    EXPECT_EQ(info.Width, 14);
    EXPECT_EQ(info.WindowState, 3);
    EXPECT_TRUE(prefs.store().values().isEmpty());
}

TEST(TCFPreferences, StringsAndKinds) {
    MemoryPreferences prefs;
    EXPECT_FALSE(g_MacPreferences->AppHasKey("k"));
    EXPECT_EQ(g_MacPreferences->GetAppString("k"), "");
    EXPECT_EQ(g_MacPreferences->GetAppStringDef("k", "d"), "d");
    EXPECT_EQ(g_MacPreferences->ReadString("k", "d"), "d");
    // An empty string that has been written is a present key, and GetAppStringDef returns it
    // rather than the default.
    g_MacPreferences->WriteString("k", "");
    EXPECT_TRUE(g_MacPreferences->AppHasKey("k"));
    EXPECT_EQ(g_MacPreferences->GetAppStringDef("k", "d"), "");
}

TEST(TCFPreferences, FreeingWritesToDisk) {
    QTemporaryDir dir;
    // The old value is kept so the variable can be restored at the end; while it is set, a store
    // built with no path keeps its file in this folder.
    const QByteArray configDir = qgetenv("GLOSSAVAN_CONFIG_DIR");
    qputenv("GLOSSAVAN_CONFIG_DIR", dir.path().toUtf8());
    const QString path = dir.filePath("preferences");
    const QString folder = QString::fromUtf8("/home/Ольга/Été über Ñandú");
    auto preferences = std::make_unique<TCFPreferences>();
    g_MacPreferences = preferences.get();
    REG_WriteLastImportExportPath(folder);
    REG_WriteUseLegacyFind(true);
    EXPECT_FALSE(QFile::exists(path));  // kept in memory until the store is freed
    // The global is cleared before the store is destroyed, so nothing can reach a freed store.
    g_MacPreferences = nullptr;
    preferences.reset();
    ASSERT_TRUE(QFile::exists(path));

    // A second store over the same folder reads back what the first one wrote out, non-ASCII
    // folder name included.
    preferences = std::make_unique<TCFPreferences>();
    g_MacPreferences = preferences.get();
    EXPECT_EQ(REG_ReadLastImportExportPath(), folder);
    EXPECT_TRUE(REG_ReadUseLegacyFind());
    g_MacPreferences = nullptr;
    qputenv("GLOSSAVAN_CONFIG_DIR", configDir);
}

// What a crash must not lose is on disk as soon as it is written.
TEST(TCFPreferences, WrittenAtOnceWhatACrashMustNotLose) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences");
    FilePreferences prefs(path);
    InitInfoRecords();
    // A new FileStore reads the file itself each time, so this shows what is on disk rather than
    // what the installed store holds; "<absent>" marks a missing key.
    const auto onDisk = [&](const QString& key) { return prefs::FileStore(path).value(key).value_or("<absent>"); };
    REG_WriteOpenedDB(2, "/a/b.gsvn2");
    EXPECT_EQ(onDisk("Opened Database2"), "/a/b.gsvn2");
    REG_WriteLastDatabasePath("/a");
    EXPECT_EQ(onDisk("Last Database Path"), "/a");
    REG_WriteFormInformation("frmMain", {10, 20, 300, 400, 0});
    EXPECT_EQ(onDisk("\\Forms-frmMain Width"), "400");
    EXPECT_EQ(onDisk("\\Forms-frmMain Window State"), "0");
    REG_WriteShowWhatsNew(false);
    EXPECT_EQ(onDisk("Show Whats New " + AppInfo.Version), "0");
    // None of these writes failed, so there is no warning.
    EXPECT_EQ(TakePreferenceStoreWarning(), "");
}

// The recent list and the last folder are on disk right after a database opens or closes.
TEST(TCFPreferences, OpenAndCloseReachTheFile) {
    QTemporaryDir dir;
    // The config folder does not exist yet; the checks below find the file, so writing creates the
    // folder.
    const QString path = dir.filePath("config/preferences");
    FilePreferences prefs(path);
    const auto onDisk = [&](const QString& key) { return prefs::FileStore(path).value(key).value_or("<absent>"); };
    const QString first = dir.filePath("first.gsvn2");
    const QString second = dir.filePath("sub/second.gsvn2");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sub")));

    // Opening records the database's folder as the last path at once.
    OpenDB(first, true);
    EXPECT_EQ(onDisk("Last Database Path"), dir.path());
    // Closing puts the database first in the recent list.
    CloseCurrentDB();
    EXPECT_EQ(onDisk("Opened Database1"), first);
    OpenDB(second, true);
    EXPECT_EQ(onDisk("Last Database Path"), dir.filePath("sub"));
    CloseCurrentDB();
    // The second database goes in front and the first moves to slot 2.
    EXPECT_EQ(onDisk("Opened Database1"), second);
    EXPECT_EQ(onDisk("Opened Database2"), first);
    // Slot 3 is stored as an empty string, not left out.
    EXPECT_EQ(onDisk("Opened Database3"), "");
}

TEST(TCFPreferences, FailedWriteIsToldOnceUntilAWriteSucceeds) {
    QTemporaryDir dir;
    const QString blocker = dir.filePath("config");
    // A plain file named config stands where the store's folder must be made, so every write
    // fails.
    writeFile(blocker, "a file where the folder should be");
    FilePreferences prefs(blocker + "/preferences");
    REG_WriteOpenedDB(1, "/a.gsvn2");
    REG_WriteFormInformation("frmMain", {1, 2, 3, 4, 0});
    const QString warning = TakePreferenceStoreWarning();
    // Two failed writes give a single line.
    EXPECT_EQ(warning.count("could not be written"), 1) << warning.toStdString();
    EXPECT_TRUE(warning.contains("'" + blocker + "/preferences'")) << warning.toStdString();
    REG_WriteOpenedDB(1, "/b.gsvn2");
    // The write still fails, but the user was already told, so there is no new warning until a
    // write succeeds.
    EXPECT_EQ(TakePreferenceStoreWarning(), "");

    // With the blocker gone, the next write succeeds and makes the folder.
    ASSERT_TRUE(QFile::remove(blocker));
    REG_WriteOpenedDB(1, "/c.gsvn2");
    EXPECT_EQ(prefs::FileStore(blocker + "/preferences").value("Opened Database1"), "/c.gsvn2");
    ASSERT_TRUE(QDir(blocker).removeRecursively());
    writeFile(blocker, "in the way again");
    REG_WriteOpenedDB(1, "/d.gsvn2");
    // After that success, a new failure is told again.
    EXPECT_EQ(TakePreferenceStoreWarning().count("could not be written"), 1);
}

TEST(TCFPreferences, DamagedFileIsToldThroughThePromptSeam) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences");
    // A value cut off mid-object makes the file damaged JSON.
    writeFile(path, "{\"Opened Database1\": ");
    {
        FilePreferences prefs(path);
        ScriptedPrompter prompter;
        prompter.answer(prompts::Ok);
        // Shows the queued warning through the prompter as a Warning box.
        ShowPreferenceStoreWarning();
        ShowPreferenceStoreWarning();  // told once: no second box
        ASSERT_EQ(prompter.seen().size(), 1u);
        EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Warning);
        // The damaged file was moved aside to this path, which the message names along with the
        // original path.
        const QString aside = g_MacPreferences->store().loadProblem().asidePath;
        EXPECT_TRUE(prompter.seen()[0].text.contains("'" + path + "' is damaged"))
            << prompter.seen()[0].text.toStdString();
        EXPECT_TRUE(prompter.seen()[0].text.contains("'" + aside + "'"));
    }
    // Moving it aside fails: the user is told, and what the run writes never replaces it.
    const QString longPath = dir.filePath(QString(240, 'p'));
    writeFile(longPath, "{\"Opened Database1\": ");
    {
        FilePreferences prefs(longPath);
        REG_WriteOpenedDB(1, "/a.gsvn2");
        REG_WriteFormInformation("frmMain", {1, 2, 3, 4, 0});
        const QString warning = TakePreferenceStoreWarning();
        EXPECT_TRUE(warning.contains("could not be moved aside")) << warning.toStdString();
        // The warning names the failed move, not a failed write.
        EXPECT_FALSE(warning.contains("could not be written")) << warning.toStdString();
    }
    EXPECT_EQ(readFile(longPath), "{\"Opened Database1\": ");
}

TEST(RegValue, NoStoreIsALogicError) {
    // Passes only if every test before it left the global null.
    ASSERT_EQ(g_MacPreferences, nullptr);
    // Reading with no store installed throws instead of returning a default.
    EXPECT_THROW(REG_ReadUseLegacyFind(), std::logic_error);
}

}  // namespace
