// Workbooks into glossaries: a workbook written by Debian's openpyxl (shared
// strings, numbers, booleans, an empty row ending a sheet, header rules), sheet
// XML written by hand for what openpyxl does not write (inline strings, rich
// text runs, phonetic runs, escapes, rows and cells without references), the
// committed XLS fixture read through FreeXL, and workbooks that cannot be read.
#include <sys/stat.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include "exchange/importexcel.h"
#include "exchange/importfixture.h"
#include "platform/office/xlsreader.h"
#include "platform/office/xlsxreader.h"
#include "support/zipfiles.h"

using testing_support::ImportFixture;
using testing_support::writeZip;

namespace {

// Python script run with the output path as its only argument; each sheet tests one rule. "Fruit"
// mixes shared strings, numbers, a boolean and a missing cell, then a row of only blanks followed
// by a row that must not be read. "Wide" has 14 columns. "NoA1" leaves A1 empty. "Gap" has a
// header with an empty third cell. "HeaderOnly" has no data row. "Spaced" skips row 4.
const char* kOpenpyxlScript = R"PY(
import sys
from openpyxl import Workbook
wb = Workbook()
ws = wb.active
ws.title = "Fruit"
ws.append(["English", "Deutsch", "Français"])
ws.append(["apple", "Apfel", "pomme"])
ws.append([42, 1.5, True])
ws.append(["pear", None, "poire"])
ws.append(["  ", None, ""])
ws.append(["after", "the", "blank"])
ws = wb.create_sheet("Wide")
ws.append(["L%d" % i for i in range(1, 15)])
ws.append(["t%d" % i for i in range(1, 15)])
ws = wb.create_sheet("NoA1")
ws["B1"] = "X"
ws["A2"] = "a"
ws = wb.create_sheet("Gap")
ws.append(["One", "Two", None, "Ignored"])
ws.append(["1", "2", "3", "4"])
ws = wb.create_sheet("HeaderOnly")
ws.append(["English"])
ws = wb.create_sheet("Spaced")
ws["A1"] = "English"
ws["A2"] = "one"
ws["A3"] = 0.1
ws["A5"] = "unreached"
wb.save(sys.argv[1])
)PY";

// The cells of make_xls.py's kinds.xls that openpyxl can write, counted from 1900 or from 1904.
const char* kKindsScript = R"PY(
import datetime, sys
from openpyxl import Workbook
from openpyxl.utils.datetime import CALENDAR_MAC_1904
wb = Workbook()
if sys.argv[2] == "1904":
    wb.epoch = CALENDAR_MAC_1904
ws = wb.active
ws.title = "Kinds"
for row in [["English", "Value"], ["yes", True], ["no", False], ["date", datetime.date(2024, 2, 29)],
            ["date and time", datetime.datetime(2024, 2, 29, 13, 45, 30)], ["time", datetime.time(13, 45)],
            ["sum", 0.1 + 0.2], ["whole", 45351], ["fraction", 1234567.125], ["error", "#N/A"]]:
    ws.append(row)
wb.save(sys.argv[1])
)PY";

// make_xls.py's "dates" worksheet as openpyxl writes it: per argument "<number>:<kind>" a row of the
// argument and the number three times, formatted as its kind, counted from 1900 or from 1904.
const char* kDatesScript = R"PY(
import sys
from openpyxl import Workbook
from openpyxl.utils.datetime import CALENDAR_MAC_1904
FORMATS = {"date": "yyyy-mm-dd", "datetime": "yyyy-mm-dd hh:mm:ss", "time": "hh:mm:ss",
           "hms": "[h]:mm:ss", "hm": "[h]:mm", "ms": "[mm]:ss", "s": "[ss]"}
wb = Workbook()
if sys.argv[2] == "1904":
    wb.epoch = CALENDAR_MAC_1904
ws = wb.active
ws.title = "Dates"
ws.append(["Serial", "Number", "Rk", "Rk2"])
for argument in sys.argv[3:]:
    number, kind = argument.split(":")
    ws.append([argument] + [float(number)] * 3)
    for cell in ws[ws.max_row][1:]:
        cell.number_format = FORMATS[kind]
wb.save(sys.argv[1])
)PY";

