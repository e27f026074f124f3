#pragma once
// The copy and paste figures, for glossavan-bench.

#include <QString>

#include "indexbench.h"

// paste_glossary: 100,000 expressions of a second glossary pasted into the bench
// glossary of 1,000,000 with the duplicate check on, the destination's duplicate
// index built before the clock; floor: one prepared INSERT of the same rows with
// their keys through raw SQLite. copy_expressions: the 1,000,000 rows of the bench
// glossary (four languages) copied into the copy buffer in the grid's order; floor:
// raw SQLite stepping the same rows in that order into one std::vector<std::string>
// per language; then copy_rss_mb, the growth of the process's memory over the copy.
// The database at `database` is closed when called and on return; the second
// glossary is made once into the cache folder beside it.
void RunPasteBenchmarks(const QString& database, int runs, const BenchWanted& wanted, const BenchReport& report,
                        const BenchText& makeText);
