/*
 * Times three exports of the bench database, each against a floor that does the same job with
 * SQLite and a plain library or program. measure alternates a closure for ours with one for the
 * floor, resets the peak resident memory before our first run and reads it right after, then hands
 * both lists of times to the report. Ours goes through exportOnce, which opens the database, times
 * one writer from construction to destruction, and closes the database again. export_docx works on
 * a smaller database that is built once in the cache folder and reused.
 */
#include "exportbench.h"

#include <malloc.h>
#include <sqlite3.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <memory>
#include <string>

#include "benchdb.h"
#include "benchraw.h"
#include "database/dbroutines.h"
#include "exchange/exportexcel.h"
#include "exchange/exporttext.h"
#include "exchange/exportword.h"
#include "platform/os/os.h"

namespace {

// Rows in the docx glossary; the value is also part of the cached database's file name, so a
// different count builds a new file instead of reusing the old one.
constexpr qint64 kDocxRows = 100000;
// The floors read rows in this order, upper-cased first sort key and then expression number, so
// they write the same four columns in the same order as ours.
const char* const kOrdered = "select cExp1, cExp2, cExp3, cExp4 from EXP1 order by upper(cSort1), iExpNum";

// Gives freed memory back and starts the peak again from what is resident now.
void resetPeakRss() {
    // Trimming first returns heap freed by earlier figures to the system, so the peak restarts
    // from a lower resident size.
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Ours: one export of glossary 1 into `target`, finished.
template <class Writer, class... A>
double exportOnce(const QString& database, A&&... args) {
    // Opening and closing the database stay outside the clock; only the writer is timed.
    OpenDB(database, false);
    const double t0 = nowMs();
    {
        Writer writer(std::forward<A>(args)...);
        writer.DoExport({QStringLiteral("1")}, nullptr);
        writer.Finish();
    }
    const double ms = nowMs() - t0;
    CloseCurrentDB();
    return ms;
}

// Runs ours and the floor alternating and reports both, then the peak memory of our first run.
void measure(const char* name, int runs, const BenchReport& report, const std::function<double()>& ours,
             const std::function<double()>& floor) {
    std::vector<double> o, f;
    double rss = 0;
    for (int r = 0; r < runs; ++r) {
        // Memory is measured on the first run only: the peak is reset just before it and read
        // right after it, before the floor can raise it.
        if (r == 0) resetPeakRss();
        o.push_back(ours());
        if (r == 0) rss = peakRssMb();
        f.push_back(floor());
    }
    report(name, o, f);
    std::printf("figure=%s_rss_mb value=%.1f\n", name, rss);
    std::fflush(stdout);
}

double textFloor(const QString& database, const QString& target) {
    const double t0 = nowMs();
    // execute blocks until sqlite3 exits, so the time includes starting the program; the arguments
    // after the database run in turn, setting tab mode and the output file before the query.
    QProcess::execute(QStringLiteral("sqlite3"),
                      {QStringLiteral("-readonly"), database, QStringLiteral(".mode tabs"),
                       QStringLiteral(".output ") + target, QString::fromLatin1(kOrdered) + QLatin1Char(';')});
    return nowMs() - t0;
}

double xlsxFloor(const QString& database, const QString& target) {
    const double t0 = nowMs();
    // Opening the database falls inside the clock here, so the floor pays for it on every run.
    Raw raw(database);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // tmpdir only points into tmp, which must stay alive until workbook_close; in constant memory
    // mode rows are flushed to a temporary file as the next one begins, so they must be written
    // top to bottom.
    QByteArray tmp = QFile::encodeName(os::privateTempDir());
    options.tmpdir = tmp.data();
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(target).constData(), &options);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Bench");
    const char* langs[4] = {"English", "Français", "Deutsch", "Español"};
    // Row 0 holds the bold language names; data starts at row 1, and a NULL cell is written as a
    // single space.
    for (int c = 0; c < 4; ++c) worksheet_write_string(sheet, 0, lxw_col_t(c), langs[c], bold);
    sqlite3_stmt* s = raw.prepare(kOrdered);
    lxw_row_t row = 1;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < 4; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            worksheet_write_string(sheet, row, lxw_col_t(c), text ? text : " ", nullptr);
        }
        ++row;
    }
    sqlite3_finalize(s);
    workbook_close(book);
    return nowMs() - t0;
}

// Appends text to out with &, <, > and " replaced by their entities; for example a<b becomes
// a&lt;b.
void xmlText(std::string& out, const char* text) {
    for (; *text; ++text) {
        switch (*text) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += *text;
        }
    }
}

