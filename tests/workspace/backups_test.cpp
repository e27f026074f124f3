// Database backups: dated copies beside the database, rotated to the number to keep.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "database/configrec.h"
#include "support/prefsfixture.h"
#include "support/scriptedprompter.h"
#include "support/tempdb.h"
#include "workspace/backups.h"
#include "workspace/formmessage.h"

namespace {

const QDateTime kNow(QDate(2020, 2, 16), QTime(21, 58, 33));
// The name stamp for kNow: year, month and day, an underscore, then hour, minute and second. Every
// expected backup name below is built from it.
const QString kNowStamp = "20200216_215833";

// Each test gets an empty temporary folder and preferences kept in memory. The global
// Configuration is put back when the test ends.
struct BackupsTest : ::testing::Test {
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;  // any message box fails the test
    QTemporaryDir dir;
    // Configuration is global. backup() changes DatabaseBackupsToKeep, so this copy is restored in
    // the destructor to keep that value from reaching later tests.
    TConfigRec savedConfig = Configuration;

    ~BackupsTest() override { Configuration = savedConfig; }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Writes raw bytes, not a database. An ASSERT inside this void helper returns only from the
    // helper, not from the test.
    void write(const QString& name, const QByteArray& contents) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    // A database file whose `rows` rows hold `text`, made afresh.
    void database(const QString& name, const QString& text, int rows = 1) const {
        // Removed first because the create table would otherwise fail on a file left by an earlier
        // case.
        QFile::remove(path(name));
        auto c = sql::Connection::open(path(name));
        c->exec("create table T (a Text, b Text)");
        // The recursive CTE counts 1 to rows, so rows = 2000 gives 2000 rows. Each has text in
        // column a and 400 hex characters from 200 random bytes in b, so large counts spread over
        // many pages. text goes inside a single-quoted literal.
        c->exec(QString("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        "insert into T select '%2', hex(randomblob(200)) from n")
                    .arg(rows)
                    .arg(text));
        c->commit();
    }
    // What a database file holds, or why it cannot be read.
    QString contents(const QString& name) const {
        // A missing file is reported without opening it.
        if (!QFile::exists(path(name))) return "<missing>";
        try {
            auto c = sql::Connection::open(path(name));
            // The result is the integrity check, cut to 200 characters, then the distinct a
            // values. A healthy copy made by database(name, "db") reads "ok: db".
            return testing_support::column0(*c, "pragma integrity_check").join(", ").left(200) + ": " +
                   testing_support::column0(*c, "select group_concat(distinct a) from T").join(", ");
        } catch (const std::exception& e) {
            // A failed open or query becomes the exception text, so a damaged copy shows up as a
            // mismatch instead of ending the test.
            return e.what();
        }
    }
    // Lists every entry, including hidden ones, links and folders, sorted by name, so it can be
    // compared with a sorted expected list.
    QStringList files() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Sets the number to keep, then backs up at a fixed time so the new copy's name is known in
    // advance.
    void backup(const QString& name, int keep, const QDateTime& now = kNow) {
        Configuration.DatabaseBackupsToKeep = keep;
        BackupDatabase(path(name), now);
    }
};

// With N old backups and K to keep, the newest K - 1 old ones stay and one new one is added.
TEST_F(BackupsTest, RotationKeepsAtMostTheConfiguredNumber) {
    // The stamps have a fixed width, so sorting by name is also sorting by time.
    const QStringList old = {"20200101_080000", "20200102_080000", "20200103_080000", "20200104_080000"};
    struct Case {
        int keep;
        int oldCount;
        QStringList expectedStamps;
    } cases[] = {
        {3, 4, {old[2], old[3], kNowStamp}}, {1, 4, {kNowStamp}}, {0, 4, {}}, {-1, 2, {}}, {2, 0, {kNowStamp}},
        {5, 2, {old[0], old[1], kNowStamp}},
    };
    // Traced: keep 3 with 4 old keeps old[2], old[3] and the new copy, three in all. With keep 0
    // or -1 no copy is made and every old backup goes. With keep 5 and 2 old, nothing is deleted.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "keep " << c.keep << ", old " << c.oldCount);
        // Each case starts from an empty folder.
        for (const QString& f : files()) QFile::remove(path(f));
        database("Terms.gsvn2", "database contents");
        for (int i = 0; i < c.oldCount; ++i) write("Terms_gsvn_backup_" + old[i] + ".gsvn2", "old");

        backup("Terms.gsvn2", c.keep);

        // The database itself is always expected to remain.
        QStringList expected{"Terms.gsvn2"};
        for (const QString& stamp : c.expectedStamps) expected << "Terms_gsvn_backup_" + stamp + ".gsvn2";
        expected.sort();
        EXPECT_EQ(files(), expected);
        // Contents are checked only in the cases where a new copy is expected.
        if (c.expectedStamps.contains(kNowStamp)) {
            EXPECT_EQ(contents("Terms_gsvn_backup_" + kNowStamp + ".gsvn2"), "ok: database contents");
        }
    }
}

// A fresh file, as private as the database and always writable by its owner.
TEST_F(BackupsTest, TheNewCopyIsAFreshFileWithTheDatabasesPermissions) {
    // Each case pairs the database's permissions with those expected on the copy. A read-only
    // database still gives an owner-writable copy, and ReadOther carries over.
    const struct {
        QFileDevice::Permissions database, copy;
    } cases[] = {
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner, QFileDevice::ReadOwner | QFileDevice::WriteOwner},
        {QFileDevice::ReadOwner, QFileDevice::ReadOwner | QFileDevice::WriteOwner},
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther,
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther},
    };
    // A fixed umask of 0022 keeps the test process's own umask from deciding the group and other
    // bits.
    const mode_t umaskBefore = ::umask(0022);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.database.toInt());
        database("Terms.gsvn2", "db");
        QFile db(path("Terms.gsvn2"));
        ASSERT_TRUE(db.open(QIODevice::ReadWrite));
        const QDateTime old(QDate(2001, 1, 1), QTime(0, 0));
        // The database's time is set far back, so the later EXPECT_GT shows the copy is a newly
        // written file rather than one carrying the database's time.
        ASSERT_TRUE(db.setFileTime(old, QFileDevice::FileModificationTime));
        db.close();
        // Permissions are set after the close because the file had to be opened for writing to
        // change its time.
        ASSERT_TRUE(db.setPermissions(c.database));

        backup("Terms.gsvn2", 3);

        const QString copy = "Terms_gsvn_backup_" + kNowStamp + ".gsvn2";
        EXPECT_EQ(contents(copy), "ok: db");
        const QFileInfo info(path(copy));
        EXPECT_GT(info.lastModified(), old);
        // The execute bits are in the mask so that any extra bit fails the comparison. Qt's
        // separate user flags are masked off.
        const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        EXPECT_EQ(info.permissions() & (owner | others), c.copy);
        // Only the new copy is listed, as a full path.
        EXPECT_EQ(ListDatabaseBackups(path("Terms.gsvn2")), QStringList{path(copy)});
        // The database is made owner read-write again before the next case recreates it.
        QFile::setPermissions(path("Terms.gsvn2"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    ::umask(umaskBefore);
}

// The marker in any letter case in the file name: no backup, nothing deleted.
TEST_F(BackupsTest, ABackupIsNeverBackedUp) {
    // The same marker in two letter cases. Each file is itself passed as the database.
    for (const QString name : {"Terms_gsvn_backup_20200101_080000.gsvn2", "Terms_GSVN_Backup_20200101_080000.gsvn2"}) {
        SCOPED_TRACE(name.toStdString());
        for (const QString& f : files()) QFile::remove(path(f));
        write(name, "backup");
        write("Terms_gsvn_backup_20190101_080000.gsvn2", "older");
        // Two files afterwards means no copy was made and neither file was removed.
        backup(name, 1);
        EXPECT_EQ(files().size(), 2) << files().join(", ").toStdString();
    }
}

// Only the file's own name counts: a database in a folder whose name holds the marker is backed up.
TEST_F(BackupsTest, TheMarkerInTheFolderNameDoesNotStopTheBackup) {
    // The folder's name contains the marker.
    ASSERT_TRUE(QDir(dir.path()).mkdir("old_gsvn_backup_files"));
    database("old_gsvn_backup_files/Terms.gsvn2", "db");
    backup("old_gsvn_backup_files/Terms.gsvn2", 2);
    // The copy is made beside the database, inside that folder.
    EXPECT_EQ(contents("old_gsvn_backup_files/Terms_gsvn_backup_" + kNowStamp + ".gsvn2"), "ok: db");
}

// Without an extension, backup names have no suffix. The .gsvn2 file belongs to Terms.gsvn2 and
// stays, while the extensionless old one goes with keep 1.
TEST_F(BackupsTest, ADatabaseWithoutExtensionGetsBackupsWithoutExtension) {
    database("Terms", "db");
    write("Terms_gsvn_backup_20200101_080000", "old");
    write("Terms_gsvn_backup_20200101_080000.gsvn2", "of Terms.gsvn2");
    backup("Terms", 1);
    EXPECT_EQ(files(),
              (QStringList{"Terms", "Terms_gsvn_backup_20200101_080000.gsvn2", "Terms_gsvn_backup_" + kNowStamp}));
}

// Only the last dot splits the name: base "My.Terms.v2", extension ".gsvn2".
TEST_F(BackupsTest, OnlyTheLastExtensionIsSplitOff) {
    database("My.Terms.v2.gsvn2", "db");
    backup("My.Terms.v2.gsvn2", 1);
    EXPECT_EQ(contents("My.Terms.v2_gsvn_backup_" + kNowStamp + ".gsvn2"), "ok: db");
}

// Both calls use kNow, so the second copy takes the same name and replaces the first.
TEST_F(BackupsTest, TwoBackupsInOneSecondLeaveOneCopyOfTheLaterState) {
    database("Terms.gsvn2", "first");
    backup("Terms.gsvn2", 3);
    database("Terms.gsvn2", "second");
    backup("Terms.gsvn2", 3);
    EXPECT_EQ(files(), (QStringList{"Terms.gsvn2", "Terms_gsvn_backup_" + kNowStamp + ".gsvn2"}));
    EXPECT_EQ(contents("Terms_gsvn_backup_" + kNowStamp + ".gsvn2"), "ok: second");
}

// The base name and the extension are matched literally, letter case included; the
// part between is a time stamp. Wildcard characters in a name match nothing else.
TEST_F(BackupsTest, BackupsOfOtherDatabasesAndOtherFilesAreLeftAlone) {
    // Maps each database to files that look like its backups but must survive. They include a
    // lowercase base, an uppercase extension, a stamp that isn't one, seven time digits, an extra
    // suffix, and names where wildcard characters would match.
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
        // this-> is needed because the structured binding named database hides the helper of the
        // same name.
        this->database(database, "db");
        // Every key has a dot, so left and mid split off the extension.
        const qsizetype dot = database.lastIndexOf('.');
        // The database's own old backup, for example Terms_gsvn_backup_20190101_080000.gsvn2. With
        // keep 1 it is deleted, so it is not in the expected list.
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

// Without a new copy nothing is deleted, and the user is told why there is none.
TEST_F(BackupsTest, AFailedCopyTrimsNothingAndIsReported) {
    // The cases are no file, a zero-byte file, and 4096 bytes of 'x'. reason is the expected end
    // of the error message.
    const struct {
        const char* name;
        std::optional<QByteArray> database;  // none: no file
        QString reason;
    } cases[] = {
        {"the database file is gone", {}, "unable to open database file"},
        {"an empty file", QByteArray(), "it is empty"},
        {"not a database", QByteArray(4096, 'x'), "file is not a database"},
    };
    const QStringList old = {"Terms_gsvn_backup_20200101_080000.gsvn2", "Terms_gsvn_backup_20200102_080000.gsvn2",
                             "Terms_gsvn_backup_20200103_080000.gsvn2"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : files()) QFile::remove(path(f));
        for (const QString& f : old) write(f, "old");
        if (c.database) write("Terms.gsvn2", *c.database);
        const QStringList before = files();
        // Clears earlier messages and queues one Ok for the single error box.
        prompter.clearSeen();
        prompter.answer(prompts::Ok);

        backup("Terms.gsvn2", 2);

        // Three old backups with keep 2 would have meant a deletion, so an unchanged folder shows
        // that nothing was trimmed.
        EXPECT_EQ(files(), before);
        ASSERT_EQ(prompter.messages().size(), 1);
        const QString message = prompter.messages()[0];
        // The message is a title, two carriage returns, both paths, and then the reason.
        EXPECT_TRUE(message.startsWith("Problem Making A Database Backup.\r\rThe database '" + path("Terms.gsvn2") +
                                       "' cannot be copied to '" + path("Terms_gsvn_backup_" + kNowStamp + ".gsvn2") +
                                       "': "))
            << message.toStdString();
        EXPECT_TRUE(message.endsWith(c.reason)) << message.toStdString();
        EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Error);
        // Shown once the progress window is gone.
        for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TfrmMessage*>(w), nullptr);
    }
}

