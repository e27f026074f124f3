#include "platform/archive/zipwriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zip.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/os/os.h"

namespace archive {

namespace {

QString quoted(const QString& path) {
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

// A prefix of `name` of at most `bytes` bytes of UTF-8, cut between characters.
QByteArray cutName(const QString& name, qsizetype bytes) {
    QString cut = name;
    while (cut.toUtf8().size() > bytes) {
        cut.chop(1);
        if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
    }
    return QFile::encodeName(cut);
}

// The file `path` names once its symbolic links are followed: where the last one
// leads to no file yet, the file that writing through it makes.
QString followLinks(QString path) {
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(path);
        if (!info.isSymLink()) return path;
        path = info.symLinkTarget();
    }
    throw ArchiveError(QStringLiteral("The file ") + quoted(path) + QStringLiteral(" cannot be written: ") +
                       systemReason(ELOOP));
}

}  // namespace

QString systemReason(int error) {
    const QString words = QString::fromLocal8Bit(std::strerror(error));
    return error == ENOSPC || error == EDQUOT ? QStringLiteral("the disk is full (") + words + QLatin1Char(')') : words;
}

ReplacingFile::ReplacingFile(const QString& target) : target_(followLinks(QFileInfo(target).absoluteFilePath())) {
    // A file that a killed run was writing into is put back before it is written again.
    os::finishUnfinished();
    const QFileInfo info(target_);
    // Short enough that a library writing through its own temporary name beside the file stays within the limits.
    const QByteArray name = cutName(info.fileName(), 100);
    QByteArray folder = QFile::encodeName(info.absolutePath()) + "/." + name + ".XXXXXX";
    if (!::mkdtemp(folder.data())) {
        folderError_ = errno;
        // A file that can be written where its folder takes no new file is written into itself at place(): the
        // new bytes wait in this run's private folder meanwhile.
        struct stat st {};
        const QByteArray target = QFile::encodeName(target_);
        folder = QFile::encodeName(os::privateTempDir()) + name + ".XXXXXX";
        if (::stat(target.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0 || !::mkdtemp(folder.data()))
            throw ArchiveError(QStringLiteral("No file can be created in the folder ") + quoted(info.absolutePath()) +
                               QStringLiteral(": ") + systemReason(folderError_));
    }
    folder_ = QFile::decodeName(folder);
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        unfinished_ = os::UnfinishedFile::made(folder_, dir);
        ::close(dir);
    }
    const QByteArray path = folder + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        ::rmdir(folder.constData());
        throw ArchiveError(QStringLiteral("No file can be created in the folder ") + quoted(info.absolutePath()) +
                           QStringLiteral(": ") + systemReason(error));
    }
    ::close(fd);
    path_ = QFile::decodeName(path);
}

ReplacingFile::~ReplacingFile() {
    if (placed_) return;
    ::unlink(QFile::encodeName(path_).constData());
    // A folder that cannot go now is left to the next start.
    if (::rmdir(QFile::encodeName(folder_).constData()) == 0 && unfinished_) unfinished_->done();
}

void ReplacingFile::fail(const QString& what, int error) const {
    throw ArchiveError(QStringLiteral("The file ") + quoted(target_) + QStringLiteral(" cannot be written: ") + what +
                       QStringLiteral(": ") + systemReason(error));
}

void ReplacingFile::prepare(unsigned mode) {
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) fail(QStringLiteral("the new file is gone"), errno);
    int error = 0;
    if (::fchmod(fd, mode_t(mode)) != 0 || ::fsync(fd) != 0) error = errno;
    ::close(fd);
    if (error) fail(QStringLiteral("the new file cannot be kept"), error);
}

void ReplacingFile::made(const QString& path) {
    placed_ = true;
    target_ = path;
    if (::rmdir(QFile::encodeName(folder_).constData()) == 0 && unfinished_) unfinished_->done();
    unfinished_.reset();
    // Makes the new name itself durable.
    os::syncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
}

