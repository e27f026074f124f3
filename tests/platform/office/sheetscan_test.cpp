// The worksheet and shared-strings parts read through our XML scanner: what XML
// allows there reads as XML says (entities, references, CDATA, line ends,
// prefixes, comments, empty elements, chunk boundaries anywhere), and what it
// does not is an error naming the part, after the rows read before it.
#include <gtest/gtest.h>

#include <QBuffer>

#include "platform/office/xlsxreader.h"

namespace {

// Every sheet in these tests opens with kHead and closes with kTail, so only the rows between them
// change from case to case.
const QByteArray kHead = "<worksheet><sheetData>";
const QByteArray kTail = "</sheetData></worksheet>";

// Wraps text as a cell whose value is held inline, so it reads back without shared strings; the
// text goes in as given, so callers write any entities, references or CDATA themselves.
QByteArray inlineCell(const QByteArray& text) {
    return "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// The rows of a sheet as "index:cell|cell", then "error: <message>" when it stops at one.
QStringList readSheet(QByteArray xml, const office::SharedStrings* strings = nullptr) {
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    // The part name given here is the one every error message below must quote.
    office::XlsxSheetParser parser(&buffer, strings, QStringLiteral("xl/worksheets/s.xml"));
    office::SheetRow row;
    QStringList out;
    try {
        // Each row is added to the list before the next call, so rows read before an exception
        // stay, and the error becomes the last line.
        while (parser.next(row, 12)) {
            QStringList cells;
            // A row prints as its zero-based index, a colon, then its cell texts joined by '|', so
            // empty cells show as empty places between bars.
            for (size_t c = 0; c < row.size(); ++c) cells << row.text(c);
            out << QString::number(row.index) + ":" + cells.join('|');
        }
    } catch (const office::WorkbookError& e) {
        out << "error: " + e.message();
    }
    return out;
}

TEST(SheetScan, ReadsWhatXmlAllows) {
    struct Case {
        const char* name;
        QByteArray xml;
        QStringList rows;
    };
    // Each text must come back decoded: the five predefined entities and decimal or hex references
    // up to a four-byte character; CDATA taken as written, its '&amp;' left raw and the extra ']]'
    // before the closing ']]>' kept; CR LF and a lone CR read as LF while &#13; stays a CR;
    // comments and instructions, even ones holding '<row>', dropped, so 'a' and 'b' join.
    const Case cases[] = {
        {"entities and references",
         kHead + "<row>" + inlineCell("a &lt;&gt;&amp;&quot;&apos; &#233;&#x4E2D;&#128512;") + "</row>" + kTail,
         {QString::fromUtf8("0:a <>&\"' é中😀")}},
        {"CDATA", kHead + "<row>" + inlineCell("x<![CDATA[<b>&amp;]]]]>y") + "</row>" + kTail, {"0:x<b>&amp;]]y"}},
        {"line ends",
         kHead + "<row>" + inlineCell("one\r\ntwo\rthree&#13;") + "</row>" + kTail,
         {"0:one\ntwo\nthree\r"}},
        {"prefixes",
         "<x:worksheet xmlns:x=\"urn:s\"><x:sheetData><x:row x:r=\"3\"><x:c t=\"inlineStr\"><x:is><x:t>p</x:t>"
         "</x:is></x:c></x:row></x:sheetData></x:worksheet>",
         {"0:p"}},
        {"declaration, mark, comments, instructions",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- a <row> -->\n<worksheet><?pi <row>?>"
         "<sheetData><row><!-- r -->" +
             inlineCell("a<!-- in -->b") + "</row></sheetData></worksheet>\n<!-- end -->",
         {"0:ab"}},
        {"empty elements and quoted '>'",
         kHead +
             "<row r='2'/><row r=\"3\" spans=\"1>2\"><c r=\"B3\" t=\"inlineStr\"/><c t='inlineStr'><is><t/></is>"
             "</c><c><v/></c><c><v>1<x>9</x>2</v></c></row>" +
             kTail,
         {"1:", "2:||||12"}},
        {"text and elements outside cells",
         kHead + "stray<row>text<x><c t=\"str\"><v>no</v></c></x></row>" + kTail,
         {"0:"}},
    };
    // In the prefixed case x:r is not the r attribute, so the row keeps index 0. r='2' and r="3"
    // give indexes 1 and 2; a cell at B3 puts one empty cell before it, so '||||12' holds five
    // cells, the last the text of v around its child, 1 and 2, without the child's 9. Text outside
    // cells and a c inside another element leave row 0 with no cells.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readSheet(c.xml), c.rows);
    }
}

TEST(SheetScan, RowsAcrossChunkBoundariesReadWhole) {
    // Texts of every length, so that references, CR LF, CDATA and two-, three-
    // and four-byte characters fall on every side of where a read ends.
    const QByteArray pieces[] = {"é", "&amp;", "\r\n", "中", "<![CDATA[<]]>", "😀", "x", "&#xE9;"};
    // meant[i] is what pieces[i] reads as, so the two arrays must stay in the same order.
    const QString meant[] = {"é", "&", "\n", "中", "<", "😀", "x", "é"};
    QByteArray xml = kHead;
    QStringList expected;
    for (int r = 0; r < 40000; ++r) {
        QByteArray text;
        QString want;
        // Row r holds 1 + r % 23 pieces starting at piece r % 8, so lengths run from 1 to 23
        // pieces; row 1, for example, is '&amp;' then CR LF, read as '&' and LF.
        for (int k = 0; k <= r % 23; ++k) {
            text += pieces[(r + k) % 8];
            want += meant[(r + k) % 8];
        }
        xml += "<row>" + inlineCell(text) + "</row>";
        expected << QString::number(r) + ":" + want;
    }
    xml += kTail;
    // 3 << 20 is 3 MiB, so the part is long enough that read ends land inside many different rows.
    ASSERT_GT(xml.size(), 3 << 20);
    EXPECT_EQ(readSheet(xml), expected);
}

TEST(SheetScan, WhatXmlRefusesIsAnErrorAfterTheRowsBeforeIt) {
    struct Case {
        const char* name;
        QByteArray bad;  // comes after one good row
        const char* says;
    };
    // 33 << 20 is 33 MiB, one MiB past the 32 MiB that the huge-text test below takes as the
    // limit, tried as plain text and as a CDATA section.
    const Case cases[] = {
        {"an undeclared entity", "<row>" + inlineCell("&nbsp;") + "</row>", "entity 'nbsp' is not declared"},
        {"an unfinished reference", "<row>" + inlineCell("a & b") + "</row>", "'&'"},
        {"a reference to no character", "<row>" + inlineCell("&#0;") + "</row>", "character"},
        {"tags that do not nest", "<row><c></row>", "does not match"},
        {"an undeclared prefix", "<y:row/>", "prefix 'y' is not declared"},
        {"an attribute given twice", "<row r=\"1\" r=\"2\"/>", "twice"},
        {"a byte that is not UTF-8", "<row>" + inlineCell("\xFF") + "</row>", "UTF-8"},
        {"a control character", "<row>" + inlineCell("\x01") + "</row>", "UTF-8"},
        {"a cut character at the end", "<row>\xC3", "UTF-8"},
        {"a tag left open", "<row><c", "'<' inside a tag"},
        {"elements nested without end", QByteArray("<a>").repeated(5000), "nested too deep"},
        {"a text past any cell's", "<row>" + inlineCell(QByteArray(33 << 20, 'x')) + "</row>", "longer than"},
        {"a section past any cell's", "<row>" + inlineCell("<![CDATA[" + QByteArray(33 << 20, 'x') + "]]>") + "</row>",
         "longer than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList rows = readSheet(kHead + "<row>" + inlineCell("good") + "</row>\n" + c.bad + kTail);
        // Exactly two lines: the good row, then the error; any more would mean reading went on
        // past the bad text.
        ASSERT_EQ(rows.size(), 2) << rows.join("\n").toStdString();
        EXPECT_EQ(rows[0], "0:good");
        EXPECT_TRUE(rows[1].startsWith("error: The part \"xl/worksheets/s.xml\" is not well-formed XML (line 2): "));
        EXPECT_TRUE(rows[1].contains(c.says)) << rows[1].toStdString();
    }
    // Refused before any row.
    EXPECT_EQ(readSheet("<!DOCTYPE w><worksheet/>").value(0),
              "error: The part \"xl/worksheets/s.xml\" holds a document type declaration.");
    EXPECT_TRUE(
        readSheet("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet/>").value(0).contains("only UTF-8"));
    // The length 10 is given because the bytes hold NULs, which would end a C string early.
    EXPECT_TRUE(readSheet(QByteArray("\xFF\xFE<\0w\0/\0>\0", 10)).value(0).contains("UTF-16"));
    // An empty part has no root element at all.
    EXPECT_TRUE(readSheet("").value(0).contains("premature end"));
}

// A part that is made as it is read: `head`, then `fill` over and over to `size` bytes, then `tail`.
class MadePart : public QIODevice {
public:
    // Opens itself read-only so a parser can read at once; size counts the whole part, head and
    // tail included.
    MadePart(QByteArray head, char fill, qint64 size, QByteArray tail)
        : head_(std::move(head)), tail_(std::move(tail)), fill_(fill), size_(size) {
        open(ReadOnly);
    }
    // Sequential, so a reader cannot seek or learn the length ahead and must take bytes as they
    // come.
    bool isSequential() const override { return true; }
    // Counts bytes handed to QIODevice, which may be more than the parser has taken yet.
    qint64 served() const { return at_; }

protected:
    qint64 readData(char* data, qint64 max) override {
        qint64 n = 0;
        for (; n < max && at_ < size_; ++n, ++at_) {
            const qint64 tailAt = size_ - tail_.size();
            // With a 40-byte head, a 20-byte tail and size 100, tailAt is 80: bytes 0 to 39 come
            // from head, 40 to 79 are fill and 80 to 99 come from tail.
            data[n] = at_ < head_.size() ? head_[at_] : at_ >= tailAt ? tail_[at_ - tailAt] : fill_;
        }
        // -1 tells QIODevice the data has ended; 0 would mean only that nothing is there yet.
        return n ? n : -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray head_, tail_;
    char fill_;
    qint64 size_, at_ = 0;
};

TEST(SheetScan, AHugeTextIsRefusedWithoutReadingItWhole) {
    // A 32 MiB limit and a part eight times that, 256 MiB, of which only a little past the limit
    // may be read.
    const qint64 limit = 32 << 20, size = qint64(8) * limit;
    const std::pair<const char*, const char*> texts[] = {{"<t>", "</t>"}, {"<t><![CDATA[", "]]></t>"}};
    for (const auto& [open, close] : texts) {
        SCOPED_TRACE(open);
        MadePart part(kHead + "<row><c t=\"inlineStr\"><is>" + open, 'x', size,
                      QByteArray(close) + "</is></c></row>" + kTail);
        office::XlsxSheetParser parser(&part, nullptr, QStringLiteral("xl/worksheets/s.xml"));
        office::SheetRow row;
        try {
            // One call must throw: the row's only cell holds the huge text, so returning at all
            // means the text was read.
            parser.next(row, 12);
            ADD_FAILURE() << "the text was read";
        } catch (const office::WorkbookError& e) {
            EXPECT_TRUE(e.message().contains("longer than")) << e.message().toStdString();
        }
        // Refused within a few reads past the limit.
        EXPECT_LT(part.served(), limit + (4 << 20));
    }
}

TEST(SheetScan, RowsAndColumnsPastTheFormatsLimitsAreADamagedSheet) {
    const QString damaged = "error: The worksheet \"xl/worksheets/s.xml\" is damaged: it has a cell in ";
    struct Case {
        const char* name;
        QByteArray rows;  // after one good row
        QString where;
    };
    // XFD is column 24*676 + 6*26 + 4 = 16384, so XFE is 16385; XFC is 16383 and the two cells
    // without references after it take 16384 and 16385. Row 1048576 is the last, so an unnumbered
    // row after it is 1048577.
    const Case cases[] = {
        // Numbered near the largest integer, then rows without numbers after it.
        {"rows near 2^63", "<row r=\"9223372036854775807\"/><row/><row/>", "row 9223372036854775807"},
        {"the row after the last", "<row r=\"1048576\"/><row/>", "row 1048577"},
        {"a numbered row past the last", "<row r=\"1048577\"/>", "row 1048577"},
        {"a column past the last", "<row><c r=\"XFE1\"/></row>", "column 16385"},
        {"cells without references past the last column", "<row><c r=\"XFC1\"/><c/><c/></row>", "column 16385"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList rows = readSheet(kHead + "<row>" + inlineCell("good") + "</row>" + c.rows + kTail);
        ASSERT_GE(rows.size(), 2);
        EXPECT_EQ(rows.first(), "0:good");
        // Only the text up to the comma is fixed here; the rest of the message is not checked.
        EXPECT_TRUE(rows.last().startsWith(damaged + c.where + ",")) << rows.last().toStdString();
    }
    // The last row and column themselves are read.
    EXPECT_EQ(
        readSheet(kHead + "<row r=\"1048576\"><c r=\"XFD1048576\" t=\"inlineStr\"><is><t>z</t></is></c></row>" + kTail),
        QStringList({"1048575:"}));
}

TEST(SheetScan, DatesWrittenAsIsoTextReadAsDatesFromNumbersDo) {
    // A cell of type "d" whose value is the text in v.
    const auto date = [](const QByteArray& v) { return "<c t=\"d\"><v>" + v + "</v></c>"; };
    const QStringList rows =
        readSheet(kHead + "<row>" + date("2024-02-29T13:45:30") + date("2024-02-29") + date("2024-02-29T00:00:00Z") +
                  date("13:45:00") + date("1900-01-01") + date("not a date") + "</row>" + kTail);
    // A date-time keeps its time, a midnight with Z reads as the bare date, a time alone stays a
    // time, and text that is no date passes through unchanged; joining with '/' would show any
    // second row or error.
    EXPECT_EQ(rows.join('/').toStdString(),
              "0:2024-02-29 13:45:30|2024-02-29|2024-02-29|13:45:00|1900-01-01|not a date");
}

TEST(SharedStringsScan, ReadsRunsEscapesAndRefusesTrailingContent) {
    const auto read = [](QByteArray xml) {
        QBuffer buffer(&xml);
        buffer.open(QIODevice::ReadOnly);
        QStringList out;
        try {
            const office::SharedStrings s = office::ReadSharedStrings(buffer);
            for (qint64 i = 0; i < s.size(); ++i) out << s.at(i);
        } catch (const office::WorkbookError& e) {
            out << "error: " + e.message();
        }
        return out;
    };
    // _x000D_ reads as CR; _xD83D__xDE00_ are two halves joined into one character; the texts of
    // runs join while rPr and text under rPh are left out; <si/> is an empty string; hex may be
    // lower case; '_x' without four digits and '_' stays as written; a comment after the root is
    // allowed.
    EXPECT_EQ(read("<sst><si><t>a_x000D_b</t></si><si><r><t>x</t></r><r><rPr><b/></rPr><t>_xD83D__xDE00_</t></r>"
                   "<rPh><t>no</t></rPh></si><si/><si><t>_x00e9_&amp;_x</t></si></sst><!-- done -->"),
              QStringList({"a\rb", QString::fromUtf8("x😀"), "", QString::fromUtf8("é&_x")}));
    // A second root element is refused, as is text after the root below.
    EXPECT_TRUE(read("<sst><si><t>a</t></si></sst><sst/>").value(0).contains("second element"));
    EXPECT_TRUE(read("<sst><si><t>a</t></si></sst>junk").value(0).contains("text after"));
}

}  // namespace
