/*
 * Checks the two preference stores: MemoryStore keeps texts in memory and counts syncs, while
 * FileStore reads a JSON object from its path when built and writes it on sync. What loading found
 * is kept in loadProblem(): nothing wrong, damaged and moved aside under a dated name, damaged but
 * left in place, or unreadable; after the last two, sync fails and the path is left as it was.
 * Values are texts: hand-edited numbers and booleans read as text, and null, lists and objects as
 * absent. The default path comes from the environment.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/prefs/filestore.h"
#include "platform/prefs/memorystore.h"
#include "support/files.h"

namespace {

using testing_support::readFile;
using testing_support::writeFile;

// A key with a backslash, a dash and spaces, to show keys are kept as written.
const QString kFormKey = QStringLiteral("\\Forms-frmMain Window State");

TEST(MemoryStore, KeepsTexts) {
    prefs::MemoryStore store;
    EXPECT_FALSE(store.value("a").has_value());
    store.setValue("a", "");
    // An empty text is a value, unlike a key never set.
    EXPECT_EQ(store.value("a"), QString(""));
    store.setValue(kFormKey, "2");
    EXPECT_EQ(store.value(kFormKey), QString("2"));
    EXPECT_TRUE(store.sync());
    // syncCount counts the calls to sync.
    EXPECT_EQ(store.syncCount(), 1);
}

TEST(FileStore, MissingFileIsEmpty) {
    QTemporaryDir dir;
    prefs::FileStore store(dir.filePath("preferences"));
    EXPECT_FALSE(store.value("Opened Database1").has_value());
    EXPECT_TRUE(store.sync());
    EXPECT_FALSE(QFile::exists(dir.filePath("preferences")));  // nothing changed, nothing written
}

TEST(FileStore, RoundTripsKeysAndUnicodeTexts) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/folder/preferences");  // folders are made on writing
    const QString cyrillic = QString::fromUtf8("/home/user/Документы/словарь.gsvn2");
    const QString latin = QString::fromUtf8("/home/o'brien/Été über Ñandú ÁÍÏÐÝ/l'été.gsvn2");
    {
        prefs::FileStore store(path);
        store.setValue(kFormKey, "2");
        store.setValue("Opened Database1", cyrillic);
        store.setValue("Last Database Path", latin);
        // Quotes, '=', newlines, CR and tab in a key and its value must come back after being
        // written to the file.
        store.setValue("key = with \"quotes\"\nand lines", "value\r\nwith\tcontrol");
        ASSERT_TRUE(store.sync());
    }
    ASSERT_TRUE(QFile::exists(path));
    prefs::FileStore again(path);
    EXPECT_EQ(again.value(kFormKey), QString("2"));
    EXPECT_EQ(again.value("Opened Database1"), cyrillic);
    EXPECT_EQ(again.value("Last Database Path"), latin);
    EXPECT_EQ(again.value("key = with \"quotes\"\nand lines"), QString("value\r\nwith\tcontrol"));
    // A key that is only the start of a stored key finds nothing.
    EXPECT_FALSE(again.value("\\Forms").has_value());
}

TEST(FileStore, HandEditedValuesReadAsTheirText) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences");
    writeFile(path, R"({"int": 12, "negative": -3, "fraction": 2.5, "exponent": 1e3, "true": true, "false": false,
                       "null": null, "list": [1], "object": {"a": "1"}, "text": "7", "empty": ""})");
    prefs::FileStore store(path);
    EXPECT_EQ(store.loadProblem().kind, prefs::LoadProblem::None);
    const struct {
        const char* key;
        std::optional<QString> value;
    } cases[] = {{"int", "12"},          {"negative", "-3"},     {"fraction", "2.5"},
                 {"exponent", "1000"},   {"true", "1"},          {"false", "0"},
                 {"null", std::nullopt}, {"list", std::nullopt}, {"object", std::nullopt},
                 {"text", "7"},          {"empty", ""}};
    // 1e3 reads as "1000" and true and false as "1" and "0"; null, a list and an object give no
    // value.
    for (const auto& c : cases) EXPECT_EQ(store.value(c.key), c.value) << c.key;

    // Writing a text over a hand-edited number stores the text.
    store.setValue("int", "12");
    ASSERT_TRUE(store.sync());
    // The value is written back as a JSON string, no longer a number.
    EXPECT_TRUE(readFile(path).contains(R"("int": "12")"));
}

TEST(FileStore, EveryDamagedFileIsKeptAsideUnderItsOwnName) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences");
    // An older plain .damaged file stands beside the path and must be left alone.
    writeFile(path + ".damaged", "from an older version");
    // Text that is not JSON and a JSON list instead of an object both count as damaged.
    for (const QByteArray& damaged : {QByteArray("not json {"), QByteArray("[\"a list\"]")}) {
        writeFile(path, damaged);
        prefs::FileStore store(path);
        const prefs::LoadProblem problem = store.loadProblem();
        EXPECT_EQ(problem.kind, prefs::LoadProblem::DamagedKeptAside);
        EXPECT_FALSE(problem.reason.isEmpty());
        EXPECT_TRUE(QFileInfo(problem.asidePath).fileName().startsWith("preferences.damaged-20"))
            << problem.asidePath.toStdString();
        EXPECT_EQ(readFile(problem.asidePath), damaged);
        EXPECT_FALSE(store.value("a").has_value());
        store.setValue("a", "b");
        EXPECT_TRUE(store.sync());
        // A new store reads the value written after the damaged file was moved aside.
        EXPECT_EQ(prefs::FileStore(path).value("a"), QString("b"));
    }
    const QStringList kept = QDir(dir.path()).entryList({"preferences.damaged*"}, QDir::Files, QDir::Name);
    // The old file plus one dated file for each of the two damaged ones.
    ASSERT_EQ(kept.size(), 3) << kept.join(' ').toStdString();
    EXPECT_EQ(readFile(dir.filePath("preferences.damaged")), "from an older version");
}

TEST(FileStore, FileThatCannotBeReadOrMovedIsNeverWritten) {
    QTemporaryDir dir;
    // A name so long that no dated name can be made beside it, and a folder where the file should be.
    const QString longName = dir.filePath(QString(240, 'p'));
    writeFile(longName, "not json {");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder/inner")));
    const struct {
        QString path;
        prefs::LoadProblem::Kind kind;
    } cases[] = {{longName, prefs::LoadProblem::DamagedLeftInPlace},
                 {dir.filePath("folder"), prefs::LoadProblem::Unreadable}};
    for (const auto& c : cases) {
        {
            prefs::FileStore store(c.path);
            EXPECT_EQ(store.loadProblem().kind, c.kind) << c.path.toStdString();
            EXPECT_FALSE(store.loadProblem().reason.isEmpty());
            store.setValue("a", "b");
            // After either problem sync writes nothing and reports false.
            EXPECT_FALSE(store.sync());
        }
        // The folder is still a folder, and the long-named file keeps its text, checked below.
        EXPECT_EQ(QFileInfo(c.path).isDir(), c.kind == prefs::LoadProblem::Unreadable);
    }
    EXPECT_EQ(readFile(longName), "not json {");
    // Only the long-named file is there: no aside copy and no new file was made.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(FileStore, FailedWriteIsReported) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prefs::FileStore store(dir.filePath("file/preferences"));  // a file stands where the folder should be
    store.setValue("a", "b");
    // The folder cannot be made, so sync reports false.
    EXPECT_FALSE(store.sync());
}

TEST(FileStore, DefaultPathFollowsConfigDir) {
    qputenv("GLOSSAVAN_CONFIG_DIR", "/some/where");
    EXPECT_EQ(prefs::FileStore::defaultPath(), "/some/where/preferences");
    qunsetenv("GLOSSAVAN_CONFIG_DIR");
    qputenv("XDG_CONFIG_HOME", "/xdg/config");
    // With GLOSSAVAN_CONFIG_DIR unset, the path is under XDG_CONFIG_HOME in a glossavan folder.
    EXPECT_EQ(prefs::FileStore::defaultPath(), "/xdg/config/glossavan/preferences");
}

}  // namespace
