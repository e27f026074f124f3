#include "platform/os/os.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>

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

QString privateTempDir() {
    // QTemporaryDir makes the folder with mode 0700 and removes it when the run ends.
    static const QTemporaryDir dir(QDir::tempPath() + "/glossavan-XXXXXX");
    return dir.isValid() ? withSlash(dir.path()) : withSlash(QDir::tempPath());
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
