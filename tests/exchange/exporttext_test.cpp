// The text file's writer where it meets the file system: an append is a new
// file that takes the old one's place whole (a killed run leaves the old file,
// a finished one keeps its permissions and starts the marker on a line of its
// own), and a write that fails says the system's reason.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "database/killedchild.h"
#include "exchange/exporttext.h"
#include "exportfixture.h"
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

// Run only as the child of AKilledAppendLeavesTheFileAsItWas: appends the glossary
// to the text file beside the database and waits, past its first megabytes, to be killed.
TEST(KilledExportChild, DISABLED_AppendThenWaitToBeKilled) {
    const QString path = qEnvironmentVariable(kKilledExportVariable);
    if (path.isEmpty()) GTEST_SKIP() << "only run as the child of AKilledAppendLeavesTheFileAsItWas";
    testing_support::MemoryPreferences prefs;
    g_DBConn = sql::Connection::open(path);
    g_PathAndDB = path;
    TExportTextFile text(path + QStringLiteral(".txt"), true);
    text.DoExport({QStringLiteral("1")}, [&](const QString&, int, int expNo) {
        if (expNo < 40000) return;
        std::printf("\nCHILD-EXPORTING\n");
        std::fflush(stdout);
        for (;;) QThread::sleep(1);
    });
}

TEST_F(TextExportTest, AKilledAppendLeavesTheFileAsItWas) {
    ASSERT_EQ(bigGlossary(50000), 1);
    const QString path = db.path();
    const QByteArray before = "New GLOSSARY\nOld\nL\nold\n";
    writeFile(path + ".txt", before);
    g_DBConn.reset();  // the child reads the file alone
    testing_support::RunChildAndKillAtMark("KilledExportChild.DISABLED_AppendThenWaitToBeKilled", kKilledExportVariable,
                                           path, "CHILD-EXPORTING");
    // The child had written more than a megabyte of the glossary when it was killed.
    EXPECT_EQ(readFile(path + ".txt"), before);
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
