/*
 * Checks that InitInfoRecords fills SysInfo and AppInfo from the environment, the build and the
 * running program, and that filling them again is harmless.
 */
#include "support/qelinfo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "buildinfo.h"

namespace {

bool matches(const QString& pattern, const QString& text) {
    // Anchoring means the whole text must match, not just a part of it.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

TEST(InfoRecords, SystemFacts) {
    InitInfoRecords();
    EXPECT_EQ(SysInfo.UserName, qEnvironmentVariable("USER"));
    EXPECT_FALSE(SysInfo.HostName.isEmpty());
    EXPECT_EQ(SysInfo.UserDir, QDir::homePath() + "/");
    EXPECT_TRUE(SysInfo.DocumentsDir.endsWith('/'));
    EXPECT_TRUE(QFileInfo(SysInfo.DocumentsDir).isDir());

    // The temporary folder must end with a slash and be open to its owner alone, with no group or
    // other permission bits.
    ASSERT_TRUE(SysInfo.TempDir.endsWith('/'));
    EXPECT_TRUE(SysInfo.TempDir.startsWith(QDir::tempPath() + "/"));
    const QFileInfo temp(SysInfo.TempDir);
    EXPECT_TRUE(temp.isDir());
    EXPECT_TRUE(temp.permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_FALSE(temp.permissions() & others);
}

TEST(InfoRecords, SafeToFillTwice) {
    InitInfoRecords();
    // A second fill must give the same temporary and documents folders.
    const TSysInfo first = SysInfo;
    InitInfoRecords();
    EXPECT_EQ(SysInfo.TempDir, first.TempDir);
    EXPECT_EQ(SysInfo.DocumentsDir, first.DocumentsDir);
}

TEST(InfoRecords, ProgramFacts) {
    InitInfoRecords();
    // AppName matches the name of this test program, and the version is four dotted numbers equal
    // to the build's.
    EXPECT_EQ(AppInfo.AppName, "support_tests");
    EXPECT_EQ(AppInfo.AppPath, QCoreApplication::applicationDirPath() + "/");
    EXPECT_TRUE(matches(R"(\d+\.\d+\.\d+\.\d+)", AppInfo.Version)) << AppInfo.Version.toStdString();
    EXPECT_EQ(AppInfo.Version, GLOSSAVAN_VERSION);
    EXPECT_EQ(GetAppVersionInfo(), AppInfo.Version);
    EXPECT_TRUE(matches(R"(\d{4}/\d{2}/\d{2})", AppInfo.BuildDate)) << AppInfo.BuildDate.toStdString();
    EXPECT_TRUE(AppInfo.ResourcesPath.endsWith('/'));
}

TEST(InfoRecords, ResourcesFolderFromEnvironment) {
    QTemporaryDir dir;
    qputenv("GLOSSAVAN_RESOURCES", dir.path().toUtf8());
    InitInfoRecords();
    // The variable is removed right after the fill, so later tests see the default again.
    qunsetenv("GLOSSAVAN_RESOURCES");
    EXPECT_EQ(AppInfo.ResourcesPath, dir.path() + "/");
}

TEST(InfoRecords, ResourcesFolderOfTheBuildTree) {
    qunsetenv("GLOSSAVAN_RESOURCES");
    InitInfoRecords();
    // Without the variable, either the build tree's or the source tree's resource folder is
    // accepted.
    EXPECT_TRUE(AppInfo.ResourcesPath == GLOSSAVAN_BUILD_RESOURCES ||
                AppInfo.ResourcesPath == GLOSSAVAN_SOURCE_RESOURCES)
        << AppInfo.ResourcesPath.toStdString();
}

}  // namespace
