// Copies of a whole database file: consistent while another connection writes,
// put in place whole, never through a link, with the source's permissions.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <functional>
#include <thread>

#include "database/killedchild.h"
#include "platform/os/os.h"
#include "platform/sql/dbcopy.h"
#include "platform/sql/errors.h"

namespace {

// A raw connection, as another program would hold one.
class Raw {
public:
    explicit Raw(const QString& path) {
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db_), SQLITE_OK);
        sqlite3_busy_timeout(db_, 0);
    }
    ~Raw() { sqlite3_close(db_); }
    int exec(const QString& statements) {
        return sqlite3_exec(db_, statements.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    QStringList column0(const QString& statement) {
        sqlite3_stmt* stmt = nullptr;
        QStringList rows;
        if (sqlite3_prepare_v2(db_, statement.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return {QString::fromUtf8(sqlite3_errmsg(db_))};
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        if (rc != SQLITE_DONE) rows << QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_finalize(stmt);
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
};

const QString kRows =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
    "INSERT INTO T (a, b) SELECT '%2' || i, hex(randomblob(300)) FROM n;";

struct DbCopyTest : ::testing::Test {
    QTemporaryDir dir;
    QString source = path("Terms.gsvn2");
    QString target = path("Copy.gsvn2");

    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList files() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // A database of `rows` rows over several pages, with an index to check.
    void makeSource(int rows = 200) {
        Raw db(source);
        ASSERT_EQ(db.exec("CREATE TABLE T (a Text, b Text); CREATE INDEX TA ON T (a);" + kRows.arg(rows).arg("c")),
                  SQLITE_OK);
    }
    void write(const QString& file, const QByteArray& contents) const {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    QByteArray read(const QString& file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The copy's check and its count of rows.
    static QStringList checkAndCount(const QString& file) {
        Raw db(file);
        return db.column0("PRAGMA integrity_check") + db.column0("SELECT count(*) FROM T");
    }
};

TEST_F(DbCopyTest, TheCopyReplacesTheTargetWholeAndLeavesNothingElse) {
    makeSource();
    write(target, "an older file");
    sql::copyDatabase(source, target, true);
    EXPECT_EQ(checkAndCount(target), QStringList({"ok", "200"}));
    EXPECT_EQ(files(), QStringList({"Copy.gsvn2", "Terms.gsvn2"}));
}

// A write under way in another connection is never copied half done: before
// its pages reach the file the committed state is copied; once they have, the
// copy waits for the end of that write, or fails and leaves the target alone.
TEST_F(DbCopyTest, AWriteUnderWayIsWaitedForOrTheCopyFails) {
    const struct Case {
        const char* name;
        int newRows;     // in the other connection's open transaction
        int endAfterMs;  // it commits after this long; -1: it stays open past the copy
        int busyTimeoutMs;
        QStringList copied;  // empty: the copy fails
    } cases[] = {
        {"small change, not yet in the file", 5, -1, 100, {"ok", "200"}},
        {"pages in the file, committed while the copy waits", 2000, 200, 5000, {"ok", "2200"}},
        {"pages in the file past the wait", 2000, -1, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : files()) QFile::remove(path(f));
        makeSource();
        write(target, "an older file");
        auto writer = std::make_unique<Raw>(source);
        ASSERT_EQ(writer->exec("PRAGMA cache_size = 2; BEGIN;" + kRows.arg(c.newRows).arg("n")), SQLITE_OK);
        if (c.newRows > 100) {
            // The writer has spilled pages into the file: no reader gets in.
            Raw probe(source);
            ASSERT_EQ(probe.exec("SELECT count(*) FROM T"), SQLITE_BUSY);
        }
        std::thread ender;
        if (c.endAfterMs >= 0)
            ender = std::thread([&writer, ms = c.endAfterMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                writer->exec("COMMIT");
            });

        QString error;
        try {
            sql::copyDatabase(source, target, true, c.busyTimeoutMs);
        } catch (const sql::DatabaseError& e) {
            error = e.message();
        }
        if (ender.joinable()) ender.join();
        writer.reset();

        if (c.copied.isEmpty()) {
            EXPECT_EQ(error, sql::databaseInUseMessage());
            EXPECT_EQ(read(target), "an older file");
            EXPECT_EQ(files(), QStringList({"Copy.gsvn2", "Terms.gsvn2"}));
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(checkAndCount(target), c.copied);
        }
    }
}

TEST_F(DbCopyTest, ALinkAtTheTargetIsReplacedNotFollowed) {
    makeSource();
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim.txt");
    write(victim, "not yours");
    ASSERT_TRUE(QFile::link(victim, target));

    sql::copyDatabase(source, target, true);

    EXPECT_EQ(read(victim), "not yours");
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(checkAndCount(target), QStringList({"ok", "200"}));
}

// The copy is as private as its source; its owner can always read and write it.
TEST_F(DbCopyTest, TheCopyHasTheSourcesPermissions) {
    makeSource();
    const struct {
        mode_t source;
        mode_t copy;
    } cases[] = {{0600, 0600}, {0644, 0644}, {0640, 0640}, {0604, 0604}, {0400, 0600}, {0755, 0755}};
    const mode_t umaskBefore = ::umask(0077);  // the copy does not depend on it
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.source);
        ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), c.source), 0);
        sql::copyDatabase(source, target, true);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.copy);
    }
    ::umask(umaskBefore);
}

