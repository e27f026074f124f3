#include "platform/archive/zipwriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "database/killedchild.h"
#include "platform/os/os.h"
#include "support/files.h"
#include "support/pyreader.h"

namespace {

using archive::ArchiveError;
using archive::ZipWriter;
using testing_support::readFile;
using testing_support::runPython;
using testing_support::writeFile;

// Each entry of the archive as "name=size:first bytes", read by Python's zipfile (CRCs checked).
QString entries(const QString& path) {
    return runPython(QStringLiteral("import sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                    "assert z.testzip() is None\n"
                                    "for i in z.infolist():\n"
                                    "    d = z.read(i)\n"
                                    "    print('%s=%d:%s' % (i.filename, len(d), d[:12].decode()))\n"),
                     {path});
}

QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

TEST(ZipWriter, EntriesFromBytesAndFilesReadBack) {
    QTemporaryDir dir;
    const QString source = dir.filePath("part.xml");
    writeFile(source, QByteArray(100000, 'x'));
    const QString target = dir.filePath("été.docx");
    {
        ZipWriter zip(target);
        zip.addBytes("[Content_Types].xml", "<Types/>");
        zip.addFile("word/document.xml", source);
        zip.addBytes("docProps/core.xml", QByteArray("<ü/>"));
        EXPECT_FALSE(QFile::exists(target));  // nothing at the target before finish()
        zip.finish();
    }
    EXPECT_EQ(entries(target),
              "[Content_Types].xml=8:<Types/>\n"
              "word/document.xml=100000:xxxxxxxxxxxx\n"
              "docProps/core.xml=5:<ü/>\n");
    EXPECT_LT(QFileInfo(target).size(), 2000);  // deflated
    EXPECT_EQ(folderEntries(dir.path()), QStringList({"part.xml", "été.docx"}));
    // The permission bits of any newly created file.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(ZipWriter, FailureLeavesTheExistingFileAndNoLeftovers) {
    QTemporaryDir dir;
    const QString target = dir.filePath("book.xlsx");
    writeFile(target, "the old workbook");
    {
        ZipWriter zip(target);
        zip.addBytes("a.xml", "<a/>");
        zip.addFile("b.xml", dir.filePath("missing.xml"));
        try {
            zip.finish();
            ADD_FAILURE() << "finish() of an entry whose file is missing succeeded";
        } catch (const ArchiveError& e) {
            EXPECT_TRUE(e.message().startsWith("The file '" + target + "' cannot be written: ")) << e.what();
        }
    }
    {
        ZipWriter abandoned(target);  // never finished: the destructor removes its file
        abandoned.addBytes("a.xml", "<a/>");
    }
    EXPECT_EQ(readFile(target), "the old workbook");
    EXPECT_EQ(folderEntries(dir.path()), QStringList({"book.xlsx"}));

    ZipWriter empty(target);
    EXPECT_THROW(empty.finish(), ArchiveError);
    EXPECT_THROW(empty.addBytes("a.xml", "<a/>"), ArchiveError);
    ZipWriter twice(target);
    twice.addBytes("a.xml", "<a/>");
    EXPECT_THROW(twice.addBytes("a.xml", "<b/>"), ArchiveError);
}

TEST(ZipWriter, LinkAtTheTargetIsReplacedNotWrittenThrough) {
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath("elsewhere.txt");
    writeFile(elsewhere, "keep me");
    const QString target = dir.filePath("doc.docx");
    ASSERT_TRUE(QFile::link(elsewhere, target));
    ZipWriter zip(target);
    zip.addBytes("a.xml", "<a/>");
    zip.finish();
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(entries(target), "a.xml=4:<a/>\n");
    EXPECT_EQ(readFile(elsewhere), "keep me");
}

TEST(ZipWriter, FolderThatCannotTakeAFileIsNamed) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("missing");
    try {
        ZipWriter zip(folder + "/a.zip");
        ADD_FAILURE() << "an archive was begun in a missing folder";
    } catch (const ArchiveError& e) {
        EXPECT_TRUE(e.message().contains("'" + folder + "'")) << e.what();
    }
}

// ---- what a run that was killed leaves behind

