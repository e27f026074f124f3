#pragma once
// A query over a large table that keeps only the ordered list of its rows' keys
// (with the value each row is sorted by) and reads the rows themselves by key,
// a page at a time, when they are looked at. It takes statements of the form
//   select * from <table> [where ...] [order by upper(<column>) | <column> [desc]]
// and keeps their order: the sort value compared bytewise (upper() folds ASCII
// only), NULL first, ties by ascending key in both directions. Other statements
// are read whole, as by Query.

#include <array>
#include <string>
#include <unordered_map>

#include "platform/sql/query.h"

namespace sql {

class KeysetQuery : public Query {
public:
    KeysetQuery(Connection* conn, const QString& keyField);
    ~KeysetQuery() override;

    // Whether the last open kept keys (true) or read every row (false).
    bool keyed() const { return keyed_; }
    // The row position of a key, or -1.
    int positionOfKey(qint64 key);

    bool locate(const QString& fieldName, const QVariant& value) override;
    // Kept by key: one statement finds the keys of the matching rows, the key list gives the first.
    bool locatePrefix(const QString& fieldName, const QString& prefix) override;
    void refresh() override;
    // Reads the rows a walk goes through ahead, in windows that grow as it goes on,
    // only the columns it reads; a window read before a write by another table
    // object is read again, as pages are.
    std::unique_ptr<CellTexts> cellTexts(std::vector<int> fieldDisplayIndexes) override;

    static constexpr int kPageSize = 64;

protected:
    void loadRows(Statement& st, const std::vector<int>& resultColumnOfField) override;
    int storedCount() const override;
    const Row& storedRow(int i) override;
    int storeInsert(int pos, Row row) override;
    int storeUpdate(int i, Row row) override;
    void storeRemove(int i) override;
    void storeRemoveRows(const std::vector<int>& rows) override;
    void clearStore() override;
    int findStored(quint64 serial) override;
    int findKey(const QVariantList& key) override;
    void setStoredValue(quint64 serial, int column, const QVariant& v) override;
    // Reads the rows not held as read yet, a page's worth per statement.
    void storeReadAhead(int first, int last) override;
    void controlsReenabled() override;
    void ownWritesApplied(quint64 writesBefore) override;

private:
    class WalkTexts;
    friend class WalkTexts;
    struct Entry {
        qint64 key;           // the row's key; for a row not yet written, minus its serial
        quint32 off = 0;      // sort value in arena_
        quint32 len = 0;      // kNull for NULL
        quint32 raw = kNoRaw; // the row as read, in rawArena_, when it was kept
    };
    static constexpr quint32 kNoRaw = 0xFFFFFFFFu;
    static constexpr quint32 kNull = 0xFFFFFFFFu;
    static constexpr quint64 kKeyedSerial = quint64(1) << 40;

    bool parse(const QString& sql);
    Entry makeEntry(qint64 key, const Row& row);
    Entry makeEntry(qint64 key, const QByteArray& sortBytes, bool isNull);
    bool less(const Entry& a, const Entry& b) const;
    int placeFor(const Entry& e) const;  // where e belongs among entries_
    void fetchPage(int i);
    // Reads the rows start to end - 1 (at most kPageSize) not held as read yet.
    void fetchRows(int start, int end);
    void checkCache();
    void repositionFrom(int i) { posValid_ = std::min(posValid_, i); }
    qint64 keyOf(const Row& row) const;
    quint64 serialFor(qint64 key) const { return key >= 0 ? quint64(key) + kKeyedSerial : quint64(-key); }

    QString keyField_;
    bool keyed_ = false;
    // What the statement says.
    QString table_, where_, sortColumn_;
    bool sortUpper_ = false, sortDesc_ = false, sortByKey_ = true;
    QString pageSql_;
    std::vector<int> pageColumnOfField_;
    int keyColumn_ = -1, sortFieldColumn_ = -1;

    std::vector<Entry> entries_;
    std::string arena_;
    bool orderStale_ = false;  // rows appended out of order while views were silent
    int posValid_ = 0;
    // Where each row was when last mapped, with its sort value to find it by once rows
    // before it came or went.
    struct Place {
        int pos;
        quint32 off, len;
    };
    std::unordered_map<qint64, Place> posByKey_;
    // Rows as read from the file, compact (UTF-8, as stored) until they are looked at.
    std::string rawArena_;
    void dropRaw();
    // Rows looked at lately, as values; dropped as a whole when there are too many.
    std::unordered_map<qint64, Row> cache_;
    // Rows posted here: kept until written (a row not yet written has a negative key).
    std::unordered_map<qint64, Row> pinned_;
    quint32 keepRaw(sqlite3_stmt* st);
    const Row& materialize(qint64 key, const char* raw);
    // A few rows turned into values lately (a caller uses one at a time).
    std::array<Row, 4> recent_;
    size_t nextRecent_ = 0;
    void forgetRow(qint64 key);
    std::vector<const Field*> byColumn_;  // the fields, by row column
    // The row returned last, while no row was added or dropped since.
    qint64 lastKey_ = 0;
    const Row* lastRow_ = nullptr;
    const Row& remember(qint64 key, const Row& row) {
        lastKey_ = key;
        lastRow_ = &row;
        return row;
    }
    quint64 cacheWrites_ = 0, cacheRollbacks_ = 0;
    qint64 cacheDataVersion_ = 0;
    Row empty_;
};

}  // namespace sql
