/*
 * Exercises the os helpers against the real system: an owner-only private temp folder, home and
 * Documents folders taken from the environment, user and host names, starting programs with or
 * without waiting, copying a file without overwriting, and opening documents and URLs. Several
 * tests set HOME, XDG_CONFIG_HOME, USER or PATH for the whole process; the DesktopOpener fixture
 * puts PATH back when it ends. Opening goes through a replaceable opener: one test installs a
 * recording one, another runs the desktop opener against an xdg-open script whose exit code it
 * chooses.
 */
#include "platform/os/os.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <optional>

namespace {

// Polls every 20 ms for up to 10 s and checks once more at the end, so a file that appears just as
// time runs out still counts.
bool waitForFile(const QString& path) {
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(path) && !deadline.hasExpired()) QThread::msleep(20);
    return QFile::exists(path);
}

TEST(PrivateTempDir, OwnerOnlyAndStable) {
    const QString dir = os::privateTempDir();
    ASSERT_TRUE(dir.endsWith('/'));
    EXPECT_TRUE(dir.startsWith(QDir::tempPath() + "/"));
    EXPECT_NE(QDir::cleanPath(dir), QDir::cleanPath(QDir::tempPath()));
    const QFileInfo info(dir);
    EXPECT_TRUE(info.isDir());
    // Qt's User flags show the current user's own access, so they are masked out; what remains
    // must be exactly owner read, write and execute, with nothing for group or others.
    EXPECT_EQ(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A second call gives the same path.
    EXPECT_EQ(os::privateTempDir(), dir);
}

TEST(DocumentsDir, CreatedWhenMissing) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    // This folder does not exist, so the default $HOME/Documents is used and must be made.
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());  // no user-dirs.dirs there
    EXPECT_EQ(os::homeDir(), home.path() + "/");
    EXPECT_EQ(os::documentsDir(), home.path() + "/Documents/");
    EXPECT_TRUE(QFileInfo(home.filePath("Documents")).isDir());
}

TEST(UserName, FromEnvironment) {
    qputenv("USER", "someone");
    EXPECT_EQ(os::userName(), "someone");
    qunsetenv("USER");
    // With USER unset the name is empty, not an error.
    EXPECT_EQ(os::userName(), "");
}

TEST(HostName, NotEmpty) {
    EXPECT_FALSE(os::hostName().isEmpty());
}

TEST(Launch, PathsWithApostrophesNeedNoQuoting) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("o'brien"));
    const QString waited = dir.filePath("o'brien/l'été.gsvn2");
    // true waits for the child; the path goes to the program as one argument, apostrophes and
    // accents included.
    EXPECT_TRUE(os::launch("touch", {waited}, true));
    EXPECT_TRUE(QFile::exists(waited));  // the call returned after the child ended

    const QString detached = dir.filePath("o'brien/a b.txt");
    EXPECT_TRUE(os::launch("touch", {detached}, false));
    EXPECT_TRUE(waitForFile(detached));
}

TEST(Launch, MissingProgramIsFalse) {
    // Neither waiting nor detached starting reports success for a program that is not there.
    EXPECT_FALSE(os::launch("/nonexistent/program", {}, true));
    EXPECT_FALSE(os::launch("/nonexistent/program", {}, false));
}

TEST(Launch, ExitCodeIsNotLookedAt) {
    // false exits with a failure code, yet launch still reports true, since only the start is
    // judged.
    EXPECT_TRUE(os::launch("false", {}, true));
}

TEST(CopyFile, CopyIsANewFileOfTheUser) {
    QTemporaryDir dir;
    const QString from = dir.filePath("sample.gsvn2");
    {
        QFile f(from);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    ASSERT_TRUE(QFile::setPermissions(from, QFile::ReadOwner | QFile::ReadUser | QFile::ReadOther));
    const QString to = dir.filePath("copy.gsvn2");
    // With umask 0027, a new file made with mode 0666 gets 0640, not the source's 0444; the old
    // mask is put back at once so later tests keep it.
    const mode_t before = ::umask(0027);
    const bool copied = os::copyFile(from, to);
    ::umask(before);
    EXPECT_TRUE(copied);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(to).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    QFile copy(to);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "data");
    EXPECT_FALSE(os::copyFile(from, to));  // never overwrites
}

TEST(OpenUrl, ThroughTheInstalledOpener) {
    QList<QUrl> opened;
    // setUrlOpener returns the opener it replaces; it is put back before the assertions, so a
    // failing one cannot leave the recorder installed.
    os::UrlOpener previous = os::setUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    EXPECT_TRUE(os::openDocument("/home/o'brien/l'été.html"));
    EXPECT_TRUE(os::openUrl(QUrl("mailto:someone@example.com")));
    os::setUrlOpener(previous);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile("/home/o'brien/l'été.html"));
    // The local path comes back unchanged from the file URL, apostrophes and accents included.
    EXPECT_EQ(opened[0].toLocalFile(), "/home/o'brien/l'été.html");
    EXPECT_EQ(opened[1].scheme(), "mailto");
}

// The desktop's opener, with a stand-in xdg-open on PATH that ends as told.
struct DesktopOpener : ::testing::Test {
    QTemporaryDir bin;
    QByteArray savedPath = qgetenv("PATH");
    ~DesktopOpener() override { qputenv("PATH", savedPath); }

    // Writes an xdg-open shell script into bin that exits with code, makes it executable and puts
    // bin first on PATH.
    void xdgOpenExits(int code) {
        QFile script(bin.filePath("xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit " + QByteArray::number(code) + "\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        qputenv("PATH", bin.path().toUtf8() + ":/usr/bin:/bin");
    }
};

TEST_F(DesktopOpener, SaysAtOnceWhatItCanTellAndLaterWhatXdgOpenReports) {
    std::optional<QString> later;
    auto hear = [&](const QString& reason) { later = reason; };

    // Only bin, still empty, is on PATH, so the missing opener is reported at once.
    qputenv("PATH", bin.path().toUtf8());  // no xdg-open anywhere
    os::OpenResult r = os::openUrl(QUrl("mailto:someone@example.com"), hear);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.Reason, "No Program To Open It Was Found.");

    xdgOpenExits(0);
    // A missing file is reported at once, even though xdg-open is now found.
    r = os::openDocument(bin.filePath("missing.pdf"), hear);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.Reason, "The File Was Not Found.");

    EXPECT_TRUE(os::openUrl(QUrl("mailto:someone@example.com"), hear));
    // After 300 ms an exit code of 0 has brought no later report.
    QTest::qWait(300);
    EXPECT_FALSE(later.has_value());

    xdgOpenExits(3);  // xdg-open's "no method available"
    EXPECT_TRUE(os::openUrl(QUrl("mailto:someone@example.com"), hear));
    // The failure arrives through hear after xdg-open ends, waited for up to 5 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.has_value(); }, 5000));
    EXPECT_EQ(*later, "No Program To Open It Was Found.");
}

}  // namespace