// Adds helpers to ImportFixture that write workbooks into the fixture's `files` folder and run
// importers on them; glossaries(), languages(), rows() and plant() come from ImportFixture.
struct WorkbookImportTest : ImportFixture {
    QString openpyxlWorkbook(const QString& name) { return python(kOpenpyxlScript, name); }
    // Runs an inline script through python3's -c, so the script sees the output path as
    // sys.argv[1] and the extra arguments after it.
    QString python(const char* script, const QString& name, const QStringList& args = {}) {
        return python(QStringList{"-c", script}, name, args);
    }
    // The command line is the program, then the output path, then the arguments. Callers that run
    // a script file put the script's own leading arguments in `program`, ahead of the path.
    QString python(const QStringList& program, const QString& name, const QStringList& args) {
        const QString path = files.filePath(name);
        QProcess py;
        py.start("/usr/bin/python3", program + QStringList{path} + args);
        // EXPECT rather than ASSERT, so a failed or slow run is recorded and the path is still
        // returned. The caller then fails on reading a file that was never written; the script's
        // stderr is printed with a nonzero exit code.
        EXPECT_TRUE(py.waitForFinished(60000));
        EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        return path;
    }
    // The sheet names the importer offers, as LoadAllGlosNames fills them in.
    QStringList names(TBaseImport& importer) {
        QStringList list;
        importer.LoadAllGlosNames(list);
        return list;
    }
    // Passes the whole listed set as the chosen sheets, with no progress callback.
    void importAll(TBaseImport& importer) {
        QStringList chosen = names(importer);
        importer.DoImport(chosen, -1, {});
    }
    // A workbook of one sheet "Hand" with this sheet XML and these shared strings.
    QString handWorkbook(const QByteArray& sheetXml, const QByteArray& sharedStrings = QByteArray(),
                         const QString& name = "hand.xlsx") {
        // Builds the smallest package the reader follows: root relationships point to
        // xl/workbook.xml, whose one sheet "Hand" is rId1, which the workbook's relationships map
        // to worksheets/s1.xml.
        const QString path = files.filePath(name);
        QByteArray rels =
            R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/s1.xml"/>)";
        // The shared-strings relationship is added only when strings are given, so sheets without
        // one read with no shared strings at all. Its target is absolute while the worksheet's is
        // relative, so both forms of target must resolve.
        if (!sharedStrings.isEmpty())
            rels +=
                R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/xl/strings.xml"/>)";
        rels += "</Relationships>";
        testing_support::ZipEntries entries = {
            {"_rels/.rels",
             R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
             R"(<Relationship Id="r" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
            {"xl/workbook.xml",
             R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
             R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
             R"(<sheet name="Hand" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
            {"xl/_rels/workbook.xml.rels", rels},
            {"xl/worksheets/s1.xml", sheetXml},
        };
        // The part name is the absolute target without its leading slash.
        if (!sharedStrings.isEmpty()) entries.push_back({"xl/strings.xml", sharedStrings});
        writeZip(path, entries);
        return path;
    }
};

TEST_F(WorkbookImportTest, AnOpenpyxlWorkbookImportsByTheSheetRules) {
    TImportExcel importer(openpyxlWorkbook("book.xlsx"));
    // The script writes six sheets but only five are listed: "NoA1", whose A1 is empty, is left
    // out.
    EXPECT_EQ(names(importer), QStringList({"Fruit", "Wide", "Gap", "HeaderOnly", "Spaced"}));
    importAll(importer);
    const auto g = glossaries();
    // One glossary per listed sheet, named after it.
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(languages(g.at("Fruit")), "English|Deutsch|Français");
    // Numbers and booleans in their text form; a missing cell an empty text; the blank row ends the sheet.
    EXPECT_EQ(rows(g.at("Fruit"), 3), QStringList({"apple|Apfel|pomme", "42|1.5|TRUE", "pear| |poire"}));
    // Of the 14 header cells only 12 become languages, and the data row is cut to the same 12.
    EXPECT_EQ(languages(g.at("Wide")), "L1|L2|L3|L4|L5|L6|L7|L8|L9|L10|L11|L12");
    EXPECT_EQ(rows(g.at("Wide"), 12), QStringList({"t1|t2|t3|t4|t5|t6|t7|t8|t9|t10|t11|t12"}));
    // The header ends at its first empty cell, so "Ignored" and everything under it are dropped.
    EXPECT_EQ(languages(g.at("Gap")), "One|Two");
    EXPECT_EQ(rows(g.at("Gap"), 3), QStringList({"1|2|~"}));
    EXPECT_EQ(languages(g.at("HeaderOnly")), "English");
    // A sheet with a header and no rows below it still makes a glossary, with no entries.
    EXPECT_TRUE(rows(g.at("HeaderOnly"), 1).isEmpty());
    // Row 4 is not in the file: a blank row, which ends the sheet.
    EXPECT_EQ(rows(g.at("Spaced"), 1), QStringList({"one", "0.1"}));
}

TEST_F(WorkbookImportTest, HandWrittenSheetsGiveInlineAndRichTextsAsTheyRead) {
    // String 0 is plain. String 1 is rich text in two runs plus a phonetic run. String 2 holds an
    // escaped carriage return. String 3 is plain.
    const QByteArray strings =
        R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<si><t>English</t></si>)"
        R"(<si><r><t>Bo</t></r><r><rPr><b/></rPr><t xml:space="preserve">ld </t></r><rPh sb="0" eb="1"><t>ふりがな</t></rPh></si>)"
        R"(<si><t>line_x000D_two</t></si>)"
        R"(<si><t>Deutsch</t></si></sst>)";
    // Row 2 has no row number and its cells have no references, so their places come from their
    // order. Row 3 names B3 before A3. Row 4 holds an error cell, an escaped NUL, and a cell in
    // column Z, far past the header's two columns.
    const QByteArray sheet =
        R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c t="s"><v>3</v></c></row>)"
        R"(<row><c t="s"><v>1</v></c><c t="inlineStr"><is><r><t>in</t></r><r><t>line</t></r></is></c></row>)"
        R"(<row r="3"><c r="B3" t="s"><v>2</v></c><c r="A3" t="str"><f>A1</f><v>English</v></c></row>)"
        R"(<row r="4"><c r="A4" t="e"><v>#N/A</v></c><c r="B4" t="inlineStr"><is><t>Ü_x0000_nï</t></is></c><c r="Z4" t="inlineStr"><is><t>far</t></is></c></row>)"
        R"(</sheetData></worksheet>)";
    TImportExcel importer(handWorkbook(sheet, strings));
    importAll(importer);
    const int glos = glossaries().at("Hand");
    // A1 and B1 both come through shared strings, indexes 0 and 3.
    EXPECT_EQ(languages(glos), "English|Deutsch");
    // A3's reference comes before B3's: cells go by their references; a NUL is a blank.
    EXPECT_EQ(rows(glos, 2), QStringList({"Bold |inline", "English|line\rtwo", "#N/A|Ü nï"}));
}

