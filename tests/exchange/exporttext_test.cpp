// The text file's writer where it meets the file system: an append is written
// into the file itself (which keeps its names, owner, group and permissions;
// a link is followed; the marker starts a line of its own), a killed append is
// cut off at the next start, and a write that fails says the system's reason.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "database/killedchild.h"
#include "exchange/exporttext.h"
#include "exportfixture.h"
#include "platform/os/os.h"
#include "support/prefsfixture.h"

namespace {

using testing_support::readFile;
using testing_support::writeFile;

const char* kKilledExportVariable = "GLOSSAVAN_KILLED_EXPORT_DB";

struct TextExportTest : ::testing::Test, testing_support::ExportFixture {
    // A glossary of `rows` rows of 60 bytes each, written straight into its table; its number.
    int bigGlossary(int rows) {
        const int glos = addGlossary("Big", {"English", "German"});
        sql::StatementLease st = conn().prepare(
            QStringLiteral("insert into EXP%1 (cExp1, cSort1, cExp2, cSort2) values (?, ?, ?, ?)").arg(glos));
        for (int i = 0; i < rows; ++i) {
            const std::string text =
                QStringLiteral("row %1 ").arg(i, 8, 10, QLatin1Char('0')).toStdString() + std::string(20, 'x');
            st->reset();
            for (int c = 1; c <= 4; ++c) st->bindText(c, text);
            st->run();
        }
        conn().commit();
        return glos;
    }
};

TEST_F(TextExportTest, AnAppendKeepsThePermissionsAndStartsTheMarkerOnALineOfItsOwn) {
    const int g = addGlossaryWithRows("G", {"L"}, {{"x"}});
    writeFile(out("out.txt"), "New GLOSSARY\nOld\nL\ny");  // the last line has no line end
    ASSERT_TRUE(QFile::setPermissions(out("out.txt"), QFile::ReadOwner | QFile::WriteOwner));
    TExportTextFile text(out("out.txt"), true);
    text.DoExport({QString::number(g)}, nullptr);
    EXPECT_EQ(readFile(out("out.txt")), QByteArray("New GLOSSARY\nOld\nL\ny"));  // nothing before Finish
    text.Finish();
    EXPECT_EQ(readFile(out("out.txt")), QByteArray("New GLOSSARY\nOld\nL\ny\nNew GLOSSARY\nG\nL\nx\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(out("out.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(files(), QStringList({"out.txt"}));

    // Appending to a file that is not there makes it.
    TExportTextFile fresh(out("new.txt"), true);
    fresh.DoExport({QString::number(g)}, nullptr);
    fresh.Finish();
    EXPECT_EQ(readFile(out("new.txt")), QByteArray("New GLOSSARY\nG\nL\nx\n"));
}

struct FileState {
    ino_t inode;
    uid_t owner;
    gid_t group;
    mode_t mode;
    nlink_t names;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return {st.st_ino, st.st_uid, st.st_gid, mode_t(st.st_mode & 07777), st.st_nlink};
}

// The file appended to is the user's file itself: every name it has shows the
// glossaries, and it keeps its inode, owner, group and permission bits.
TEST_F(TextExportTest, AnAppendWritesIntoTheFileItselfKeepingItsNamesOwnerGroupAndMode) {
    const int g = addGlossaryWithRows("G", {"L"}, {{"x"}});
    const QByteArray before = "New GLOSSARY\nOld\nL\ny\n";
    const QByteArray after = before + "New GLOSSARY\nG\nL\nx\n";
    writeFile(out("shared.txt"), before);
    ASSERT_EQ(::link(QFile::encodeName(out("shared.txt")).constData(), QFile::encodeName(out("other.txt")).constData()),
              0);
    ASSERT_EQ(::chmod(QFile::encodeName(out("shared.txt")).constData(), 0664), 0);
    // Another user's file shared through its group (only where this run may give it away).
    const bool otherOwner = ::chown(QFile::encodeName(out("shared.txt")).constData(), 65534, 65534) == 0;
    const FileState state = stateOf(out("shared.txt"));

    TExportTextFile text(out("shared.txt"), true);
    text.DoExport({QString::number(g)}, nullptr);
    text.Finish();
    EXPECT_EQ(readFile(out("shared.txt")), after);
    EXPECT_EQ(readFile(out("other.txt")), after);
    EXPECT_EQ(stateOf(out("shared.txt")), state);
    if (otherOwner) {
        EXPECT_EQ(stateOf(out("shared.txt")).owner, uid_t(65534));
    }
    EXPECT_EQ(files(), QStringList({"other.txt", "shared.txt"}));
    EXPECT_TRUE(QDir(os::unfinishedRecordDir()).isEmpty());
    if (!otherOwner) GTEST_SKIP() << "the file cannot be given to another user here";
}

// A link is followed, as a shell's ">>" follows it: to the file it names, or
// to a missing file, which the append creates; the link stays a link.
TEST_F(TextExportTest, AnAppendFollowsALinkAndCreatesTheFileALinkNames) {
    const int g = addGlossaryWithRows("G", {"L"}, {{"x"}});
    const QByteArray glossary = "New GLOSSARY\nG\nL\nx\n";
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    writeFile(out("real/there.txt"), "before\n");
    ASSERT_TRUE(QFile::link(out("real/there.txt"), out("to-there.txt")));
    ASSERT_TRUE(QFile::link("real/missing.txt", out("to-missing.txt")));  // relative, as ln -s makes it
    for (const char* link : {"to-there.txt", "to-missing.txt"}) {
        TExportTextFile text(out(link), true);
        text.DoExport({QString::number(g)}, nullptr);
        text.Finish();
        EXPECT_TRUE(QFileInfo(out(link)).isSymLink()) << link;
    }
    EXPECT_EQ(readFile(out("real/there.txt")), "before\n" + glossary);
    EXPECT_EQ(readFile(out("real/missing.txt")), glossary);
    EXPECT_EQ(files(), QStringList({"real", "to-missing.txt", "to-there.txt"}));
}

// Run only as the child of the killed appends: appends the glossary to the text
// file beside the database; with GLOSSAVAN_KILLED_EXPORT_PAUSE set, waits past
// its first megabytes to be killed, else says when it begins, and when it is done
// and waits.
TEST(KilledExportChild, DISABLED_AppendThenWaitToBeKilled) {
    const QString path = qEnvironmentVariable(kKilledExportVariable);
    if (path.isEmpty()) GTEST_SKIP() << "only run as the child of the killed appends";
    const bool pause = qEnvironmentVariableIsSet("GLOSSAVAN_KILLED_EXPORT_PAUSE");
    testing_support::MemoryPreferences prefs;
    g_DBConn = sql::Connection::open(path);
    g_PathAndDB = path;
    TExportTextFile text(path + QStringLiteral(".txt"), true);
    std::printf("\nCHILD-BEGINS\n");
    std::fflush(stdout);
    text.DoExport({QStringLiteral("1")}, [&](const QString&, int, int expNo) {
        if (!pause || expNo < 40000) return;
        std::printf("\nCHILD-EXPORTING\n");
        std::fflush(stdout);
        for (;;) QThread::sleep(1);
    });
    text.Finish();
    testing_support::SayMarkAndWaitToBeKilled("CHILD-APPENDED");
}

// A run killed while it appends leaves, once the program has started again,
// the file as it was or with the whole append, and nothing beside it.
TEST_F(TextExportTest, AKilledAppendLeavesTheFileAsItWasOrWhole) {
    ASSERT_EQ(bigGlossary(50000), 1);
    const QString path = db.path();
    const QByteArray before = "New GLOSSARY\nOld\nL\nold";  // no line end: the append adds one
    {
        TExportTextFile text(out("whole.txt"), false);
        text.DoExport({QStringLiteral("1")}, nullptr);
        text.Finish();
    }
    const QByteArray whole = before + '\n' + readFile(out("whole.txt"));
    g_DBConn.reset();  // the children read the file alone
    const auto folder = [&] {
        return QDir(QFileInfo(path).path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };

    // Killed past its first megabytes, once the append is done, and at times from its
    // beginning on (how far it got by then is the machine's to decide).
    enum Left { kBefore, kWhole, kEither };
    struct Kill {
        const char* mark;
        int delayMs;
        Left left;
    };
    const Kill kills[] = {
        {"CHILD-EXPORTING", 0, kBefore}, {"CHILD-APPENDED", 0, kWhole},  {"CHILD-BEGINS", 0, kEither},
        {"CHILD-BEGINS", 20, kEither},   {"CHILD-BEGINS", 60, kEither},  {"CHILD-BEGINS", 120, kEither},
        {"CHILD-BEGINS", 250, kEither},  {"CHILD-BEGINS", 600, kEither},
    };
    for (const Kill& k : kills) {
        SCOPED_TRACE(std::string(k.mark) + " " + std::to_string(k.delayMs));
        writeFile(path + ".txt", before);
        if (k.left == kBefore) qputenv("GLOSSAVAN_KILLED_EXPORT_PAUSE", "1");
        const int delayMs = k.left == kEither ? k.delayMs + QRandomGenerator::global()->bounded(20) : 0;
        testing_support::RunChildAndKillAtMark("KilledExportChild.DISABLED_AppendThenWaitToBeKilled",
                                               kKilledExportVariable, path, k.mark, delayMs);
        qunsetenv("GLOSSAVAN_KILLED_EXPORT_PAUSE");
        if (k.left == kBefore) {
            EXPECT_GT(readFile(path + ".txt").size(), before.size() + (1 << 20));  // cut off at the next start
        }
        os::removeLeftovers();  // the program's start-up
        const QByteArray left = readFile(path + ".txt");
        if (k.left == kEither) {
            EXPECT_TRUE(left == before || left == whole) << left.size() << " bytes";
        } else {
            EXPECT_TRUE(left == (k.left == kBefore ? before : whole)) << left.size() << " bytes";
        }
        EXPECT_EQ(folder(), QStringList({"test.gsvn2", "test.gsvn2.txt"}));
        EXPECT_TRUE(QDir(os::unfinishedRecordDir()).isEmpty());
    }
}

TEST_F(TextExportTest, AWriteThatFailsSaysTheSystemsReason) {
    const int g = bigGlossary(40000);  // 2.4 MB, more than the writer holds before writing
    // Once the rows are read (at the first row written), files of this process may not grow past 1 MB:
    // a write past it fails, as on a full disk, in the system's words for EFBIG.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QString message;
    try {
        TExportTextFile text(out("out.txt"), false);
        text.DoExport({QString::number(g)}, [&](const QString&, int, int expNo) {
            if (expNo > 1) return;
            rlimit small = limit;
            small.rlim_cur = 1 << 20;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        });
        text.Finish();
    } catch (const EExportError& e) {
        message = QString::fromUtf8(e.what());
    }
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message,
              "Problem Writing Text File '" + out("out.txt") + "'.\r\r" + QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_TRUE(files().isEmpty());
}

}  // namespace
