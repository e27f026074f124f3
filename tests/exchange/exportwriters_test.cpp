// The export framework and its three writers over real glossaries: the text
// file byte for byte, workbooks read by openpyxl, documents read by
// python-docx; output that appears only when finished, and never in place of
// an existing file when it fails.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <cstring>

#include "exchange/exportexcel.h"
#include "exchange/exportrows.h"
#include "exchange/exporttext.h"
#include "exchange/exportword.h"
#include "exportfixture.h"
#include "platform/office/workbookwriter.h"
#include "platform/os/os.h"

namespace {

using testing_support::readFile;
using testing_support::runPython;
using testing_support::writeFile;

struct ExportWriters : ::testing::Test, testing_support::ExportFixture {
    QStringList numbers(std::initializer_list<int> glossaries) {
        QStringList out;
        for (int g : glossaries) out << QString::number(g);
        return out;
    }
};

// ---- the framework, seen through the text file

TEST_F(ExportWriters, TextFileByteForByte) {
    // Languages in slots 1 and 3; rows in the order of the first language; a NULL text is a blank.
    const int med = addGlossaryWithRows("Medical", {"English", "", "German"},
                                        {{"heart", "Herz"}, {"blood", "<NULL>"}, {"", "leer"}});
    const int none = addGlossary("No Languages", {});
    const int world = addGlossaryWithRows("Мир 世界", {"Русский", "日本語"}, {{"été", "夏"}});
    TExportTextFile text(out("out.txt"), false);
    std::vector<std::tuple<QString, int, int>> progress;
    text.DoExport(numbers({none, med, world}),
                  [&](const QString& name, int glosNo, int expNo) { progress.emplace_back(name, glosNo, expNo); });
    EXPECT_FALSE(QFileInfo::exists(out("out.txt")));  // nothing at the target before Finish
    text.Finish();
    EXPECT_EQ(readFile(out("out.txt")),
              QByteArray("New GLOSSARY\nMedical\nEnglish\tGerman\n \tleer\nblood\t \nheart\tHerz\n"
                         "New GLOSSARY\nМир 世界\nРусский\t日本語\nété\t夏\n"));
    // The glossary without languages is skipped but counted.
    const std::vector<std::tuple<QString, int, int>> expected{
        {"Medical", 2, 1}, {"Medical", 2, 2}, {"Medical", 2, 3}, {"Мир 世界", 3, 1}};
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(files(), QStringList({"out.txt"}));
}

TEST_F(ExportWriters, TextFileKeepsEveryTextOnItsLineAndNoLineReadsAsTheMarker) {
    const int g = addGlossaryWithRows("Tabs\tand\nbreaks", {"One\tLang"},
                                      {{"New GLOSSARY"}, {"a\tb"}, {"c\r\nd"}, {"e\rf\ng"}, {"New GLOSSARY "}});
    TExportTextFile text(out("out.txt"), false);
    text.DoExport(numbers({g}), nullptr);
    text.Finish();
    EXPECT_EQ(readFile(out("out.txt")), QByteArray("New GLOSSARY\nTabs and breaks\nOne Lang\n"
                                                   "a b\nc  d\ne f g\nNew GLOSSARY\t\nNew GLOSSARY \n"));
}

TEST_F(ExportWriters, TextFileAppendsInPlace) {
    const int g = addGlossaryWithRows("G", {"L"}, {{"x"}});
    writeFile(out("out.txt"), "New GLOSSARY\nOld\nL\ny\n");
    TExportTextFile text(out("out.txt"), true);
    text.DoExport(numbers({g}), nullptr);
    text.Finish();
    EXPECT_EQ(readFile(out("out.txt")), QByteArray("New GLOSSARY\nOld\nL\ny\nNew GLOSSARY\nG\nL\nx\n"));
    EXPECT_EQ(files(), QStringList({"out.txt"}));
}

TEST_F(ExportWriters, StopsAndFailuresLeaveAnExistingFileAsItWas) {
    const int a = addGlossaryWithRows("A", {"L"}, {{"1"}, {"2"}});
    const int b = addGlossaryWithRows("B", {"L"}, {{"3"}, {"4"}, {"5"}});
    writeFile(out("out.txt"), "the old file");
    {
        // Stopped while the last expression of the only glossary is written: it is not complete.
        TExportTextFile text(out("out.txt"), false);
        text.DoExport(numbers({a}), [&](const QString&, int, int expNo) {
            if (expNo == 2) text.AbortRequested = true;
        });
        EXPECT_FALSE(text.GlossaryWritten);
        text.Finish();
    }
    {
        // Never finished: the destructor throws the output away.
        TExportTextFile text(out("out.txt"), false);
        text.DoExport(numbers({a}), nullptr);
    }
    EXPECT_EQ(readFile(out("out.txt")), "the old file");
    EXPECT_EQ(files(), QStringList({"out.txt"}));

    // Stopped in the second glossary after its first expression: the first is complete, the second partial.
    TExportTextFile text(out("out.txt"), false);
    text.DoExport(numbers({a, b, a}), [&](const QString& name, int, int) {
        if (name == "B") text.AbortRequested = true;
    });
    text.Finish();
    EXPECT_EQ(readFile(out("out.txt")), QByteArray("New GLOSSARY\nA\nL\n1\n2\nNew GLOSSARY\nB\nL\n3\n"));
}

TEST_F(ExportWriters, TextFileThatCannotBeCreatedIsNamed) {
    const QString target = out("missing/out.txt");
    try {
        TExportTextFile text(target, false);
        ADD_FAILURE() << "a text file was begun in a missing folder";
    } catch (const EExportError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Problem Creating Text File '" + target + "'.\r\r"))
            << e.what();
    }
    EXPECT_THROW(TExportTextFile(target, true), EExportError);
}

// ---- workbooks

TEST_F(ExportWriters, SheetTitles) {
    struct Case {
        QString name;
        QStringList taken;
        QString title;
    } cases[] = {
        {"A/B?C", {}, "A B C"},
        {"x[1]:*\\y", {}, "x 1    y"},
        {QString(40, 'a'), {}, QString(30, 'a')},
        {"'quoted''", {}, "quoted"},
        {"''", {}, "Sheet"},
        // 14 two-byte letters are 28 bytes: a 15th would cut one in half.
        {QString(15, QChar(0xE9)), {}, QString(15, QChar(0xE9))},
        {QString(16, QChar(0xE9)), {}, QString(15, QChar(0xE9))},
        {"A/B", {"A B"}, "A B (2)"},
        {"a b", {"A B", "A B (2)"}, "a b (3)"},
        {QString(40, 'a'), {QString(30, 'a')}, QString(26, 'a') + " (2)"},
        {QString(29, 'a') + "'", {}, QString(29, 'a')},
    };
    for (const Case& c : cases) {
        const QString title = TExportExcel::SheetTitle(c.name, c.taken);
        EXPECT_EQ(title, c.title) << c.name.toStdString();
        EXPECT_LE(title.toUtf8().size(), 30);
    }
}

TEST_F(ExportWriters, WorkbookReadByOpenpyxl) {
    const int a = addGlossaryWithRows("A/B", {"English", "", "German", "French"},
                                      {{"one", "<NULL>", "un"}, {"two", "zwei", "deux"}});
    const int b = addGlossaryWithRows("A:B", {"Ελληνικά"}, {});
    // Texts that XML cannot hold as they are.
    const int c = addGlossaryWithRows(QString(40, 'z'), {"L"},
                                      {{"12/24"},
                                       {QString::fromUtf8("a\x01"
                                                          "b _x0041_ \xEF\xBF\xBE!")}});
    writeFile(out("book.xlsx"), "the old workbook");
    TExportExcel book(out("book.xlsx"));
    book.DoExport(numbers({a, b, c}), nullptr);
    EXPECT_EQ(readFile(out("book.xlsx")), "the old workbook");
    book.Finish();
    const QJsonArray sheets = testing_support::readWorkbook(out("book.xlsx")).toArray();
    const QJsonArray expected = QJsonDocument::fromJson(
                                    R"json([{"title": "A B", "bold": [true, true, true],
                                         "rows": [["English", "German", "French"], ["one", " ", "un"],
                                                  ["two", "zwei", "deux"]]},
                                        {"title": "A B (2)", "bold": [true], "rows": [["Ελληνικά"]]},
                                        {"title": "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "bold": [true],
                                         "rows": [["L"], ["12/24"], ["a_x0001_b _x005F_x0041_  !"]]}])json")
                                    .array();
    // openpyxl shows the escapes of characters as they are in the file (a spreadsheet program decodes them).
    EXPECT_EQ(sheets, expected) << QJsonDocument(sheets).toJson().toStdString();
    EXPECT_EQ(files(), QStringList({"book.xlsx"}));
}

