#pragma once
// The grid walks' figures, for glossavan-bench.

#include <QString>
#include <functional>
#include <vector>

using BenchWanted = std::function<bool(const char* figure)>;
using BenchReport =
    std::function<void(const char* figure, const std::vector<double>& oursMs, const std::vector<double>& floorMs)>;

// grid_long_text_<text>_<rows>: one paint of a grid whose cell holds a long text (1,000,000
// characters of words, of x, of zero-width spaces, a direction override and words, "a" and 200,000
// accents, 15,000,000 zero-width spaces) in one-line rows, three-line rows or while a row is
// edited; floor: the same grid with 100 characters in that cell. find_nothing and print over the first glossary of the
// bench database at `database` (closed when called, closed again on return), `runs` times each, ours and raw SQLite
// alternating. Needs a QApplication (the walks show their progress window) and a prompter that answers every question
// at once.
void RunGridBenchmarks(const QString& database, int runs, const BenchWanted& wanted, const BenchReport& report);