// The XLS fixture holds the same kinds of cells as the openpyxl "Fruit" sheet, with Russian in
// place of French and a second sheet with a non-ASCII name.
TEST_F(WorkbookImportTest, TheXlsFixtureReadsThroughFreeXl) {
    TImportExcel importer(QStringLiteral(GLOSSAVAN_FIXTURES "/import/small.xls"));
    EXPECT_EQ(names(importer), QStringList({"Fruit", "Ünïcödé"}));
    importAll(importer);
    const auto g = glossaries();
    EXPECT_EQ(languages(g.at("Fruit")), "English|Deutsch|Русский");
    // Numbers and the boolean read from XLS give the same text as from XLSX.
    EXPECT_EQ(rows(g.at("Fruit"), 3), QStringList({"apple|Apfel|яблоко", "42|1.5|TRUE", "pear| |груша"}));
    EXPECT_EQ(rows(g.at("Ünïcödé"), 1), QStringList({"家"}));
}

TEST_F(WorkbookImportTest, CellsThatAreNotTextsReadTheSameFromXlsxAndXls) {
    // Booleans in capitals, dates and times in ISO form with seconds, and 0.1 + 0.2 shown as 0.3,
    // so the double's round-off does not show; an error text is kept as written.
    const QStringList kinds = {"yes|TRUE",      "no|FALSE", "date|2024-02-29", "date and time|2024-02-29 13:45:30",
                               "time|13:45:00", "sum|0.3",  "whole|45351",     "fraction|1234567.125",
                               "error|#N/A"};
    // Only the XLS fixture has formula rows; openpyxl's script writes none, since it keeps no
    // computed values.
    const QStringList formulas = {"formula|2", "formula text|ab", "formula yes|TRUE", "formula error|#DIV/0!"};
    // All three books import into one database. The second and third sheets named "Kinds" are
    // stored as "Kinds - 1" and "Kinds - 2", in import order.
    const QString books[] = {python(kKindsScript, "kinds.xlsx", {"1900"}),
                             python(kKindsScript, "kinds1904.xlsx", {"1904"}),
                             QStringLiteral(GLOSSAVAN_FIXTURES "/import/kinds.xls")};
    for (const QString& book : books) {
        SCOPED_TRACE(book.toStdString());
        TImportExcel importer(book);
        importAll(importer);
    }
    const auto g = glossaries();
    // The book counted from 1904 gives the same texts as the one from 1900, so each workbook's
    // date system is applied when its serials become text.
    EXPECT_EQ(rows(g.at("Kinds"), 2), kinds);
    EXPECT_EQ(rows(g.at("Kinds - 1"), 2), kinds);
    // The XLS workbook also keeps the last values of its formulas.
    EXPECT_EQ(rows(g.at("Kinds - 2"), 2), kinds + formulas);
}

