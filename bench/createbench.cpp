/*
 * Times making 1,000 glossaries through the glossaries table against raw SQLite doing the same
 * writes, on copies of a cached database that already holds 1,000 glossaries. The held database is
 * generated once with GenerateBenchDatabase and then reused from the cache folder. Each run copies
 * it twice: one copy is opened as the current database, where appends and posts go through
 * TGlosTable; the other gets a GLOS insert plus the new table's create statements, each glossary
 * in its own transaction. The medians are reported as create_glossaries, followed by a
 * per-glossary figure.
 */
#include "createbench.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

#include "benchdb.h"
#include "benchraw.h"
#include "database/global.h"
#include "database/tglostable.h"
#include "database/tsortconftable.h"

namespace {

// The glossaries already in the file, so each new glossary is added to a database that is not
// empty.
constexpr int kHeld = 1000;   // glossaries the database holds before
// Glossaries added per run; create_glossary_ms divides the median total by this count.
constexpr int kAdded = 1000;  // glossaries each run adds

const char* const kLanguages[kBenchLangs] = {"English", "Français", "Deutsch", "Español"};

// The statements that make glossary `num`'s expressions table, written out: the table
// with its 25 columns, its primary index and the index of each bench language.
QStringList createStatements(qint64 num) {
    // Example: num 1001 gives table EXP1001, with indexes EXP1001_PRI and EXP1001_1 to EXP1001_4.
    const QString t = QStringLiteral("EXP%1").arg(num);
    QString create = QStringLiteral("create table ") + t + QStringLiteral(" ( iExpNum Integer Primary Key");
    // Twelve text/sort column pairs plus iExpNum make the 25 columns. Indexes are built only on
    // the sort columns of the four bench languages.
    for (int n = 1; n <= 12; ++n) create += QStringLiteral(", cExp%1 WideChar, cSort%1 WideChar").arg(n);
    QStringList sql{create + QLatin1Char(')'),
                    QStringLiteral("create unique index %1_PRI on %1 (iExpNum)").arg(t)};
    for (int n = 1; n <= kBenchLangs; ++n)
        sql << QStringLiteral("create index %1_%2 on %1 (cSort%2 collate nocase)").arg(t).arg(n);
    return sql;
}

// The glossary row as the glossaries table writes it for a new glossary.
const char* const kInsertGlos =
    "insert into GLOS (cGlosName, cGlosSort, cLang1, cLang2, cLang3, cLang4, cLang5, cLang6, cLang7, cLang8, "
    "cLang9, cLang10, cLang11, cLang12, cFontAttr) values (?, ?, ?, ?, ?, ?, ' ', ' ', ' ', ' ', ' ', ' ', ' ', "
    "' ', zeroblob(144))";

QString nameOf(int run, int i) {
    // Names carry the run number, as in "Added 2 17". Each run works on a fresh copy either way.
    return QStringLiteral("Added %1 %2").arg(run).arg(i);
}

QString ensureHeldDatabase(const QString& cacheDir) {
    QDir().mkpath(cacheDir);
    const QString path = QDir(cacheDir).filePath(QStringLiteral("bench-glossaries-%1.gsvn2").arg(kHeld));
    // An existing cached file is reused as it is. Only a missing one is generated.
    if (QFileInfo::exists(path)) return path;
    std::fprintf(stderr, "generating %d glossaries into %s ...\n", kHeld, qPrintable(path));
    GenerateBenchDatabase(path, [] {
        for (int g = 1; g <= kHeld; ++g) AddBenchGlossary(QStringLiteral("Held %1").arg(g));
    });
    return path;
}

}  // namespace

void RunCreateBenchmarks(const QString& cacheDir, int runs, const BenchWanted& wanted, const BenchReport& report) {
    if (!wanted("create_glossaries")) return;
    const QString held = ensureHeldDatabase(cacheDir);
    std::vector<double> ours, floor;
    for (int r = 0; r < runs; ++r) {
        // A fresh copy every run means each run starts from the same 1,000 glossaries.
        const QString oursDb = copyOf(held, QStringLiteral("create-ours.gsvn2"));
        OpenDB(oursDb, false);
        {
            TGlosTable glos;
            glos.SelectAll();
            // The clock starts after SelectAll, so only the appends and posts are timed.
            const double t0 = nowMs();
            for (int i = 0; i < kAdded; ++i) {
                glos.DataSet->append();
                glos.SetValue(QStringLiteral("cGlosName"), nameOf(r, i));
                for (int l = 0; l < kBenchLangs; ++l)
                    glos.SetValue(QStringLiteral("cLang%1").arg(l + 1), QString::fromUtf8(kLanguages[l]));
                glos.DataSet->post();
            }
            ours.push_back(nowMs() - t0);
        }
        CloseCurrentDB();

        const QString floorDb = copyOf(held, QStringLiteral("create-floor.gsvn2"));
        Raw raw(floorDb);
        sqlite3_stmt* ins = raw.prepare(kInsertGlos);
        const double t0 = nowMs();
        for (int i = 0; i < kAdded; ++i) {
            // Each raw glossary gets its own transaction, so every glossary is committed on its
            // own.
            raw.exec("BEGIN");
            const QString name = nameOf(r, i);
            bindText(ins, 1, name);
            bindText(ins, 2, TSortConfTable::StringToSortString(name));
            for (int l = 0; l < kBenchLangs; ++l) bindText(ins, 3 + l, QString::fromUtf8(kLanguages[l]));
            sqlite3_step(ins);
            sqlite3_reset(ins);
            // The rowid of the GLOS row just inserted is taken as the new glossary's number, which
            // names its EXP table.
            for (const QString& s : createStatements(sqlite3_last_insert_rowid(raw.db)))
                if (sqlite3_exec(raw.db, s.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                    std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(raw.db));
            raw.exec("COMMIT");
        }
        floor.push_back(nowMs() - t0);
        sqlite3_finalize(ins);
    }
    report("create_glossaries", ours, floor);
    std::vector<double> sorted = ours;
    std::sort(sorted.begin(), sorted.end());
    // Upper-middle median of our totals, divided by kAdded. Example: a median of 2,500 ms gives
    // 2.50 ms per glossary.
    std::printf("figure=create_glossary_ms value=%.2f\n", sorted[sorted.size() / 2] / kAdded);
    std::fflush(stdout);
}
