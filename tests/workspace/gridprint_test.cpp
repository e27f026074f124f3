// Printing a grid: the page line by line, where it is written, and what the
// print leaves behind (the dataset's row and handler, the opener's one call).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "gridfixture.h"
#include "platform/os/os.h"
#include "support/files.h"
#include "support/prefsfixture.h"
#include "workspace/gridprint.h"

using namespace testing_support;

namespace {

const QVariant N;  // NULL

// Uses lstat, so a symbolic link reports its own mode and not its target's; the mask keeps the
// permission bits with setuid, setgid and sticky, and -1 means the path does not exist.
int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Sends pages into a temporary cache folder, records each URL the print would open instead of
// opening it, and counts afterScroll calls so a test can tell whether the print scrolled the
// dataset through its handler.
struct GridPrintTest : ::testing::Test {
    MemoryPreferences prefs;
    ScriptedPrompter prompter;
    QTemporaryDir cache;
    // Read as a member initializer, before the constructor body overwrites the variable; a null
    // value means it was unset, so the destructor unsets it again rather than setting it empty.
    QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    QList<QUrl> opened;
    os::UrlOpener previousOpener;
    GridTable t{{"cA", "cB", "cC"},
                {
                    {"plain", N, "a<b"},
                    {" ", "x & y", "\"q\" > p"},
                    {"Straße", "", N},
                }};
    int scrolls = 0;

    GridPrintTest() {
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        // The opener reports success without launching anything; the one it replaces is kept and
        // put back in the destructor.
        previousOpener = os::setUrlOpener([this](const QUrl& url) {
            opened << url;
            return os::OpenResult(true);
        });
        t.q.afterScroll = [this](sql::Dataset&) { ++scrolls; };
    }
    ~GridPrintTest() override {
        os::setUrlOpener(previousOpener);
        // Restores the default name source, which some tests replace with fixed names.
        SetPrintNameSource({});
        if (savedCache.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", savedCache);
    }
    QString folder() const { return cache.path() + "/glossavan/print"; }
    // The grid's columns in their order: cC moved to the front, the key hidden.
    std::vector<TGridPrintColumn> columns() {
        // The fields start as iNum, cA, cB, cC; moving index 3 to 0 gives cC, iNum, cA, cB, so the
        // widths pair as cC 80, iNum 40, cA 120, cB 64, and the hidden key's 40 never shows up in
        // kHead.
        t.q.moveField(3, 0);
        std::vector<TGridPrintColumn> c;
        const int widths[] = {80, 40, 120, 64};
        for (int i = 0; i < t.q.fieldCount(); ++i)
            c.push_back({&t.q.field(i), "Title <" + t.q.field(i).name + ">", widths[i]});
        return c;
    }
    // A page ending in a newline splits into a last empty string, which is the "" at the end of
    // kTail.
    QStringList lines(const QString& path) { return QString::fromUtf8(readFile(path)).split('\n'); }
    // The print must leave the row where it was and must not fire afterScroll while walking the
    // rows; calling the handler once then shows it is still the fixture's own handler.
    void expectGivenBack(int row) {
        EXPECT_EQ(t.q.recNo(), row);
        EXPECT_EQ(scrolls, 0);
        ASSERT_TRUE(t.q.afterScroll);
        t.q.afterScroll(t.q);
        EXPECT_EQ(scrolls, 1);
        EXPECT_EQ(TLongOperation::BusyCount(), 0);
        EXPECT_FALSE(t.q.controlsDisabled());
        EXPECT_EQ(shownProgressWindow(), nullptr);
    }
};

const QStringList kHead = {
    "<head>",
    "<meta charset=\"UTF-8\">",
    "</head>",
    "<title>Words &amp; Phrases - &quot;Spanish&quot;</Title>",
    "<table border=\"1\">",
    "\t<thead>",
    "\t\t<tr>",
    "\t\t\t<th style=\"width: 80px;\"><strong>Title &lt;cC&gt;</strong></th>",
    "\t\t\t<th style=\"width: 120px;\"><strong>Title &lt;cA&gt;</strong></th>",
    "\t\t\t<th style=\"width: 64px;\"><strong>Title &lt;cB&gt;</strong></th>",
    "\t\t</tr>",
    "\t</thead>",
    "\t<tbody>",
};
// Five lines per row in the moved column order: a NULL cell prints &nbsp;, an empty string prints
// nothing, and a lone space is kept as is.
const QStringList kRows = {
    "\t\t<tr>",
    "\t\t\t<td style=\"width: 80px;\">a&lt;b</td>",
    "\t\t\t<td style=\"width: 120px;\">plain</td>",
    "\t\t\t<td style=\"width: 64px;\">&nbsp;</td>",
    "\t\t</tr>",
    "\t\t<tr>",
    "\t\t\t<td style=\"width: 80px;\">&quot;q&quot; &gt; p</td>",
    "\t\t\t<td style=\"width: 120px;\"> </td>",
    "\t\t\t<td style=\"width: 64px;\">x &amp; y</td>",
    "\t\t</tr>",
    "\t\t<tr>",
    "\t\t\t<td style=\"width: 80px;\">&nbsp;</td>",
    "\t\t\t<td style=\"width: 120px;\">Straße</td>",
    "\t\t\t<td style=\"width: 64px;\"></td>",
    "\t\t</tr>",
};
const QStringList kTail = {"\t</tbody>", "</table>", "<p>&nbsp;</p>", ""};

TEST_F(GridPrintTest, WritesEveryRowOfTheShownColumnsEscapedAndOpensThePageOnce) {
    // Starting on row 1 shows the page still begins at the first row; the counter is reset because
    // moveTo itself scrolls.
    t.q.moveTo(1);
    scrolls = 0;
    const QString path = PrintGridContents(t.q, "Words & Phrases - \"Spanish\"", columns());
    EXPECT_EQ(lines(path), kHead + kRows + kTail);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(path));
    EXPECT_EQ(QFileInfo(path).absolutePath(), folder());
    EXPECT_TRUE(path.endsWith(".html"));
    // Only the owner may read or write the page and enter the folder.
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(folder()), 0700);
    expectGivenBack(1);

