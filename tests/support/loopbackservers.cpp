/*
 * Runs the loopback server script as a child process and learns its port from the first line it
 * prints. Each server type builds the script's arguments and passes them to start. The destructor
 * stops the process, and the SMTP server's accepted messages are read back from JSON files in its
 * spool folder.
 */
#include "support/loopbackservers.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace testing_support {

// A server whose start was never called has no process. Otherwise it gets SIGTERM and up to 5 s to
// finish, then SIGKILL. pid must be positive, so a process that never ran is not signalled.
LoopbackServer::~LoopbackServer() {
    if (!process_) return;
    const qint64 pid = process_->processId();
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (!process_->waitForFinished(5000)) {
        if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
        process_->waitForFinished(5000);
    }
}

void LoopbackServer::start(const QStringList& arguments) {
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    // Only stdout is read, for the port line; the script's stderr is discarded.
    process_->setStandardErrorFile(QProcess::nullDevice());
    // The script's path comes from the GLOSSAVAN_LOOPBACK_SERVERS macro, placed ahead of the mode
    // and its arguments.
    process_->start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(GLOSSAVAN_LOOPBACK_SERVERS)} + arguments);
    if (!process_->waitForStarted(10000)) {
        ADD_FAILURE() << "the loopback server did not start";
        return;
    }
    // Waits until a whole line is buffered, or 15 s pass with nothing new to read.
    while (!process_->canReadLine() && process_->waitForReadyRead(15000)) {
    }
    const QByteArray line = process_->readLine().trimmed();
    if (!line.startsWith("PORT ")) {
        ADD_FAILURE() << "the loopback server gave no port: " << line.toStdString();
        return;
    }
    // For "PORT 2121", mid(5) gives "2121" and the port is 2121. On any failure port_ stays 0, so
    // running() is false.
    port_ = line.mid(5).toInt();
}

LoopbackFtp::LoopbackFtp(const Options& options) {
    QStringList arguments{QStringLiteral("ftp"), root_.path(), QString::fromLatin1(Password),
                          QString::fromLatin1(ReadUser), QString::fromLatin1(UploadUser)};
    // Each option is added as key=value only when set, so the script keeps its defaults for the
    // rest.
    if (!options.shortFile.isEmpty()) arguments << QStringLiteral("short=") + options.shortFile;
    if (options.bytesPerSecond > 0) arguments << QStringLiteral("rate=%1").arg(options.bytesPerSecond);
    if (options.stallAfter > 0) arguments << QStringLiteral("stall=%1").arg(options.stallAfter);
    if (options.jumps > 0) arguments << QStringLiteral("jumps=%1").arg(options.jumps);
    if (options.receiveBuffer > 0) arguments << QStringLiteral("rcvbuf=%1").arg(options.receiveBuffer);
    start(arguments);
}

void LoopbackFtp::put(const QString& name, const QByteArray& bytes) const {
    QFile file(root_.filePath(name));
    // Writes straight into the folder the accounts see, replacing any file of that name.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

LoopbackSilent::LoopbackSilent(From from) {
    // Indexed by From's value, so this order must match the enum's: Start, Greeting, Message,
    // Quit.
    const char* const where[] = {"start", "greeting", "message", "quit"};
    start({QStringLiteral("silent"), QString::fromLatin1(where[static_cast<int>(from)])});
}

LoopbackSmtp::LoopbackSmtp() {
    start({QStringLiteral("smtp"), spool_.path(), QString::fromLatin1(User), QString::fromLatin1(Password)});
}

std::vector<QJsonObject> LoopbackSmtp::messages() const {
    std::vector<QJsonObject> found;
    // Sorted by file name, which sets the order of the result. A file that cannot be opened is
    // skipped, and unparsable JSON gives an empty object.
    const QStringList names = QDir(spool_.path()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(spool_.filePath(name));
        if (file.open(QIODevice::ReadOnly)) found.push_back(QJsonDocument::fromJson(file.readAll()).object());
    }
    return found;
}

}  // namespace testing_support
