/*
 * Times importing the bench glossary, from a text exchange file and from a workbook, each against
 * an external floor. RunImportBenchmarks builds the source files and an empty database in the
 * cache folder when they are missing. For each run it copies the empty database and starts this
 * same program with --import-child, which RunImportChild handles: it opens the copy, imports every
 * glossary of the source, and prints its peak memory last. The parent times the child through
 * timed, keeps the largest peak over the runs, and times the floor, sqlite3 or openpyxl, as
 * another process.
 */
#include "importbench.h"

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include "benchdb.h"
#include "benchraw.h"
#include "database/configrec.h"
#include "exchange/importexcel.h"
#include "exchange/importtextfile.h"

namespace {

// The floor for import_xlsx reads the values of every row of the sheet named Bench and prints the
// number of cells; that output is not read back.
constexpr const char* kOpenpyxlRead = R"PY(
import sys
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = 0
for row in wb["Bench"].iter_rows(values_only=True):
    n += len(row)
print(n)
)PY";

// Every row of the bench glossary: its number, then text and sort key per language.
template <class F>
void eachRow(const QString& database, F&& f) {
    Raw raw(database);
    sqlite3_stmt* s = raw.prepare(
        "select iExpNum, cExp1, cSort1, cExp2, cSort2, cExp3, cSort3, cExp4, cSort4 from EXP1 order by iExpNum");
    while (sqlite3_step(s) == SQLITE_ROW) f(s);
    sqlite3_finalize(s);
}

// NULL becomes the empty string, so callers can append the result without a check.
const char* text(sqlite3_stmt* s, int col) {
    const unsigned char* t = sqlite3_column_text(s, col);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// The glossary as a text exchange file, and the floor's tab-separated file of every column.
void makeTextFiles(const QString& database, const QString& textFile, const QString& floorFile) {
    // QSaveFile writes to a temporary file and renames it only on commit, so the files exist under
    // their final names only when complete, which the existence check in RunImportBenchmarks
    // relies on.
    QSaveFile ours(textFile), floor(floorFile);
    ours.open(QIODevice::WriteOnly);
    floor.open(QIODevice::WriteOnly);
    // Our file begins with the glossary header: the New GLOSSARY line, the glossary's name, then
    // the languages separated by tabs.
    ours.write(
        "New GLOSSARY\nBench\nEnglish\tFran\xC3\xA7"
        "ais\tDeutsch\tEspa\xC3\xB1ol\n");
    QByteArray line, floorLine;
    eachRow(database, [&](sqlite3_stmt* s) {
        line.clear();
        // The floor line starts with the expression number, then each language's text and sort
        // key; ours holds only the texts.
        floorLine = QByteArray::number(sqlite3_column_int64(s, 0));
        for (int l = 0; l < kBenchLangs; ++l) {
            if (l) line += '\t';
            line += text(s, 1 + 2 * l);
            floorLine += '\t';
            floorLine += text(s, 1 + 2 * l);
            floorLine += '\t';
            floorLine += text(s, 2 + 2 * l);
        }
        line += '\n';
        // Empty fields are added for the languages past the bench's, up to 12: with four languages
        // that is 16 tabs, giving 1 + 2×12 = 25 fields on a line.
        floorLine += QByteArray(2 * (12 - kBenchLangs), '\t') + '\n';
        ours.write(line);
        floor.write(floorLine);
    });
    ours.commit();
    floor.commit();
}

// The glossary as a workbook: one sheet, the languages in row 1, written in constant memory.
void makeWorkbook(const QString& database, const QString& path) {
    // The workbook is written under a .part name and renamed only when workbook_close succeeds, so
    // a failed write leaves no file that the existence check would accept.
    const QString part = path + QStringLiteral(".part.xlsx");
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(part).constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Bench");
    const char* langs[kBenchLangs] = {"English",
                                      "Fran\xC3\xA7"
                                      "ais",
                                      "Deutsch", "Espa\xC3\xB1ol"};
    for (int l = 0; l < kBenchLangs; ++l) worksheet_write_string(ws, 0, lxw_col_t(l), langs[l], nullptr);
    lxw_row_t row = 1;
    eachRow(database, [&](sqlite3_stmt* s) {
        for (int l = 0; l < kBenchLangs; ++l)
            worksheet_write_string(ws, row, lxw_col_t(l), text(s, 1 + 2 * l), nullptr);
        ++row;
    });
    if (workbook_close(wb) == LXW_NO_ERROR) QFile::rename(part, path);
}

QString schemaOf(const QString& database) {
    Raw raw(database);
    // Rows whose table is EXP1 give the create statements of the table and its indexes; automatic
    // indexes have no SQL and are skipped. Each statement ends in a semicolon and a newline so the
    // result can head a sqlite3 script.
    sqlite3_stmt* s = raw.prepare("select sql from sqlite_master where tbl_name = 'EXP1' and sql is not null");
    QString sql;
    while (sqlite3_step(s) == SQLITE_ROW) sql += QString::fromUtf8(text(s, 0)) + QStringLiteral(";\n");
    sqlite3_finalize(s);
    return sql;
}

// Runs a program to its end; its milliseconds, or -1 when it failed.
double timed(const QString& program, const QStringList& args, const QByteArray& input, QByteArray* out = nullptr) {
    QProcess p;
    // The child's errors go straight to our stderr, while its standard output is kept to be read.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double t0 = nowMs();
    p.start(program, args);
    if (!input.isEmpty()) p.write(input);
    // Closing the write channel ends the child's input, which the sqlite3 floor needs in order to
    // stop reading its script.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double ms = nowMs() - t0;
    if (out) *out = p.readAllStandardOutput();
    // A failed run gives -1, which callers push into the figures unchanged.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        return -1;
    }
    return ms;
}

}  // namespace