double docxFloor(const QString& database, const QString& target) {
    const double t0 = nowMs();
    const QString body = QDir(os::privateTempDir()).filePath(QStringLiteral("floor-document.xml"));
    {
        Raw raw(database);
        QFile file(body);
        // The document XML goes to a temporary file first, in its own block, so the file is closed
        // and flushed before libzip reads it.
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        std::string out =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p/><w:tbl>";
        sqlite3_stmt* s = raw.prepare(kOrdered);
        while (sqlite3_step(s) == SQLITE_ROW) {
            out += "<w:tr>";
            for (int c = 0; c < 4; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
                out += "<w:tc><w:p><w:r><w:t xml:space=\"preserve\">";
                xmlText(out, text ? text : " ");
                out += "</w:t></w:r></w:p></w:tc>";
            }
            out += "</w:tr>";
            // Once the buffer passes 1 MiB (1,048,576 bytes) it is written out and emptied, so
            // memory stays near that size however many rows there are.
            if (out.size() > (1u << 20)) {
                file.write(out.data(), qint64(out.size()));
                out.clear();
            }
        }
        sqlite3_finalize(s);
        out += "</w:tbl><w:p/></w:body></w:document>";
        file.write(out.data(), qint64(out.size()));
    }
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // zip_source_file with length -1 takes the file to its end; the data is only read and
    // compressed in zip_close, which is why the temporary file is removed after it.
    zip_file_add(z, "word/document.xml", zip_source_file(z, QFile::encodeName(body).constData(), 0, -1), 0);
    zip_close(z);
    QFile::remove(body);
    return nowMs() - t0;
}

// A database of one glossary holding the first `rows` rows of the bench glossary, made once.
QString ensureDocxDatabase(const QString& database, const QString& cacheDir) {
    const QString path = QDir(cacheDir).filePath(QStringLiteral("bench-docx-%1.gsvn2").arg(kDocxRows));
    if (QFileInfo::exists(path)) return path;
    Raw raw(database);
    sqlite3_stmt* s = raw.prepare(QStringLiteral("select cExp1, cSort1, cExp2, cSort2, cExp3, cSort3, cExp4, cSort4 "
                                                 "from EXP1 order by iExpNum limit %1")
                                      .arg(kDocxRows));
    GenerateBenchDatabase(path, [&] {
        const int glos = AddBenchGlossary(QStringLiteral("Bench"));
        InsertBenchRows(glos, kDocxRows, [&](qint64, QString(&text)[kBenchLangs], QString(&key)[kBenchLangs]) {
            // Each call of the row callback steps the source statement once; columns 2l and 2l+1
            // are the text and sort key of language l, so language 2 reads cExp3 and cSort3.
            sqlite3_step(s);
            for (int l = 0; l < kBenchLangs; ++l) {
                text[l] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 2 * l)));
                key[l] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 2 * l + 1)));
            }
        });
    });
    // The statement is finalized only after the generation, since the callback steps it
    // throughout.
    sqlite3_finalize(s);
    return path;
}

}  // namespace

void RunExportBenchmarks(const QString& database, const QString& cacheDir, int runs, const BenchWanted& wanted,
                         const BenchReport& report) {
    const QString scratch = QDir(cacheDir).filePath(QStringLiteral("export-scratch"));
    // The scratch folder is emptied at the start and removed at the end, so each call begins
    // without files from an earlier one.
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    const QString ours = QDir(scratch).filePath(QStringLiteral("ours"));
    const QString floor = QDir(scratch).filePath(QStringLiteral("floor"));
    if (wanted("export_text"))
        measure(
            "export_text", runs, report,
            [&] { return exportOnce<TExportTextFile>(database, ours + QStringLiteral(".txt"), false); },
            [&] { return textFloor(database, floor + QStringLiteral(".txt")); });
    if (wanted("export_xlsx"))
        measure(
            "export_xlsx", runs, report,
            [&] { return exportOnce<TExportExcel>(database, ours + QStringLiteral(".xlsx")); },
            [&] { return xlsxFloor(database, floor + QStringLiteral(".xlsx")); });
    if (wanted("export_docx")) {
        // Built on first use, then taken from the cache on later calls.
        const QString small = ensureDocxDatabase(database, cacheDir);
        const QString folder = QDir(scratch).filePath(QStringLiteral("docx"));
        measure(
            "export_docx", runs, report,
            [&] {
                // The folder is cleared before exportOnce starts its clock, so the clearing is not
                // timed.
                QDir(folder).removeRecursively();
                QDir().mkpath(folder);
                return exportOnce<TExportWord>(small, folder);
            },
            [&] { return docxFloor(small, floor + QStringLiteral(".docx")); });
    }
    QDir(scratch).removeRecursively();
}