TEST_F(WorkbookImportTest, DatesReadAsTheWorkbooksDateSystemCountsThemFromXlsxAndXls) {
    struct Case {
        const char* cell;  // its number and the kind of its format
        const char* from1900;
        const char* from1904;
    };
    // From 1900, serial 1 is 1900-01-01 and serial 60 gives 1900-02-29, so 61 is 1900-03-01. From
    // 1904, serial 0 is 1904-01-01, so 1 is 1904-01-02 and 60 is 1904-03-01 (1904-02-29 being
    // serial 59). A value with no date in range comes back as its number.
    const Case cases[] = {
        {"1:date", "1900-01-01", "1904-01-02"},
        {"60:date", "1900-02-29", "1904-03-01"},
        {"61:date", "1900-03-01", "1904-03-02"},
        {"45351.5:datetime", "2024-02-29 12:00:00", "2028-03-01 12:00:00"},
        {"0.125:time", "03:00:00", "03:00:00"},
        // Below 0: no date counted from 1900, a day before 1904 counted from 1904.
        {"-1:date", "-1", "1903-12-31"},
        {"-1401:date", "-1401", "1900-03-01"},
        {"-1461:date", "-1461", "1899-12-31"},
        {"-1.25:datetime", "-1.25", "1903-12-30 18:00:00"},
        {"-0.125:time", "-0.125", "-03:00:00"},
        // The first and the last day that has a date of four figures.
        {"-695055:date", "-695055", "0001-01-01"},
        {"-695056:date", "-695056", "-695056"},
        {"2957003:date", "9995-12-30", "9999-12-31"},
        {"2958465:date", "9999-12-31", "2958465"},
        {"2958466:date", "2958466", "2958466"},
    };
    // Each expected row is the argument followed by the converted text three times, one for each
    // number column the scripts write after it.
    QStringList cells, from1900, from1904;
    for (const Case& c : cases) {
        cells << c.cell;
        from1900 << QStringLiteral("%1|%2|%2|%2").arg(c.cell, c.from1900);
        from1904 << QStringLiteral("%1|%2|%2|%2").arg(c.cell, c.from1904);
    }
    // make_xls.py is given the sheet kind "dates" and then the date system ahead of the output
    // path; the dates script takes the system after the path.
    const QStringList makeXls{QStringLiteral(GLOSSAVAN_FIXTURES "/import/make_xls.py"), "dates"};
    const std::pair<QString, const QStringList*> books[] = {
        {python(QStringList{"-c", kDatesScript}, "dates.xlsx", QStringList{"1900"} + cells), &from1900},
        {python(makeXls + QStringList{"1900"}, "dates.xls", cells), &from1900},
        {python(QStringList{"-c", kDatesScript}, "dates1904.xlsx", QStringList{"1904"} + cells), &from1904},
        {python(makeXls + QStringList{"1904"}, "dates1904.xls", cells), &from1904},
    };
    // All four books import into one database. The newest "Dates" glossary is "Dates" after the
    // first import and "Dates - n" after that, with n one less than the count: after the third
    // import g.size() is 3, so "Dates - 2".
    for (const auto& [book, expected] : books) {
        SCOPED_TRACE(book.toStdString());
        TImportExcel importer(book);
        importAll(importer);
        const auto g = glossaries();
        EXPECT_EQ(rows(g.at(g.size() == 1 ? "Dates" : "Dates - " + QString::number(g.size() - 1)), 4), *expected);
    }
}

// Elapsed times count their first unit in whole, as spreadsheet programs show them (what
// LibreOffice shows for each of these cells).
TEST_F(WorkbookImportTest, ElapsedTimesKeepTheirWholeDaysFromXlsxAndXls) {
    // Worked numbers: 1.5 days is 36 hours, 2160 minutes or 129600 seconds. 2.127835648148148 days
    // is 51 h 4 min 5 s. 0.00001 days times 86400 is 0.864 s, which shows as one second.
    const std::pair<const char*, const char*> cases[] = {
        {"1.5:hms", "36:00:00"},
        {"1.5:hm", "36:00"},
        {"1.5:ms", "2160:00"},
        {"1.5:s", "129600"},
        {"2.127835648148148:hms", "51:04:05"},  // 2 days 03:04:05
        {"0.25:hms", "6:00:00"},
        {"-0.25:hms", "-6:00:00"},
        {"1.5006828703703704:hm", "36:00"},  // 59 seconds past are not shown
        {"0.00001:ms", "00:01"},             // 0.864 seconds: one, rounded
    };
    QStringList cells, expected;
    for (const auto& [cell, shown] : cases) {
        cells << cell;
        expected << QStringLiteral("%1|%2|%2|%2").arg(cell, shown);
    }
    // Both books are counted from 1900: an XLSX from the inline script and an XLS from
    // make_xls.py.
    const QString books[] = {
        python(QStringList{"-c", kDatesScript}, "elapsed.xlsx", QStringList{"1900"} + cells),
        python(QStringList{GLOSSAVAN_FIXTURES "/import/make_xls.py", "dates", "1900"}, "elapsed.xls", cells),
    };
    for (const QString& book : books) {
        SCOPED_TRACE(book.toStdString());
        TImportExcel importer(book);
        importAll(importer);
        const auto g = glossaries();
        // The XLS import comes second, so its glossary is "Dates - 1".
        EXPECT_EQ(rows(g.at(g.size() == 1 ? "Dates" : "Dates - 1"), 4), expected);
    }
}

