#include "platform/archive/zipwriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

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
        const mode_t mask = ::umask(0027);    // a user who keeps new files from others
        zip.finish();
        ::umask(mask);
    }
    EXPECT_EQ(entries(target),
              "[Content_Types].xml=8:<Types/>\n"
              "word/document.xml=100000:xxxxxxxxxxxx\n"
              "docProps/core.xml=5:<ü/>\n");
    EXPECT_LT(QFileInfo(target).size(), 2000);  // deflated
    EXPECT_EQ(folderEntries(dir.path()), QStringList({"part.xml", "été.docx"}));
    // The permission bits the user's mask gives a new file.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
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

// A link at the target stays the user's: the file it leads to is written, and
// made where the link leads to no file yet; the link itself is left as it was.
TEST(ZipWriter, LinkAtTheTargetIsFollowedAndKept) {
    struct Case {
        const char* name;
        const char* leadsTo;  // relative to the link's folder
        bool existing;
    };
    for (const Case& c : {Case{"to a file", "elsewhere.txt", true}, Case{"to a missing file", "missing.txt", false},
                          Case{"through a second link", "hop.lnk", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString elsewhere = dir.filePath("elsewhere.txt");
        const QString missing = dir.filePath("missing.txt");
        if (c.existing) writeFile(elsewhere, "old bytes");
        ASSERT_TRUE(QFile::link("elsewhere.txt", dir.filePath("hop.lnk")));
        const QString target = dir.filePath("doc.docx");
        ASSERT_TRUE(QFile::link(c.leadsTo, target));
        ZipWriter zip(target);
        zip.addBytes("a.xml", "<a/>");
        zip.finish();
        EXPECT_TRUE(QFileInfo(target).isSymLink());
        EXPECT_EQ(QFile::symLinkTarget(target), dir.filePath(c.leadsTo));
        EXPECT_EQ(entries(target), "a.xml=4:<a/>\n");
        EXPECT_EQ(entries(c.existing ? elsewhere : missing), "a.xml=4:<a/>\n");
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System).size(),
            3);
    }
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

// Every extended attribute of `path` (its ACL among them) as "name=value" lines, sorted.
QStringList attributes(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    QByteArray names(65536, '\0');
    const ssize_t size = ::listxattr(name.constData(), names.data(), size_t(names.size()));
    EXPECT_GE(size, 0) << std::strerror(errno);
    QStringList all;
    for (const QByteArray& attribute : names.left(std::max<ssize_t>(size, 0)).split('\0')) {
        if (attribute.isEmpty()) continue;
        QByteArray value(65536, '\0');
        const ssize_t n = ::getxattr(name.constData(), attribute.constData(), value.data(), size_t(value.size()));
        all << QString::fromLatin1(attribute + '=' + value.left(std::max<ssize_t>(n, 0)).toHex());
    }
    all.sort();
    return all;
}

// Gives the file an access ACL (read and write for user 65534 besides mode 0664) and a user attribute; false
// where the file system keeps neither.
bool addAttributes(const QString& path) {
    const auto entry = [](quint16 tag, quint16 perm, quint32 id) {
        QByteArray e(8, '\0');
        std::memcpy(e.data(), &tag, 2);
        std::memcpy(e.data() + 2, &perm, 2);
        std::memcpy(e.data() + 4, &id, 4);
        return e;
    };
    const quint32 version = 2, none = quint32(-1);
    QByteArray acl(reinterpret_cast<const char*>(&version), 4);
    acl += entry(0x01, 6, none) + entry(0x02, 6, 65534) + entry(0x04, 6, none) + entry(0x10, 6, none) +
           entry(0x20, 4, none);
    const QByteArray name = QFile::encodeName(path);
    return ::setxattr(name.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) == 0 &&
           ::setxattr(name.constData(), "user.origin", "the user's", 10, 0) == 0;
}

// Keeps any new name out of `folder` (or lets it in again): made immutable where this user may do anything, made
// read-only otherwise.
void closeFolder(const QString& folder, bool closed) {
    const QByteArray name = QFile::encodeName(folder);
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(name.constData(), closed ? 0555 : 0755), 0);
        return;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    flags = closed ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << std::strerror(errno);
    ::close(fd);
}

