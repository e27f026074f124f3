// Database backups: dated copies beside the database, rotated to the number to keep.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "database/configrec.h"
#include "support/prefsfixture.h"
#include "support/scriptedprompter.h"
#include "workspace/backups.h"
#include "workspace/formmessage.h"

namespace {

const QDateTime kNow(QDate(2020, 2, 16), QTime(21, 58, 33));
const QString kNowStamp = "20200216_215833";

struct BackupsTest : ::testing::Test {
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;  // any message box fails the test
    QTemporaryDir dir;
    TConfigRec savedConfig = Configuration;

    ~BackupsTest() override { Configuration = savedConfig; }

    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& name, const QByteArray& contents) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    void backup(const QString& name, int keep, const QDateTime& now = kNow) {
        Configuration.DatabaseBackupsToKeep = keep;
        BackupDatabase(path(name), now);
    }
};

// With N old backups and K to keep, the newest K - 1 old ones stay and one new one is added.
TEST_F(BackupsTest, RotationKeepsAtMostTheConfiguredNumber) {
    const QStringList old = {"20200101_080000", "20200102_080000", "20200103_080000", "20200104_080000"};
    struct Case {
        int keep;
        int oldCount;
        QStringList expectedStamps;
    } cases[] = {
        {3, 4, {old[2], old[3], kNowStamp}}, {1, 4, {kNowStamp}}, {0, 4, {}}, {-1, 2, {}}, {2, 0, {kNowStamp}},
        {5, 2, {old[0], old[1], kNowStamp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "keep " << c.keep << ", old " << c.oldCount);
        for (const QString& f : files()) QFile::remove(path(f));
        write("Terms.gsvn2", "database contents");
        for (int i = 0; i < c.oldCount; ++i) write("Terms_gsvn_backup_" + old[i] + ".gsvn2", "old");

        backup("Terms.gsvn2", c.keep);

        QStringList expected{"Terms.gsvn2"};
        for (const QString& stamp : c.expectedStamps) expected << "Terms_gsvn_backup_" + stamp + ".gsvn2";
        expected.sort();
        EXPECT_EQ(files(), expected);
        if (c.expectedStamps.contains(kNowStamp)) {
            EXPECT_EQ(read("Terms_gsvn_backup_" + kNowStamp + ".gsvn2"), "database contents");
        }
    }
}

TEST_F(BackupsTest, TheNewCopyIsAFreshWritableFileWithTheDatabaseContents) {
    QByteArray contents(3 << 20, '\0');  // larger than one read
    for (int i = 0; i < contents.size(); ++i) contents[i] = char(i * 7);
    write("Terms.gsvn2", contents);
    QFile db(path("Terms.gsvn2"));
    ASSERT_TRUE(db.open(QIODevice::ReadWrite));
    const QDateTime old(QDate(2001, 1, 1), QTime(0, 0));
    ASSERT_TRUE(db.setFileTime(old, QFileDevice::FileModificationTime));
    db.close();
    db.setPermissions(QFileDevice::ReadOwner);

    backup("Terms.gsvn2", 3);

    const QString copy = "Terms_gsvn_backup_" + kNowStamp + ".gsvn2";
    EXPECT_EQ(read(copy), contents);
    const QFileInfo info(path(copy));
    EXPECT_GT(info.lastModified(), old);
    EXPECT_TRUE(info.permissions() & QFileDevice::WriteOwner);
    EXPECT_EQ(ListDatabaseBackups(path("Terms.gsvn2")), QStringList{path(copy)});
}

// The marker in any letter case in the file name: no backup, nothing deleted.
TEST_F(BackupsTest, ABackupIsNeverBackedUp) {
    for (const QString name : {"Terms_gsvn_backup_20200101_080000.gsvn2", "Terms_GSVN_Backup_20200101_080000.gsvn2"}) {
        SCOPED_TRACE(name.toStdString());
        for (const QString& f : files()) QFile::remove(path(f));
        write(name, "backup");
        write("Terms_gsvn_backup_20190101_080000.gsvn2", "older");
        backup(name, 1);
        EXPECT_EQ(files().size(), 2) << files().join(", ").toStdString();
    }
}

// Only the file's own name counts: a database in a folder whose name holds the marker is backed up.
TEST_F(BackupsTest, TheMarkerInTheFolderNameDoesNotStopTheBackup) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("old_gsvn_backup_files"));
    write("old_gsvn_backup_files/Terms.gsvn2", "db");
    backup("old_gsvn_backup_files/Terms.gsvn2", 2);
    EXPECT_EQ(read("old_gsvn_backup_files/Terms_gsvn_backup_" + kNowStamp + ".gsvn2"), "db");
}

TEST_F(BackupsTest, ADatabaseWithoutExtensionGetsBackupsWithoutExtension) {
    write("Terms", "db");
    write("Terms_gsvn_backup_20200101_080000", "old");
    write("Terms_gsvn_backup_20200101_080000.gsvn2", "of Terms.gsvn2");
    backup("Terms", 1);
    EXPECT_EQ(files(),
              (QStringList{"Terms", "Terms_gsvn_backup_20200101_080000.gsvn2", "Terms_gsvn_backup_" + kNowStamp}));
}