// Format codes are read past quoted text, backslash-escaped letters, colour and locale brackets,
// so "0 \"days\"" and "0\\d" stay numbers. In these cases Elapsed's second argument matches the
// count of time fields in the code, and its third the count of letters inside the brackets.
TEST(NumberFormats, TellDatesAndTimesFromNumbers) {
    using office::NumberKind;
    const std::pair<const char*, NumberKind> codes[] = {
        {"General", NumberKind::Number},
        {"0.00", NumberKind::Number},
        {"0.00E+00", NumberKind::Number},
        {"[Red]#,##0.00", NumberKind::Number},
        {"0 \"days\"", NumberKind::Number},
        {"0\\d", NumberKind::Number},
        {"yyyy-mm-dd", NumberKind::Date},
        {"mmm", NumberKind::Date},
        {"[$-409]mmmm d, yyyy;@", NumberKind::Date},
        {"h:mm", NumberKind::Time},
        {"mm:ss", NumberKind::Time},
        {"[h]:mm:ss", office::Elapsed('h', 3, 1)},
        {"[hh]:mm:ss;@", office::Elapsed('h', 3, 2)},
        {"[h]:mm", office::Elapsed('h', 2, 1)},
        {"[h]", office::Elapsed('h', 1, 1)},
        {"[m]", office::Elapsed('m', 1, 1)},
        {"[mm]:ss", office::Elapsed('m', 2, 2)},
        {"[ss]", office::Elapsed('s', 1, 2)},
        {"[Red][h]:mm", office::Elapsed('h', 2, 1)},
        {"h AM/PM", NumberKind::Time},
        {"d/m/yyyy h:mm", NumberKind::DateTime},
        {"yyyy-mm-dd h:mm:ss", NumberKind::DateTime},
    };
    // With id 164 the code string decides the kind.
    for (const auto& [code, kind] : codes) EXPECT_EQ(office::KindOfNumberFormat(164, code), kind) << code;
    // Given only a built-in id, the kind follows from the id alone.
    EXPECT_EQ(office::KindOfNumberFormat(14), NumberKind::Date);
    EXPECT_EQ(office::KindOfNumberFormat(21), NumberKind::Time);
    EXPECT_EQ(office::KindOfNumberFormat(22), NumberKind::DateTime);
    EXPECT_EQ(office::KindOfNumberFormat(46), office::Elapsed('h', 3, 1));
    EXPECT_EQ(office::KindOfNumberFormat(2), NumberKind::Number);

    // Serial 60 in the 1900 system gives 1900-02-29, between 59 (02-28) and 61 (03-01).
    EXPECT_EQ(office::SerialDateText(1, NumberKind::Date, false), "1900-01-01");
    EXPECT_EQ(office::SerialDateText(59, NumberKind::Date, false), "1900-02-28");
    EXPECT_EQ(office::SerialDateText(60, NumberKind::Date, false), "1900-02-29");
    EXPECT_EQ(office::SerialDateText(61, NumberKind::Date, false), "1900-03-01");
    // 0.99999999 of a day is 86399.999 s, which rounds to a whole day, so the text moves on to
    // 2024-03-01 00:00:00.
    EXPECT_EQ(office::SerialDateText(45351.99999999, NumberKind::DateTime, false), "2024-03-01 00:00:00");
    // In the 1904 system serial 0 is the first day.
    EXPECT_EQ(office::SerialDateText(0, NumberKind::Date, true), "1904-01-01");
    // A value with no date is given back as the number's text, here in both the negative and the
    // overflowing case.
    EXPECT_EQ(office::SerialDateText(-1, NumberKind::Date, false), "-1");
    EXPECT_EQ(office::SerialDateText(1e300, NumberKind::Time, false), "1e+300");
}

// Even-numbered sheets point to s0, whose A1 is "English"; odd ones point to s1, whose A1 is only
// a space. So 35000 of the 70000 are listed, from S0 to S69998.
TEST_F(WorkbookImportTest, SeventyThousandSheetsOnTwoPartsListByThePartTheyRead) {
    // Sheets alternate between a part whose A1 is a text and one whose A1 is blank.
    const int count = 70000;
    QByteArray sheets, rels;
    // Names S0 to S69999, sheet ids from 1, and relationship ids rId0 and rId1 by turns.
    for (int i = 0; i < count; ++i)
        sheets += "<sheet name=\"S" + QByteArray::number(i) + "\" sheetId=\"" + QByteArray::number(i + 1) +
                  "\" r:id=\"rId" + QByteArray::number(i % 2) + "\"/>";
    // Only two relationships and two worksheet parts back all 70000 sheets.
    for (int p = 0; p < 2; ++p)
        rels += "<Relationship Id=\"rId" + QByteArray::number(p) +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/s" +
                QByteArray::number(p) + ".xml\"/>";
    const QString path = files.filePath("many.xlsx");
    // No XML declarations and a worksheet without a namespace, so the reader must accept those
    // too.
    writeZip(
        path,
        {{"_rels/.rels",
          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
          R"(<Relationship Id="r" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
         {"xl/workbook.xml",
          R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
          R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)" +
              sheets + "</sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + rels +
              "</Relationships>"},
         {"xl/worksheets/s0.xml",
          R"(<worksheet><sheetData><row><c t="inlineStr"><is><t>English</t></is></c></row></sheetData></worksheet>)"},
         {"xl/worksheets/s1.xml",
          R"(<worksheet><sheetData><row><c t="inlineStr"><is><t> </t></is></c></row></sheetData></worksheet>)"}});
    TImportExcel importer(path);
    const QStringList listed = names(importer);
    ASSERT_EQ(listed.size(), count / 2);
    EXPECT_EQ(listed.first(), "S0");
    EXPECT_EQ(listed.last(), "S69998");
}

// The reader picks XLSX or XLS from the file's bytes, not from its name's ending.
TEST_F(WorkbookImportTest, FilesAreToldApartByTheirFirstBytes) {
    // An XLSX named .xls, and the XLS named .xlsx.
    const QString xlsx = handWorkbook(
        R"(<worksheet><sheetData><row><c t="inlineStr"><is><t>English</t></is></c></row></sheetData></worksheet>)", {},
        "really.xls");
    // The importer lives only for this statement; the list comes from the sheet XML of the package
    // named .xls.
    EXPECT_EQ(names(*std::make_unique<TImportExcel>(xlsx)), QStringList{"Hand"});
    // The fixture's bytes are copied under a .xlsx name; its two sheets are still listed.
    const QString xls = plant("really.xlsx", testing_support::readFile(GLOSSAVAN_FIXTURES "/import/small.xls"));
    EXPECT_EQ(names(*std::make_unique<TImportExcel>(xls)).size(), 2);
}

