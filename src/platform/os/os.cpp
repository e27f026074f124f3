#include "platform/os/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace os {

namespace {

QString withSlash(const QString& dir) {
    return dir.endsWith('/') ? dir : dir + '/';
}

UrlOpener& installedOpener() {
    static UrlOpener opener;
    return opener;
}

}  // namespace

QString hostName() {
    return QSysInfo::machineHostName();
}

QString userName() {
    return qEnvironmentVariable("USER");
}

QString homeDir() {
    return withSlash(QDir::homePath());
}

QString documentsDir() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + "/Documents";
    QDir().mkpath(dir);
    return withSlash(dir);
}

namespace {

// A private temporary folder: this prefix and six letters or digits.
const char* const kTempPrefix = "glossavan-";

// A shared lock on a file or folder for the rest of the run: while it is held,
// removeLeftovers() in another run leaves the file or folder alone.
int lockShared(const QByteArray& path, int flags) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

QString privateTempDir() {
    // QTemporaryDir makes the folder with mode 0700 and removes it when the run ends; the lock on it tells other
    // runs that it is in use.
    static const QTemporaryDir dir(QDir::tempPath() + QLatin1Char('/') + QLatin1String(kTempPrefix) + "XXXXXX");
    static const int lock = dir.isValid() ? lockShared(QFile::encodeName(dir.path()), O_DIRECTORY) : -1;
    (void)lock;
    return dir.isValid() ? withSlash(dir.path()) : withSlash(QDir::tempPath());
}

QString unfinishedRecordDir() {
    QString dir = qEnvironmentVariable("GLOSSAVAN_CONFIG_DIR");
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/glossavan";
    return withSlash(dir) + "unfinished/";
}

unsigned newFileMode() {
    // The mask is read without changing it: another thread may create a file meanwhile. (The file tells no size:
    // it is read to its end.)
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return 0666 & ~mask;
        }
    }
    return 0644;
}

namespace {

// Writes all of `size` bytes at `at`; false with errno set when it cannot.
bool writeAt(int fd, const char* data, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
        at += n;
    }
    return true;
}

}  // namespace

bool copyStart(int from, int to, long long length) {
    std::vector<char> chunk(size_t(1) << 20);
    for (off_t at = 0; at < length;) {
        const ssize_t n = ::pread(from, chunk.data(), size_t(std::min<off_t>(length - at, off_t(chunk.size()))), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // shorter than it was
            return false;
        }
        if (!writeAt(to, chunk.data(), size_t(n), at)) return false;
        at += n;
    }
    return true;
}

void syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool lockForWriting(int fd) {
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

namespace {

// A new record: an empty file of a new name in the records' folder, locked for this run; -1 when none can be made.
int newRecord(QByteArray& name) {
    const QString folder = unfinishedRecordDir();
    if (!QDir().mkpath(folder)) return -1;
    name = QFile::encodeName(folder) + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::unlink(name.constData());
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray copyName(const QByteArray& record) {
    return record + ".old";
}

// The bytes a run is writing into a changed file, kept beside its record until they are written.
QByteArray pendingName(const QByteArray& record) {
    return record + ".new";
}

// The head line of a record: what was done, the device and inode of the file, and what tells how to put it back.
QByteArray recordHead(const char* what, const struct stat& st) {
    return QByteArray(what) + ' ' + QByteArray::number(quint64(st.st_dev)) + ' ' +
           QByteArray::number(quint64(st.st_ino));
}

// A number of the changed file's state, of a fixed width, so that the record keeps its length when it is rewritten.
QByteArray stateNumber(long long n) {
    return QByteArray::number(n).rightJustified(20, '0');
}

// Up to `size` bytes of the open file `fd` from `at`; fewer where it ends or cannot be read.
QByteArray readAt(int fd, long long at, long long size) {
    QByteArray bytes(qsizetype(std::max(size, 0LL)), '\0');
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(at + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

// Whether the changed file (open as `fd`, `st`) is as the run of `record` left it: as its last write left it (of
// the same length, changed last at the same time), or with the write or cut under way when the run ended done in
// part or whole, and nothing else: the bytes being written (kept beside the record) from their place on, up to
// where the file or the bytes that were there before them (kept beside the record too) go on.
bool leftByTheRun(int fd, const struct stat& st, const UnfinishedState& left, const QByteArray& record) {
    if (st.st_size == left.size && st.st_ctim.tv_sec == left.ctimeSec && st.st_ctim.tv_nsec == left.ctimeNsec)
        return true;
    if (left.pending == UnfinishedState::Cutting) return st.st_size == left.at;
    if (left.pending != UnfinishedState::Writing || st.st_size < left.at) return false;
    QFile pendingFile(QFile::decodeName(pendingName(record)));
    if (!pendingFile.open(QIODevice::ReadOnly)) return false;
    const QByteArray pending = pendingFile.readAll();
    if (pending.size() != left.length) return false;
    const QByteArray now = readAt(fd, left.at, std::min<long long>(st.st_size - left.at, left.length));
    qsizetype written = 0;
    while (written < now.size() && now[written] == pending[written]) ++written;
    const long long end = left.at + written;
    if (st.st_size != std::max(left.size, end)) return false;
    if (end >= left.size) return true;
    const int copy = ::open(copyName(record).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (copy < 0) return false;
    bool same = true;
    for (long long at = end; same && at < left.size; at += 1 << 20) {
        const QByteArray before = readAt(copy, at, std::min<long long>(left.size - at, 1 << 20));
        same = before.size() == std::min<long long>(left.size - at, 1 << 20) && readAt(fd, at, before.size()) == before;
    }
    ::close(copy);
    return same;
}

// Puts the changed file `fd` back: its kept bytes (in `copy`, when kept) at its start, cut back to `length`.
bool putBack(int fd, off_t length, const QByteArray& copy) {
    if (!copy.isEmpty()) {
        const int from = ::open(copy.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const bool copied = from >= 0 && copyStart(from, fd, length);
        if (from >= 0) ::close(from);
        if (!copied) return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    // A file found shorter than it was is not lengthened with zeros.
    if (st.st_size > length && ::ftruncate(fd, length) != 0) return false;
    return ::fsync(fd) == 0;
}

}  // namespace

std::unique_ptr<UnfinishedFile> UnfinishedFile::made(const QString& path, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return nullptr;
    QByteArray name;
    const int record = newRecord(name);
    if (record < 0) return nullptr;
    const QByteArray text = recordHead("made", st) + '\n' + QFile::encodeName(path);
    if (!writeAt(record, text.constData(), size_t(text.size()), 0)) {
        ::unlink(name.constData());
        ::close(record);
        return nullptr;
    }
    return std::unique_ptr<UnfinishedFile>(new UnfinishedFile(name, record));
}

std::unique_ptr<UnfinishedFile> UnfinishedFile::changed(int fd, bool keepContent) {
    const auto fail = [](const QString& what) {
        throw std::runtime_error(
            (what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))).toStdString());
    };
    if (!lockForWriting(fd)) {
        if (errno != EWOULDBLOCK) fail(QStringLiteral("the file cannot be locked"));
        throw std::runtime_error("the file is in use: another program is writing it");
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(QStringLiteral("the file cannot be examined"));
    // The path by which the file was opened, every link followed.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray path(4096, '\0');
    const ssize_t size = ::readlink(self.constData(), path.data(), size_t(path.size()));
    if (size <= 0 || size >= path.size()) fail(QStringLiteral("the file's path cannot be read"));
    path.truncate(size);
    QByteArray name;
    const int record = newRecord(name);
    if (record < 0) fail(QStringLiteral("no record of the change can be kept in '") + unfinishedRecordDir() + '\'');
    std::unique_ptr<UnfinishedFile> made(new UnfinishedFile(name, record));
    made->done_ = true;  // until the record is complete, nothing is to be put back
    if (keepContent) {
        // Read through a descriptor of its own: `fd` may be open for writing only.
        const int from = ::open(self.constData(), O_RDONLY | O_CLOEXEC);
        const int copy = ::open(copyName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool kept = from >= 0 && copy >= 0 && copyStart(from, copy, st.st_size) && ::fsync(copy) == 0;
        const int error = errno;
        if (from >= 0) ::close(from);
        if (copy >= 0) ::close(copy);
        errno = error;
        if (!kept) fail(QStringLiteral("no copy of the file can be kept in '") + unfinishedRecordDir() + '\'');
    }
    made->head_ =
        recordHead("changed", st) + ' ' + QByteArray::number(qint64(st.st_size)) + ' ' + (keepContent ? '1' : '0');
    made->path_ = path;
    made->length_ = st.st_size;
    made->copy_ = keepContent;
    made->pending_ = ::open(pendingName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made->pending_ < 0)
        fail(QStringLiteral("no record of the change can be kept in '") + unfinishedRecordDir() + '\'');
    made->changed_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (made->changed_ < 0) fail(QStringLiteral("the file cannot be kept open"));
    made->refresh();
    if (::fsync(record) != 0)
        fail(QStringLiteral("no record of the change can be kept in '") + unfinishedRecordDir() + '\'');
    syncFolder(QFile::encodeName(unfinishedRecordDir()));
    made->done_ = false;
    return made;
}

void UnfinishedFile::writeRecord() {
    const QByteArray text = head_ + ' ' + stateNumber(left_.size) + ' ' + stateNumber(left_.ctimeSec) + ' ' +
                            stateNumber(left_.ctimeNsec) + ' ' + stateNumber(left_.pending) + ' ' +
                            stateNumber(left_.at) + ' ' + stateNumber(left_.length) + '\n' + path_;
    if (!writeAt(fd_, text.constData(), size_t(text.size()), 0))
        throw std::runtime_error((QStringLiteral("no record of the change can be kept in '") + unfinishedRecordDir() +
                                  QStringLiteral("': ") + QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
}

void UnfinishedFile::refresh() {
    struct stat st {};
    if (::fstat(changed_, &st) != 0)
        throw std::runtime_error(
            (QStringLiteral("the file cannot be examined: ") + QString::fromLocal8Bit(std::strerror(errno)))
                .toStdString());
    left_ = {st.st_size, st.st_ctim.tv_sec, st.st_ctim.tv_nsec, UnfinishedState::None, 0, 0};
    writeRecord();
}

bool UnfinishedFile::write(const char* data, size_t size, long long at) {
    // The bytes and their place are recorded first, so that a run killed while they are written is known by them.
    if (!writeAt(pending_, data, size, 0) || ::ftruncate(pending_, off_t(size)) != 0)
        throw std::runtime_error((QStringLiteral("no record of the change can be kept in '") + unfinishedRecordDir() +
                                  QStringLiteral("': ") + QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
    left_.pending = UnfinishedState::Writing;
    left_.at = at;
    left_.length = qint64(size);
    writeRecord();
    const bool written = writeAt(changed_, data, size, off_t(at));
    const int error = errno;
    refresh();
    errno = error;
    return written;
}

bool UnfinishedFile::cut(long long length) {
    left_.pending = UnfinishedState::Cutting;
    left_.at = length;
    left_.length = 0;
    writeRecord();
    const bool cut = ::ftruncate(changed_, off_t(length)) == 0;
    const int error = errno;
    refresh();
    errno = error;
    return cut;
}

UnfinishedFile::~UnfinishedFile() {
    if (changed_ >= 0) {
        // A file changed since this run's last write is another's now: it is left as it is.
        struct stat st {};
        if (!done_ && ::fstat(changed_, &st) == 0 && leftByTheRun(changed_, st, left_, record_))
            done_ = putBack(changed_, off_t(length_), copy_ ? copyName(record_) : QByteArray());
        else
            done_ = true;
        ::close(changed_);
    }
    if (pending_ >= 0) ::close(pending_);
    // A record not done with is left for the next start, which no longer finds it locked.
    if (done_) {
        ::unlink(copyName(record_).constData());
        ::unlink(pendingName(record_).constData());
        ::unlink(record_.constData());
    }
    ::close(fd_);
}

namespace {

// Whether `st` is of this user and has not changed since `before`.
bool oursAndOld(const struct stat& st, std::time_t before) {
    return st.st_uid == ::geteuid() && st.st_mtime < before;
}

// The names in the folder `dir` (its descriptor is kept open), without "." and "..".
QList<QByteArray> entries(int dir) {
    QList<QByteArray> names;
    const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing) {
        if (copy >= 0) ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names << name;
    }
    ::closedir(listing);
    return names;
}

// The folder of the last name of the absolute `path`, reached from the root a folder at a time without following a
// link (its last name in `leaf`); -1 when it cannot be, and for a path with "..", "." or an empty name, or a NUL.
int openFolderOf(const QByteArray& path, QByteArray& leaf) {
    if (!path.startsWith('/') || path.contains('\0')) return -1;
    const QList<QByteArray> names = path.mid(1).split('/');
    for (const QByteArray& name : names)
        if (name.isEmpty() || name == "." || name == "..") return -1;
    int dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (qsizetype i = 0; dir >= 0 && i + 1 < names.size(); ++i) {
        const int next = ::openat(dir, names[i].constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    leaf = names.last();
    return dir;
}

bool sameFile(const struct stat& a, quint64 dev, quint64 ino) {
    return quint64(a.st_dev) == dev && quint64(a.st_ino) == ino;
}

// Removes the folder `leaf` of `dir`, which is the one recorded, this user's and closed to others: first the regular
// files in it. They are the run's, whatever their owner: the run gives a file the owner of the one it replaces.
void removeMadeFolder(int dir, const QByteArray& leaf, quint64 dev, quint64 ino) {
    const int folder = ::openat(dir, leaf.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    struct stat st {};
    if (::fstat(folder, &st) == 0 && sameFile(st, dev, ino) && st.st_uid == ::geteuid() &&
        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        for (const QByteArray& name : entries(folder)) {
            struct stat entry {};
            if (::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(entry.st_mode))
                ::unlinkat(folder, name.constData(), 0);
        }
        ::unlinkat(dir, leaf.constData(), AT_REMOVEDIR);  // a folder still holding anything stays
    }
    ::close(folder);
}

// Ends what the record `text` (of the record file `record`) tells.
void finishRecord(const QByteArray& text, const QByteArray& record) {
    const qsizetype lineEnd = text.indexOf('\n');
    if (lineEnd < 0) return;
    const QList<QByteArray> head = text.left(lineEnd).split(' ');
    bool devOk = false, inoOk = false, lengthOk = false;
    const quint64 dev = head.value(1).toULongLong(&devOk);
    const quint64 ino = head.value(2).toULongLong(&inoOk);
    const bool made = head[0] == "made" && head.size() == 3;
    const qint64 length = head.value(3).toLongLong(&lengthOk);
    // What the file was like when the run's last write to it ended, and the write under way (a record without them
    // proves nothing).
    UnfinishedState left;
    bool stateOk = head.size() == 11;
    for (const auto& [field, into] :
         {std::pair{5, &left.size}, {6, &left.ctimeSec}, {7, &left.ctimeNsec}, {9, &left.at}, {10, &left.length}}) {
        bool ok = false;
        *into = head.value(field).toLongLong(&ok);
        stateOk = stateOk && ok;
    }
    left.pending = head.value(8).toInt();
    const bool changed = head[0] == "changed" && stateOk && lengthOk && length >= 0;
    if (!devOk || !inoOk || (!made && !changed)) return;
    QByteArray leaf;
    const int dir = openFolderOf(text.mid(lineEnd + 1), leaf);
    if (dir < 0) return;
    struct stat st {};
    if (::fstatat(dir, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(st, dev, ino)) {
        if (made && st.st_uid == ::geteuid()) {
            if (S_ISREG(st.st_mode)) ::unlinkat(dir, leaf.constData(), 0);
            if (S_ISDIR(st.st_mode)) removeMadeFolder(dir, leaf, dev, ino);
        } else if (changed && S_ISREG(st.st_mode)) {
            // Only while no other writer holds it, and it is still as the run left it: else it is another's now.
            const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
            int fd = ::openat(dir, leaf.constData(), O_RDWR | flags);
            if (fd < 0) fd = ::openat(dir, leaf.constData(), O_WRONLY | flags);
            if (fd >= 0 && lockForWriting(fd) && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                sameFile(st, dev, ino) && leftByTheRun(fd, st, left, record))
                putBack(fd, off_t(length), head[4] == "1" ? copyName(record) : QByteArray());
            if (fd >= 0) ::close(fd);
        }
    }
    ::close(dir);
}

}  // namespace

void finishUnfinished() {
    try {
        const QByteArray folder = QFile::encodeName(unfinishedRecordDir());
        const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return;
        for (const QByteArray& name : entries(dir)) {
            if (name.size() != 6) continue;
            const int record = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (record < 0) continue;
            struct stat st {};
            // A record that a run holds is of a file being written.
            if (::fstat(record, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                ::flock(record, LOCK_EX | LOCK_NB) == 0) {
                QByteArray text(8192, '\0');
                const ssize_t size = ::read(record, text.data(), size_t(text.size()));
                if (size > 0 && size < text.size()) finishRecord(text.left(size), folder + name);
                ::unlinkat(dir, copyName(name).constData(), 0);
                ::unlinkat(dir, pendingName(name).constData(), 0);
                ::unlinkat(dir, name.constData(), 0);
            }
            ::close(record);
        }
        ::close(dir);
    } catch (...) {  // what cannot be ended now is left for another start
    }
}

namespace {

void removeEmptyTempDirs(const QString& tempFolder, std::time_t before) {
    static const QRegularExpression ours(QLatin1Char('^') + QLatin1String(kTempPrefix) +
                                         QStringLiteral("[A-Za-z0-9]{6}$"));
    const QString own = QDir::cleanPath(privateTempDir());
    const int dir = ::open(QFile::encodeName(tempFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    for (const QByteArray& name : entries(dir)) {
        if (!ours.match(QFile::decodeName(name)).hasMatch() ||
            QDir::cleanPath(tempFolder + QLatin1Char('/') + QFile::decodeName(name)) == own)
            continue;
        struct stat st {};
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            !oursAndOld(st, before))
            continue;
        // A folder that a run holds is in use; one that is not empty stays.
        const int folder = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) continue;
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0) ::unlinkat(dir, name.constData(), AT_REMOVEDIR);
        ::close(folder);
    }
    ::close(dir);
}

}  // namespace

void removeLeftovers(std::chrono::seconds age, const QString& tempFolder) {
    try {
        const std::time_t before = std::time(nullptr) - std::time_t(age.count());
        finishUnfinished();
        removeEmptyTempDirs(tempFolder.isEmpty() ? QDir::tempPath() : tempFolder, before);
    } catch (...) {  // a clean-up that cannot be done is left for another start
    }
}

QString executablePath() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
    return QFileInfo("/proc/self/exe").canonicalFilePath();
}

bool launch(const QString& program, const QStringList& arguments, bool wait) {
    if (!wait) return QProcess::startDetached(program, arguments);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) return false;
    process.waitForFinished(-1);
    return true;
}

bool copyFile(const QString& from, const QString& to) {
    QFile source(from);
    // Created here, the copy gets the permission bits of a new file under the user's mask, not the source's.
    QFile copy(to);
    if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    bool ok = true;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 n; ok && (n = source.read(chunk.data(), chunk.size())) != 0;)
        ok = n > 0 && copy.write(chunk.constData(), n) == n;
    ok = ok && copy.flush() && ::fsync(copy.handle()) == 0;
    copy.close();
    if (!ok) copy.remove();
    return ok;
}

namespace {

// xdg-open's exit codes 1 to 4, as the user is told them.
QString xdgOpenFailure(int exitCode) {
    switch (exitCode) {
        case 2:
            return QStringLiteral("The File Was Not Found.");
        case 3:
            return QStringLiteral("No Program To Open It Was Found.");
        default:
            return QStringLiteral("The Program That Opens It Reported A Failure.");
    }
}

// Starts xdg-open on `url`, unowned; null with the reason when it could not start.
QProcess* startOpener(const QUrl& url, QString& reason) {
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        reason = QStringLiteral("The File Was Not Found.");
        return nullptr;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        reason = QStringLiteral("No Program To Open It Was Found.");
        return nullptr;
    }
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    if (!process->waitForStarted(-1)) {
        reason = process->errorString();
        delete process;
        return nullptr;
    }
    return process;
}

// What xdg-open's end tells; empty when it succeeded.
QString openerFailure(int exitCode, QProcess::ExitStatus status) {
    if (status == QProcess::CrashExit) return xdgOpenFailure(-1);
    return exitCode == 0 ? QString() : xdgOpenFailure(exitCode);
}

OpenResult openWithDesktop(const QUrl& url, OpenFailed later) {
    QString reason;
    // Not owned by any object: it may outlive the windows, and is freed when it ends.
    QProcess* process = startOpener(url, reason);
    if (!process) return {false, reason};
    QObject::connect(process, &QProcess::finished, process,
                     [process, later](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         const QString failure = openerFailure(exitCode, status);
                         if (later && !failure.isEmpty()) later(failure);
                     });
    return {true};
}

}  // namespace

OpenResult openUrl(const QUrl& url, OpenFailed later) {
    const UrlOpener& opener = installedOpener();
    return opener ? opener(url) : openWithDesktop(url, std::move(later));
}

OpenResult openDocument(const QString& path, OpenFailed later) {
    return openUrl(QUrl::fromLocalFile(path), std::move(later));
}

OpenResult handOverDocument(const QString& path, int patienceMs) {
    const QUrl url = QUrl::fromLocalFile(path);
    if (const UrlOpener& opener = installedOpener()) return opener(url);
    QString reason;
    QProcess* process = startOpener(url, reason);
    if (!process) return {false, reason};
    QEventLoop wait;
    QObject::connect(process, &QProcess::finished, &wait, &QEventLoop::quit);
    QTimer::singleShot(patienceMs, &wait, &QEventLoop::quit);
    if (process->state() != QProcess::NotRunning) wait.exec();
    if (process->state() != QProcess::NotRunning) {
        // The program runs in the foreground: handed over. Freed when it ends.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return {true};
    }
    const QString failure = openerFailure(process->exitCode(), process->exitStatus());
    delete process;
    return {failure.isEmpty(), failure};
}

UrlOpener setUrlOpener(UrlOpener opener) {
    UrlOpener previous = std::move(installedOpener());
    installedOpener() = std::move(opener);
    return previous;
}

}  // namespace os
