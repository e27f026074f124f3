#pragma once
// The duplicate index of an expressions table: for one set of active language
// langSlots, the rows by a hash of their texts with leading and trailing blanks
// trimmed. It answers "does another row have these texts in every active slot"
// exactly as comparing trimmed texts in SQL would (case counts, NULL equals
// nothing), confirming each hash hit against the row itself. The connection
// owns it; the write-back of every row keeps it current, and any other write of
// the table drops it.

#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "platform/sql/connection.h"

class DupIndex : public sql::TableWatcher {
public:
    // The index for `langSlots` of `table`, built now or found on the connection.
    static DupIndex& For(sql::Connection& conn, const QString& table, const QList<int>& langSlots);

    // Whether a row other than `exceptRow` (none: any row counts) has these texts, one per slot.
    bool HasDuplicate(const QStringList& texts, std::optional<qint64> exceptRow) const;

    void rowWritten(const sql::RowChange& change) override;

private:
    DupIndex(sql::Connection& conn, const QString& table, const QList<int>& langSlots);
    void Build();
    bool RowHash(const sql::RowChange& change, const std::vector<QVariant>* values, quint64& hash) const;

    sql::Connection& conn_;
    QString table_;
    QList<int> langSlots_;
    QString confirmSql_;
    // Rows by hash: open addressing, linear probing (a hash of 0 is a free slot, 1 a removed one).
    struct Slot {
        quint64 hash = 0;
        qint64 row = 0;
    };
    void Add(quint64 hash, qint64 row);
    void Remove(quint64 hash, qint64 row);
    void Grow();
    static quint64 Fold(quint64 h) { return h < 2 ? h + 2 : h; }
    std::vector<Slot> hashTable_ = std::vector<Slot>(1024);
    size_t used_ = 0;  // slots that are not free (rows and removed ones)
    qint64 dataVersion_ = 0;
    bool broken_ = false;  // a write it could not follow
};