TEST_F(ExportWriters, WorkbookLimitsAreErrorsNamingTheGlossary) {
    const int g = addGlossaryWithRows("Long", {"L"}, {{"short"}, {QString(40000, 'x')}});
    writeFile(out("book.xlsx"), "the old workbook");
    {
        TExportExcel book(out("book.xlsx"));
        try {
            book.DoExport(numbers({g}), nullptr);
            ADD_FAILURE() << "a text longer than a cell holds was written";
        } catch (const EExportError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      "Expression 2 of the glossary 'Long' has a text longer than a worksheet cell holds "
                      "(32767 characters).");
        }
        book.Finish();  // nothing complete: nothing saved
    }
    EXPECT_EQ(readFile(out("book.xlsx")), "the old workbook");
    EXPECT_EQ(files(), QStringList({"book.xlsx"}));

    // Past the last row of a worksheet the library refuses; its refusal is an error, never a silent cut.
    office::WorkbookWriter writer(out("rows.xlsx"), os::privateTempDir());
    writer.addSheet("S");
    writer.writeText(office::WorkbookWriter::kLastRow, 0, "last");
    try {
        writer.writeText(office::WorkbookWriter::kLastRow + 1, 0, "beyond");
        ADD_FAILURE() << "a row past the last was written";
    } catch (const office::OfficeError& e) {
        EXPECT_EQ(e.code(), office::WorkbookWriter::kRowOutOfRange);
    }
    EXPECT_THROW(writer.addSheet("S"), office::OfficeError);  // a title already used
}

