#include "platform/sql/dbcopy.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/os/os.h"
#include "platform/sql/connection.h"
#include "platform/sql/errors.h"

namespace sql {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString quoted(const QString& path) {
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

// A connection of this routine's own, closed on every way out.
class Handle {
public:
    Handle(const QByteArray& path, int flags) {
        const int rc = sqlite3_open_v2(path.constData(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString message = error();
            sqlite3_close_v2(db_);  // a failed open still holds a handle
            throw DatabaseError(message, rc);
        }
        sqlite3_extended_result_codes(db_, 1);
    }
    ~Handle() { sqlite3_close_v2(db_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    sqlite3* get() const { return db_; }
    QString error() const {
        return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM));
    }
    void exec(const char* statement) const {
        const int rc = sqlite3_exec(db_, statement, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) throw DatabaseError(error(), rc);
    }

private:
    sqlite3* db_ = nullptr;
};

// The new file beside the target, created exclusively (mode 0600, so no one
// else reads a copy on its way); removed on every way out but its rename, and
// recorded as unfinished before its first byte (os::UnfinishedFile), so that
// one left by a run that was killed is removed at the next start.
class NewFile {
public:
    explicit NewFile(const QString& target) {
        const QFileInfo info(target);
        folder_ = QFile::encodeName(info.absolutePath());
        path_ = folder_ + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
        fd_ = mkostemp(path_.data(), O_CLOEXEC);
        if (fd_ < 0)
            throw DatabaseError(QStringLiteral("no file can be created in the folder ") + quoted(info.absolutePath()) +
                                QStringLiteral(": ") + systemError(errno));
        unfinished_ = os::UnfinishedFile::made(QFile::decodeName(path_), fd_);
    }
    ~NewFile() {
        if (fd_ >= 0) ::close(fd_);
        bool gone = placed_;
        if (!placed_) {
            gone = ::unlink(path_.constData()) == 0 || errno == ENOENT;
            ::unlink((path_ + "-journal").constData());
        }
        if (gone && unfinished_) unfinished_->done();  // else the next start removes it
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    const QByteArray& path() const { return path_; }

    // Gives the file the permission bits (and, where the owner may, the group) of `like`, or without it those of
    // a new file.
    void takePermissions(const struct stat* like) const {
        mode_t mode = mode_t(os::newFileMode());
        if (like) {
            mode = (like->st_mode & 0777) | S_IRUSR | S_IWUSR;
            // Group bits are for the source's group only: in another group they would let others in.
            if (::fchown(fd_, static_cast<uid_t>(-1), like->st_gid) != 0) mode &= ~static_cast<mode_t>(S_IRWXG);
        }
        if (::fchmod(fd_, mode) != 0) fail(QStringLiteral("its permissions cannot be set"), errno);
    }

    // Flushes the file to disk and renames it to `target`, which it replaces
    // (a link of that name included) in one step.
    void place(const QString& target) {
        struct stat made {};
        struct stat named {};
        // What is about to be renamed must still be the file this routine created.
        if (::fstat(fd_, &made) != 0 || ::lstat(path_.constData(), &named) != 0 || made.st_dev != named.st_dev ||
            made.st_ino != named.st_ino)
            fail(QStringLiteral("the new file was replaced while it was written"), 0);
        if (::fsync(fd_) != 0) fail(QStringLiteral("it cannot be written to disk"), errno);
        if (::rename(path_.constData(), QFile::encodeName(target).constData()) != 0)
            fail(QStringLiteral("it cannot be put in place as ") + quoted(target), errno);
        placed_ = true;
        os::syncFolder(folder_);  // the new name itself
    }

private:
    [[noreturn]] static void fail(const QString& what, int error) {
        throw DatabaseError(error ? what + QStringLiteral(": ") + systemError(error) : what);
    }

    QByteArray folder_;
    QByteArray path_;
    int fd_ = -1;
    bool placed_ = false;
    std::unique_ptr<os::UnfinishedFile> unfinished_;
};

// The rows of `PRAGMA quick_check`: "ok" alone when the database is sound.
QStringList quickCheck(const Handle& db) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &stmt, nullptr);
    QStringList rows;
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) rows << db.error();
    return rows;
}

// The copy itself; its errors say what went wrong, copyDatabase() says with what.
void copyInto(const QString& source, const QString& target, bool keepPermissions, int busyTimeoutMs) {
    const QByteArray sourceName = QFile::encodeName(source);
    // Another program's lock is waited for as the program's own statements wait for it.
    BusyWait lockWait(busyTimeoutMs);
    const Handle from(sourceName, SQLITE_OPEN_READONLY);
    lockWait.install(from.get());
    struct stat sourceInfo {};
    if (::stat(sourceName.constData(), &sourceInfo) != 0) throw DatabaseError(systemError(errno));

    NewFile file(target);
    {
        const Handle to(file.path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
        // The file is thrown away unless complete: it needs no journal, and it is flushed once at the end.
        to.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
        sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
        if (!backup) throw DatabaseError(to.error());
        // All pages in one step, under one read lock on the source: never a mix of two states.
        int rc = sqlite3_backup_step(backup, -1);
        lockWait.end();
        const bool empty = sqlite3_backup_pagecount(backup) == 0;
        const int finished = sqlite3_backup_finish(backup);
        if (rc == SQLITE_DONE) rc = finished;
        // An empty file holds no database: its copy would be kept in the place of real ones.
        if (rc == SQLITE_OK && empty) throw DatabaseError(QStringLiteral("it is empty"));
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
            throw DatabaseError(databaseInUseMessage(), SQLITE_BUSY);
        if (rc == SQLITE_READONLY_ROLLBACK)
            throw DatabaseError(QStringLiteral("it holds a change that was cut off, which is undone when it is next "
                                               "opened (") +
                                    QString::fromUtf8(sqlite3_errstr(rc)) + QStringLiteral(")"),
                                rc);
        if (rc != SQLITE_OK) throw DatabaseError(QString::fromUtf8(sqlite3_errstr(rc)), rc);
    }
    {
        // Checked as it lies on disk, through a connection that did not write it.
        const Handle copy(file.path(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
        const QStringList check = quickCheck(copy);
        if (check != QStringList{QStringLiteral("ok")})
            throw DatabaseError(QStringLiteral("the copy does not pass the database check (") +
                                check.mid(0, 3).join(QStringLiteral("; ")) + QStringLiteral(")"));
    }
    file.takePermissions(keepPermissions ? &sourceInfo : nullptr);
    file.place(target);
}

}  // namespace

void copyDatabase(const QString& source, const QString& target, bool keepPermissions, int busyTimeoutMs) {
    try {
        copyInto(source, target, keepPermissions, busyTimeoutMs);
    } catch (const DatabaseError& e) {
        // Another program's lock is told as every statement tells it, in the program's words alone.
        if (inUseByAnotherProgram(e)) throw;
        throw DatabaseError(QStringLiteral("The database ") + quoted(source) + QStringLiteral(" cannot be copied to ") +
                                quoted(target) + QStringLiteral(": ") + e.message(),
                            e.code());
    }
}

}  // namespace sql