// Another program has a large write under way whose pages have reached the
// file: the backup waits for it to end and holds what was committed, never a mix.
TEST_F(BackupsTest, AWriteUnderWayElsewhereIsNeverCopiedHalfDone) {
    // 2000 rows with large b values make the file span many pages.
    database("Terms.gsvn2", "committed", 2000);
    write("Terms_gsvn_backup_20200101_080000.gsvn2", "old");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(path("Terms.gsvn2").toUtf8().constData(), &writer), SQLITE_OK);
    // A two-page cache makes SQLite write changed pages into the database file before any commit,
    // and the writer keeps its lock while the transaction stays open.
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA cache_size = 2; BEGIN; DELETE FROM T; "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                           "INSERT INTO T SELECT 'changed', hex(randomblob(300)) FROM n; CREATE TABLE X (a);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Rolls back from another thread after 300 ms. The backup must wait for this, and what it
    // copies must be the committed state.
    std::thread ender([writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    backup("Terms.gsvn2", 2);
    ender.join();
    sqlite3_close(writer);

    // The copy holds "committed", not "changed". With keep 2, the one old backup stays beside it.
    EXPECT_EQ(contents("Terms_gsvn_backup_" + kNowStamp + ".gsvn2"), "ok: committed");
    EXPECT_EQ(files(), (QStringList{"Terms.gsvn2", "Terms_gsvn_backup_20200101_080000.gsvn2",
                                    "Terms_gsvn_backup_" + kNowStamp + ".gsvn2"}));
}

// A link at the new backup's name is replaced, never written through; links
// and folders with a backup's name are not backups and are never deleted.
TEST_F(BackupsTest, LinksAtBackupNamesAreNeitherFollowedNorDeleted) {
    // The link targets live outside the test folder, and their contents must be unchanged
    // afterwards.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim.txt");
    const QString oldVictim = elsewhere.filePath("old-victim.txt");
    for (const QString& f : {victim, oldVictim}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not yours");
    }
    database("Terms.gsvn2", "db");
    const QString newName = "Terms_gsvn_backup_" + kNowStamp + ".gsvn2";
    // A link placed exactly at the name the new copy will take.
    ASSERT_TRUE(QFile::link(victim, path(newName)));
    ASSERT_TRUE(QFile::link(oldVictim, path("Terms_gsvn_backup_20200101_080000.gsvn2")));
    // A folder carrying a backup's name.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Terms_gsvn_backup_20200102_080000.gsvn2"));

    // With keep 1, the link and the folder would both be removed if they were counted as backups.
    backup("Terms.gsvn2", 1);

    for (const QString& f : {victim, oldVictim}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "not yours");
    }
    EXPECT_FALSE(QFileInfo(path(newName)).isSymLink());
    EXPECT_EQ(contents(newName), "ok: db");
    EXPECT_TRUE(QFileInfo(path("Terms_gsvn_backup_20200101_080000.gsvn2")).isSymLink());
    EXPECT_TRUE(QFileInfo(path("Terms_gsvn_backup_20200102_080000.gsvn2")).isDir());
}

