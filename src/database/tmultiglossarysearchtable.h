#pragma once
// The rows found by a search through many glossaries: one row per expression
// found, with its glossary and one column per distinct language name met. The
// rows live in memory only; posting or deleting one writes nothing anywhere.

#include <memory>

#include "database/tbasetable.h"

class TMultiGlossarySearchTable : public TBaseTable {
public:
    static constexpr int kLanguageColumns = 50;

    // iGlosNum (hidden), cGlosName (shown, "Glossary Name", width 35), iExpNum
    // (hidden), then cMgsExp1 to cMgsExp50 (hidden until the search names them, width
    // 20); open and empty.
    TMultiGlossarySearchTable();
    ~TMultiGlossarySearchTable() override;

    // The in-memory table; it is DataSet.
    std::unique_ptr<sql::MemDataset> MemTable;

    // Nothing to select: returns true and changes nothing.
    bool SelectAll() override;
    // Removes every row; the columns, their labels and visibility and the open state stay.
    void EmptyTable();
};
