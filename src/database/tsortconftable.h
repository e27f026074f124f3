#pragma once
// The search and sort rules (table SORTCONF) and the key routine that turns a
// text into its sort and search key.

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