TEST_F(WorkbookImportTest, AnUnreadableWorkbookSaysWhy) {
    struct Case {
        QString file;
        QString reason;  // a part of the message after the file's name
    };
    // 8 << 20 is 8,388,608 spaces, which compress to very little, so the sheet part is expected to
    // fail the reader's compression-ratio check.
    const QByteArray bomb(8 << 20, ' ');
    // Opening a named pipe for reading would wait for a writer for good.
    const QString fifo = files.filePath("pipe.xlsx");
    // Owner-only read and write; the test stops if the pipe cannot be made.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Case cases[] = {
        {fifo, "It is a named pipe, not a file that can be read."},
        {files.path(), "It is a folder, not a file that can be read."},
        {plant("text.xlsx", "English\tDeutsch\n"), "neither an XLSX nor an XLS"},
        {plant("cut.xls", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(100, '\0')), "error"},
        // Sound (LibreOffice reads it), but with a text longer than FreeXL reads.
        {QStringLiteral(GLOSSAVAN_FIXTURES "/import/long.xls"),
         "FreeXL, the library that reads Excel 97-2003 workbooks, cannot read this workbook, although the file may "
         "well be sound"},
        {handWorkbook(R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaa">]><worksheet>&a;</worksheet>)", {},
                      "dtd.xlsx"),
         "document type declaration"},
        {handWorkbook("<worksheet><sheetData><row><c", {}, "broken.xlsx"), "not well-formed"},
        {handWorkbook("<worksheet><sheetData>" + bomb + "</sheetData></worksheet>", {}, "bomb.xlsx"), "ratio"},
    };
    // Opening or listing must throw EImportError. The message starts with a fixed line naming the
    // file, then two carriage returns, then the reason.
    for (const Case& c : cases) {
        try {
            TImportExcel importer(c.file);
            names(importer);
            ADD_FAILURE() << "read " << c.file.toStdString();
        } catch (const EImportError& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.startsWith("Problem Opening Excel File '" + c.file + "'.\r\r")) << e.what();
            EXPECT_TRUE(text.contains(c.reason)) << e.what();
        }
    }
}

TEST_F(WorkbookImportTest, FreeXlFailingOrHangingEndsOnlyItsChild) {
    // Gives the reason after the first "\r\r" of the message, or "(read)" when the file lists
    // without error.
    const auto problem = [&](const QString& file) {
        try {
            TImportExcel importer(file);
            names(importer);
        } catch (const EImportError& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.startsWith("Problem Opening Excel File '" + file + "'.\r\r")) << e.what();
            return text.mid(text.indexOf("\r\r") + 2);
        }
        return QStringLiteral("(read)");
    };
    // FreeXL reads past a buffer on this file: in the sanitizer build the child dies of it.
    const QString known = QStringLiteral(GLOSSAVAN_FIXTURES "/../../fuzz/known/freexl-iconv-overflow.xls");
    // Any failure message passes, since the case only needs the reader to survive a helper that
    // dies.
    EXPECT_NE(problem(known), "(read)");

    // Stand-ins for the helper: one that crashes, one that hangs, one that is not there.
    const QString xls = QStringLiteral(GLOSSAVAN_FIXTURES "/import/small.xls");
    // One script kills itself with SIGSEGV. The other execs sleep, so the sleeping process is the
    // helper itself and the time limit must end it.
    const QString crash = plant("crash.sh", "#!/bin/sh\nkill -SEGV $$\n");
    const QString hang = plant("hang.sh", "#!/bin/sh\nexec sleep 30\n");
    // Owner read, write and execute, so the scripts can be started as the helper.
    for (const QString& script : {crash, hang})
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString library = "FreeXL, the library that reads Excel 97-2003 workbooks,";
    // UseHelper returns the setting it replaces; it is kept to put the real helper back at the
    // end.
    const auto replaced = office::XlsReader::UseHelper({crash, 0});
    // The message names the signal by number and by name.
    EXPECT_EQ(problem(xls), library +
                                " failed on this workbook (it ended with signal 11, Segmentation fault), so it "
                                "cannot be read.");
    office::XlsReader::UseHelper({hang, 1000});
    // With a limit of 1000, the message speaks of a second.
    EXPECT_EQ(problem(xls), library + " gave no answer on this workbook for a second, so it cannot be read.");
    office::XlsReader::UseHelper({files.filePath("none"), 0});
    // The path that cannot be started is named in the message, followed by the system's reason.
    EXPECT_TRUE(problem(xls).startsWith("The program that reads Excel 97-2003 workbooks (" + files.filePath("none") +
                                        ") cannot be started: "));
    // After the crash, the hang and the missing program, the real helper reads the file again.
    office::XlsReader::UseHelper(replaced);
    EXPECT_EQ(problem(xls), "(read)");
}