namespace {

// An open file's descriptor, closed on every way out.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// The names of the extended attributes of `path` (not through a link), or of the open file `fd` when `path` is null;
// false when they cannot be read. A file system without them has none.
bool attributeNames(const char* path, int fd, QList<QByteArray>& names) {
    names.clear();
    const auto list = [&](char* into, size_t size) {
        return path ? ::llistxattr(path, into, size) : ::flistxattr(fd, into, size);
    };
    const ssize_t size = list(nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    QByteArray all(size, '\0');
    const ssize_t got = size > 0 ? list(all.data(), size_t(size)) : 0;
    if (got < 0) return false;
    all.truncate(got);
    for (const QByteArray& name : all.split('\0'))
        if (!name.isEmpty()) names << name;
    return true;
}

// Gives the open file `to` the extended attributes of `from` (its ACL among them) and no others; false when it
// cannot be done whole.
bool copyAttributes(const QByteArray& from, int to) {
    QList<QByteArray> theirs, ours;
    if (!attributeNames(from.constData(), -1, theirs) || !attributeNames(nullptr, to, ours)) return false;
    for (const QByteArray& name : ours)
        if (!theirs.contains(name) && ::fremovexattr(to, name.constData()) != 0) return false;
    for (const QByteArray& name : theirs) {
        const ssize_t size = ::lgetxattr(from.constData(), name.constData(), nullptr, 0);
        if (size < 0) return false;
        QByteArray value(size, '\0');
        const ssize_t got = size > 0 ? ::lgetxattr(from.constData(), name.constData(), value.data(), size_t(size)) : 0;
        if (got != size || ::fsetxattr(to, name.constData(), value.constData(), size_t(size), 0) != 0) return false;
    }
    return true;
}

}  // namespace

void ReplacingFile::place() {
    const QByteArray target = QFile::encodeName(target_);
    struct stat old {};
    const bool existing = ::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    // Held for writing until it is replaced, so that no other careful writer writes it meanwhile (one that cannot be
    // opened at all can still be replaced by the rename).
    Descriptor held(-1);
    if (!existing) {
        if (folderError_) fail(QStringLiteral("it cannot be put in place"), folderError_);
    } else {
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        held.fd = ::open(target.constData(), O_RDWR | flags);
        if (held.fd < 0) held.fd = ::open(target.constData(), O_WRONLY | flags);
        const int openError = held.fd < 0 ? errno : 0;
        if (held.fd < 0) held.fd = ::open(target.constData(), O_RDONLY | flags);
        if (held.fd >= 0 && !os::lockForWriting(held.fd)) {
            if (errno == EWOULDBLOCK)
                throw ArchiveError(QStringLiteral("The file ") + quoted(target_) +
                                   QStringLiteral(" cannot be written: it is in use: another program is writing it"));
            fail(QStringLiteral("it cannot be locked"), errno);
        }
        // The new file takes the old one's owner, group, extended attributes and ACL, or it cannot take its place.
        bool taken = false;
        if (!folderError_ && old.st_nlink == 1) {
            const Descriptor fresh(::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            taken =
                fresh.fd >= 0 && ::fchown(fresh.fd, old.st_uid, old.st_gid) == 0 && copyAttributes(target, fresh.fd);
        }
        if (!taken) {
            if (openError) fail(QStringLiteral("it cannot be opened"), openError);
            writeInto(held.fd);
            ::unlink(QFile::encodeName(path_).constData());
            made(target_);
            return;
        }
    }
    prepare(existing ? old.st_mode & 07777 : os::newFileMode());
    if (::rename(QFile::encodeName(path_).constData(), target.constData()) != 0)
        fail(QStringLiteral("it cannot be put in place"), errno);
    made(target_);
}

// Writes the new bytes into the open file `target` itself, whose bytes are kept until they are all written.
void ReplacingFile::writeInto(int target) {
    const int from = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (from < 0 || ::fstat(from, &st) != 0) fail(QStringLiteral("the new file is gone"), errno);
    std::unique_ptr<os::UnfinishedFile> changed;
    int error = 0;
    try {
        changed = os::UnfinishedFile::changed(target, true);
        std::vector<char> chunk(size_t(1) << 20);
        for (long long at = 0; !error && at < st.st_size;) {
            const ssize_t n = ::pread(from, chunk.data(), std::min<size_t>(chunk.size(), size_t(st.st_size - at)), at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || !changed->write(chunk.data(), size_t(n), at)) error = n == 0 ? EIO : errno;
            at += n;
        }
        if (!error && (!changed->cut(st.st_size) || ::fsync(target) != 0)) error = errno;
    } catch (const std::runtime_error& e) {
        ::close(from);
        throw ArchiveError(QStringLiteral("The file ") + quoted(target_) + QStringLiteral(" cannot be written: ") +
                           QString::fromLocal8Bit(e.what()));
    }
    ::close(from);
    if (error) fail(QStringLiteral("it cannot be written"), error);  // the record's end puts the old bytes back
    changed->done();
}

QString ReplacingFile::placeAsNew(const std::function<QString(int attempt)>& name) {
    if (folderError_) fail(QStringLiteral("it cannot be put in place"), folderError_);
    prepare(os::newFileMode());
    const QString folder = QFileInfo(target_).absolutePath() + QLatin1Char('/');
    const QByteArray from = QFile::encodeName(path_);
    for (int attempt = 0;; ++attempt) {
        const QString to = folder + name(attempt);
        const QByteArray toName = QFile::encodeName(to);
        int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, toName.constData(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the exclusive rename: a new link is exclusive too.
            rc = ::link(from.constData(), toName.constData());
            if (rc == 0) ::unlink(from.constData());
        }
        if (rc == 0) {
            made(to);
            return to;
        }
        if (errno != EEXIST) {
            target_ = to;
            fail(QStringLiteral("it cannot be put in place"), errno);
        }
    }
}

AppendingFile::AppendingFile(const QString& path) : path_(QFileInfo(path).absoluteFilePath()) {
    // A file that a killed run was appending to is cut back before it is appended to again.
    os::finishUnfinished();
    try {
        open();
    } catch (...) {
        unfinished_.reset();
        if (fd_ >= 0) ::close(fd_);
        throw;
    }
}

void AppendingFile::open() {
    const QByteArray name = QFile::encodeName(path_);
    // As ">>" opens it; O_NONBLOCK: a named pipe is not waited on.
    const int flags = O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fd_ = ::open(name.constData(), O_RDWR | flags, 0666);
    if (fd_ < 0 && errno == EACCES) fd_ = ::open(name.constData(), O_WRONLY | flags, 0666);
    if (fd_ < 0) fail(QStringLiteral("it cannot be opened"), errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(QStringLiteral("it cannot be examined"), errno);
    if (!S_ISREG(st.st_mode)) fail(QStringLiteral("it is not a regular file"), EINVAL);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    try {
        unfinished_ = os::UnfinishedFile::changed(fd_, false);
    } catch (const std::runtime_error& e) {
        throw ArchiveError(QStringLiteral("The file ") + quoted(path_) + QStringLiteral(" cannot be written: ") +
                           QString::fromLocal8Bit(e.what()));
    }
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd_, &last, 1, st.st_size - 1) != 1) last = '\n';  // unreadable: taken as ended
    endsLine_ = last == '\n' || last == '\r';
}

AppendingFile::~AppendingFile() {
    unfinished_.reset();  // an append not finished is cut off
    if (fd_ >= 0) ::close(fd_);
}

void AppendingFile::fail(const QString& what, int error) const {
    throw ArchiveError(QStringLiteral("The file ") + quoted(path_) + QStringLiteral(" cannot be written: ") + what +
                       QStringLiteral(": ") + systemReason(error));
}

bool AppendingFile::write(const char* data, size_t size) {
    try {
        return unfinished_->write(data, size, ::lseek(fd_, 0, SEEK_END));
    } catch (const std::runtime_error& e) {
        throw ArchiveError(QStringLiteral("The file ") + quoted(path_) + QStringLiteral(" cannot be written: ") +
                           QString::fromLocal8Bit(e.what()));
    }
}

void AppendingFile::finish() {
    if (::fsync(fd_) != 0) fail(QStringLiteral("it cannot be written to disk"), errno);
    if (unfinished_) unfinished_->done();
    unfinished_.reset();
}

ZipWriter::ZipWriter(const QString& target) : file_(std::make_unique<ReplacingFile>(target)) {
    int error = 0;
    zip_ = zip_open(QFile::encodeName(file_->path()).constData(), ZIP_TRUNCATE, &error);
    if (!zip_) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, error);
        const QString why = QString::fromUtf8(zip_error_strerror(&reason));
        zip_error_fini(&reason);
        fail(why);
    }
}

