/*
 * Times moving the glossary index window row by row with expression counts shown, against one raw
 * count(*) per glossary. EnsureIndexDatabase generates a 200-glossary database once into the cache
 * folder and reuses it after that. RunIndexBenchmarks opens it through the program's global
 * connection and reads the glossary numbers in the index's order. Each run then does the window
 * pass followed by the raw pass, and both lists of times are reported. The counts summed by the
 * two passes are checked against each other at the end.
 */
#include "indexbench.h"

#include "benchdb.h"
#include "benchraw.h"

#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <memory>

#include "database/configrec.h"
#include "database/dbroutines.h"
#include "database/global.h"
#include "database/newdatabase.h"
#include "database/tglostable.h"
#include "database/tsortconftable.h"
#include "workspace/formglossaryindex.h"

namespace {

// kGlossaries and kRowsEach also go into the file name, e.g. bench-index-200x5000.gsvn2, so other
// sizes get their own cached file.
constexpr int kGlossaries = 200;
constexpr int kRowsEach = 5000;

}  // namespace

QString EnsureIndexDatabase(const QString& cacheDir, const BenchText& makeText) {
    QDir().mkpath(cacheDir);
    const QString path =
        QDir(cacheDir).filePath(QStringLiteral("bench-index-%1x%2.gsvn2").arg(kGlossaries).arg(kRowsEach));
    // Any file already at this path is reused as it is, so generation happens only on the first
    // run with these sizes.
    if (QFileInfo::exists(path)) return path;
    std::fprintf(stderr, "generating %d glossaries of %d expressions into %s ...\n", kGlossaries, kRowsEach,
                 qPrintable(path));
    GenerateBenchDatabase(path, [&makeText] {
        // A fixed seed gives the same texts on every run, as long as makeText draws only from rng.
        std::mt19937 rng(20261213u);
        for (int g = 1; g <= kGlossaries; ++g) {
            // The glossary number g is appended so the names stay distinct even when makeText
            // repeats a text.
            const int num = AddBenchGlossary(makeText(rng) + QStringLiteral(" %1").arg(g));
            InsertBenchRows(num, kRowsEach, [&](qint64, QString(&text)[kBenchLangs], QString(&key)[kBenchLangs]) {
                for (int l = 0; l < kBenchLangs; ++l) {
                    text[l] = makeText(rng);
                    // Each key is derived from its text by the program's own sort rule, as the
                    // program would store it.
                    key[l] = TSortConfTable::StringToSortString(text[l]);
                }
            });
        }
    });
    return path;
}

void RunIndexBenchmarks(const QString& cacheDir, int runs, const BenchWanted& wanted, const BenchReport& report,
                        const BenchText& makeText) {
    if (!wanted("index_move")) return;
    const QString db = EnsureIndexDatabase(cacheDir, makeText);
    OpenDB(db, false);
    // Turns on the count that the window shows in lblExpressionCount, which the timed loop reads
    // back on each move.
    Configuration.DoExpCountInGlosIndex = true;
    std::vector<int> numbers;
    {
        // The numbers come in the index's own order, so both passes visit the glossaries alike.
        sql::StatementLease st =
            g_DBConn->prepare(QStringLiteral("select iGlosNum from GLOS order by upper(cGlosSort)"));
        while (st->step()) numbers.push_back(int(st->columnInt(0)));
    }
    std::vector<double> ours, floor;
    {
        // The unique_ptr destroys the window at the end of this block, before CloseCurrentDB.
        std::unique_ptr<TfrmGlossaryIndex> win(CreateForm<TfrmGlossaryIndex>(nullptr));
        win->resize(1000, 600);
        win->show();
        QApplication::processEvents();
        sql::Dataset& ds = *win->TheTable->DataSet;
        sqlite3* raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(db).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        qint64 shown = 0, counted = 0;
        for (int r = 0; r < runs; ++r) {
            // Each run starts on the first row and makes recordCount()-1 moves, so the first row's
            // count is never added to shown.
            ds.first();
            double t0 = nowMs();
            for (int i = 1; i < ds.recordCount(); ++i) {
                ds.next();
                shown += win->lblExpressionCount->text().toLongLong();
            }
            ours.push_back(nowMs() - t0);
            t0 = nowMs();
            for (int num : numbers) {
                sqlite3_stmt* s = nullptr;
                const QByteArray sql = QStringLiteral("select count(*) from EXP%1").arg(num).toUtf8();
                sqlite3_prepare_v2(raw, sql.constData(), -1, &s, nullptr);
                if (sqlite3_step(s) == SQLITE_ROW) counted += sqlite3_column_int64(s, 0);
                sqlite3_finalize(s);
            }
            floor.push_back(nowMs() - t0);
        }
        sqlite3_close_v2(raw);
        // The missing first row holds kRowsEach expressions in each run, so adding runs*kRowsEach
        // should give counted. For example, with 3 runs counted is 3,000,000, shown is 2,985,000,
        // and the 15,000 difference is 3*5000.
        if (shown + qint64(runs) * kRowsEach != counted)
            std::fprintf(stderr, "index counts differ: %lld shown, %lld counted\n", shown, counted);
    }
    CloseCurrentDB();
    report("index_move", ours, floor);
}