int RunImportChild(const QStringList& args) {
    // Exit code 2 for a wrong argument count, 1 when the import throws, and 0 after printing the
    // peak.
    if (args.size() != 3) return 2;
    const bool isText = args[0] == QLatin1String("text");
    try {
        OpenDB(args[2], false);
        // The duplicate check is on for text imports and off for workbooks.
        Configuration.CheckForDuplicateExpressions = isText;
        std::unique_ptr<TBaseImport> importer;
        if (isText)
            importer = std::make_unique<TImportTextFile>(args[1]);
        else
            importer = std::make_unique<TImportExcel>(args[1]);
        QStringList names;
        importer->LoadAllGlosNames(names);
        importer->DoImport(names, -1, {});
        // The importer is destroyed before the database closes, and its teardown still counts
        // towards the peak printed below.
        importer.reset();
        CloseCurrentDB();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "import failed: %s\n", e.what());
        return 1;
    }
    // Printed last, so the parent finds it as the last line of the output.
    std::printf("hwm_mb=%.1f\n", peakRssMb());
    return 0;
}

void RunImportBenchmarks(const QString& database, const QString& cacheDir, int runs, const BenchWanted& wanted,
                         const BenchReport& report) {
    const bool text = wanted("import_text"), xlsx = wanted("import_xlsx");
    if (!text && !xlsx) return;
    const QDir cache(cacheDir);
    const QString stem = QFileInfo(database).completeBaseName();
    const QString textFile = cache.filePath(stem + QStringLiteral("-import.txt"));
    const QString floorFile = cache.filePath(stem + QStringLiteral("-import-floor.tsv"));
    const QString workbook = cache.filePath(stem + QStringLiteral("-import.xlsx"));
    const QString empty = cache.filePath(QStringLiteral("import-empty.gsvn2"));
    // Source files are named after the database's base name and made only when absent, so they are
    // reused across calls; deleting them forces a rebuild.
    if (text && (!QFileInfo::exists(textFile) || !QFileInfo::exists(floorFile)))
        makeTextFiles(database, textFile, floorFile);
    if (xlsx && !QFileInfo::exists(workbook)) makeWorkbook(database, workbook);
    if (!QFileInfo::exists(empty)) GenerateBenchDatabase(empty, [] {});
    const QString schema = schemaOf(database);
    const QString self = QCoreApplication::applicationFilePath();

    const auto figure = [&](const char* name, const char* kind, const QString& source,
                            const std::function<double()>& floorRun) {
        std::vector<double> ours, floor;
        double hwm = 0;
        for (int r = 0; r < runs; ++r) {
            // Each run imports into a fresh copy of the empty database; making the copy happens
            // before the child is timed.
            const QString target = copyOf(empty, QStringLiteral("import-ours.gsvn2"));
            QByteArray out;
            ours.push_back(
                timed(self, {QStringLiteral("--import-child"), QLatin1String(kind), source, target}, {}, &out));
            // When the child fails there is no hwm_mb line and the peak stays as it was; the
            // reported peak is the largest over all runs.
            const QByteArray line = out.trimmed().split('\n').last();
            if (line.startsWith("hwm_mb=")) hwm = std::max(hwm, line.mid(7).toDouble());
            floor.push_back(floorRun());
        }
        report(name, ours, floor);
        std::printf("figure=%s_rss_mb value=%.1f\n", name, hwm);
        std::fflush(stdout);
    };
    if (text) {
        figure("import_text", "text", textFile, [&] {
            const QString target = cache.filePath(QStringLiteral("import-floor.db"));
            // The floor database and its journal are removed, so each run creates the schema and
            // imports into an empty table.
            QFile::remove(target);
            QFile::remove(target + QStringLiteral("-journal"));
            const QByteArray script =
                (schema + QStringLiteral(".mode tabs\n.import '%1' EXP1\n").arg(floorFile)).toUtf8();
            return timed(QStringLiteral("sqlite3"), {target}, script);
        });
    }
    if (xlsx) {
        figure("import_xlsx", "xlsx", workbook, [&] {
            return timed(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"), QLatin1String(kOpenpyxlRead), workbook}, {});
        });
    }
}
