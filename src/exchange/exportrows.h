#pragma once
// The texts of a glossary's expressions in the expressions table's default
// order, read for an export. Sorting a large table and reading its rows in that
// order by key costs a look-up or a pass over the table per window of rows;
// instead the keys are sorted by the engine, the table is read once in key
// order and each row is put into the spool file of its block of sorted places,
// and the blocks are then read back one at a time. No statement stays open
// after the constructor, and no more than one block is held in memory.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTemporaryFile;

namespace sql {
class Connection;
}

class TExportRows {
public:
    // Reads `columns` of `table`, ordered by upper(`orderColumn`) and ties by
    // key (iExpNum), into spool files in `tempFolder`. Throws what the engine
    // and the file system raise. `blockRows` and `scanRows` (rows per block and
    // per statement of the pass) are chosen from the table's size when 0.
    TExportRows(sql::Connection& conn, const QString& table, const QString& orderColumn, const QStringList& columns,
                const QString& tempFolder, size_t blockRows = 0, size_t scanRows = 0);
    ~TExportRows();
    TExportRows(const TExportRows&) = delete;
    TExportRows& operator=(const TExportRows&) = delete;

    int count() const { return int(keys_.size()); }
    // Makes row `place` (0 to count() - 1, in ascending order) the one text() reads.
    void read(int place);
    // The k-th column's text (UTF-8) of the row read last; nullopt for NULL.
    std::optional<std::string_view> text(size_t k) const {
        return null_[k] ? std::nullopt : std::optional<std::string_view>(texts_[k]);
    }

private:
    struct Block;
    void spool(sql::Connection& conn, const QString& table, const QStringList& columns, const QString& tempFolder,
               size_t scanRows);
    void load(size_t block);

    std::vector<std::int64_t> keys_;  // by place
    size_t blockRows_ = 0;
    std::vector<std::unique_ptr<Block>> blocks_;
    size_t loaded_ = SIZE_MAX;
    std::string arena_;                  // the loaded block's records
    std::vector<std::uint32_t> offset_;  // by place within the loaded block; UINT32_MAX: no row
    std::vector<std::string_view> texts_;
    std::vector<char> null_;
};