// ---- documents

// The document's header paragraph (style, alignment, tab stops as centre (1) or
// right (2) at their share of the text's width, runs and their styles), its fields, its tables' cell
// texts and column widths, and its creation date, as python-docx and the raw XML show them.
QJsonObject readDocument(const QString& path) {
    return QJsonDocument::fromJson(
               testing_support::runPython(
                   QStringLiteral(
                       "import sys, json, re, zipfile, docx\n"
                       "d = docx.Document(sys.argv[1])\n"
                       "p = d.sections[0].header.paragraphs[0]\n"
                       "z = zipfile.ZipFile(sys.argv[1])\n"
                       "hdr = z.read('word/header1.xml').decode()\n"
                       "body = z.read('word/document.xml').decode()\n"
                       "s = d.sections[0]\n"
                       "width = s.page_width - s.left_margin - s.right_margin\n"
                       "align = p.paragraph_format.alignment\n"
                       "print(json.dumps({'style': p.style.name,\n"
                       "  'align': None if align is None else int(align),\n"
                       "  'tabs': [[int(t.alignment), round(t.position / width, 3)] for t in "
                       "p.paragraph_format.tab_stops],\n"
                       "  'runs': [[r.text, r.style.name] for r in p.runs],\n"
                       "  'fields': re.findall(r'w:instr=\" (\\w+) \"', hdr),\n"
                       "  'tables': [[[c.text for c in row.cells] for row in t.rows] for t in d.tables],\n"
                       "  'widths': re.findall(r'gridCol w:w=\"(\\d+)\"', body),\n"
                       "  'headerRow': body.count('<w:tblHeader/>'), 'silver': body.count('w:fill=\"C0C0C0\"'),\n"
                       "  'created': d.core_properties.created is not None}))\n"),
                   {path})
                   .toUtf8())
        .object();
}

