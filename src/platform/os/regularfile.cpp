/*
 * Opens a path chosen for reading without ever blocking on it: the open itself is non-blocking,
 * fstat then tells whether the descriptor is a regular file, and only a regular file is switched
 * back to blocking and handed out. Anything else is closed and described by its kind.
 * regularFileProblem runs the same open just for its verdict, while specialFileProblem only stats
 * the path, so a missing file is no problem there.
 */
#include "platform/os/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace os {

namespace {

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    return QStringLiteral("a special file");
}

QString notRegular(mode_t mode) {
    return QStringLiteral("It is %1, not a file that can be read.").arg(kindOf(mode));
}

}  // namespace

int openRegularFile(const QString& path, QString& problem) {
    problem.clear();
    // O_NONBLOCK: opening a named pipe for reading would wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = QStringLiteral("The file cannot be opened: %1.").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        problem = QStringLiteral("The file cannot be examined: %1.").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return -1;
    }
    // A named pipe opened with O_NONBLOCK succeeds even without a writer; it is turned away here,
    // by its kind.
    if (!S_ISREG(st.st_mode)) {
        problem = notRegular(st.st_mode);
        ::close(fd);
        return -1;
    }
    // Reads on the returned descriptor then block like those of any regular file; when F_GETFL
    // fails the flags are left as they are.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

QString regularFileProblem(const QString& path) {
    QString problem;
    const int fd = openRegularFile(path, problem);
    if (fd >= 0) ::close(fd);
    return problem;
}

QString specialFileProblem(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) return QString();
    return notRegular(st.st_mode);
}

}  // namespace os
