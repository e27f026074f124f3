#pragma once
// The export figures, for glossavan-bench.

#include "gridbench.h"

// export_text and export_xlsx of the first glossary of the bench database at
// `database` (closed when called, closed again on return), and export_docx of a
// glossary of its first 100,000 rows (made once in `cacheDir`); `runs` times
// each, ours and the floor alternating. Each is followed by <name>_rss_mb, the
// process's peak resident memory during our first run (the peak is reset just
// before it). Output goes to a scratch folder in `cacheDir`.
//   export_text: floor the sqlite3 program writing the same columns in the same
//     order (.mode tabs);
//   export_xlsx: floor raw SQLite reading the rows in the same order and
//     libxlsxwriter (constant memory) writing the same cells;
//   export_docx: floor raw SQLite reading the rows, the same document XML
//     written, and libzip zipping it at its default compression.
void RunExportBenchmarks(const QString& database, const QString& cacheDir, int runs, const BenchWanted& wanted,
                         const BenchReport& report);
