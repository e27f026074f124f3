#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/prefs/filestore.h"
#include "platform/prefs/memorystore.h"

namespace {

const QString kFormKey = QStringLiteral("\\Forms-frmMain Window State");

TEST(MemoryStore, KeepsTexts) {
    prefs::MemoryStore store;
    EXPECT_FALSE(store.value("a").has_value());
    store.setValue("a", "");
    EXPECT_EQ(store.value("a"), QString(""));
    store.setValue(kFormKey, "2");
    EXPECT_EQ(store.value(kFormKey), QString("2"));
    EXPECT_TRUE(store.sync());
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
        store.setValue("key = with \"quotes\"\nand lines", "value\r\nwith\tcontrol");
        ASSERT_TRUE(store.sync());
    }
    ASSERT_TRUE(QFile::exists(path));
    prefs::FileStore again(path);
    EXPECT_EQ(again.value(kFormKey), QString("2"));
    EXPECT_EQ(again.value("Opened Database1"), cyrillic);
    EXPECT_EQ(again.value("Last Database Path"), latin);
    EXPECT_EQ(again.value("key = with \"quotes\"\nand lines"), QString("value\r\nwith\tcontrol"));
    EXPECT_FALSE(again.value("\\Forms").has_value());
}

TEST(FileStore, ValueOfAnotherKindReadsAsEmptyText) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"Use Legacy Find": 1, "Check For News Frequency": "7"})");
    file.close();
    prefs::FileStore store(path);
    EXPECT_EQ(store.value("Use Legacy Find"), QString(""));
    EXPECT_EQ(store.value("Check For News Frequency"), QString("7"));
}

TEST(FileStore, DamagedFileIsKeptAside) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not json {");
    file.close();
    prefs::FileStore store(path);
    EXPECT_FALSE(store.value("a").has_value());
    EXPECT_TRUE(QFile::exists(path + ".damaged"));
    store.setValue("a", "b");
    EXPECT_TRUE(store.sync());
    EXPECT_EQ(prefs::FileStore(path).value("a"), QString("b"));
}

TEST(FileStore, FailedWriteIsReported) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prefs::FileStore store(dir.filePath("file/preferences"));  // a file stands where the folder should be
    store.setValue("a", "b");
    EXPECT_FALSE(store.sync());
}

TEST(FileStore, DefaultPathFollowsConfigDir) {
    qputenv("GLOSSAVAN_CONFIG_DIR", "/some/where");
    EXPECT_EQ(prefs::FileStore::defaultPath(), "/some/where/preferences");
    qunsetenv("GLOSSAVAN_CONFIG_DIR");
    qputenv("XDG_CONFIG_HOME", "/xdg/config");
    EXPECT_EQ(prefs::FileStore::defaultPath(), "/xdg/config/glossavan/preferences");
}

}  // namespace
