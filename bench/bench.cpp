// glossavan-bench: the expressions table's main paths on a large glossary, each
// beside the same work done by raw SQLite in the same run.
//
//   glossavan-bench [--rows N] [--runs K] [--cache DIR]
//
// The database (one glossary of N expressions in four languages) is generated
// once from a fixed seed and kept in the cache folder. Every figure is the
// median of K runs (at least 5), ours and raw SQLite alternating; work that
// writes runs on a fresh copy of the cached file. One line per figure:
//   figure=<name> ours_ms=<median> floor_ms=<median> ratio=<ours/floor>
// and figure=grid_rss_mb value=<MB> after the grid figure, last figure=open_rss_mb
// value=<MB>. The grid runs in an offscreen application. It reports and always exits 0.

#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPaintEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <unistd.h>

#include "database/bulksession.h"
#include "database/configrec.h"
#include "database/dbroutines.h"
#include "database/global.h"
#include "database/newdatabase.h"
#include "database/prefsutil.h"
#include "database/texptable.h"
#include "database/tglostable.h"
#include "database/tsortconftable.h"
#include "platform/prefs/memorystore.h"
#include "platform/prompts/prompts.h"
#include "benchdb.h"
#include "benchprompter.h"
#include "benchraw.h"
#include "createbench.h"
#include "exportbench.h"
#include "gridbench.h"
#include "importbench.h"
#include "indexbench.h"
#include "searchbench.h"
#include "windowbench.h"
#include "pastebench.h"
#include "workspace/formbasegrid.h"

