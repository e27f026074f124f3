#pragma once
// The glossary index's figures, for glossavan-bench.

#include <QString>
#include <functional>
#include <random>

#include "gridbench.h"

// A text of the generator's vocabulary.
using BenchText = std::function<QString(std::mt19937&)>;

// The database of 200 glossaries of 5,000 expressions each in four languages,
// generated once into the cache folder (closed when called and on return); its path.
QString EnsureIndexDatabase(const QString& cacheDir, const BenchText& makeText);

// index_move: the index window (offscreen) moved row by row over the 200
// glossaries with the expression count shown; floor: 200 raw count(*), one per
// glossary. `runs` times, ours and raw SQLite alternating.
void RunIndexBenchmarks(const QString& cacheDir, int runs, const BenchWanted& wanted, const BenchReport& report,
                        const BenchText& makeText);
