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
#include <ctime>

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

UnfinishedFile::UnfinishedFile(const QString& path) {
    const QString folder = unfinishedRecordDir();
    if (!QDir().mkpath(folder)) return;
    QByteArray name = QFile::encodeName(folder) + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return;
    const QByteArray text = QFile::encodeName(path);
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 || ::write(fd, text.constData(), size_t(text.size())) != text.size()) {
        ::unlink(name.constData());
        ::close(fd);
        return;
    }
    record_ = name;
    fd_ = fd;
}

UnfinishedFile::~UnfinishedFile() {
    if (fd_ < 0) return;
    ::unlink(record_.constData());
    ::close(fd_);
}

namespace {

// Whether `st` is of this user and has not changed since `before`.
bool oursAndOld(const struct stat& st, std::time_t before) {
    return st.st_uid == ::geteuid() && st.st_mtime < before;
}

// Removes the regular file `name` of the folder `dir` when it is ours and old;
// true when it is not there (any more).
bool removeOldFile(int dir, const QByteArray& name, std::time_t before) {
    struct stat st {};
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || !oursAndOld(st, before)) return false;
    return ::unlinkat(dir, name.constData(), 0) == 0 || errno == ENOENT;
}

// The names in the folder `dir` (its descriptor is kept open).
QList<QByteArray> entries(int dir) {
    QList<QByteArray> names;
    const int copy = ::dup(dir);
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing) {
        if (copy >= 0) ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) names << QByteArray(entry->d_name);
    ::closedir(listing);
    return names;
}

// The unfinished file a record names, and what a library made beside it under its name, when all are old.
// True when none is left.
bool removeUnfinished(const QByteArray& path, std::time_t before) {
    static const QRegularExpression hidden(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}$"));
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray name = path.mid(slash + 1);
    if (!path.startsWith('/') || !hidden.match(QFile::decodeName(name)).hasMatch()) return true;  // not ours
    const int dir = ::open(path.left(std::max<qsizetype>(slash, 1)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno == ENOENT;
    bool gone = removeOldFile(dir, name, before);
    static const QRegularExpression beside(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    for (const QByteArray& entry : entries(dir))
        if (entry.startsWith(name) && beside.match(QFile::decodeName(entry.mid(name.size()))).hasMatch())
            gone = removeOldFile(dir, entry, before) && gone;
    ::close(dir);
    return gone;
}

void removeUnfinishedFiles(std::time_t before) {
    const QByteArray folder = QFile::encodeName(unfinishedRecordDir());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    for (const QByteArray& name : entries(dir)) {
        if (name.size() != 6) continue;
        const int record = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (record < 0) continue;
        struct stat st {};
        // A record that a run holds is of a file being written.
        if (::fstat(record, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(record, LOCK_EX | LOCK_NB) == 0) {
            QByteArray path(4096, '\0');
            const ssize_t size = ::read(record, path.data(), size_t(path.size()));
            if (size > 0 && size < path.size() && removeUnfinished(path.left(size), before))
                ::unlinkat(dir, name.constData(), 0);
        }
        ::close(record);
    }
    ::close(dir);
}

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
        removeUnfinishedFiles(before);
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
    if (!QFile::copy(from, to)) return false;
    QFile copy(to);
    return copy.setPermissions(copy.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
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
