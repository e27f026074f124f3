#pragma once
// The search and sort rules (table SORTCONF) and the key routine that turns a
// text into its sort and search key.

#include <functional>

#include "database/global.h"
#include "database/tbasetable.h"

class TSortConfTable : public TBaseTable {
public:
    TSortConfTable();

    // Creates SORTCONF and its unique index (a new database).
    void CreateTable();
    // Inserts the seventeen default rules as one batch.
    void PopulateTableWithDefaults();
    bool PerformSelect() override;
    bool SelectAll() override;
    // Reloads aSortConf from the table, in the table's sorted order.
    void BuildSortConfArray();

    // The key of a text: every rule of aSortConf applied in order (replace all,
    // exact, case-sensitive), then a to z upper-cased; nothing else changes.
    static QString StringToSortString(const QString& S);
};

class TExpTable;

// Re-sorts one glossary's expressions with the rules of aSortConf: every row gets
// what posting it by hand would store (each active language's text, an empty or
// NULL one as a single blank, and its key), and is written only when that
// changes it. Rows are read in number order in chunks, all those there at the
// start, inside one bulk session. `Next(done)` is asked before every row, with
// the number of rows done; false stops the walk. What was done is committed on
// a stop and on an error (the failing row itself is not written). Returns the
// number of rows done.
qint64 ResortExpressions(TExpTable& Table, const std::function<bool(qint64 Done)>& Next);
