#pragma once
// The figure of creating glossaries, for glossavan-bench.

#include <QString>

#include "gridbench.h"

// create_glossaries: 1,000 new glossaries of the four bench languages, each posted
// through the glossaries table (its row, then its expressions table with its indexes),
// into a copy of a database that holds 1,000 such glossaries already; floor: raw
// SQLite running the same statements, one transaction per glossary. `runs` times,
// ours and raw SQLite alternating, each on a fresh copy. Also prints
// figure=create_glossary_ms value=<ms> (the median run's time per glossary).
void RunCreateBenchmarks(const QString& cacheDir, int runs, const BenchWanted& wanted, const BenchReport& report);