TEST_F(WorkbookImportTest, WhileTheHelperWorksTheCallerRunsAndItEndsAtItsLimitOrWhenStopped) {
    const QString xls = QStringLiteral(GLOSSAVAN_FIXTURES "/import/small.xls");
    const QString noAnswer =
        "FreeXL, the library that reads Excel 97-2003 workbooks, gave no answer on this workbook for a second, so it "
        "cannot be read.";
    // Thrown from the wait callback to show that an exception there ends the read and passes out
    // unchanged.
    struct Stop {};
    QElapsedTimer clock;

    // Listing: the caller's events run while the helper is silent, up to its limit.
    office::XlsReader::UseHelper({hangingXlsHelper(false), 1000});
    bool fired = false;
    int waits = 0;
    // This 200 ms timer can only fire if the wait callback processes events while the helper is
    // silent.
    QTimer::singleShot(200, [&] { fired = true; });
    clock.start();
    try {
        // The callback is called again and again while the helper is awaited; at least 10 calls
        // are expected during the second.
        office::OpenWorkbook(xls, [&] {
            ++waits;
            QCoreApplication::processEvents();
        });
        ADD_FAILURE() << "read";
    } catch (const office::WorkbookError& e) {
        EXPECT_EQ(e.message(), noAnswer);
    }
    EXPECT_TRUE(fired);
    EXPECT_GE(waits, 10);
    // The limit is waited out in full, but the read ends well before five seconds.
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_LT(clock.elapsed(), 5000);
    // Stopped by the caller: at once, whatever the limit.
    office::XlsReader::UseHelper({hangingXlsHelper(false), 60000});
    clock.restart();
    EXPECT_THROW(office::OpenWorkbook(xls,
                                      [&] {
                                          if (clock.elapsed() > 300) throw Stop();
                                      }),
                 Stop);
    EXPECT_LT(clock.elapsed(), 2000);

    // Rows: the run's progress is reported again while they are awaited; a stop ends the run at
    // once and saves nothing of the glossary, the limit ends it with the reason.
    office::XlsReader::UseHelper({hangingXlsHelper(true), 60000});
    TImportExcel importer(xls);
    QStringList chosen{"Fruit"};
    int reports = 0;
    clock.restart();
    // While rows are awaited the callback reports "Fruit" with 0 rows. Setting AbortRequested on
    // the tenth report ends the run, and no glossary is saved.
    importer.DoImport(chosen, -1, [&](const QString& name, int n) {
        EXPECT_EQ(name, "Fruit");
        EXPECT_EQ(n, 0);
        if (++reports == 10) importer.AbortRequested = true;
    });
    EXPECT_EQ(reports, 10);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(glossaries().empty());
    // On the same importer, a one-second limit ends the read with the reason after the "Problem
    // Reading Worksheet" line, and again nothing is saved.
    office::XlsReader::UseHelper({hangingXlsHelper(true), 1000});
    try {
        importer.DoImport(chosen, -1, {});
        ADD_FAILURE() << "read";
    } catch (const EImportError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Problem Reading Worksheet 'Fruit'.\r\r" + noAnswer);
    }
    EXPECT_TRUE(glossaries().empty());
}

