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
#include <unordered_map>

#include "platform/sql/connection.h"

class DupIndex : public sql::TableWatcher {
public:
    // The index for `langSlots` of `table`, built now or found on the connection.
    static DupIndex& For(sql::Connection& conn, const QString& table, const QList<int>& langSlots);

    // Whether a row other than `exceptRow` (0: none) has these texts, one per slot.
    bool HasDuplicate(const QStringList& texts, qint64 exceptRow) const;

    void rowWritten(const sql::RowChange& change) override;

private:
    DupIndex(sql::Connection& conn, const QString& table, const QList<int>& langSlots);
    void Build();
    bool RowHash(const sql::RowChange& change, const std::vector<QVariant>* values, quint64& hash) const;

    sql::Connection& conn_;
    QString table_;
    QList<int> langSlots_;
    QString confirmSql_;
    std::unordered_multimap<quint64, qint64> rows_;
    qint64 dataVersion_ = 0;
    bool broken_ = false;  // a write it could not follow
};