// The child: begins a file in place of GLOSSAVAN_UNFINISHED_TARGET, with a
// library's own temporary file beside it, and waits to be killed.
TEST(ReplacingFileChild, DISABLED_BeginAndWaitToBeKilled) {
    const QString target = qEnvironmentVariable("GLOSSAVAN_UNFINISHED_TARGET");
    if (target.isEmpty()) GTEST_SKIP();
    archive::ReplacingFile file(target);
    writeFile(file.path(), "partial");
    writeFile(file.path() + ".AbC123", "the library's");
    std::printf("begun\n");
    std::fflush(stdout);
    for (;;) QThread::sleep(1);
}

// Sets the time of change of `path` (not through a link) `days` back.
void age(const QString& path, int days) {
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= days * 24 * 3600;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

// At a later start, what a killed run left is removed once it is a day old: the
// file it was writing beside its target (and the library's file beside that),
// and its empty private temporary folder. Files that only look alike, files of
// runs still going, folders that are not empty, links and other users' files stay.
TEST(Leftovers, OnlyOursAndOnlyWhenOld) {
    QTemporaryDir exports, temp, elsewhere;
    testing_support::RunChildAndKillAtMark("ReplacingFileChild.DISABLED_BeginAndWaitToBeKilled",
                                           "GLOSSAVAN_UNFINISHED_TARGET", exports.filePath("book.xlsx"), "begun");
    const QStringList killed = folderEntries(exports.path());
    ASSERT_EQ(killed.size(), 2);
    ASSERT_TRUE(killed[0].startsWith(".book.xlsx.")) << killed[0].toStdString();
    writeFile(exports.filePath(".profile.backup"), "not ours");
    writeFile(exports.filePath("book.xlsx"), "the target");
    archive::ReplacingFile live(exports.filePath("live.txt"));

    const QStringList folders{"glossavan-AbC123",  "glossavan-Full12", "glossavan-Live12", "glossavan-Other1",
                              "glossavan-toolong", "glossavanAbC1234", "other-AbC123"};
    for (const QString& name : folders) ASSERT_TRUE(QDir(temp.path()).mkdir(name));
    writeFile(temp.filePath("glossavan-Full12/kept"), "x");
    const bool root = ::geteuid() == 0;  // only then can a folder be another user's
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(temp.filePath("glossavan-Other1")).constData(), 65534, 65534), 0);
    }
    const QString linked = elsewhere.filePath("glossavan-Link12");
    ASSERT_TRUE(QDir().mkdir(linked));
    ASSERT_TRUE(QFile::link(linked, temp.filePath("glossavan-Link12")));
    const int running = ::open(QFile::encodeName(temp.filePath("glossavan-Live12")).constData(), O_RDONLY);
    ASSERT_EQ(::flock(running, LOCK_SH), 0);

    const auto everything = [&] {
        return QStringList({folderEntries(exports.path()).join(' '), folderEntries(temp.path()).join(' '),
                            folderEntries(os::unfinishedRecordDir()).join(' ')});
    };
    const QStringList before = everything();
    os::removeLeftovers(std::chrono::hours(24), temp.path());
    EXPECT_EQ(everything(), before);  // nothing is a day old yet

    for (const QString& name : folderEntries(exports.path())) age(exports.filePath(name), 2);
    for (const QString& name : folderEntries(temp.path())) age(temp.filePath(name), 2);
    age(linked, 2);
    os::removeLeftovers(std::chrono::hours(24), temp.path());
    QStringList left = folderEntries(exports.path());
    EXPECT_EQ(left.size(), 3);
    EXPECT_TRUE(left.contains(".profile.backup") && left.contains("book.xlsx"));
    EXPECT_TRUE(left.contains(QFileInfo(live.path()).fileName()));
    QStringList expected = folders;
    expected.removeOne("glossavan-AbC123");
    if (!root) expected.removeOne("glossavan-Other1");
    expected << "glossavan-Link12";
    expected.sort();
    left = folderEntries(temp.path());
    if (!root) left.removeOne("glossavan-Other1");
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFileInfo(linked).isDir());
    EXPECT_EQ(folderEntries(os::unfinishedRecordDir()).size(), 1);  // the live file's
    live.place();
    EXPECT_EQ(folderEntries(os::unfinishedRecordDir()), QStringList());
    ::close(running);
    // This run's own private folder has a name of the kind removed.
    EXPECT_TRUE(QRegularExpression("^glossavan-[A-Za-z0-9]{6}$")
                    .match(QFileInfo(QDir::cleanPath(os::privateTempDir())).fileName())
                    .hasMatch());
}

}  // namespace
