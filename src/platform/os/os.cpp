#include "platform/os/os.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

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

bool openUrl(const QUrl& url) {
    const UrlOpener& opener = installedOpener();
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

bool openDocument(const QString& path) {
    return openUrl(QUrl::fromLocalFile(path));
}

UrlOpener setUrlOpener(UrlOpener opener) {
    UrlOpener previous = std::move(installedOpener());
    installedOpener() = std::move(opener);
    return previous;
}

}  // namespace os