// A copy saved as another database is a new file of the user: the bits the user's mask gives one, not the source's.
TEST_F(DbCopyTest, ACopyThatKeepsNoPermissionsHasANewFilesBits) {
    makeSource();
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0644), 0);
    for (const mode_t mask : {mode_t(0077), mode_t(0002)}) {
        SCOPED_TRACE(testing::Message() << std::oct << mask);
        const mode_t umaskBefore = ::umask(mask);
        sql::copyDatabase(source, target, false);
        ::umask(umaskBefore);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    }
}

// Whatever goes wrong, the error says why, the target is as it was, and no file is left behind.
TEST_F(DbCopyTest, AFailedCopyIsReportedAndLeavesNothingBehind) {
    const struct Case {
        const char* name;
        std::function<void(DbCopyTest&)> setUp;
        QString to;
        QString error;
    } cases[] = {
        {"missing source", [](DbCopyTest&) {}, "Copy.gsvn2", "unable to open database file"},
        {"empty file", [](DbCopyTest& t) { t.write(t.source, ""); }, "Copy.gsvn2", "it is empty"},
        {"not a database", [](DbCopyTest& t) { t.write(t.source, QByteArray(4096, 'x')); }, "Copy.gsvn2",
         "file is not a database"},
        {"damaged database",
         [](DbCopyTest& t) {
             t.makeSource();
             // Garbage over a page in the middle of the table.
             QFile f(t.source);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.seek(f.size() / 2 / 4096 * 4096 + 8));
             f.write(QByteArray(3000, '\x7f'));
         },
         "Copy.gsvn2", "the copy does not pass the database check"},
        {"a change cut off",
         [](DbCopyTest& t) {
             t.makeSource();
             // The journal of a write whose program died: the next opening undoes its pages.
             Raw writer(t.source);
             ASSERT_EQ(writer.exec("PRAGMA cache_size = 2; BEGIN; DELETE FROM T; " + kRows.arg(2000).arg("n")),
                       SQLITE_OK);
             ASSERT_TRUE(QFile::copy(t.source + "-journal", t.path("saved")));
             writer.exec("ROLLBACK");
             ASSERT_TRUE(QFile::rename(t.path("saved"), t.source + "-journal"));
         },
         "Copy.gsvn2", "holds a change that was cut off"},
        {"folder missing", [](DbCopyTest& t) { t.makeSource(); }, "missing/Copy.gsvn2",
         "no file can be created in the folder"},
        {"folder in the way",
         [](DbCopyTest& t) {
             t.makeSource();
             QDir(t.dir.path()).mkdir("Blocked.gsvn2");
         },
         "Blocked.gsvn2", "cannot be put in place as"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : files()) QFile::remove(path(f));
        QDir(path("Blocked.gsvn2")).removeRecursively();
        write(target, "an older file");
        c.setUp(*this);
        const QStringList before = files();
        try {
            sql::copyDatabase(source, path(c.to), true);
            ADD_FAILURE() << "copied";
        } catch (const sql::DatabaseError& e) {
            EXPECT_TRUE(e.message().startsWith("The database '" + source + "' cannot be copied"))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.error)) << e.message().toStdString();
        }
        EXPECT_EQ(files(), before);
        EXPECT_EQ(read(target), "an older file");
    }
}

// The child: copies Terms.gsvn2 to Copy.gsvn2 in the folder GLOSSAVAN_KILLED_COPY,
// waiting long for the source's lock, and says so once the new file is there and
// recorded (the file is made a moment before its record: a kill in between is no
// copy half way).
TEST(KilledCopyChild, DISABLED_CopyAndWaitToBeKilled) {
    const QString folder = qEnvironmentVariable("GLOSSAVAN_KILLED_COPY");
    if (folder.isEmpty()) GTEST_SKIP();
    std::thread([folder] {
        try {
            sql::copyDatabase(folder + "/Terms.gsvn2", folder + "/Copy.gsvn2", true, 600000);
        } catch (...) {
        }
    }).detach();
    const auto recorded = [&folder] {
        const QStringList made = QDir(folder).entryList({".Copy.gsvn2.*"}, QDir::Files | QDir::Hidden);
        if (made.isEmpty()) return false;
        for (const QFileInfo& record : QDir(os::unfinishedRecordDir()).entryInfoList(QDir::Files)) {
            QFile text(record.filePath());
            if (text.open(QIODevice::ReadOnly) && text.readAll().endsWith(QFile::encodeName("/" + made.first())))
                return true;
        }
        return false;
    };
    while (!recorded()) QThread::msleep(10);
    testing_support::SayMarkAndWaitToBeKilled("CHILD-COPYING");
}

// A copy killed half way (a Save As, a backup) leaves nothing beside the
// database once the program has started again.
TEST_F(DbCopyTest, AKilledCopyLeavesNothingAfterTheNextStart) {
    makeSource();
    Raw writer(source);
    ASSERT_EQ(writer.exec("BEGIN EXCLUSIVE"), SQLITE_OK);  // the copy waits for it
    testing_support::RunChildAndKillAtMark("KilledCopyChild.DISABLED_CopyAndWaitToBeKilled", "GLOSSAVAN_KILLED_COPY",
                                           dir.path(), "CHILD-COPYING");
    ASSERT_EQ(writer.exec("ROLLBACK"), SQLITE_OK);
    EXPECT_EQ(files().size(), 2);
    os::removeLeftovers();  // the next start
    EXPECT_EQ(files(), QStringList({"Terms.gsvn2"}));
    EXPECT_TRUE(QDir(os::unfinishedRecordDir()).isEmpty());
}

}  // namespace
