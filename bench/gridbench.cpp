// find_nothing: a text found nowhere in the four shown columns of every row,
// No at the end; floor: raw SQLite stepping the same columns in the same order,
// each tested with the same fold. print: the print page of every row, the opener
// stubbed; floor: raw SQLite stepping the same rows in the same order and writing
// the same page through a buffer.

#include "gridbench.h"

#include "benchraw.h"

#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "database/dbroutines.h"
#include "database/texptable.h"
#include "platform/os/os.h"
#include "platform/sql/dataset.h"
#include "platform/widgets/dbgrid.h"
#include "workspace/gridfind.h"
#include "workspace/gridprint.h"

namespace {

constexpr int kShown = 4;
const char* const kRowsInOrder = "select cExp1, cExp2, cExp3, cExp4 from EXP1 order by upper(cSort1), iExpNum";

// The statement's rows, handed over one at a time as their column texts (null for NULL).
template <typename Each>
void stepRows(const QString& database, Each each) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, kRowsInOrder, -1, &st, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(db));
    const char* texts[kShown];
    int sizes[kShown];
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < kShown; ++c) {
            texts[c] = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            sizes[c] = sqlite3_column_bytes(st, c);
        }
        each(texts, sizes);
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
}

qint64 rawFind(const QString& database, const QString& text) {
    const QString wanted = text.toUpper();
    qint64 hits = 0;
    stepRows(database, [&](const char* const* texts, const int* sizes) {
        for (int c = 0; c < kShown; ++c)
            if (texts[c] && QString::fromUtf8(texts[c], sizes[c]).toUpper().contains(wanted)) ++hits;
    });
    return hits;
}

void putEscaped(std::FILE* f, const char* p, int n) {
    for (const char* end = p + n; p < end; ++p) {
        switch (*p) {
            case '&':
                std::fputs("&amp;", f);
                break;
            case '<':
                std::fputs("&lt;", f);
                break;
            case '>':
                std::fputs("&gt;", f);
                break;
            case '"':
                std::fputs("&quot;", f);
                break;
            default:
                std::putc(*p, f);
        }
    }
}

void rawPrint(const QString& database, const QString& path, const QString& title, const int* widths) {
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wbx");
    if (!f) return;
    static char buffer[1 << 20];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    const QByteArray t = title.toUtf8();
    std::fputs("<head>\n<meta charset=\"UTF-8\">\n</head>\n<title>", f);
    putEscaped(f, t.constData(), int(t.size()));
    std::fputs("</Title>\n<table border=\"1\">\n\t<thead>\n\t\t<tr>\n", f);
    for (int c = 0; c < kShown; ++c)
        std::fprintf(f, "\t\t\t<th style=\"width: %dpx;\"><strong>cExp%d</strong></th>\n", widths[c], c + 1);
    std::fputs("\t\t</tr>\n\t</thead>\n\t<tbody>\n", f);
    stepRows(database, [&](const char* const* texts, const int* sizes) {
        std::fputs("\t\t<tr>\n", f);
        for (int c = 0; c < kShown; ++c) {
            std::fprintf(f, "\t\t\t<td style=\"width: %dpx;\">", widths[c]);
            if (texts[c])
                putEscaped(f, texts[c], sizes[c]);
            else
                std::fputs("&nbsp;", f);
            std::fputs("</td>\n", f);
        }
        std::fputs("\t\t</tr>\n", f);
    });
    std::fputs("\t</tbody>\n</table>\n<p>&nbsp;</p>\n", f);
    std::fclose(f);
}

bool sameContents(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20)) return false;
    return true;
}

// The expressions grid as the bench measures it: cExp1 to cExp4 shown, all else hidden.
void showFourLanguages(sql::Dataset& ds) {
    for (int i = 0; i < ds.fieldCount(); ++i) {
        sql::Field& f = ds.field(i);
        f.visible = false;
        for (int c = 1; c <= kShown; ++c)
            if (f.name == QStringLiteral("cExp%1").arg(c)) f.visible = true;
    }
}

}  // namespace

namespace {

// How a row shows its cells in grid_long_text.
struct RowKind {
    const char* name;
    int lines;     // text lines a row shows
    bool editing;  // a row is being edited: one-line cells are drawn uncut
};

// grid_long_text: a grid in a 12 point font whose first cell (200 pixels wide) holds `text`, the rest
// of its row and the row under it short texts, painted again and again; the milliseconds one paint
// took (at most 100 paints, or as many as one second holds, at least two).
double paintGridHolding(const QString& text, const RowKind& kind) {
    sql::MemDataset ds;
    ds.addField(QStringLiteral("id"), sql::FieldType::Integer).key = true;
    ds.addField(QStringLiteral("one"));
    ds.addField(QStringLiteral("two"));
    ds.open();
    for (int i = 1; i <= 2; ++i) {
        ds.append();
        ds.field(0).setValue(i);
        ds.field(1).setValue(i == 1 ? text : QStringLiteral("below"));
        ds.field(2).setValue(QStringLiteral("beside"));
        ds.post();
    }
    ds.moveTo(1);
    if (kind.editing) ds.edit();
    widgets::DBGrid grid;
    QFont font = grid.font();
    font.setPointSize(12);
    grid.setFont(font);
    grid.setTextLines(kind.lines);
    grid.setDefaultRowHeight(23 * kind.lines);
    grid.resize(600, 300);
    grid.setDataset(&ds);
    grid.setColumnWidth(1, 200);
    grid.show();
    QApplication::processEvents();
    int paints = 0;
    const double t0 = nowMs();
    double ms = 0;
    while (paints < 100 && (paints < 2 || ms < 1000)) {
        grid.viewport()->repaint();
        ++paints;
        ms = nowMs() - t0;
    }
    if (kind.editing) ds.cancel();
    grid.setDataset(nullptr);
    return ms / paints;
}

}  // namespace

