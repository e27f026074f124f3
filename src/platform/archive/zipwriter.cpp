#include "platform/archive/zipwriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/os/os.h"

namespace archive {

namespace {

QString quoted(const QString& path) {
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

// The process's file creation mask, read without changing it.
mode_t creationMask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) return static_cast<mode_t>(mask);
            }
        }
    }
    return 022;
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

}  // namespace

QString systemReason(int error) {
    const QString words = QString::fromLocal8Bit(std::strerror(error));
    return error == ENOSPC || error == EDQUOT ? QStringLiteral("the disk is full (") + words + QLatin1Char(')') : words;
}

ReplacingFile::ReplacingFile(const QString& target) : target_(QFileInfo(target).absoluteFilePath()) {
    const QFileInfo info(target_);
    // Short enough that a library writing through its own temporary name beside it stays within the limits.
    QByteArray pattern = QFile::encodeName(info.absolutePath()) + "/." + cutName(info.fileName(), 100) + ".XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw ArchiveError(QStringLiteral("No file can be created in the folder ") + quoted(info.absolutePath()) +
                           QStringLiteral(": ") + systemReason(errno));
    ::close(fd);
    path_ = QFile::decodeName(pattern);
    unfinished_ = std::make_unique<os::UnfinishedFile>(path_);
}

ReplacingFile::~ReplacingFile() {
    if (!placed_) ::unlink(QFile::encodeName(path_).constData());
}

void ReplacingFile::fail(const QString& what, int error) const {
    throw ArchiveError(QStringLiteral("The file ") + quoted(target_) + QStringLiteral(" cannot be written: ") + what +
                       QStringLiteral(": ") + systemReason(error));
}

void ReplacingFile::prepare() {
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) fail(QStringLiteral("the new file is gone"), errno);
    int error = 0;
    const mode_t mode = mode_ >= 0 ? mode_t(mode_) : 0666 & ~creationMask();
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) error = errno;
    ::close(fd);
    if (error) fail(QStringLiteral("the new file cannot be kept"), error);
}

void ReplacingFile::made(const QString& path) {
    placed_ = true;
    unfinished_.reset();
    target_ = path;
    // Makes the new name itself durable; a folder that cannot be synced keeps it all the same.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void ReplacingFile::place() {
    prepare();
    if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target_).constData()) != 0)
        fail(QStringLiteral("it cannot be put in place"), errno);
    made(target_);
}

QString ReplacingFile::placeAsNew(const std::function<QString(int attempt)>& name) {
    prepare();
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