ZipWriter::~ZipWriter() {
    if (zip_) zip_discard(zip_);
}

void ZipWriter::fail(const QString& why) const {
    throw ArchiveError(QStringLiteral("The file ") + quoted(file_->target()) + QStringLiteral(" cannot be written: ") +
                       why);
}

void ZipWriter::add(const QString& name, zip_source* source) {
    if (!source) fail(QString::fromUtf8(zip_strerror(zip_)));
    const QByteArray entry = name.toUtf8();
    if (zip_file_add(zip_, entry.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);  // the archive took it only if the entry was added
        fail(quoted(name) + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(zip_)));
    }
}

void ZipWriter::addBytes(const QString& name, QByteArray data) {
    if (!zip_) fail(QStringLiteral("it is already complete"));
    const QByteArray& kept = kept_.emplace_back(std::move(data));
    add(name, zip_source_buffer(zip_, kept.constData(), static_cast<zip_uint64_t>(kept.size()), 0));
}

void ZipWriter::addFile(const QString& name, const QString& path) {
    if (!zip_) fail(QStringLiteral("it is already complete"));
    add(name, zip_source_file(zip_, QFile::encodeName(path).constData(), 0, -1));  // -1: to its end
}

void ZipWriter::addFile(const QString& name, int fd) {
    if (!zip_) fail(QStringLiteral("it is already complete"));
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // The library reads on from where the file stands.
    FILE* file = copy >= 0 && ::lseek(copy, 0, SEEK_SET) == 0 ? ::fdopen(copy, "rb") : nullptr;
    if (!file) {
        const int error = errno;
        if (copy >= 0) ::close(copy);
        fail(quoted(name) + QStringLiteral(": ") + systemReason(error));
    }
    zip_source* source = zip_source_filep(zip_, file, 0, -1);  // -1: to its end; the source closes the file
    if (!source) std::fclose(file);
    add(name, source);
}

void ZipWriter::close() {
    if (!zip_) fail(QStringLiteral("it is already complete"));
    zip* archive = std::exchange(zip_, nullptr);  // done with, however this ends
    // An archive without entries is no archive: the library would remove it.
    if (zip_get_num_entries(archive, 0) == 0) {
        zip_discard(archive);
        fail(QStringLiteral("it holds nothing"));
    }
    if (waiting_) {
        waiting_();
        const auto progress = [](zip_t*, double, void* writer) {
            try {
                static_cast<ZipWriter*>(writer)->waiting_();
            } catch (...) {  // nothing may cross the library; the writing goes on
            }
        };
        zip_register_progress_callback_with_state(archive, 0.01, progress, nullptr, this);
    }
    if (zip_close(archive) != 0) {
        const zip_error_t* error = zip_get_error(archive);
        const int system = zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
        const QString why =
            system == ENOSPC || system == EDQUOT ? systemReason(system) : QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        fail(why);
    }
    kept_.clear();
}

void ZipWriter::finish() {
    close();
    file_->place();
}

QString ZipWriter::finishAsNew(const std::function<QString(int attempt)>& name) {
    close();
    return file_->placeAsNew(name);
}

}  // namespace archive
