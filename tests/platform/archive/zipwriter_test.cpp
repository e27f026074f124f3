#include "platform/archive/zipwriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

}  // namespace
