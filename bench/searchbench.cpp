/*
 * Times the multi-glossary search window, and a full re-sort after a new sort rule, each against a
 * raw-SQLite floor. The search runs on the 200-glossary index database and the re-sort on the
 * bench database. For the re-sort, the new keys are computed once on a throwaway copy, keeping
 * only rows whose keys change. Each timed run then works on fresh copies. Ours re-sorts every
 * glossary through the program, while the floor updates just those rows of EXP1 in one
 * transaction.
 */
#include "searchbench.h"

#include "benchdb.h"
#include "benchraw.h"

#include <QFile>
#include <QPointer>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <vector>

#include "database/dbroutines.h"
#include "database/global.h"
#include "database/texptable.h"
#include "database/tglostable.h"
#include "database/tmultiglossarysearchtable.h"
#include "database/tsortconftable.h"
#include "workspace/formmultiglossarysearch.h"

namespace {

// About a tenth of the index database's rows hold it in one of their languages.
const QString kSearchText = QStringLiteral("winter");

void RunMultiSearch(const QString& db, int runs, const BenchReport& report) {
    OpenDB(db, false);
    std::vector<int> glossaries;
    {
        Raw raw(db);
        sqlite3_stmt* s = raw.prepare("select iGlosNum from GLOS order by iGlosNum");
        while (sqlite3_step(s) == SQLITE_ROW) glossaries.push_back(sqlite3_column_int(s, 0));
        sqlite3_finalize(s);
    }
    std::vector<double> ours, floor;
    qint64 hitsOurs = 0, hitsFloor = 0;
    double rssGrowth = 0;
    // The sort form of the search text, wrapped in % so that LIKE matches it anywhere in a key.
    const QString key = QLatin1Char('%') + TSortConfTable::StringToSortString(kSearchText) + QLatin1Char('%');
    for (int r = 0; r < runs; ++r) {
        {
            // QPointer becomes null if the form deletes itself, and deleting a null pointer does
            // nothing.
            QPointer<TfrmMultiGlossarySearch> win = CreateForm<TfrmMultiGlossarySearch>(nullptr);
            win->edtSearchText->setText(kSearchText);
            const double rssBefore = rssMb();
            const double t0 = nowMs();
            win->btnSearch->click();
            ours.push_back(nowMs() - t0);
            // Memory growth is taken from the first search only.
            if (r == 0) rssGrowth = rssMb() - rssBefore;
            hitsOurs = win->TheTable->DataSet->recordCount();
            delete win.data();
        }
        Raw raw(db);
        const double t0 = nowMs();
        hitsFloor = 0;
        // Runs one statement per glossary, with the single ?1 bound to all four LIKE terms.
        for (int g : glossaries) {
            sqlite3_stmt* s = raw.prepare(QStringLiteral("select * from EXP%1 where cSort1 like ?1 or cSort2 like ?1 "
                                                         "or cSort3 like ?1 or cSort4 like ?1 order by upper(cSort1)")
                                              .arg(g));
            bindText(s, 1, key);
            // Each glossary's rows are added up, so the total compares with the window's record
            // count.
            hitsFloor += stepAll(s);
            sqlite3_finalize(s);
        }
        floor.push_back(nowMs() - t0);
    }
    CloseCurrentDB();
    // Only the last run's two counts are compared.
    if (hitsOurs != hitsFloor) std::fprintf(stderr, "multi search hits differ: %lld vs %lld\n", hitsOurs, hitsFloor);
    std::fprintf(stderr, "multi_search: %lld hits\n", hitsOurs);
    report("multi_search", ours, floor);
    std::printf("figure=multi_search_rss_mb value=%.1f\n", rssGrowth);
    std::fflush(stdout);
}

// An expression's number with the four keys the new rule gives it.
struct NewKeys {
    qint64 num;
    QString key[kBenchLangs];
};

void RunResortAll(const QString& db, int runs, const BenchReport& report) {
    // The keys the rule gives, for the floor: computed once, before any timing.
    const QString rule = QStringLiteral("insert into SORTCONF (cFromString, cToString) values ('e', '3')");
    std::vector<NewKeys> changed;
    {
        // The keys are computed on a throwaway copy, so the bench database itself never gets the
        // rule.
        const QString copy = copyOf(db, QStringLiteral("resort-keys.gsvn2"));
        OpenDB(copy, false);
        g_DBConn->exec(rule);
        g_DBConn->commit();
        // Rebuilt after the insert, so StringToSortString below applies the new rule.
        TSortConfTable().BuildSortConfArray();
        {
            auto st =
                g_DBConn->prepare(QStringLiteral("select iExpNum, cExp1, cSort1, cExp2, cSort2, cExp3, cSort3, "
                                                 "cExp4, cSort4 from EXP1 order by iExpNum"));
            while (st->step()) {
                // Text and stored key alternate by language: language l has its text at column
                // 1+2l and its key at 2+2l, e.g. l=2 reads columns 5 and 6 (cExp3, cSort3).
                NewKeys k{st->columnInt(0), {}};
                bool differs = false;
                for (int l = 0; l < kBenchLangs; ++l) {
                    k.key[l] = TSortConfTable::StringToSortString(st->columnText(1 + 2 * l));
                    differs = differs || k.key[l] != st->columnText(2 + 2 * l);
                }
                // Only rows with at least one changed key are kept, and the floor rewrites all
                // four keys of each.
                if (differs) changed.push_back(std::move(k));
            }
        }
        CloseCurrentDB();
        QFile::remove(copy);
    }
    std::fprintf(stderr, "resort_all: %zu rows change\n", changed.size());
    std::vector<double> ours, floor;
    for (int r = 0; r < runs; ++r) {
        {
            const QString copy = copyOf(db, QStringLiteral("resort-ours.gsvn2"));
            OpenDB(copy, false);
            g_DBConn->exec(rule);
            g_DBConn->commit();
            // Our time covers the rebuild of the rule table as well as every glossary's re-sort.
            const double t0 = nowMs();
            TSortConfTable().BuildSortConfArray();
            std::vector<int> glossaries;
            {
                TGlosTable glos;
                glos.SelectAll();
                for (int i = 0; i < glos.DataSet->recordCount(); ++i)
                    glossaries.push_back(int(glos.DataSet->cell(i, 0).toLongLong()));
            }
            // Every glossary of the copy is re-sorted, not only glossary 1.
            for (int g : glossaries) {
                TExpTable expressions(g);
                ResortExpressions(expressions, [](qint64) { return true; });
                expressions.GlosTable->DataSet->edit();
                expressions.GlosTable->DataSet->post();
            }
            ours.push_back(nowMs() - t0);
            CloseCurrentDB();
            QFile::remove(copy);
        }
        {
            const QString copy = copyOf(db, QStringLiteral("resort-floor.gsvn2"));
            Raw raw(copy);
            sqlite3_stmt* upd = raw.prepare(
                "update EXP1 set cSort1 = ?, cSort2 = ?, cSort3 = ?, cSort4 = ? "
                "where iExpNum = ?");
            const double t0 = nowMs();
            // All the updates go inside one transaction.
            raw.exec("BEGIN");
            for (const NewKeys& k : changed) {
                for (int l = 0; l < kBenchLangs; ++l) bindText(upd, l + 1, k.key[l]);
                sqlite3_bind_int64(upd, kBenchLangs + 1, k.num);
                sqlite3_step(upd);
                sqlite3_reset(upd);
            }
            raw.exec("COMMIT");
            floor.push_back(nowMs() - t0);
            sqlite3_finalize(upd);
        }
        // The Raw connection has closed at the end of its block, so the floor's copy is removed
        // only now.
        QFile::remove(QFileInfo(db).dir().filePath(QStringLiteral("resort-floor.gsvn2")));
    }
    report("resort_all", ours, floor);
}

}  // namespace

void RunSearchBenchmarks(const QString& cacheDir, const QString& database, int runs, const BenchWanted& wanted,
                         const BenchReport& report, const BenchText& makeText) {
    // The search always uses the index database, while the re-sort uses the given one.
    if (wanted("multi_search")) RunMultiSearch(EnsureIndexDatabase(cacheDir, makeText), runs, report);
    if (wanted("resort_all")) RunResortAll(database, runs, report);
}