// After the clock was set back, the copy just made sorts before the existing ones; it still stays.
TEST_F(BackupsTest, TheCopyJustMadeIsNeverDeleted) {
    // This backup is dated later than kNow, so it sorts after the new copy.
    database("Terms.gsvn2", "db");
    write("Terms_gsvn_backup_20210101_080000.gsvn2", "from a clock that ran ahead");
    // With keep 1 the 2021 file is deleted, while the new copy stays even though it sorts first.
    backup("Terms.gsvn2", 1);
    EXPECT_EQ(files(), (QStringList{"Terms.gsvn2", "Terms_gsvn_backup_" + kNowStamp + ".gsvn2"}));
    EXPECT_EQ(contents("Terms_gsvn_backup_" + kNowStamp + ".gsvn2"), "ok: db");
}

// The clock is read after the progress window has been shown; the window is gone afterwards.
TEST_F(BackupsTest, TheBackupClockDatesTheCopyWhileTheProgressWindowShows) {
    database("Terms.gsvn2", "db");
    QStringList shown;
    // The installed clock records each visible progress window when it is read, adding "[Cancel]"
    // if that button shows. SetBackupClock returns the clock it replaces, which is restored below.
    const TBackupClock previous = SetBackupClock([&shown] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<TfrmMessage*>(w); m && m->isVisible())
                shown << m->lblMessage->text() + (m->btnCancel->isVisible() ? " [Cancel]" : "");
        return QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59));
    });
    Configuration.DatabaseBackupsToKeep = 3;
    // No time is passed, so the installed clock dates the copy.
    BackupDatabase(path("Terms.gsvn2"));
    SetBackupClock(previous);

    // Exactly one window was showing, with no Cancel button.
    EXPECT_EQ(shown, QStringList{"Making A Database Backup, Please Wait ..."});
    EXPECT_EQ(contents("Terms_gsvn_backup_20241231_235959.gsvn2"), "ok: db");
    // No progress window remains afterwards.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TfrmMessage*>(w), nullptr);
}

}  // namespace