// A file replaced keeps what it has: its owner, group, permission bits,
// extended attributes and ACL; one with a second name, or in a folder that
// takes no new file, is written into itself, so that both names show the new
// bytes. Nothing is left beside it or in the private temporary folder.
TEST(ReplacingFile, AnExistingFileKeepsItsOwnerGroupModeAttributesAndNames) {
    QTemporaryDir dir;
    const struct Case {
        const char* name;
        bool secondName;
        bool otherOwner;
        bool attributes;
        bool closedFolder;
    } cases[] = {
        {"own", false, false, false, false},          {"linked", true, false, false, false},
        {"theirs", false, true, false, false},        {"both", true, true, false, false},
        {"with ACL", false, false, true, false},      {"theirs with ACL", false, true, true, false},
        {"closed folder", false, false, false, true}, {"theirs in a closed folder", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = folder + "/book.docx";
        const QByteArray name = QFile::encodeName(target);
        writeFile(target, QByteArray(5000, 'o'));  // longer than the new file
        ASSERT_EQ(::chmod(name.constData(), 0664), 0);
        if (c.secondName) {
            ASSERT_EQ(::link(name.constData(), (name + ".also").constData()), 0);
        }
        if (c.otherOwner && ::chown(name.constData(), 65534, 65534) != 0) continue;  // not possible here
        if (c.attributes && !addAttributes(target)) continue;                        // not kept here
        const QStringList attributesBefore = attributes(target);
        struct stat before {};
        ASSERT_EQ(::stat(name.constData(), &before), 0);
        if (c.closedFolder) closeFolder(folder, true);
        try {
            ZipWriter zip(target);
            zip.addBytes("a.xml", "<a/>");
            zip.finish();
        } catch (const ArchiveError& e) {
            ADD_FAILURE() << e.what();
        }
        if (c.closedFolder) closeFolder(folder, false);
        EXPECT_EQ(entries(target), "a.xml=4:<a/>\n");
        struct stat after {};
        ASSERT_EQ(::stat(name.constData(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(attributes(target), attributesBefore);
        if (c.secondName || c.closedFolder) {
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        if (c.secondName) {
            EXPECT_EQ(readFile(target + ".also"), readFile(target));
        }
        QStringList left = folderEntries(folder);
        left.removeOne("book.docx.also");
        EXPECT_EQ(left, QStringList{"book.docx"});
    }
    for (const QString& entry : folderEntries(os::privateTempDir()))
        EXPECT_FALSE(entry.startsWith("book.docx")) << entry.toStdString();
    EXPECT_EQ(folderEntries(os::unfinishedRecordDir()), QStringList());
}

// ---- what a run that was killed leaves behind

// The child: begins a file in place of GLOSSAVAN_UNFINISHED_TARGET, with a
// library's own temporary file beside it, and waits to be killed. With
// GLOSSAVAN_UNFINISHED_OWNER set, the new file is given to user 65534 first, as
// it is on its way in place of that user's file.
TEST(ReplacingFileChild, DISABLED_BeginAndWaitToBeKilled) {
    const QString target = qEnvironmentVariable("GLOSSAVAN_UNFINISHED_TARGET");
    if (target.isEmpty()) GTEST_SKIP();
    archive::ReplacingFile file(target);
    writeFile(file.path(), "partial");
    writeFile(file.path() + ".AbC123", "the library's");
    if (qEnvironmentVariableIsSet("GLOSSAVAN_UNFINISHED_OWNER")) {
        ASSERT_EQ(::chown(QFile::encodeName(file.path()).constData(), 65534, 65534), 0);
    }
    std::printf("begun\n");
    std::fflush(stdout);
    for (;;) QThread::sleep(1);
}

// The child: writes into the file GLOSSAVAN_CHANGED_TARGET itself, under a
// record that keeps its bytes when GLOSSAVAN_CHANGED_KEEP is set (a file
// overwritten in place) and else its length (a file appended to), and waits
// to be killed.
TEST(ChangedFileChild, DISABLED_ChangeAndWaitToBeKilled) {
    const QString target = qEnvironmentVariable("GLOSSAVAN_CHANGED_TARGET");
    if (target.isEmpty()) GTEST_SKIP();
    const bool keep = qEnvironmentVariableIsSet("GLOSSAVAN_CHANGED_KEEP");
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | (keep ? 0 : O_APPEND));
    ASSERT_GE(fd, 0);
    const auto record = os::UnfinishedFile::changed(fd, keep);
    const QByteArray bytes(100000, 'n');
    ASSERT_TRUE(record->write(bytes.constData(), size_t(bytes.size()), 0));
    std::printf("changed\n");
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

// At the next start, what a killed run was making beside its target is removed
// (with the library's file beside it), and a file it was writing into itself is
// put back; what a run still going makes stays.
TEST(Leftovers, AKilledRunsFilesAreEndedAtTheNextStart) {
    QTemporaryDir exports;
    testing_support::RunChildAndKillAtMark("ReplacingFileChild.DISABLED_BeginAndWaitToBeKilled",
                                           "GLOSSAVAN_UNFINISHED_TARGET", exports.filePath("book.xlsx"), "begun");
    const QStringList killed = folderEntries(exports.path());
    ASSERT_EQ(killed.size(), 1);
    ASSERT_TRUE(killed[0].startsWith(".book.xlsx.")) << killed[0].toStdString();
    writeFile(exports.filePath("book.xlsx"), "the target");
    archive::ReplacingFile live(exports.filePath("live.txt"));

    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "overwritten" : "appended to");
        const QString changed = exports.filePath("changed.txt");
        writeFile(changed, "the user's text");
        if (keep) qputenv("GLOSSAVAN_CHANGED_KEEP", "1");
        testing_support::RunChildAndKillAtMark("ChangedFileChild.DISABLED_ChangeAndWaitToBeKilled",
                                               "GLOSSAVAN_CHANGED_TARGET", changed, "changed");
        qunsetenv("GLOSSAVAN_CHANGED_KEEP");
        EXPECT_NE(readFile(changed), "the user's text");
        os::removeLeftovers();  // the next start
        EXPECT_EQ(readFile(changed), "the user's text");
        QFile::remove(changed);
    }
    EXPECT_EQ(folderEntries(exports.path()), QStringList({QFileInfo(live.path()).dir().dirName(), "book.xlsx"}));
    EXPECT_EQ(folderEntries(os::unfinishedRecordDir()).size(), 1);  // the live file's
    live.place();
    EXPECT_EQ(folderEntries(os::unfinishedRecordDir()), QStringList());
}

// A file a killed run was writing into is put back only while it is as that
// run left it: another program's lines appended after it, a rewrite in place
// and a file made anew under the name stay as they are, and the record goes.
TEST(Leftovers, AChangedFileIsPutBackOnlyAsTheKilledRunLeftIt) {
    QTemporaryDir exports;
    const QString changed = exports.filePath("changed.txt");
    const QByteArray target = QFile::encodeName(changed);
    const auto shell = [&](int flags, const QByteArray& text) {
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | flags, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), text.size());
        ::close(fd);
    };
    const struct Case {
        const char* name;
        std::function<void()> afterwards;
    } cases[] = {
        {"other lines appended", [&] { shell(O_APPEND, "the shell's line\nand another\n"); }},
        {"rewritten in place", [&] { shell(O_TRUNC, "the shell's text"); }},
        {"made anew", [&] { QFile::remove(changed), shell(O_EXCL, "a new file"); }},
    };
    for (const bool keep : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(keep ? "overwritten, " : "appended to, ") + c.name);
            writeFile(changed, "the user's text\n");
            if (keep) qputenv("GLOSSAVAN_CHANGED_KEEP", "1");
            testing_support::RunChildAndKillAtMark("ChangedFileChild.DISABLED_ChangeAndWaitToBeKilled",
                                                   "GLOSSAVAN_CHANGED_TARGET", changed, "changed");
            qunsetenv("GLOSSAVAN_CHANGED_KEEP");
            c.afterwards();
            const QByteArray left = readFile(changed);
            os::removeLeftovers();  // the next start
            EXPECT_EQ(readFile(changed), left);
            EXPECT_EQ(folderEntries(os::unfinishedRecordDir()), QStringList());
            QFile::remove(changed);
        }
    }
}