void RunGridBenchmarks(const QString& database, int runs, const BenchWanted& wanted, const BenchReport& report) {
    {
        // Each long cell against one of 100 characters of words, one paint of the grid, in one-line
        // rows, three-line rows and one-line rows while a row is edited: grid_long_text_<text>_<rows>.
        const char* const names[] = {"words", "x", "zwsp", "override", "accents", "zwsp15m"};
        const RowKind kinds[] = {{"1line", 1, false}, {"3lines", 3, false}, {"edit", 1, true}};
        const auto figure = [](const char* text, const RowKind& kind) {
            return std::string("grid_long_text_") + text + "_" + kind.name;
        };
        QString words;
        for (int i = 0; words.size() < 1000000; ++i) words += QStringLiteral("word%1 ").arg(i);
        const QString shortText = words.left(100);
        words.truncate(1000000);
        for (const char* name : names) {
            if (std::none_of(std::begin(kinds), std::end(kinds),
                             [&](const RowKind& kind) { return wanted(figure(name, kind).c_str()); }))
                continue;
            const std::string n = name;
            const QString text = n == "words"      ? words
                                 : n == "x"        ? QString(1000000, QLatin1Char('x'))
                                 : n == "zwsp"     ? QString(1000000, QChar(0x200B))
                                 : n == "override" ? QChar(0x202E) + words
                                 : n == "accents"  ? QLatin1Char('a') + QString(200000, QChar(0x0301))
                                                   : QString(15000000, QChar(0x200B));
            for (const RowKind& kind : kinds) {
                if (!wanted(figure(name, kind).c_str())) continue;
                std::vector<double> ours, floor;
                for (int r = 0; r < runs; ++r) {
                    ours.push_back(paintGridHolding(text, kind));
                    floor.push_back(paintGridHolding(shortText, kind));
                }
                report(figure(name, kind).c_str(), ours, floor);
            }
        }
    }
    if (!wanted("find_nothing") && !wanted("print")) return;
    OpenDB(database, false);
    {
        TExpTable t(1);
        t.SelectAll();  // the key list is loaded before any clock starts
        sql::Dataset& ds = *t.DataSet;
        showFourLanguages(ds);

        if (wanted("find_nothing")) {
            const QString text = QStringLiteral("qqzzq");
            std::vector<double> ours, floor;
            qint64 rawHits = 0;
            for (int r = 0; r < runs; ++r) {
                ds.first();
                double t0 = nowMs();
                const int hit = FindTextInGridWalk(ds, text, 1, [](sql::Field& f) -> sql::Field& { return f; });
                ours.push_back(nowMs() - t0);
                if (hit >= 0) std::fprintf(stderr, "find_nothing: found at row %d\n", ds.recNo());
                t0 = nowMs();
                rawHits = rawFind(database, text);
                floor.push_back(nowMs() - t0);
            }
            if (rawHits != 0) std::fprintf(stderr, "find_nothing: the floor found %lld cells\n", rawHits);
            report("find_nothing", ours, floor);
        }

        if (wanted("print")) {
            QTemporaryDir cache;
            const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
            qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
            const os::UrlOpener previous = os::setUrlOpener([](const QUrl&) { return os::OpenResult(true); });
            const int widths[kShown] = {180, 160, 140, 120};
            std::vector<TGridPrintColumn> columns;
            for (int c = 0; c < kShown; ++c)
                columns.push_back({&ds.fieldByName(QStringLiteral("cExp%1").arg(c + 1)),
                                   QStringLiteral("cExp%1").arg(c + 1), widths[c]});
            const QString title = QStringLiteral("Expressions - Bench");
            const QString floorPath = cache.filePath(QStringLiteral("floor.html"));
            std::vector<double> ours, floor;
            for (int r = 0; r < runs; ++r) {
                double t0 = nowMs();
                const QString page = PrintGridContents(ds, title, columns);
                ours.push_back(nowMs() - t0);
                t0 = nowMs();
                rawPrint(database, floorPath, title, widths);
                floor.push_back(nowMs() - t0);
                if (!sameContents(page, floorPath))
                    std::fprintf(stderr, "print: pages differ: %lld vs %lld bytes\n", QFileInfo(page).size(),
                                 QFileInfo(floorPath).size());
                QFile::remove(page);
                QFile::remove(floorPath);
            }
            os::setUrlOpener(previous);
            if (savedCache.isNull())
                qunsetenv("XDG_CACHE_HOME");
            else
                qputenv("XDG_CACHE_HOME", savedCache);
            report("print", ours, floor);
        }
    }
    CloseCurrentDB();
}