TEST_F(WorkbookImportTest, TheHelperIsLookedForBesideTheProgramOnly) {
    // A program that reads workbooks as glossavan does, copied into a folder without the helper.
    const QString program = files.filePath("probe"), beside = files.filePath("glossavan-xls");
    ASSERT_TRUE(QFile::copy(QStringLiteral(GLOSSAVAN_XLS_PROBE), program));
    const auto run = [&] {
        QProcess p;
        p.start(program, {QStringLiteral(GLOSSAVAN_FIXTURES "/import/small.xls")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString missing = run();
    // The message names only the path beside the probe, not the build folder where the helper was
    // built.
    EXPECT_EQ(missing, "The program that reads Excel 97-2003 workbooks (" + beside +
                           ") cannot be started: No such file or directory.\n");
    EXPECT_FALSE(missing.contains(QFileInfo(QStringLiteral(GLOSSAVAN_XLS_HELPER)).path()));
    // With the helper beside it, it reads.
    ASSERT_TRUE(QFile::copy(QStringLiteral(GLOSSAVAN_XLS_HELPER), beside));
    // The probe prints all three sheets of small.xls, among them "Empty A1", which the import
    // leaves out of its list.
    EXPECT_EQ(run(), QString::fromUtf8("Fruit\nEmpty A1\nÜnïcödé\n"));
}

TEST_F(WorkbookImportTest, AStopOrABrokenSheetPartWayKeepsTheRowsBeforeIt) {
    // Far more rows than the reader holds ahead, so that it is still reading when the import stops.
    QByteArray rowsXml = R"(<row><c t="inlineStr"><is><t>English</t></is></c></row>)";
    for (int i = 1; i <= 5000; ++i)
        rowsXml += "<row><c t=\"inlineStr\"><is><t>w" + QByteArray::number(i) + "</t></is></c></row>";
    const QByteArray head = "<worksheet><sheetData>";
    TImportExcel whole(handWorkbook(head + rowsXml + "</sheetData></worksheet>", {}, "whole.xlsx"));
    QStringList chosen{"Hand"};
    // Setting the flag when ten rows are reported keeps exactly those ten rows.
    whole.DoImport(chosen, -1, [&](const QString&, int n) {
        if (n == 10) whole.AbortRequested = true;
    });
    EXPECT_EQ(rows(glossaries().at("Hand"), 1).size(), 10);
    // The same importer reads the sheet again, to its end.
    whole.DoImport(chosen, -1, {});
    EXPECT_EQ(rows(glossaries().at("Hand - 1"), 1).size(), 5000);

    // A cut-off row after all 5000 rows makes the sheet fail only at its end.
    TImportExcel broken(handWorkbook(head + rowsXml + "<row><c", {}, "broken.xlsx"));
    try {
        broken.DoImport(chosen, -1, {});
        FAIL() << "a broken sheet was read to its end";
    } catch (const EImportError& e) {
        EXPECT_TRUE(QString(e.what()).startsWith("Problem Reading Worksheet 'Hand'.")) << e.what();
    }
    // The rows read before the broken part are saved under "Hand - 2", to the last one.
    const QStringList kept = rows(glossaries().at("Hand - 2"), 1);
    ASSERT_EQ(kept.size(), 5000);
    EXPECT_EQ(kept.last(), "w5000");
}

TEST(SharedStrings, KeepTextsInBlocksWithinALimit) {
    office::SharedStrings s;
    s.add("");
    s.add(QString::fromUtf8("日本語"));
    s.add("x");
    EXPECT_EQ(s.size(), 3);
    EXPECT_EQ(s.at(0), "");
    EXPECT_EQ(s.at(1), QString::fromUtf8("日本語"));
    EXPECT_EQ(s.at(2), "x");
    // An index past the end, or below zero, gives an empty text rather than failing.
    EXPECT_EQ(s.at(3), "");
    EXPECT_EQ(s.at(-1), "");
    // Texts over many blocks, one longer than any block, each where it was put.
    office::SharedStrings many;
    std::vector<std::string> texts;
    // 20000 texts of 0 to 96 letters, and text 777 of 70 MiB.
    for (int i = 0; i < 20000; ++i) texts.push_back(std::string(size_t(i % 97), char('a' + i % 26)));
    texts[777] = std::string(70 << 20, 'L');
    qint64 held = 0;
    for (const std::string& t : texts) {
        many.addUtf8(t);
        // Per the expectation below, held() counts each text's bytes plus 8.
        held += qint64(t.size() + 8);
    }
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(many.utf8(qint64(i)), texts[i]) << i;
    EXPECT_EQ(many.held(), held);

    // Past the limit: refused, naming it.
    EXPECT_LE(office::SharedStrings::DefaultLimit(), 1000 * 1000 * 1000);
    const auto read = [](QByteArray xml, qint64 limit) {
        QBuffer buffer(&xml);
        buffer.open(QIODevice::ReadOnly);
        try {
            return QString::number(office::ReadSharedStrings(buffer, "s.xml", limit).size());
        } catch (const office::WorkbookError& e) {
            return e.message();
        }
    };
    // 100 texts of 10 bytes, each counted as 10 + 8 = 18, hold 1800: a limit of 1800 reads them
    // all, 1799 refuses them. The message shows the 1799 limit as "1 KB".
    const QByteArray xml = "<sst>" + QByteArray("<si><t>0123456789</t></si>").repeated(100) + "</sst>";
    EXPECT_EQ(read(xml, 1800), "100");
    EXPECT_EQ(read(xml, 1799),
              "The workbook's shared strings take more than 1 KB, more than this program reads from a workbook.");
    // 10^9 is written as 1000 MB.
    EXPECT_EQ(office::SharedStrings::LimitText(1000 * 1000 * 1000), "1000 MB");
}

TEST_F(WorkbookImportTest, ListingReadsTheFirstRowsAndOnlyTheSharedStringsTheyName) {
    // Sheet 1's first cell is string 1; what follows string 1, and the sheet after its first row, is broken.
    const QByteArray strings = "<sst><si><t>unused</t></si><si><t>English</t></si><si><t>x</t><broken></sst>";
    // Row 1 names only string 1; row 2 names string 0, and the cut-off row after it is broken.
    const QByteArray sheet =
        R"(<worksheet><sheetData><row r="1"><c t="s"><v>1</v></c></row><row r="2"><c t="s"><v>0</v></c></row>)"
        R"(<row><c)";
    TImportExcel importer(handWorkbook(sheet, strings));
    // Listing reads only up to string 1 and only row 1, so neither broken part stops it.
    EXPECT_EQ(names(importer), QStringList{"Hand"});
    // The import reads them all.
    QStringList chosen{"Hand"};
    try {
        // The import reads all the shared strings and fails on the broken one; the message names
        // strings.xml.
        importer.DoImport(chosen, -1, {});
        FAIL() << "read the broken part";
    } catch (const EImportError& e) {
        EXPECT_TRUE(QString(e.what()).contains("strings.xml")) << e.what();
    }
}

}  // namespace
