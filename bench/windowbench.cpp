// window_open: an expressions window opened on the bench glossary until its first
// rows are painted (offscreen); floor: raw SQLite reading the ordered keys and the
// first 50 rows by key. window_post: a cell of a middle row edited and the row
// left, until the grid shows the posted row in its place; floor: the same update in
// its own transaction through raw SQLite. search_as_you_type: "hou" typed into the
// search text one key per event-loop pass (substring, all languages) until the
// first screen of hits after the last key is painted; floor: the three literal LIKE
// statements, each stepped to its end. cut_expressions: a block of 1,000 rows from the
// middle of the glossary selected in copy mode and cut, the question answered Yes;
// floor: raw SQLite reading the same rows by key and deleting them one by one in
// one transaction. cut_expressions_large: the same with a block of 100,000 rows, and
// cut_expressions_large_quarter with 25,000; cut_expressions_linearity gives the
// first's time over the second's, ours and the floor's (SQLite's own grows a little
// less than the rows, as more of them share the pages it writes).

#include "windowbench.h"

#include "benchprompter.h"
#include "benchraw.h"

#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

#include "database/configrec.h"
#include "database/dbroutines.h"
#include "database/texptable.h"
#include "database/tsortconftable.h"
#include "workspace/expressionpaste.h"
#include "workspace/formexpressions.h"