TEST_F(ExportWriters, DocumentReadByPythonDocx) {
    const int g = addGlossaryWithRows("Fractions 1/2", {"", "English", "", "", "Deutsch"},
                                      {{"12/24", "<NULL>"}, {"a\tb", "c\nd"}, {"x & <y>\x07", "\"q\""}});
    TExportWord word(dir.path());
    word.DoExport(numbers({g}), nullptr);
    word.Finish();
    ASSERT_EQ(files(), QStringList({"Fractions 1 2.docx"}));
    const QJsonObject doc = readDocument(out("Fractions 1 2.docx"));
    EXPECT_EQ(doc["style"].toString(), "Text Body Centered");
    const QJsonArray runs = QJsonDocument::fromJson(R"json([["Fractions 1/2", "Bold"], ["\t", "Default Paragraph Font"],
                                                        ["Page ", "Bold"], [" of ", "Bold"],
                                                        ["\t", "Default Paragraph Font"]])json")
                                .array();
    EXPECT_EQ(doc["runs"].toArray(), runs) << QJsonDocument(doc).toJson().toStdString();
    EXPECT_EQ(doc["fields"].toArray(), QJsonArray({"PAGE", "NUMPAGES", "CREATEDATE"}));
    // The title from the left margin, the page count centred and the date at the right margin, apart.
    EXPECT_EQ(doc["align"].toInt(-1), 0);                                                       // left
    EXPECT_EQ(doc["tabs"].toArray(), QJsonDocument::fromJson("[[1, 0.5], [2, 1.0]]").array());  // centre, right
    const QJsonArray tables = QJsonDocument::fromJson(R"json([[["English", "Deutsch"], ["12/24", " "],
                                                          ["a\tb", "c\nd"], ["x & <y> ", "\"q\""]]])json")
                                  .array();
    EXPECT_EQ(doc["tables"].toArray(), tables) << QJsonDocument(doc).toJson().toStdString();
    EXPECT_EQ(doc["widths"].toArray(), QJsonArray({"2835", "2835"}));  // 50 mm each
    EXPECT_EQ(doc["headerRow"].toInt(), 1);
    EXPECT_EQ(doc["silver"].toInt(), 2);
    EXPECT_TRUE(doc["created"].toBool());
}

TEST_F(ExportWriters, DocumentNamesNeverReplaceAFile) {
    const int med = addGlossaryWithRows("Medical", {"L"}, {{"x"}});
    const int ab1 = addGlossaryWithRows("A/B", {"L"}, {});
    const int ab2 = addGlossaryWithRows("A:B", {"L"}, {});
    const int longName = addGlossaryWithRows(QString(300, QChar(0xE9)), {"L"}, {});
    writeFile(out("Medical.docx"), "mine");
    writeFile(out("Medical - 1.docx"), "mine too");
    TExportWord word(dir.path());
    word.DoExport(numbers({med, ab1, ab2, longName}), nullptr);
    const QString cut = QString(125, QChar(0xE9)) + ".docx";  // 250 bytes of letters and ".docx"
    EXPECT_EQ(files(),
              QStringList({"A B - 1.docx", "A B.docx", "Medical - 1.docx", "Medical - 2.docx", "Medical.docx", cut}));
    EXPECT_EQ(readFile(out("Medical.docx")), "mine");
    EXPECT_EQ(readFile(out("Medical - 1.docx")), "mine too");
    EXPECT_EQ(TExportWord::DocumentName(QString(300, QChar(0xE9)), 12, 255),
              QString(122, QChar(0xE9)) + " - 12.docx");  // 244 + 10 bytes: a 123rd letter would pass 255
}