// A run killed in the middle of a write leaves a record that tells the write
// under way and its bytes: the file is put back when it holds those bytes in
// part or whole and nothing else, and left as it is when another program
// changed it after them.
TEST(Leftovers, AWriteCutShortByAKillIsPutBackOnlyAsItWasLeft) {
    QTemporaryDir exports;
    const QString path = exports.filePath("changed.txt");
    const QByteArray old = "the user's text\n", bytes(100, 'n');
    const struct Case {
        const char* name;
        bool overwritten;  // else appended to
        QByteArray left;   // the file as found at the next start
        QByteArray after;  // the file after it
    } cases[] = {
        {"appended in part", false, old + bytes.left(37), old},
        {"appended whole", false, old + bytes, old},
        {"appended in part, then another's line", false, old + bytes.left(37) + "x\n", old + bytes.left(37) + "x\n"},
        {"written over in part", true, bytes.left(5) + old.mid(5), old},
        {"written over and past its end", true, bytes.left(60), old},
        {"written over in part, then rewritten", true, bytes.left(5) + "x" + old.mid(6),
         bytes.left(5) + "x" + old.mid(6)},
        {"written over in part, then cut", true, bytes.left(5), bytes.left(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.left);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        const QString record = os::unfinishedRecordDir() + "AbC123";
        ASSERT_TRUE(QDir().mkpath(os::unfinishedRecordDir()));
        // As the run wrote it before the write: the file's length and a change time since gone, the write's place.
        writeFile(record, "changed " + QByteArray::number(quint64(st.st_dev)) + ' ' +
                              QByteArray::number(quint64(st.st_ino)) + ' ' + QByteArray::number(old.size()) +
                              (c.overwritten ? " 1 " : " 0 ") + QByteArray::number(old.size()) + " 1 2 1 " +
                              (c.overwritten ? "0" : QByteArray::number(old.size())) + " 100\n" +
                              QFile::encodeName(path));
        writeFile(record + ".new", bytes);
        if (c.overwritten) writeFile(record + ".old", old);
        os::removeLeftovers();
        EXPECT_EQ(readFile(path), c.after);
        EXPECT_EQ(folderEntries(os::unfinishedRecordDir()), QStringList());
    }
}

// While a file is written into itself it is locked as careful writers lock it:
// another append or replacement of it is refused as in use, and the file is
// kept as the writer has it.
TEST(Leftovers, AFileBeingWrittenIsInUseForAnotherWriter) {
    QTemporaryDir exports;
    const QString path = exports.filePath("shared.txt");
    writeFile(path, "the first writer's\n");
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    {
        const auto writing = os::UnfinishedFile::changed(fd, false);
        const struct Case {
            const char* name;
            std::function<void()> write;
        } cases[] = {
            {"appended to", [&] { archive::AppendingFile other(path); }},
            {"replaced",
             [&] {
                 archive::ReplacingFile other(path);
                 writeFile(other.path(), "the second writer's");
                 other.place();
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            try {
                c.write();
                ADD_FAILURE() << "a second writer was let in";
            } catch (const ArchiveError& e) {
                EXPECT_TRUE(e.message().contains("in use")) << e.what();
            }
            EXPECT_EQ(readFile(path), "the first writer's\n");
        }
        writing->done();
    }
    ::close(fd);
    archive::AppendingFile after(path);  // free again
}

// A replacement of another user's file, killed once the new file was given that
// user, leaves nothing once the program has started again.
TEST(Leftovers, AKilledReplacementOfAnotherUsersFileLeavesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
    QTemporaryDir exports;
    writeFile(exports.filePath("book.xlsx"), "theirs");
    ASSERT_EQ(::chown(QFile::encodeName(exports.filePath("book.xlsx")).constData(), 65534, 65534), 0);
    qputenv("GLOSSAVAN_UNFINISHED_OWNER", "1");
    testing_support::RunChildAndKillAtMark("ReplacingFileChild.DISABLED_BeginAndWaitToBeKilled",
                                           "GLOSSAVAN_UNFINISHED_TARGET", exports.filePath("book.xlsx"), "begun");
    qunsetenv("GLOSSAVAN_UNFINISHED_OWNER");
    EXPECT_EQ(folderEntries(exports.path()).size(), 2);
    os::removeLeftovers();
    EXPECT_EQ(folderEntries(exports.path()), QStringList{"book.xlsx"});
    EXPECT_EQ(readFile(exports.filePath("book.xlsx")), "theirs");
    EXPECT_EQ(folderEntries(os::unfinishedRecordDir()), QStringList());
}

// A record is trusted for no more than it can show: a file is removed only
// where it is reached from the root without a link, "..", "." or NUL, and is
// the recorded one (device and inode) and this user's. Every record goes.
TEST(Leftovers, ARecordRemovesNoFileItOnlyNames) {
    QTemporaryDir root;
    const QString home = root.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(root.filePath("other")));
    ASSERT_TRUE(QFile::link(home, root.filePath("linked")));
    const QStringList victims{".bashrc.backup", ".profile", ".theirs.AbC123", ".made.AbC123"};
    for (const QString& name : victims) writeFile(home + "/" + name, "the user's");
    const bool otherUser = ::chown(QFile::encodeName(home + "/.theirs.AbC123").constData(), 65534, 65534) == 0;
    const auto idOf = [&](const QString& name) {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(home + "/" + name).constData(), &st), 0);
        return QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino));
    };
    const QByteArray top = QFile::encodeName(root.path());
    const QByteArray bashrc = "made " + idOf(".bashrc.backup") + '\n';
    const struct Case {
        const char* name;
        QByteArray record;
    } cases[] = {
        // As runs before records held the file's identity wrote them.
        {"a path through a linked folder", top + "/linked/.bashrc.backup"},
        {"a path through ..", top + "/other/../home/.bashrc.backup"},
        {"a path past a NUL", top + "/home/.profile" + QByteArray("\0.AbC123", 8)},
        {"the file through a linked folder", bashrc + top + "/linked/.bashrc.backup"},
        {"the file through ..", bashrc + top + "/other/../home/.bashrc.backup"},
        {"the file through .", bashrc + top + "/home/./.bashrc.backup"},
        {"the file through an empty name", bashrc + top + "//home/.bashrc.backup"},
        {"the file past a NUL", "made " + idOf(".profile") + '\n' + top + "/home/.profile" + QByteArray("\0.x", 3)},
        {"another file of that name", "made " + idOf(".profile") + '\n' + top + "/home/.bashrc.backup"},
        {"another user's file", "made " + idOf(".theirs.AbC123") + '\n' + top + "/home/.theirs.AbC123"},
        {"a file changed, not made", "changed " + idOf(".made.AbC123") + " 0 0\n" + top + "/home/.made.AbC123x"},
    };
    for (const QString& name : victims) age(home + "/" + name, 2);
    ASSERT_TRUE(QDir().mkpath(os::unfinishedRecordDir()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(os::unfinishedRecordDir() + "AbC123", c.record);
        os::removeLeftovers();
        QStringList left = folderEntries(home);
        if (!otherUser) left << ".theirs.AbC123";
        left.removeDuplicates();
        left.sort();
        QStringList all = victims;
        all.sort();
        EXPECT_EQ(left, all);
        EXPECT_EQ(readFile(home + "/.made.AbC123"), "the user's");
        EXPECT_EQ(folderEntries(os::unfinishedRecordDir()), QStringList());
    }
    // The same record, of this user's file reached straight, removes it.
    writeFile(os::unfinishedRecordDir() + "AbC123", "made " + idOf(".made.AbC123") + '\n' + top + "/home/.made.AbC123");
    os::removeLeftovers();
    EXPECT_FALSE(QFileInfo::exists(home + "/.made.AbC123"));
}

