#pragma once
// The rows found by a search through many glossaries: one row per expression
// found, with its glossary and one column per distinct language name met. The
// rows live in memory only; posting or deleting one writes nothing anywhere.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/tbasetable.h"

// The hits of a search, kept compactly: per row its glossary (a number and a
// name kept once), its expression number and the texts of its language columns
// as UTF-8, turned into values only when a row is looked at. A search adds its
// hits with beginHit/setHitText/endHit, which tell no view; the views learn of
// them in batches, when the controls are enabled again.
class THitDataset : public sql::MemDataset {
public:
    // The columns of the glossary number, its name and the expression number.
    static constexpr int kGlosNumColumn = 0, kGlosNameColumn = 1, kExpNumColumn = 2, kFirstTextColumn = 3;

    // A row under way: nothing of it is stored until endHit.
    void beginHit(qint64 glosNum, const QString& glosName, qint64 expNum);
    void setHitText(int column, std::string_view utf8);
    void endHit();
    // The row under way is dropped.
    void dropHit() { pending_ = false; }
    // Bytes held for the rows.
    size_t memoryUsed() const;

protected:
    int storedCount() const override { return int(hits_.size()); }
    const sql::Row& storedRow(int i) override;
    int storeInsert(int pos, sql::Row row) override;
    int storeUpdate(int i, sql::Row row) override;
    void storeRemove(int i) override;
    void clearStore() override;
    int findStored(quint64 serial) override;

private:
    struct Hit {
        qint64 expNum;
        quint64 serial;
        quint32 firstCell;
        quint32 glos;  // in glossaries_
        quint16 cells;
        bool expNumNull;
    };
    struct Cell {
        quint32 offset, length;
        quint16 column;
    };
    Hit makeHit(const sql::Row& row);
    quint32 glossaryIndex(qint64 glosNum, const QString& glosName);

    std::vector<Hit> hits_;
    std::vector<Cell> cells_;
    std::string texts_;
    std::vector<std::pair<qint64, QString>> glossaries_;  // number and name; a name held once
    bool pending_ = false;
    Hit hit_{};
    // Rows lately turned into values: a caller uses one at a time.
    std::array<sql::Row, 4> recent_;
    size_t nextRecent_ = 0;
};

class TMultiGlossarySearchTable : public TBaseTable {
public:
    static constexpr int kLanguageColumns = 50;

    // iGlosNum (hidden), cGlosName (shown, "Glossary Name", width 35), iExpNum
    // (hidden), then cMgsExp1 to cMgsExp50 (hidden until the search names them, width
    // 20); open and empty.
    TMultiGlossarySearchTable();
    ~TMultiGlossarySearchTable() override;

    // The in-memory table; it is DataSet.
    std::unique_ptr<THitDataset> MemTable;

    // Nothing to select: returns true and changes nothing.
    bool SelectAll() override;
    // Removes every row; the columns, their labels and visibility and the open state stay.
    void EmptyTable();
};