    // Every print is a page of its own.
    const QString again = PrintGridContents(t.q, "Words & Phrases - \"Spanish\"", columns());
    EXPECT_NE(again, path);
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(prompter.seen().empty());
}

TEST_F(GridPrintTest, CancelLeavesACompleteShortenedPageUnopened) {
    // GridRows clicks Cancel while reading row 1, yet kRows.mid(0, 10) holds rows 0 and 1: the row
    // being read is still written, the walk stops before row 2, and the tail still closes the
    // page.
    t.q.cancelAtRow = 1;
    const QString path = folder() + "/page.html";
    // A fixed name lets the test find the page, since a cancelled print returns an empty path.
    SetPrintNameSource([] { return QString("page.html"); });
    EXPECT_EQ(PrintGridContents(t.q, "Words & Phrases - \"Spanish\"", columns()), "");
    EXPECT_EQ(lines(path), kHead + kRows.mid(0, 10) + kTail);
    EXPECT_TRUE(opened.isEmpty());
    expectGivenBack(0);
}

// The folder is made beforehand with mode 0755 to show the print tightens it to 0700.
TEST_F(GridPrintTest, ThePageIsANewFileInAPrivateFolderThatDropsPagesOlderThanADay) {
    QDir().mkpath(folder());
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    const QString outside = cache.path() + "/outside.html";
    writeFile(folder() + "/taken.html", "mine");
    ASSERT_TRUE(QFile::link(outside, folder() + "/link.html"));
    writeFile(folder() + "/old.html", "old");
    writeFile(folder() + "/recent.html", "recent");
    QDir().mkpath(folder() + "/old folder");
    // Moves a file's modification time back by the given number of hours.
    const auto age = [this](const QString& name, int hours) {
        QFile f(folder() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime::currentDateTime().addSecs(-hours * 3600), QFileDevice::FileModificationTime));
    };
    age("old.html", 25);
    age("recent.html", 23);
    age("taken.html", 1);

    // The first two names are taken: taken.html by a real file and link.html by a dangling link,
    // so the print skips both and writes fresh.html.
    QStringList names = {"taken.html", "link.html", "fresh.html"};
    SetPrintNameSource([&] { return names.takeFirst(); });
    // A grid without rows or columns still gives a whole page: an empty header row and an empty
    // body.
    GridTable empty{{"cA"}, {}};
    const QString path = PrintGridContents(empty.q, "Empty", {});
    EXPECT_EQ(path, folder() + "/fresh.html");
    EXPECT_EQ(readFile(folder() + "/taken.html"), "mine");
    // The dangling link was not followed, so its target was never created.
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"fresh.html", "link.html", "old folder", "recent.html", "taken.html"}));
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(lines(path),
              QStringList({"<head>", "<meta charset=\"UTF-8\">", "</head>", "<title>Empty</Title>",
                           "<table border=\"1\">", "\t<thead>", "\t\t<tr>", "\t\t</tr>", "\t</thead>", "\t<tbody>"}) +
                  kTail);
}

TEST_F(GridPrintTest, APageThatCannotBeMadeIsReportedAndEverythingIsGivenBack) {
    QDir().mkpath(cache.path() + "/glossavan");
    // A plain file stands where the print folder belongs, so the folder cannot be made.
    writeFile(folder(), "a file where the folder belongs");
    t.q.moveTo(2);
    scrolls = 0;
    EXPECT_THROW(PrintGridContents(t.q, "Words", columns()), EInOutError);
    EXPECT_TRUE(opened.isEmpty());
    expectGivenBack(2);
}

}  // namespace
