// The grid's cells show what Qt's own drawing of each cell shows: the text cut with "..." in a
// one-line row that is not being changed, drawn into the cell from 3 pixels right of its left
// edge and 1 below its top, wrapped at words where a row has more lines. Every text, font, size,
// style and width that matters, compared pixel for pixel with QPainter::drawText.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPainter>
#include <QTest>
#include <QTextBoundaryFinder>
#include <functional>
#include <memory>

#include "platform/sql/dataset.h"
#include "platform/widgets/dbgrid.h"
#include "support/scriptedprompter.h"

namespace {

// Cut as the grid cuts a one-line text, plainly: unchanged when it fits; otherwise, at the first
// number of whole characters whose beginning and "..." are wider than the cell, the beginning
// three characters shorter and "...".
QString cutAsQtMeasures(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::vector<qsizetype> ends;
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) ends.push_back(at);
    for (size_t i = 0; i < ends.size(); ++i)
        if (metrics.horizontalAdvance(text.left(ends[i]) + "...") > width)
            return i >= 3 ? text.left(ends[i - 3]) + "..." : QStringLiteral("...");
    return text;
}

// A cell as QPainter::drawText draws it on the view's background (in the view's direction,
// as a painter on the view draws): of the whole text, or of the beginning a cell shows of it.
QImage drawnByQt(const QString& text, const QFont& font, const QColor& color, const QColor& background,
                 const QSize& cell, int lines, bool editing, bool beginningOnly) {
    QImage image(cell, QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    p.setLayoutDirection(Qt::LeftToRight);
    p.setFont(font);
    p.setPen(color);
    const QFontMetrics metrics(font, &image);
    const QRect area = QRect(QPoint(0, 0), cell).adjusted(3, 1, 0, 0);
    QString shown = beginningOnly ? widgets::DBGridDelegate::shownBeginning(text, metrics, area.size()) : text;
    if (lines == 1 && !editing) shown = cutAsQtMeasures(shown, metrics, cell.width());
    p.drawText(area, Qt::AlignLeft | Qt::AlignTop | (lines > 1 ? Qt::TextWordWrap : 0), shown);
    return image;
}

QImage grabbed(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A column font: size 0 is the grid's own font with no column font at all.
struct Look {
    int size = 0;
    bool bold = false, italic = false, underline = false;
    std::string name() const {
        if (!size) return "the grid's font";
        return std::to_string(size) + " pt" + (bold ? " bold" : "") + (italic ? " italic" : "") +
               (underline ? " underlined" : "");
    }
};

// A grid of two text columns, each text in a row of its own in both, and a last row (the
// current one, drawn selected) that is not compared.
struct CellTextFixture : ::testing::Test {
    testing_support::ScriptedPrompter prompter;
    sql::MemDataset ds;
    std::unique_ptr<widgets::DBGrid> grid;
    QStringList texts;
    int failures = 0;

    void show(const QStringList& rows) {
        texts = rows;
        ds.addField("id", sql::FieldType::Integer).key = true;
        ds.addField("one");
        ds.addField("two");
        ds.open();
        for (int i = 0; i < texts.size(); ++i) {
            ds.append();
            ds.field(0).setValue(i + 1);
            ds.field(1).setValue(texts[i]);
            ds.field(2).setValue(texts[i]);
            ds.post();
        }
        ds.append();
        ds.field(0).setValue(int(texts.size()) + 1);
        ds.post();
        ds.field(0).setVisible(false);
        grid = std::make_unique<widgets::DBGrid>();
        grid->setDataset(&ds);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }

    // Column one in `look`, column two in it with italic and underline swapped.
    void setLook(const Look& look) {
        if (!look.size) {
            grid->setCellFontProvider(nullptr);
            return;
        }
        grid->setCellFontProvider([look](const QModelIndex& index, widgets::CellFont& cf) {
            cf.pointSize = look.size;
            cf.bold = look.bold;
            cf.italic = index.column() == 1 ? look.italic : !look.italic;
            cf.underline = index.column() == 1 ? look.underline : !look.underline;
            if (index.column() == 2) cf.color = QColor(0x80, 0x00, 0x80);
            return true;
        });
    }

    // Compares every cell at each width (column two 13 pixels wider) with Qt's drawing of its whole
    // text, or of only the beginning a cell shows where `beginningOnly` (row, drawn unwrapped) says so.
    void compare(const Look& look, int lines, bool editing, const std::vector<int>& widths,
                 const std::function<bool(int, bool)>& beginningOnly = {}) {
        setLook(look);
        QFont lookFont = grid->font();
        if (look.size) lookFont.setPointSize(look.size);
        const int rowHeight = QFontMetrics(lookFont).height() + 5;
        grid->setTextLines(lines);
        grid->setDefaultRowHeight(rowHeight * lines);
        if (editing) ds.edit();
        for (int width : widths) {
            grid->setColumnWidth(1, width);
            grid->setColumnWidth(2, width + 13);
            grid->resize(2 * width + 80,
                         grid->horizontalHeader()->height() + (int(texts.size()) + 2) * rowHeight * lines);
            const QImage view = grabbed(grid->viewport());
            for (int row = 0; row < texts.size(); ++row)
                for (int col : {1, 2}) {
                    const QModelIndex index = grid->model()->index(row, col);
                    const QRect cell = grid->visualRect(index);
                    QFont font = grid->font();
                    QColor color = grid->palette().color(QPalette::Text);
                    widgets::CellFont cf;
                    if (grid->cellFontProvider() && grid->cellFontProvider()(index, cf)) {
                        cf.applyTo(font);
                        if (cf.color.isValid()) color = cf.color;
                    }
                    const QImage expected = drawnByQt(
                        texts[row], font, color, grid->viewport()->palette().color(QPalette::Base), cell.size(), lines,
                        editing, beginningOnly && beginningOnly(row, lines == 1 && editing));
                    if (view.copy(cell) != expected && ++failures <= 20)
                        ADD_FAILURE() << "\"" << texts[row].left(60).toStdString() << "\" (" << texts[row].size()
                                      << " characters) in " << (col == 1 ? look.name() : "the other column's look")
                                      << ", " << cell.width() << " px wide, " << lines << " line(s)"
                                      << (editing ? ", editing" : "");
                }
        }
        if (editing) ds.cancel();
    }
};

std::vector<int> widthsFrom(int first, int last, int step) {
    std::vector<int> widths;
    for (int w = first; w <= last; w += step) widths.push_back(w);
    return widths;
}

TEST_F(CellTextFixture, CellsShowWhatQtsOwnTextDrawingShows) {
    show({"soft\u00ADhyphen",
          "Silben\u00ADtrennung im Wort\u00ADinneren",
          "first line\nsecond line",
          "CR LF\r\nnext",
          "tab\there and\tthere",
          "carriage\rreturn",
          "zero\u200Bwidth space",
          "zero\u200Dwidth joiner",
          "byte\uFEFForder mark",
          "e\u0301te\u0301 cafe\u0301 n\u0303",
          "office flower affine ffi ffl",
          "AVATAR To Wa Ty LT.AV",
          "façade Straße cœur",
          "\u05E2\u05D1\u05E8\u05D9\u05EA \u05D5\u05E2\u05D5\u05D3",
          "\u0627\u0644\u0639\u0631\u0628\u064A\u0629 نص",
          "mixed English \u05E2\u05D1\u05E8\u05D9\u05EA and 123",
          "漢字かな交じり文 text",
          "Ωμέγα Привет",
          "A rather long text for a narrow column",
          "\U0001F600 smile \U0001F469\u200D\U0001F4BB",
          "R&D & more",
          "fluffy waffle Efficient",
          "trailing blanks   ",
          "vertical\vtab form\ffeed next\u0085line",
          "   leading blanks"});
    // Every cut near the edge in the grid's own font.
    compare(Look{}, 1, false, widthsFrom(8, 200, 1));
    // Sizes 8 to 20 points with their styles, in one and two lines and while a row is edited.
    for (int size = 8; size <= 20; ++size) {
        const Look look{size, size % 3 == 0, size % 2 == 1, size % 4 == 2};
        compare(look, 1, false, widthsFrom(9 + size, 240, 11));
        compare(look, 2, false, {40, 97, 180});
        compare(look, 1, true, {50, 130});
    }
    compare(Look{}, 3, false, {30, 75, 150});
}

// Of a long text a cell shows what Qt shows of the whole text wherever that lies in the beginning
// the cell can show; where it does not (what follows a run of zero-width characters, an unwrapped
// line after a line longer than the cell can show, a right-to-left run drawn unwrapped, whose end
// comes first), it shows what Qt shows of that beginning.
TEST_F(CellTextFixture, LongTextsShowWhatQtShowsOfTheWholeText) {
    QString words, unbroken, rightToLeft, lines;
    for (int i = 0; words.size() < 20000; ++i) words += QStringLiteral("word%1 ").arg(i);
    unbroken = QString(20000, QLatin1Char('x'));
    for (int i = 0; rightToLeft.size() < 20000; ++i)
        rightToLeft += QStringLiteral("\u05E9\u05DC\u05D5\u05DD %1 ").arg(i);
    for (int i = 0; lines.size() < 20000; ++i) lines += QStringLiteral("line %1\n").arg(i);
    // Two long texts alike in their first 1,500 characters, one whose first 3,000 are all of zero
    // width, and letters with 3,000 and 100 accents stacked on them.
    show({words, words.left(1500) + "\nanother end", unbroken, rightToLeft, lines,
          QString(3000, QChar(0x200B)) + "after", QLatin1Char('a') + QString(3000, QChar(0x0301)),
          QLatin1Char('a') + QString(100, QChar(0x0301)) + " after"});
    const auto beginningOnly = [](int row, bool unwrapped) {
        return row == 5 || (unwrapped && (row == 1 || row == 3));
    };
    for (int lines : {1, 3}) compare(Look{}, lines, false, {30, 120}, beginningOnly);
    compare(Look{11, false, false, false}, 1, true, {30, 120}, beginningOnly);
    compare(Look{12, true, false, false}, 2, true, {60}, beginningOnly);
}

// However long a text is and whatever it holds, a cell hands Qt to measure, lay out and draw no
// more of it than a few characters for each pixel of the cell's width and each line it shows, in
// one-line rows, rows of three lines and while a row is edited; a beginning is cut between whole
// characters, never inside a surrogate pair.
TEST_F(CellTextFixture, ALongTextCostsWhatItsCellCanShow) {
    QString words;
    for (int i = 0; words.size() < 1000000; ++i) words += QStringLiteral("word%1 ").arg(i);
    words.truncate(1000000);
    QString faces = QStringLiteral("a");
    for (int i = 0; i < 500000; ++i) faces += QStringLiteral("\U0001F600");
    show({words, QString(1000000, QLatin1Char('x')), QString(1000000, QChar(0x200B)), QChar(0x202E) + words,
          QLatin1Char('a') + QString(200000, QChar(0x0301)), QString(15000000, QChar(0x200B)), faces});
    auto* delegate = qobject_cast<widgets::DBGridDelegate*>(grid->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    QFont font = grid->font();
    font.setPointSize(12);
    grid->setFont(font);
    grid->setColumnWidth(1, 200);
    grid->setColumnWidth(2, 200);
    struct Rows {
        int lines;
        bool editing;
    };
    for (const Rows rows : {Rows{1, false}, Rows{3, false}, Rows{1, true}}) {
        const int rowHeight = 23 * rows.lines;
        grid->setTextLines(rows.lines);
        grid->setDefaultRowHeight(rowHeight);
        grid->resize(480, grid->horizontalHeader()->height() + (int(texts.size()) + 2) * rowHeight);
        if (rows.editing) ds.edit();
        delegate->takeLongestShown();
        grabbed(grid->viewport());
        const qsizetype longest = delegate->takeLongestShown();
        EXPECT_GT(longest, 0);
        EXPECT_LE(longest, 8 * 200 * (rows.lines + 1)) << rows.lines << " line(s)" << (rows.editing ? ", editing" : "");
        if (rows.editing) ds.cancel();
    }
    const QString shown = widgets::DBGridDelegate::shownBeginning(faces, QFontMetrics(font), QSize(201, 20));
    EXPECT_LT(shown.size(), faces.size());
    EXPECT_TRUE(shown.back().isLowSurrogate());
}

}  // namespace
