#pragma once
// A dataset over one SQL statement on a Connection. Placeholders ":Name" in the
// text are named parameters. open() fetches the rows; the changes posted to the
// rows are kept until applyUpdates() writes them to the table named after FROM.

#include <QHash>
#include <QStringList>
#include <unordered_map>

#include "platform/sql/dataset.h"

namespace sql {

class Query : public Dataset {
public:
    explicit Query(Connection* conn = nullptr);
    ~Query() override;

    void setConnection(Connection* conn);
    // The connection, or null when there is none or it has been closed since.
    Connection* connection() const { return conn_ && !connLife_.expired() ? conn_ : nullptr; }

    // Setting the text closes the query and finds its parameters anew (values are kept by name).
    void setSql(const QString& sql);
    const QString& sql() const { return sql_; }
    const QStringList& paramNames() const { return paramNames_; }
    bool hasParam(const QString& name) const;
    // Binds a parameter of the text by name (without the colon); throws when the text has none of that name.
    void setParam(const QString& name, const QVariant& value, FieldType type = FieldType::Unknown);
    void clearParams() { params_.clear(); }

    void open() override;
    void refresh() override;
    // Runs the text as a statement that returns no rows.
    void execSql();

    // Writes the posted and deleted rows to the table: INSERT of the fields that are
    // neither NULL nor read-only (an integer key left NULL is filled from the new row
    // id), UPDATE of the changed writable fields, DELETE; a row is found by the old
    // values of its key fields. An UPDATE or DELETE that touches no row is an error.
    void applyUpdates();
    int pendingUpdates() const { return int(pending_.size()); }
    void cancelUpdates() { pending_.clear(); }

    // The table that changes are written to: the first name after FROM.
    const QString& updateTable() const { return updateTable_; }

protected:
    // The connection; throws a database error when there is none or it has been closed.
    Connection& db() const;
    // Reads the result rows; a subclass may keep them another way.
    virtual void loadRows(Statement& st, const std::vector<int>& resultColumnOfField);
    void bindParams(Statement& st) const;
    void runQuery(bool keepPosition);
    // A value read from the file, in the field's type where it fits.
    static QVariant storedValue(const Field& f, QVariant v);
    // The fields by the column of a row that holds their values.
    std::vector<const Field*> fieldsByColumn() const;
    // After this dataset wrote its own changes; `writesBefore` is the table's write count before.
    virtual void ownWritesApplied(quint64 /*writesBefore*/) {}
    // Remembers what the rows were read from, so that an unchanged refresh runs nothing.
    void noteFetched();
    bool fetchedIsCurrent();

    void recordInsert(const Row& row) override;
    void recordUpdate(const Row& before, const Row& after) override;
    void recordDelete(const Row& row) override;
    int recordMark() const override { return int(nextSeq_); }
    void dropRecordsAfter(int mark) override;
    std::unique_ptr<Change> beginChange() override;
    // Read again by its key from the table when anything may have written it since the rows were read.
    std::optional<Row> rowAsStored(int i) override;
    bool storeReadable() const override { return !conn_ || !connLife_.expired(); }

private:
    struct Pending {
        enum Kind { Insert, Update, Delete } kind;
        Row before;
        Row after;
        quint64 seq;
    };
    void applyOne(const Pending& p, const QString& table);
    QString whereForRow(const Row& before, const QString& table, std::vector<QVariant>& binds) const;

    Connection* conn_ = nullptr;
    std::weak_ptr<const void> connLife_;
    QString sql_;
    QString updateTable_;
    std::unordered_map<QString, QString> writeSql_;  // write-back statements by their shape
    QStringList names_;                              // field names by column, for watchers
    QStringList paramNames_;
    QHash<QString, std::pair<QVariant, FieldType>> params_;  // by upper-case name
    std::vector<Pending> pending_;
    quint64 nextSeq_ = 0;

    QString fetchedSql_;
    QHash<QString, std::pair<QVariant, FieldType>> fetchedParams_;
    quint64 fetchedWrites_ = 0;
    quint64 fetchedRollbacks_ = 0;
    qint64 fetchedDataVersion_ = 0;
    bool fetched_ = false;
};

// The names of the ":Name" placeholders of a statement text, in order of first
// appearance, outside quotes and comments.
QStringList placeholderNames(const QString& sql);

}  // namespace sql
