#pragma once
// The multi-glossary search's and the re-sort's figures, for glossavan-bench.

#include <QString>

#include "gridbench.h"
#include "indexbench.h"

// multi_search: the search window (offscreen) looking for a text in all 200
// glossaries of the index database; floor: each glossary's search statement
// stepped to its end by raw SQLite. multi_search_rss_mb: the growth of the
// process's memory for the hits of the first search.
// resort_all: the 1,000,000-row glossary of `database` re-sorted after a rule
// that alters most keys, on a fresh copy each run; floor: a raw prepared UPDATE
// of the same keys of the same rows in one transaction, on another copy.
void RunSearchBenchmarks(const QString& cacheDir, const QString& database, int runs, const BenchWanted& wanted,
                         const BenchReport& report, const BenchText& makeText);
