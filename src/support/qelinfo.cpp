/*
 * Fills the global records SysInfo and AppInfo: SysInfo from the platform layer, and AppInfo from
 * the running executable's location and build-time constants. InitInfoRecords must run before
 * anything reads them, because until then every field is an empty default-constructed string.
 */
#include "support/qelinfo.h"

#include <QDir>
#include <QFileInfo>

#include "buildinfo.h"
#include "platform/os/os.h"

TSysInfo SysInfo;
TAppInfo AppInfo;

namespace {

QString withSlash(const QString& dir) {
    return dir.endsWith('/') ? dir : dir + '/';
}

QString findResourcesPath(const QString& appPath) {
    const QString chosen = qEnvironmentVariable("GLOSSAVAN_RESOURCES");
    if (!chosen.isEmpty()) return withSlash(chosen);
    // Installed: <prefix>/bin/glossavan beside <prefix>/share/glossavan/.
    const QString installed = QDir::cleanPath(appPath + "../share/glossavan");
    // appPath already ends in '/' because InitInfoRecords passes it through withSlash, so the
    // joined path is well formed. cleanPath drops the trailing slash, which is why one is added
    // back here.
    if (QFileInfo(installed).isDir()) return installed + '/';
    if (QFileInfo(QStringLiteral(GLOSSAVAN_BUILD_RESOURCES)).isDir()) return QStringLiteral(GLOSSAVAN_BUILD_RESOURCES);
    return QStringLiteral(GLOSSAVAN_SOURCE_RESOURCES);
}

}  // namespace

QString GetAppVersionInfo() {
    return QStringLiteral(GLOSSAVAN_VERSION);
}

void InitInfoRecords() {
    SysInfo.HostName = os::hostName();
    SysInfo.UserName = os::userName();
    SysInfo.TempDir = os::privateTempDir();
    SysInfo.UserDir = os::homeDir();
    SysInfo.DocumentsDir = os::documentsDir();

    const QFileInfo executable(os::executablePath());
    AppInfo.AppName = executable.completeBaseName();
    AppInfo.AppPath = withSlash(executable.absolutePath());
    AppInfo.ResourcesPath = findResourcesPath(AppInfo.AppPath);
    AppInfo.Version = GetAppVersionInfo();
    AppInfo.BuildDate = QStringLiteral(GLOSSAVAN_BUILD_DATE);
}