// A damaged or foreign database may hold bytes that are not UTF-8 (as texts or
// as blobs) and texts with NUL in them. Every export writes UTF-8, with U+FFFD
// for each ill-formed part as Python decodes it; no text is cut at a NUL; and a
// glossary whose name holds characters no file name can hold gets its document,
// and so does the glossary after it.
TEST_F(ExportWriters, TextsThatAreNotUtf8OrHoldNulAreWrittenWhole) {
    const int bad = addGlossaryWithRows("Bad", {"English", "French"}, {{"r1", "1"}, {"r2", "2"}, {"r3", "3"}});
    const int after = addGlossaryWithRows("After", {"L"}, {{"fine"}});
    const auto set = [&](const char* row, const char* exp1, const char* exp2) {
        conn().exec(QStringLiteral("update EXP%1 set cExp1 = %2, cExp2 = %3 where cExp1 = '%4'")
                        .arg(bad)
                        .arg(QLatin1String(exp1), QLatin1String(exp2), QLatin1String(row)));
    };
    set("r1", "cast(x'636166e9' as text)", "'Eng' || char(0) || 'lish'");
    set("r2", "x'c0af7a'", "cast(x'78e282' as text)");                        // a blob; a sequence cut short at the end
    set("r3", "cast(x'eda08073' as text)", "cast(x'6f6bf09f9880' as text)");  // a surrogate; a valid emoji
    conn().exec(QStringLiteral("update GLOS set cGlosName = 'Bad' || char(0) || '/Name', "
                               "cLang2 = 'Fr' || char(0) || 'ench' where iGlosNum = %1")
                    .arg(bad));
    const QString rows = QStringLiteral(
        R"json([["English", "Fr ench"], ["caf\ufffd", "Eng lish"], ["\ufffd\ufffdz", "x\ufffd"],
                 ["\ufffd\ufffd\ufffds", "ok\ud83d\ude00"]])json");

    TExportExcel book(out("book.xlsx"));
    book.DoExport(numbers({bad, after}), nullptr);
    book.Finish();
    const QJsonArray sheets = testing_support::readWorkbook(out("book.xlsx")).toArray();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].toObject()["title"].toString(), "Bad  Name");
    EXPECT_EQ(sheets[0].toObject()["rows"].toArray(), QJsonDocument::fromJson(rows.toUtf8()).array())
        << QJsonDocument(sheets).toJson().toStdString();

    const QString docs = out("docs");
    ASSERT_TRUE(QDir().mkpath(docs));
    TExportWord word(docs);
    word.DoExport(numbers({bad, after}), nullptr);
    EXPECT_EQ(QDir(docs).entryList(QDir::Files), QStringList({"After.docx", "Bad  Name.docx"}));
    const QJsonObject doc = readDocument(docs + "/Bad  Name.docx");
    EXPECT_EQ(doc["tables"].toArray(), QJsonArray({QJsonDocument::fromJson(rows.toUtf8()).array()}))
        << QJsonDocument(doc).toJson().toStdString();
    EXPECT_EQ(doc["runs"].toArray().first().toArray().first().toString(), "Bad /Name");

    // The text file keeps NUL as it is (its reader decides what becomes of it).
    TExportTextFile text(out("out.txt"), false);
    text.DoExport(numbers({bad}), nullptr);
    text.Finish();
    using namespace std::string_view_literals;
    const std::string_view expected =
        "New GLOSSARY\nBad\0/Name\nEnglish\tFr\0ench\ncaf\xEF\xBF\xBD\tEng\0lish\n"
        "\xEF\xBF\xBD\xEF\xBF\xBDz\tx\xEF\xBF\xBD\n\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDs\tok\xF0\x9F\x98\x80\n"sv;
    EXPECT_EQ(readFile(out("out.txt")), QByteArray(expected.data(), qsizetype(expected.size())));
}