namespace {

constexpr int kLangs = kBenchLangs;
// Expressions each bulk_insert run appends. They are generated once, from their own seed.
constexpr int kBulkRows = 100000;

// Takes a copy so the caller's vector stays unsorted. For an even count it picks the upper middle
// value (six values give index 3). An empty vector gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The word list is built once, on first call, and shared by every generator. Words listed twice,
// such as Straße, árbol and jardín, are picked twice as often.
const QStringList& vocabulary() {
    static const QStringList words = [] {
        QStringList w = QString::fromUtf8(
                            "été café naïve Straße müde niño garçon élève forêt hôtel crème année façade déjà vu "
                            "über schön Mädchen Brücke Käse Öl Ärger Fuß señor mañana corazón acción canción "
                            "pájaro árbol lápiz jardín ratón cœur sœur Noël maïs Zürich Köln àpropos l'école d'été "
                            "water house tree book river stone light night bread cheese apple table chair window "
                            "door street city country mountain valley ocean island forest garden flower summer "
                            "winter spring autumn morning evening friend family teacher student doctor market "
                            "money paper letter word sentence language grammar meaning question answer problem "
                            "maison arbre livre rivière pierre lumière pain fromage pomme chaise fenêtre porte "
                            "rue ville pays montagne vallée océan île jardin fleur printemps automne matin soir "
                            "Haus Baum Buch Fluss Stein Licht Nacht Brot Apfel Tisch Stuhl Fenster Tür Straße "
                            "Stadt Land Berg Tal Meer Insel Wald Garten Blume Sommer Winter Frühling Herbst "
                            "casa árbol libro río piedra luz noche pan queso manzana mesa silla ventana puerta "
                            "calle ciudad país montaña valle océano isla bosque jardín flor verano invierno")
                            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return w;
    }();
    return words;
}

// Each call draws a count of 1 to 4 and then that many uniformly chosen words, joined by single
// spaces. The same generator state therefore always yields the same text sequence.
QString makeText(std::mt19937& rng) {
    const QStringList& w = vocabulary();
    std::uniform_int_distribution<int> count(1, 4), pick(0, int(w.size()) - 1);
    QStringList words;
    for (int i = count(rng); i > 0; --i) words << w[pick(rng)];
    return words.join(QLatin1Char(' '));
}

using GenRow = BenchRow;

// The same n and seed always give the same rows, texts and sort keys alike. That makes the cached
// glossary and the bulk rows reproducible.
std::vector<GenRow> makeRows(qint64 n, unsigned seed) {
    return MakeBenchRows(n, seed, makeText);
}

// ---- raw SQLite, for the floors

// Reads every cell of the first `n` rows (or all rows) of a dataset, as a grid would.
qint64 readRows(sql::Dataset& ds, int n) {
    qint64 chars = 0;
    // A negative n reads every row; otherwise at most n rows. Summing the string lengths gives the
    // reading a result.
    const int rows = n < 0 ? ds.recordCount() : std::min(n, ds.recordCount());
    for (int r = 0; r < rows; ++r)
        for (int f = 0; f < ds.fieldCount(); ++f) chars += ds.cell(r, f).toString().size();
    return chars;
}

// Counts the paint events that covered the whole of a grid's rows, as far as its columns
// reach (a jump of a page or more must repaint every visible row).
struct PaintWatch : QObject {
    // Rows are painted on the viewport, not on the grid widget itself, so the filter goes there.
    explicit PaintWatch(widgets::DBGrid* g) : grid(g) { g->viewport()->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        QWidget* port = grid->viewport();
        const QHeaderView* titles = grid->horizontalHeader();
        // The required area is clipped to where the columns end. A blank strip to the right of the
        // last column is then not demanded of a paint.
        const QRect rows(0, 0, std::min(port->width(), titles->length() - titles->offset()), port->height());
        // A paint counts only when its region leaves nothing of that area uncovered.
        if (o == port && e->type() == QEvent::Paint &&
            (QRegion(rows) - static_cast<QPaintEvent*>(e)->region()).isEmpty())
            ++fully;
        // The filter only watches. Returning false lets every paint reach the viewport.
        return false;
    }
    widgets::DBGrid* grid;
    // Reset by the caller before each timed pass.
    int fully = 0;
};

// A grid window over the bench glossary, as every grid window is built.
class TfrmBenchGrid : public TfrmBaseGrid {
protected:
    explicit TfrmBenchGrid(QWidget* parent) : TfrmBaseGrid(parent, QStringLiteral("frmBenchGrid")) {
        setWindowTitle(QStringLiteral("Bench"));
    }
    // Every bench grid window shows glossary 1, the one the generated database holds.
    void CreateTheTable() override { TheTable = std::make_unique<TExpTable>(1); }
};

QString g_only;
// Prefix match, so "--only search" selects search_substring and search_wholeword. An empty filter
// selects everything.
bool wanted(const char* name) { return g_only.isEmpty() || QString::fromLatin1(name).startsWith(g_only); }

void report(const char* name, const std::vector<double>& ours, const std::vector<double>& floor) {
    const double o = median(ours), f = median(floor);
    // The ratio is printed as 0 when the floor's median is 0. Flushing makes each line appear as
    // soon as it is measured, even when stdout is a pipe.
    std::printf("figure=%s ours_ms=%.2f floor_ms=%.2f ratio=%.3f\n", name, o, f, f > 0 ? o / f : 0.0);
    std::fflush(stdout);
}

QString cachedDatabase(const QString& cacheDir, qint64 rows) {
    // The row count is part of the name, so each --rows value keeps its own cache; 1000000 gives
    // bench-1000000.gsvn2.
    return QDir(cacheDir).filePath(QStringLiteral("bench-%1.gsvn2").arg(rows));
}

QString ensureDatabase(const QString& cacheDir, qint64 rows) {
    QDir().mkpath(cacheDir);
    const QString path = cachedDatabase(cacheDir, rows);
    if (QFileInfo::exists(path)) return path;
    std::fprintf(stderr, "generating %lld expressions into %s ...\n", rows, qPrintable(path));
    // The whole glossary is generated in memory first and then inserted in one change. Its sort
    // keys are computed by MakeBenchRows.
    GenerateBenchDatabase(path, [rows] {
        const int glos = AddBenchGlossary(QStringLiteral("Bench"));
        // A fixed seed means regenerating the same row count gives the same glossary.
        const std::vector<GenRow> data = makeRows(rows, 20261212u);
        InsertBenchRows(glos, qint64(data.size()), [&](qint64 i, QString(&text)[kBenchLangs], QString(&key)[kBenchLangs]) {
            for (int l = 0; l < kBenchLangs; ++l) {
                text[l] = data[size_t(i)].text[l];
                key[l] = data[size_t(i)].key[l];
            }
        });
    });
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, since the platform is chosen at construction. A value
    // already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 rows = 1000000;
    int runs = 5;
    QString only;  // run just the figures whose name starts with this
    QString cache = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-cache"));
    const QStringList args = app.arguments();
    // Each flag takes the next argument as its value. A flag in last place has no value and is
    // ignored. Runs below 5 are raised to 5.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows")) rows = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--runs")) runs = std::max(5, args[++i].toInt());
        else if (args[i] == QLatin1String("--cache")) cache = args[++i];
        else if (args[i] == QLatin1String("--only")) only = args[++i];
    }
    g_only = only;
    // Child mode runs one import with its own prompter and in-memory preferences, then exits with
    // that import's code. None of the figures below run in it.
    if (args.size() > 1 && args[1] == QLatin1String("--import-child")) {
        BenchPrompter childPrompter;
        prompts::setPrompter(&childPrompter);
        TCFPreferences childPreferences(std::make_unique<prefs::MemoryStore>());
        g_MacPreferences = &childPreferences;
        const int code = RunImportChild(args.mid(2));
        g_MacPreferences = nullptr;
        return code;
    }
    BenchPrompter prompter;
    prompts::setPrompter(&prompter);
    TCFPreferences preferences(std::make_unique<prefs::MemoryStore>());
    g_MacPreferences = &preferences;

