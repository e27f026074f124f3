#pragma once
// The import figures, for glossavan-bench: import_text and import_xlsx, and
// the peak memory of each (import_text_rss_mb, import_xlsx_rss_mb), each import
// run in a process of its own.

#include <QString>
#include <QStringList>

#include "gridbench.h"

// import_text: the bench glossary of `database` as a text exchange file imported
// into a new glossary of an empty database, the duplicate check on; floor: the
// sqlite3 program's .import of the same texts with their sort keys precomputed
// into an expressions table of the same schema and indexes. import_xlsx: the
// same glossary as a workbook, the duplicate check off; floor: openpyxl in
// read-only mode iterating the sheet's values. The source files are made once
// in `cacheDir`. Ours and the floor alternate, `runs` times.
void RunImportBenchmarks(const QString& database, const QString& cacheDir, int runs, const BenchWanted& wanted,
                         const BenchReport& report);

// The child process of one import: {"text"|"xlsx", source, target database};
// prints "hwm_mb=<peak resident MB>". Its exit code.
int RunImportChild(const QStringList& args);