namespace {

constexpr int kLangs = 4;
constexpr int kFirstRows = 50;

// The ordered keys, then the first rows read one by one by key.
void rawOpen(Raw& raw) {
    sqlite3_stmt* keys = raw.prepare(QStringLiteral("select iExpNum from EXP1 order by upper(cSort1)"));
    std::vector<sqlite3_int64> k;
    while (sqlite3_step(keys) == SQLITE_ROW) k.push_back(sqlite3_column_int64(keys, 0));
    sqlite3_finalize(keys);
    sqlite3_stmt* one = raw.prepare(QStringLiteral("select * from EXP1 where iExpNum = ?"));
    for (size_t i = 0; i < size_t(kFirstRows) && i < k.size(); ++i) {
        sqlite3_bind_int64(one, 1, k[i]);
        stepAll(one);
    }
    sqlite3_finalize(one);
}

// An expressions window on the bench glossary, shown at a fixed size and painted.
TfrmExpressions* openWindow() {
    TfrmExpressions* win = CreateForm<TfrmExpressions>(nullptr, 1);
    win->resize(1280, 800);
    win->show();
    win->TheGrid->repaint();
    return win;
}

void windowOpen(const QString& database, int runs, const BenchReport& report) {
    OpenDB(database, false);
    Raw raw(database);
    std::vector<double> ours, floor;
    for (int r = 0; r < runs; ++r) {
        double t0 = nowMs();
        std::unique_ptr<TfrmExpressions> win(openWindow());
        ours.push_back(nowMs() - t0);
        if (win->TheGrid->rowAt(0) != 0) std::fprintf(stderr, "window_open: no first row painted\n");
        win.reset();
        QApplication::processEvents();
        t0 = nowMs();
        rawOpen(raw);
        floor.push_back(nowMs() - t0);
    }
    CloseCurrentDB();
    report("window_open", ours, floor);
}

void windowPost(const QString& database, int runs, const BenchReport& report) {
    const QString oursDb = copyOf(database, QStringLiteral("window-post-ours.gsvn2"));
    const QString floorDb = copyOf(database, QStringLiteral("window-post-floor.gsvn2"));
    OpenDB(oursDb, false);
    Configuration.CheckForDuplicateExpressions = true;
    std::vector<double> ours, floor;
    {
        std::unique_ptr<TfrmExpressions> win(openWindow());
        sql::Dataset& ds = *win->TheTable->DataSet;
        win->ExpTable()->IsDuplicateExpression();  // the duplicate index is built before any clock
        Raw raw(floorDb);
        sqlite3_stmt* upd = raw.prepare(QStringLiteral("update EXP1 set cExp2 = ?, cSort2 = ? where iExpNum = ?"));
        const int middle = ds.recordCount() / 2;
        for (int r = 0; r < runs; ++r) {
            const QString text = QStringLiteral("window edit %1").arg(r);
            ds.moveTo(middle + 7 * r);
            win->TheGrid->repaint();
            const qint64 num = ds.fieldByName(QStringLiteral("iExpNum")).asInteger();
            double t0 = nowMs();
            ds.edit();
            ds.fieldByName(QStringLiteral("cExp2")).setValue(text);
            ds.next();  // leaving the row posts it
            win->TheGrid->repaint();
            ours.push_back(nowMs() - t0);
            if (ds.cell(ds.recNo() - 1, ds.fieldByName(QStringLiteral("cExp2")).index()).toString() != text)
                std::fprintf(stderr, "window_post: the posted row is not in its place\n");
            t0 = nowMs();
            rawPostUpdate(raw, upd, text, TSortConfTable::StringToSortString(text), num);
            floor.push_back(nowMs() - t0);
        }
        sqlite3_finalize(upd);
    }
    CloseCurrentDB();
    QFile::remove(oursDb);
    QFile::remove(floorDb);
    report("window_post", ours, floor);
}

void searchAsYouType(const QString& database, int runs, const BenchReport& report) {
    OpenDB(database, false);
    const bool saved = Configuration.SearchAsYouTypeInExp;
    Configuration.SearchAsYouTypeInExp = true;
    const QString typed = QStringLiteral("hou");
    std::vector<double> ours, floor;
    qint64 hitsOurs = 0, hitsFloor = 0;
    {
        std::unique_ptr<TfrmExpressions> win(openWindow());
        Raw raw(database);
        for (int r = 0; r < runs; ++r) {
            double t0 = nowMs();
            for (const QChar c : typed) {
                win->edtSearchText->insert(QString(c));
                QApplication::processEvents();  // one event-loop pass per key
            }
            for (int pass = 0; win->LastSearchText != typed && pass < 100; ++pass) QApplication::processEvents();
            win->TheGrid->repaint();
            ours.push_back(nowMs() - t0);
            hitsOurs = win->TheTable->DataSet->recordCount();
            win->btnStopSearch->click();
            win->edtSearchText->clear();
            QApplication::processEvents();

            t0 = nowMs();
            for (int n = 1; n <= typed.size(); ++n) {
                const QString key = TSortConfTable::StringToSortString(typed.left(n));
                QStringList terms;
                for (int l = 1; l <= kLangs; ++l) terms << QStringLiteral("cSort%1 like ?").arg(l);
                sqlite3_stmt* s =
                    raw.prepare(QStringLiteral("select * from EXP1 where ") + terms.join(QStringLiteral(" or ")) +
                                QStringLiteral(" order by upper(cSort1)"));
                for (int l = 1; l <= kLangs; ++l) bindText(s, l, QLatin1Char('%') + key + QLatin1Char('%'));
                hitsFloor = stepAll(s);
                sqlite3_finalize(s);
            }
            floor.push_back(nowMs() - t0);
        }
    }
    if (hitsOurs != hitsFloor)
        std::fprintf(stderr, "search_as_you_type: hits differ: %lld vs %lld\n", hitsOurs, hitsFloor);
    Configuration.SearchAsYouTypeInExp = saved;
    CloseCurrentDB();
    report("search_as_you_type", ours, floor);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Returns the medians of our times and of the floor's.
std::pair<double, double> cutExpressions(const QString& database, int runs, const BenchReport& report, int cut, const char* figure) {
    std::vector<double> ours, floor;
    for (int r = 0; r < runs; ++r) {
        const QString oursDb = copyOf(database, QStringLiteral("cut-ours.gsvn2"));
        OpenDB(oursDb, false);
        std::vector<qint64> keys;
        {
            std::unique_ptr<TfrmExpressions> win(openWindow());
            sql::Dataset& ds = *win->TheTable->DataSet;
            const int first = ds.recordCount() / 2;
            const int all = ds.recordCount();
            win->miGridToggleCopyMode->trigger();
            QAbstractItemModel* model = win->TheGrid->model();
            win->TheGrid->selectionModel()->select(
                QItemSelection(model->index(first, 0), model->index(first + cut - 1, 0)),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
            for (int i = first; i < first + cut; ++i)
                keys.push_back(ds.cell(i, ds.fieldByName(QStringLiteral("iExpNum")).index()).toLongLong());
            prompts::Prompter& before = prompts::prompter();
            BenchPrompter yes(prompts::Yes);
            prompts::setPrompter(&yes);
            const double t0 = nowMs();
            win->miGridCutExpressions->trigger();
            win->TheGrid->repaint();
            ours.push_back(nowMs() - t0);
            prompts::setPrompter(&before);
            if (ds.recordCount() != all - cut || ACopyExp.ExpressionCount() != cut)
                std::fprintf(stderr, "%s: %d rows left of %d, %lld in the buffer\n", figure, ds.recordCount(), all,
                             ACopyExp.ExpressionCount());
        }
        CloseCurrentDB();
        QFile::remove(oursDb);
        ACopyExp.Clear();

        const QString floorDb = copyOf(database, QStringLiteral("cut-floor.gsvn2"));
        {
            Raw raw(floorDb);
            const double t0 = nowMs();
            raw.exec("begin");
            sqlite3_stmt* read = raw.prepare(QStringLiteral("select * from EXP1 where iExpNum = ?"));
            sqlite3_stmt* del = raw.prepare(QStringLiteral("delete from EXP1 where iExpNum = ?"));
            for (const qint64 k : keys) {
                sqlite3_bind_int64(read, 1, k);
                stepAll(read);
                sqlite3_bind_int64(del, 1, k);
                stepAll(del);
            }
            sqlite3_finalize(read);
            sqlite3_finalize(del);
            raw.exec("commit");
            floor.push_back(nowMs() - t0);
        }
        QFile::remove(floorDb);
    }
    report(figure, ours, floor);
    return {median(ours), median(floor)};
}

}  // namespace

void RunWindowBenchmarks(const QString& database, int runs, const BenchWanted& wanted, const BenchReport& report) {
    if (wanted("window_open")) windowOpen(database, runs, report);
    if (wanted("window_post")) windowPost(database, runs, report);
    if (wanted("search_as_you_type")) searchAsYouType(database, runs, report);
    if (wanted("cut_expressions")) cutExpressions(database, runs, report, 1000, "cut_expressions");
    if (wanted("cut_expressions_large")) {
        const auto whole = cutExpressions(database, runs, report, 100000, "cut_expressions_large");
        const auto quarter = cutExpressions(database, runs, report, 25000, "cut_expressions_large_quarter");
        const auto over = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf("figure=cut_expressions_linearity ours=%.2f floor=%.2f\n", over(whole.first, quarter.first),
                    over(whole.second, quarter.second));
        std::fflush(stdout);
    }
}
