/*
 * Times copying a glossary's rows into the copy buffer, and pasting one glossary into another,
 * each against a raw-SQLite floor. The paste works on a fresh copy of a base database. That base
 * holds an extra source glossary of 100,000 generated rows and is made once beside the bench
 * database. The floor inserts those same rows. The copy reads every row of glossary 1 and records
 * the memory growth of the first copy. RunPasteBenchmarks runs the wanted figures, the copy before
 * the paste.
 */
#include "pastebench.h"

#include "benchdb.h"
#include "benchraw.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "database/configrec.h"
#include "database/dbroutines.h"
#include "database/global.h"
#include "database/texptable.h"
#include "database/tsortconftable.h"
#include "workspace/glossarypaste.h"

namespace {

constexpr qint64 kPasteRows = 100000;

// The bench database with the glossary to paste from (number 2), made once.
QString ensurePasteBase(const QString& database, const std::vector<BenchRow>& rows) {
    const QString path = QFileInfo(database).dir().filePath(QStringLiteral("paste-base.gsvn2"));
    if (QFileInfo::exists(path)) return path;
    // The base is built under a .part name and renamed only after it is closed, so an interrupted
    // build leaves no file at path for the exists check to accept.
    const QString part = copyOf(database, QStringLiteral("paste-base.gsvn2.part"));
    OpenDB(part, false);
    const int glos = AddBenchGlossary(QStringLiteral("Paste Source"));
    // Row i takes its precomputed text and key from rows, so the source glossary and the floor's
    // inserts hold the same data.
    InsertBenchRows(glos, qint64(rows.size()), [&](qint64 i, QString(&text)[kBenchLangs], QString(&key)[kBenchLangs]) {
        for (int l = 0; l < kBenchLangs; ++l) {
            text[l] = rows[size_t(i)].text[l];
            key[l] = rows[size_t(i)].key[l];
        }
    });
    CloseCurrentDB();
    QFile::rename(part, path);
    return path;
}

void pasteGlossary(const QString& database, int runs, const BenchReport& report, const BenchText& makeText) {
    // A fixed seed of 4242 on every call reproduces the rows that a base made by an earlier run
    // holds, as long as makeText depends only on rng.
    const std::vector<BenchRow> rows = MakeBenchRows(kPasteRows, 4242u, makeText);
    const QString base = ensurePasteBase(database, rows);
    std::vector<TLanguageMatch> matches(kLanguageSlots);
    // One entry per language slot, numbered from 1; only the first kBenchLangs slots get a
    // non-empty text, the rest an empty QString.
    for (int i = 0; i < kLanguageSlots; ++i)
        matches[size_t(i)] = {i + 1, {}, false, i + 1, i < kBenchLangs ? QStringLiteral("L") : QString()};
    std::vector<double> ours, floor;
    for (int r = 0; r < runs; ++r) {
        // A fresh copy each run means every paste starts from the same destination, so the pasted
        // and duplicate counts repeat.
        OpenDB(copyOf(base, QStringLiteral("paste-ours.gsvn2")), false);
        Configuration.CheckForDuplicateExpressions = true;
        {
            TExpTable dest(1);
            SelectForInsertOnly(dest);
            dest.IsDuplicateExpression();  // the duplicate index, before the clock
            const double t0 = nowMs();
            {
                TExpTable source(2);
                source.SelectAll();
                const TPasteResult result = PasteGlossaryRows(source, dest, matches, [](qint64) { return true; });
                // The counts are printed only once, since every run starts from the same copy.
                if (r == 0)
                    std::fprintf(stderr, "paste_glossary: %lld pasted, %lld duplicates\n", result.Pasted,
                                 result.Skipped);
            }
            ours.push_back(nowMs() - t0);
        }
        CloseCurrentDB();

        // The floor gets a copy of its own, so its inserts never meet the rows our paste added.
        Raw raw(copyOf(base, QStringLiteral("paste-floor.gsvn2")));
        const double t0 = nowMs();
        rawInsertRows(raw, rows);
        floor.push_back(nowMs() - t0);
    }
    report("paste_glossary", ours, floor);
}

void copyExpressions(const QString& database, int runs, const BenchReport& report) {
    // The database is opened directly, without a copy, because this test only reads it.
    OpenDB(database, false);
    Raw raw(database);
    std::vector<double> ours, floor;
    double growth = 0;
    {
        TExpTable table(1);
        table.SelectAll();
        // Holds every row index in dataset order, 0 to 999,999 for a million rows.
        std::vector<int> all(size_t(table.DataSet->recordCount()));
        for (size_t i = 0; i < all.size(); ++i) all[i] = int(i);
        for (int r = 0; r < runs; ++r) {
            // The buffer is emptied before each run, so each copy starts from nothing.
            ACopyExp.Clear();
            const double before = rssMb();
            double t0 = nowMs();
            CopyRowsToBuffer(table, all);
            ours.push_back(nowMs() - t0);
            // Memory growth is taken from the first run only.
            if (r == 0) growth = rssMb() - before;
            if (ACopyExp.ExpressionCount() != qint64(all.size()))
                std::fprintf(stderr, "copy_expressions: %lld of %zu rows copied\n", ACopyExp.ExpressionCount(),
                             all.size());

            t0 = nowMs();
            {
                std::vector<std::string> texts[kBenchLangs];
                // Each vector is reserved to the row count, so the floor's time leaves out
                // reallocation.
                for (auto& t : texts) t.reserve(all.size());
                sqlite3_stmt* s =
                    raw.prepare("select cExp1, cExp2, cExp3, cExp4 from EXP1 order by upper(cSort1), iExpNum");
                while (sqlite3_step(s) == SQLITE_ROW)
                    for (int l = 0; l < kBenchLangs; ++l)
                        texts[l].emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, l)),
                                              size_t(sqlite3_column_bytes(s, l)));
                sqlite3_finalize(s);
            }
            floor.push_back(nowMs() - t0);
        }
        // Empties the buffer after the last run, before the database closes.
        ACopyExp.Clear();
    }
    CloseCurrentDB();
    report("copy_expressions", ours, floor);
    std::printf("figure=copy_rss_mb value=%.1f\n", growth);
    std::fflush(stdout);
}

}  // namespace

void RunPasteBenchmarks(const QString& database, int runs, const BenchWanted& wanted, const BenchReport& report,
                        const BenchText& makeText) {
    // copy_rss_mb comes from the same runs as copy_expressions, so either name starts them.
    if (wanted("copy_expressions") || wanted("copy_rss_mb")) copyExpressions(database, runs, report);
    if (wanted("paste_glossary")) pasteGlossary(database, runs, report, makeText);
}