// Runs this test again in a mount namespace of its own, in which `folder` is a
// file system of `size` ("64k"; named to that run by GLOSSAVAN_SMALL_DISK), and
// the run's temporary folder too when `temporary`. Returns 1 in that run, 0 when
// it was made and its result checked, -1 where no such namespace can be made.
int OnASmallDisk(const QString& folder, const QString& size = "64k", bool temporary = false) {
    if (qEnvironmentVariableIsSet("GLOSSAVAN_SMALL_DISK")) return 1;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GLOSSAVAN_SMALL_DISK", folder);
    if (temporary) env.insert("TMPDIR", folder);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("unshare", {"-rm", "sh", "-c", "mount -t tmpfs -o size=$1 none \"$2\" || exit 77; shift 2; exec \"$@\"",
                            "sh", size, folder, QCoreApplication::applicationFilePath(),
                            QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    if (!child.waitForStarted()) return -1;
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the run on a small disk did not end";
        return 0;
    }
    const QString output = child.readAll();
    if (child.exitCode() == 77 || output.startsWith("unshare:")) return -1;
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
    return 0;
}

// A disk that fills up while a workbook or a document is saved is named as full,
// with the system's words, and nothing is left on it.
TEST_F(ExportWriters, DiskFullSaysSo) {
    QString small = out("small");
    ASSERT_TRUE(QDir().mkpath(small));
    const int here = OnASmallDisk(small);
    small = qEnvironmentVariable("GLOSSAVAN_SMALL_DISK");
    if (here < 0) GTEST_SKIP() << "no mount namespace with a small file system can be made here";
    if (here == 0) return;
    // Texts that do not compress: more than the disk holds once deflated.
    QList<QStringList> rows;
    QRandomGenerator random(7);
    for (int i = 0; i < 10000; ++i) {
        QString text;
        for (int k = 0; k < 40; ++k) text += QChar(u'a' + random.bounded(26));
        rows << QStringList{text};
    }
    const int g = addGlossaryWithRows("Big", {"L"}, rows);
    const QString full = "cannot be written: the disk is full (" + QString::fromLocal8Bit(std::strerror(ENOSPC)) + ")";
    {
        TExportExcel book(small + "/book.xlsx");
        book.DoExport(numbers({g}), nullptr);
        try {
            book.Finish();
            ADD_FAILURE() << "a workbook was saved on a full disk";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(full)) << e.what();
        }
    }
    TExportWord word(small);
    try {
        word.DoExport(numbers({g}), nullptr);
        ADD_FAILURE() << "a document was saved on a full disk";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(full)) << e.what();
    }
    EXPECT_EQ(QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The workbook library keeps the rows in temporary files, and copies them when
// it saves, without looking whether they were written: a temporary folder that
// fills up is named as full, never saved as a damaged workbook.
TEST_F(ExportWriters, FullTemporaryFolderSaysSo) {
    QString small = out("small");
    const QString target = small + "-target/book.xlsx";  // on a disk with room
    ASSERT_TRUE(QDir().mkpath(small) && QDir().mkpath(small + "-target"));
    const int here = OnASmallDisk(small, "256k", true);
    if (here < 0) GTEST_SKIP() << "no mount namespace with a small file system can be made here";
    if (here == 0) {
        EXPECT_FALSE(QFileInfo::exists(target));
        return;
    }
    QList<QStringList> rows;
    for (int i = 0; i < 5000; ++i) rows << QStringList{QString::number(i)};
    const int g = addGlossaryWithRows("Many", {"L"}, rows);
    try {
        TExportExcel book(qEnvironmentVariable("GLOSSAVAN_SMALL_DISK") + "-target/book.xlsx");
        book.DoExport(numbers({g}), nullptr);
        book.Finish();
        ADD_FAILURE() << "a workbook was saved without all its rows";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("the disk is full (")) << e.what();
    }
}

}  // namespace

namespace {

// The rows come in the order the expressions table's SelectAll gives (sort key in
// capitals, NULL first, ties by number), across blocks and statements of any size.
TEST_F(ExportWriters, RowsInTheOrderOfTheExpressionsTable) {
    QList<QStringList> rows;
    const char* keys[] = {"b", "a", "<NULL>", "B", "_", "z", "a", "é", "", "Z"};
    for (int i = 0; i < 500; ++i) rows << QStringList{keys[(i * 7) % 10], QString::number(i)};
    const int g = addGlossaryWithRows("G", {"Key", "Number"}, rows);
    // Sort keys as the fixture stores them are the texts in capitals; a NULL text has a NULL key.
    // Numbers close together, then far apart.
    for (const char* renumber : {"", "update EXP%1 set iExpNum = iExpNum * 1000 where iExpNum > 250"}) {
        if (*renumber) conn().exec(QString::fromLatin1(renumber).arg(g));
        TExpTable table(g);
        table.SelectAll();
        sql::Dataset& ds = *table.DataSet;
        const int number = ds.fieldByName("cExp2").index();
        QStringList expected;
        for (int r = 0; r < ds.recordCount(); ++r) expected << ds.cell(r, number).toString();
        ASSERT_EQ(expected.size(), 500);
        for (size_t blockRows : {size_t(0), size_t(7), size_t(64), size_t(499)}) {
            TExportRows read(conn(), table.GetTableName(), table.GetOrderByField(), {"cExp2", "cExp1"},
                             os::privateTempDir(), blockRows, 33);
            QStringList got;
            for (int r = 0; r < read.count(); ++r) {
                read.read(r);
                got << QString::fromUtf8(read.text(0).value_or("?"));
                if (got.last() == "6") {
                    EXPECT_EQ(read.text(1), std::nullopt);  // row 6's key text is NULL
                }
            }
            EXPECT_EQ(got, expected) << blockRows << renumber;
        }
    }
}

}  // namespace
