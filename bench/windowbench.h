#pragma once
// The expressions window's figures, for glossavan-bench.

#include "gridbench.h"

// window_open, window_post and search_as_you_type on the first glossary of the bench
// database at `database` (closed when called, closed again on return), `runs` times
// each, ours and raw SQLite alternating. Needs a QApplication and a prompter that
// answers every question at once.
void RunWindowBenchmarks(const QString& database, int runs, const BenchWanted& wanted, const BenchReport& report);