// The empty private temporary folders of runs that have ended are removed once
// a day old. Folders that only look alike, of runs still going, not empty,
// links and other users' folders stay.
TEST(Leftovers, EmptyTemporaryFoldersOfEndedRunsWhenOld) {
    QTemporaryDir temp, elsewhere;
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

    const QStringList before = folderEntries(temp.path());
    os::removeLeftovers(std::chrono::hours(24), temp.path());
    EXPECT_EQ(folderEntries(temp.path()), before);  // nothing is a day old yet

    for (const QString& name : folderEntries(temp.path())) age(temp.filePath(name), 2);
    age(linked, 2);
    os::removeLeftovers(std::chrono::hours(24), temp.path());
    QStringList expected = folders;
    expected.removeOne("glossavan-AbC123");
    if (!root) expected.removeOne("glossavan-Other1");
    expected << "glossavan-Link12";
    expected.sort();
    QStringList left = folderEntries(temp.path());
    if (!root) left.removeOne("glossavan-Other1");
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFileInfo(linked).isDir());
    ::close(running);
    // This run's own private folder has a name of the kind removed.
    EXPECT_TRUE(QRegularExpression("^glossavan-[A-Za-z0-9]{6}$")
                    .match(QFileInfo(QDir::cleanPath(os::privateTempDir())).fileName())
                    .hasMatch());
}

}  // namespace