TEST_F(BackupsTest, OnlyTheLastExtensionIsSplitOff) {
    write("My.Terms.v2.gsvn2", "db");
    backup("My.Terms.v2.gsvn2", 1);
    EXPECT_EQ(read("My.Terms.v2_gsvn_backup_" + kNowStamp + ".gsvn2"), "db");
}

TEST_F(BackupsTest, TwoBackupsInOneSecondLeaveOneCopyOfTheLaterState) {
    write("Terms.gsvn2", "first");
    backup("Terms.gsvn2", 3);
    write("Terms.gsvn2", "second");
    backup("Terms.gsvn2", 3);
    EXPECT_EQ(files(), (QStringList{"Terms.gsvn2", "Terms_gsvn_backup_" + kNowStamp + ".gsvn2"}));
    EXPECT_EQ(read("Terms_gsvn_backup_" + kNowStamp + ".gsvn2"), "second");
}

// The base name and the extension are matched literally, letter case included; the
// part between is a time stamp. Wildcard characters in a name match nothing else.
TEST_F(BackupsTest, BackupsOfOtherDatabasesAndOtherFilesAreLeftAlone) {
    const std::map<QString, QStringList> strangers = {
        {"Terms.gsvn2",
         {"Terms2_gsvn_backup_20200101_080000.gsvn2", "terms_gsvn_backup_20200101_080000.gsvn2",
          "Terms_gsvn_backup_20200101_080000.GSVN2", "Terms_gsvn_backup_notes.gsvn2",
          "Terms_gsvn_backup_20200101_0800001.gsvn2", "Terms_gsvn_backup_20200101_080000.gsvn2.tmp",
          "Terms_gsvn_backup_20200101_080000.xlsx", "Terms"}},
        {"A*.gsvn2", {"ABC_gsvn_backup_20200101_080000.gsvn2", "A_gsvn_backup_20200101_080000.gsvn2"}},
        {"A?.gsvn2", {"AB_gsvn_backup_20200101_080000.gsvn2"}},
        {"[AB].gsvn2", {"A_gsvn_backup_20200101_080000.gsvn2", "B_gsvn_backup_20200101_080000.gsvn2"}},
        {"Terms.gsvn*", {"Terms_gsvn_backup_20200101_080000.gsvn2"}},
    };
    for (const auto& [database, others] : strangers) {
        SCOPED_TRACE(database.toStdString());
        for (const QString& f : files()) QFile::remove(path(f));
        write(database, "db");
        const qsizetype dot = database.lastIndexOf('.');
        const QString own = database.left(dot) + "_gsvn_backup_20190101_080000" + database.mid(dot);
        write(own, "own");
        for (const QString& other : others) write(other, "stranger");

        backup(database, 1);

        QStringList expected = others;
        expected << database << database.left(dot) + "_gsvn_backup_" + kNowStamp + database.mid(dot);
        expected.sort();
        EXPECT_EQ(files(), expected);
    }
}

// A copy that fails leaves the newest existing backups up to the number to keep.
TEST_F(BackupsTest, AFailedCopyKeepsTheNewestExistingBackups) {
    write("Terms_gsvn_backup_20200101_080000.gsvn2", "1");
    write("Terms_gsvn_backup_20200102_080000.gsvn2", "2");
    write("Terms_gsvn_backup_20200103_080000.gsvn2", "3");
    backup("Terms.gsvn2", 2);  // the database file is gone
    EXPECT_EQ(files(),
              (QStringList{"Terms_gsvn_backup_20200102_080000.gsvn2", "Terms_gsvn_backup_20200103_080000.gsvn2"}));
}

// After the clock was set back, the copy just made sorts before the existing ones; it still stays.
TEST_F(BackupsTest, TheCopyJustMadeIsNeverDeleted) {
    write("Terms.gsvn2", "db");
    write("Terms_gsvn_backup_20210101_080000.gsvn2", "from a clock that ran ahead");
    backup("Terms.gsvn2", 1);
    EXPECT_EQ(files(), (QStringList{"Terms.gsvn2", "Terms_gsvn_backup_" + kNowStamp + ".gsvn2"}));
    EXPECT_EQ(read("Terms_gsvn_backup_" + kNowStamp + ".gsvn2"), "db");
}

// The clock is read after the progress window has been shown; the window is gone afterwards.
TEST_F(BackupsTest, TheBackupClockDatesTheCopyWhileTheProgressWindowShows) {
    write("Terms.gsvn2", "db");
    QStringList shown;
    const TBackupClock previous = SetBackupClock([&shown] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<TfrmMessage*>(w); m && m->isVisible())
                shown << m->lblMessage->text() + (m->btnCancel->isVisible() ? " [Cancel]" : "");
        return QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59));
    });
    Configuration.DatabaseBackupsToKeep = 3;
    BackupDatabase(path("Terms.gsvn2"));
    SetBackupClock(previous);

    EXPECT_EQ(shown, QStringList{"Making A Database Backup, Please Wait ..."});
    EXPECT_EQ(read("Terms_gsvn_backup_20241231_235959.gsvn2"), "db");
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TfrmMessage*>(w), nullptr);
}

}  // namespace