    try {
        // This must be checked before ensureDatabase, which creates the file. After the restart
        // the file exists, so the restarted process does not restart again.
        const bool generated = !QFileInfo::exists(cachedDatabase(cache, rows));
        const QString db = ensureDatabase(cache, rows);
        if (generated) {
            // Generating grows the heap far past what opening a glossary needs: measure in a
            // process that did not generate, so that open_rss_mb is the program's own figure.
            g_MacPreferences = nullptr;
            // Output still buffered would be lost when the process image is replaced.
            std::fflush(nullptr);
            execv("/proc/self/exe", argv);
            std::fprintf(stderr, "could not start again; open_rss_mb includes the generation\n");
            g_MacPreferences = &preferences;
        }

        // ---- reading figures, on the cached file
        OpenDB(db, false);
        // Duplicate checking is on for the reading figures, as it is for the post and bulk_insert
        // figures below.
        Configuration.CheckForDuplicateExpressions = true;
        Raw raw(db);
        double openRss = 0;
        if (wanted("open")) {
            std::vector<double> ours, floor;
            // Ours and the floor alternate inside each run, so slow drift in the machine affects
            // both alike.
            for (int r = 0; r < runs; ++r) {
                double t0 = nowMs();
                {
                    TExpTable t(1);
                    t.SelectAll();
                    readRows(*t.DataSet, 50);
                    ours.push_back(nowMs() - t0);
                    // Resident memory is sampled on the first run while the table is still alive.
                    // It is printed last, as open_rss_mb.
                    if (r == 0) openRss = rssMb();
                }
                t0 = nowMs();
                {
                    // The floor sorts every key the way the list is ordered, then fetches only the
                    // first 50 rows one by one, the same rows our pass reads.
                    sqlite3_stmt* keys = raw.prepare("select iExpNum from EXP1 order by upper(cSort1)");
                    std::vector<sqlite3_int64> k;
                    while (sqlite3_step(keys) == SQLITE_ROW) k.push_back(sqlite3_column_int64(keys, 0));
                    sqlite3_finalize(keys);
                    sqlite3_stmt* one = raw.prepare("select * from EXP1 where iExpNum = ?");
                    for (size_t i = 0; i < 50 && i < k.size(); ++i) {
                        sqlite3_bind_int64(one, 1, k[i]);
                        stepAll(one);
                    }
                    sqlite3_finalize(one);
                }
                floor.push_back(nowMs() - t0);
            }
            report("open", ours, floor);
        }
        if (wanted("grid_scroll")) {
            // From the top to the bottom of the list in 1,000 even jumps, each until the
            // visible rows are painted; the window and its key list are made before the clock.
            constexpr int kJumps = 1000;
            std::vector<double> ours, floor;
            std::vector<std::pair<int, int>> shown;  // first visible row and count, per jump
            // The window is built, sized and shown once, outside the clock. Its first paint is
            // processed here so it does not land in the first timed pass.
            std::unique_ptr<TfrmBenchGrid> win(CreateForm<TfrmBenchGrid>(nullptr));
            win->resize(1280, 800);
            win->show();
            QApplication::processEvents();
            sql::Dataset& ds = *win->TheTable->DataSet;
            widgets::DBGrid* grid = win->TheGrid;
            const int n = ds.recordCount();
            std::vector<sqlite3_int64> keys;
            {
                // iExpNum breaks ties, so rows with equal sort keys keep a fixed order. A position
                // in this list then names one row.
                sqlite3_stmt* k = raw.prepare("select iExpNum from EXP1 order by upper(cSort1), iExpNum");
                while (sqlite3_step(k) == SQLITE_ROW) keys.push_back(sqlite3_column_int64(k, 0));
                sqlite3_finalize(k);
            }
            sqlite3_stmt* one = raw.prepare("select * from EXP1 where iExpNum = ?");
            PaintWatch painted(grid);
            for (int r = 0; r < runs; ++r) {
                shown.clear();
                // Each pass starts from the top, with that move painted before the clock starts.
                ds.first();
                QApplication::processEvents();
                painted.fully = 0;
                double t0 = nowMs();
                for (int j = 0; j < kJumps; ++j) {
                    // Jump j targets row (n-1)·j/999. With a million rows, j=1 lands on row 1001
                    // and j=999 on the last row. The product is taken in 64 bits because (n-1)·j
                    // exceeds int for larger glossaries.
                    ds.moveTo(int(qint64(n - 1) * j / (kJumps - 1)));
                    // What the jump marked dirty is painted as the event loop would paint it.
                    QApplication::processEvents();
                    const int top = grid->rowAt(0);
                    // rowAt gives -1 when the bottom pixel lies below the last row. The count then
                    // runs to row n-1.
                    const int bottom = grid->rowAt(grid->viewport()->height() - 1);
                    shown.emplace_back(top, (bottom < 0 ? n - 1 : bottom) - top + 1);
                }
                ours.push_back(nowMs() - t0);
                // Jump 0 lands on row 0, where first() already put the grid, so only the other 999
                // jumps are expected to repaint everything. A shortfall is reported but the figure
                // is still printed.
                if (painted.fully != kJumps - 1)
                    std::fprintf(stderr, "grid_scroll: %d of %d jumps painted all the rows shown\n", painted.fully,
                                 kJumps - 1);
                t0 = nowMs();
                // The floor fetches exactly the rows each jump showed, one statement per row, by
                // position in the key list.
                for (const auto& [top, count] : shown)
                    for (int i = top; i < top + count && i < int(keys.size()); ++i) {
                        sqlite3_bind_int64(one, 1, keys[size_t(i)]);
                        stepAll(one);
                    }
                floor.push_back(nowMs() - t0);
            }
            sqlite3_finalize(one);
            report("grid_scroll", ours, floor);
            // The window is destroyed first, so grid_rss_mb is what stays resident after it is
            // gone.
            win.reset();
            std::printf("figure=grid_rss_mb value=%.1f\n", rssMb());
            std::fflush(stdout);
        }
        if (wanted("dup_index_build")) {
            TExpTable t(1);
            t.SelectAll();
            std::vector<double> ours, floor;
            for (int r = 0; r < runs; ++r) {
                // The watchers are dropped before each timed call. The floor only reads the number
                // and four texts of every row.
                g_DBConn->dropAllWatchers();
                double t0 = nowMs();
                t.IsDuplicateExpression();
                ours.push_back(nowMs() - t0);
                t0 = nowMs();
                sqlite3_stmt* s = raw.prepare("select iExpNum, cExp1, cExp2, cExp3, cExp4 from EXP1");
                stepAll(s);
                sqlite3_finalize(s);
                floor.push_back(nowMs() - t0);
            }
            report("dup_index_build", ours, floor);
        }
        const QString word = QString::fromUtf8("été");
        // Both searches use the sort key of the word, since the raw conditions test the cSort
        // columns.
        const QString key = TSortConfTable::StringToSortString(word);
        for (bool whole : {false, true}) {
            if (!wanted(whole ? "search_wholeword" : "search_substring")) continue;
            std::vector<double> ours, floor;
            QString sql = QStringLiteral("select * from EXP1 where ");
            QStringList binds;
            // Per language, the forms match the key at the start followed by a space, as the whole
            // text, at the end, or between spaces, and at the start or after a space when followed
            // by . ? ! ; : or a comma. A leading "=" marks an equality test rather than LIKE.
            static const char* forms[] = {"K %", "=K", "% K", "% K %", "K.%", "K?%", "K!%", "K;%",
                                          "K:%", "K,%", "% K.%", "% K?%", "% K!%", "% K;%", "% K:%", "% K,%"};
            QStringList conds;
            for (int l = 1; l <= kLangs; ++l) {
                if (!whole) {
                    conds << QStringLiteral("cSort%1 like ?").arg(l);
                    // The substring search binds one %key% pattern per language, so four binds in
                    // all.
                    binds << QLatin1Char('%') + key + QLatin1Char('%');
                    continue;
                }
                QStringList terms;
                for (const char* f : forms) {
                    QString form = QString::fromLatin1(f);
                    const bool eq = form.startsWith(QLatin1Char('='));
                    if (eq) form.remove(0, 1);
                    terms << QStringLiteral("cSort%1%2?").arg(l).arg(eq ? QStringLiteral(" = ") : QStringLiteral(" like "));
                    // replace edits form in place. Four languages times 16 forms give 64
                    // placeholders, bound in this order.
                    binds << form.replace(QStringLiteral("K"), key);
                }
                conds << QLatin1Char('(') + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
            }
            // The same ordering as the list, so both sides return rows in one order.
            sql += conds.join(QStringLiteral(" or ")) + QStringLiteral(" order by upper(cSort1)");
            qint64 hitsOurs = 0, hitsFloor = 0;
            for (int r = 0; r < runs; ++r) {
                double t0 = nowMs();
                {
                    TExpTable t(1);
                    t.SelectAndSearch(-1, word, whole);
                    readRows(*t.DataSet, -1);
                    hitsOurs = t.DataSet->recordCount();
                }
                ours.push_back(nowMs() - t0);
                t0 = nowMs();
                sqlite3_stmt* s = raw.prepare(sql.toUtf8().constData());
                for (int i = 0; i < binds.size(); ++i) bindText(s, i + 1, binds[i]);
                hitsFloor = stepAll(s);
                sqlite3_finalize(s);
                floor.push_back(nowMs() - t0);
            }
            // Hit counts come from the last run. A mismatch is written to stderr and the figure is
            // still reported.
            if (hitsOurs != hitsFloor) std::fprintf(stderr, "search hits differ: %lld vs %lld\n", hitsOurs, hitsFloor);
            report(whole ? "search_wholeword" : "search_substring", ours, floor);
        }
        // The reading figures are done. The benchmark groups below are handed the path rather than
        // the open connection.
        CloseCurrentDB();
        RunGridBenchmarks(db, runs, wanted, report);
        RunIndexBenchmarks(cache, runs, wanted, report, makeText);
        RunImportBenchmarks(db, cache, runs, wanted, report);
        RunWindowBenchmarks(db, runs, wanted, report);
        RunPasteBenchmarks(db, runs, wanted, report, makeText);
        RunExportBenchmarks(db, cache, runs, wanted, report);
        RunSearchBenchmarks(cache, db, runs, wanted, report, makeText);
        RunCreateBenchmarks(cache, runs, wanted, report);

        // ---- writing figures, on fresh copies
        if (wanted("post")) {
            // Separate copies for ours and the floor, so neither side's edits change what the
            // other writes.
            const QString oursDb = copyOf(db, QStringLiteral("post-ours.gsvn2"));
            const QString floorDb = copyOf(db, QStringLiteral("post-floor.gsvn2"));
            OpenDB(oursDb, false);
            Configuration.CheckForDuplicateExpressions = true;
            TExpTable t(1);
            t.SelectAll();
            // The table and the duplicate check are prepared before the loop, so the clock covers
            // only moving, editing and posting.
            t.IsDuplicateExpression();
            Raw rawPost(floorDb);
            sqlite3_stmt* upd = rawPost.prepare("update EXP1 set cExp2 = ?, cSort2 = ? where iExpNum = ?");
            std::vector<double> ours, floor;
            const int middle = t.DataSet->recordCount() / 2;
            for (int r = 0; r < runs; ++r) {
                const QString text = QStringLiteral("edited %1 ").arg(r) + vocabulary()[r];
                double t0 = nowMs();
                // Each run edits a different row: with a million rows, middle is 500,000 and run 2
                // edits row 500,014. The text differs per run too.
                t.DataSet->moveTo(middle + 7 * r);
                const qint64 num = t.GetValue(QStringLiteral("iExpNum")).toLongLong();
                t.DataSet->edit();
                t.SetValue(QStringLiteral("cExp2"), text);
                t.DataSet->post();
                ours.push_back(nowMs() - t0);
                t0 = nowMs();
                // The floor updates the same expression number in its own copy. Its sort key is
                // computed inside the clock, as a post must also do.
                rawPostUpdate(rawPost, upd, text, TSortConfTable::StringToSortString(text), num);
                floor.push_back(nowMs() - t0);
            }
            sqlite3_finalize(upd);
            report("post", ours, floor);
        }
        CloseCurrentDB();
        if (wanted("bulk_insert")) {
            // The bulk rows come from their own seed and are generated once, outside every run.
            const std::vector<GenRow> bulk = makeRows(kBulkRows, 777u);
            std::vector<double> ours, floor;
            for (int r = 0; r < runs; ++r) {
                // Each run appends to a fresh copy, so every run starts from the same glossary.
                const QString oursDb = copyOf(db, QStringLiteral("bulk-ours.gsvn2"));
                OpenDB(oursDb, false);
                Configuration.CheckForDuplicateExpressions = true;
                {
                    TExpTable t(1);
                    // With RaiseOnDuplicate on, a duplicate post throws EDuplicatesNotAllowed.
                    // That row is skipped and the loop goes on.
                    t.RaiseOnDuplicate = true;
                    t.SelectAll();
                    t.IsDuplicateExpression();
                    // Opening, selecting and the duplicate check stay outside the clock. The
                    // session and its commit are inside it.
                    double t0 = nowMs();
                    {
                        TBulkSession session(t);
                        for (const GenRow& row : bulk) {
                            t.DataSet->append();
                            for (int l = 0; l < kLangs; ++l) t.SetValue(QStringLiteral("cExp%1").arg(l + 1), row.text[l]);
                            try {
                                t.DataSet->post();
                            } catch (const EDuplicatesNotAllowed&) {
                            }
                        }
                        session.commit();
                    }
                    ours.push_back(nowMs() - t0);
                }
                CloseCurrentDB();

                const QString floorDb = copyOf(db, QStringLiteral("bulk-floor.gsvn2"));
                Raw rawBulk(floorDb);
                double t0 = nowMs();
                // The floor inserts every row with its precomputed keys in one transaction,
                // including rows our pass skips as duplicates.
                rawInsertRows(rawBulk, bulk);
                floor.push_back(nowMs() - t0);
            }
            report("bulk_insert", ours, floor);
        }
        // Printed last, from the sample taken during the first open run.
        if (wanted("open")) std::printf("figure=open_rss_mb value=%.1f\n", openRss);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark stopped: %s\n", e.what());
    }
    // Cleared before preferences goes out of scope at return. Any exception is reported on stderr
    // and the exit code is still 0.
    g_MacPreferences = nullptr;
    return 0;
}
