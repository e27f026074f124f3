#pragma once
// A dataset: declared fields, rows, a current row, and the edit states with
// their events, as the table objects and the grids expect them. Query reads
// its rows from SQLite and writes changes back; MemDataset keeps them in memory.

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/connection.h"
#include "platform/sql/errors.h"

namespace sql {

class Dataset;

// Erases the items at these places (ascending, no repeats) in one pass, telling
// `erased` each one before it goes.
template <class T, class Erased>
void eraseAtPlaces(std::vector<T>& items, const std::vector<int>& places, Erased&& erased) {
    if (places.empty()) return;
    size_t next = 0, kept = size_t(places.front());
    for (size_t i = kept; i < items.size(); ++i) {
        if (next < places.size() && size_t(places[next]) == i) {
            ++next;
            erased(items[i]);
            continue;
        }
        items[kept++] = std::move(items[i]);
    }
    items.resize(kept);
}

enum class DsState { Inactive, Browse, Edit, Insert };

struct Row {
    std::vector<QVariant> values;  // by field column (creation order), not display order
    quint64 serial = 0;            // identity within the dataset
};

// Whether two values would be stored alike (NULL only equals NULL; texts compare as texts).
bool sameStored(const QVariant& a, const QVariant& b);

class Field {
public:
    QString name;
    QString label;  // display label; the name when empty
    bool visible = true;
    int displayWidth = 0;
    int size = 0;
    bool readOnly = false;  // never written back; setValue refuses it
    bool key = false;
    int tag = 0;
    FieldType type = FieldType::Unknown;

    Dataset& dataset() const { return *ds_; }
    int index() const;           // position in the display order
    int column() const { return column_; }  // position in the row values
    QString displayLabel() const { return label.isEmpty() ? name : label; }
    // Change the label or the visibility and tell the views (headers follow without a reset).
    void setLabel(const QString& text);
    void setVisible(bool on);

    // The current row's value (the edit buffer while editing).
    QVariant value() const;
    void setValue(const QVariant& v);  // needs edit or insert state
    void clear() { setValue(QVariant()); }
    QVariant oldValue() const;  // the value when the edit began
    bool isNull() const;
    QString asString() const { return value().toString(); }
    qint64 asInteger() const { return value().toLongLong(); }
    bool asBoolean() const;

    // Converts a value to this field's type (text fields keep text, and so on).
    QVariant coerce(const QVariant& v) const;

private:
    friend class Dataset;
    Field(Dataset* ds, int column) : ds_(ds), column_(column) {}
    Dataset* ds_;
    int column_;
};

// What a view of the dataset is told. Nothing is told while controls are disabled;
// one reset follows the last enableControls().
class DatasetObserver {
public:
    virtual ~DatasetObserver() = default;
    virtual void datasetReset() {}
    virtual void rowInserted(int /*row*/) {}
    virtual void rowRemoved(int /*row*/) {}
    virtual void rowChanged(int /*row*/) {}
    virtual void rowMoved(int /*from*/, int /*to*/) {}
    // A field's label or visibility changed (display index).
    virtual void fieldChanged(int /*field*/) {}
    // A field moved in the display order.
    virtual void fieldMoved(int /*from*/, int /*to*/) {}
    virtual void currentRowChanged(int /*row*/) {}
    virtual void stateChanged(DsState /*state*/) {}
};

// The texts of a few fields, row after row, as UTF-8: how walks over many rows
// (copy, find, print, search) read them. A row reads as cell() shows it, each value as
// QVariant::toString() gives it; a storage that can reads the rows ahead in bulk
// and hands out the bytes it holds.
class CellTexts {
public:
    CellTexts(Dataset& ds, std::vector<int> fieldDisplayIndexes);
    virtual ~CellTexts();
    CellTexts(const CellTexts&) = delete;
    CellTexts& operator=(const CellTexts&) = delete;

    // Reads a display row; a row that is not there shows NULLs. A row that cannot be
    // read throws: a walk never takes it for an empty one.
    virtual void read(int row);
    // The text of the k-th field asked for, of the row read last, or nullopt for
    // NULL; valid until the next read.
    std::optional<std::string_view> text(size_t k) const {
        return null_[k] ? std::nullopt : std::optional<std::string_view>(texts_[k]);
    }

protected:
    void readCells(int row);  // through readCell()
    void setNull(size_t k) { null_[k] = 1; }
    void setText(size_t k, std::string_view t) {
        null_[k] = 0;
        texts_[k] = t;
    }
    void setValue(size_t k, const QVariant& v);  // as QVariant::toString() gives it
    Dataset& ds_;
    const std::vector<int> fields_;

private:
    std::vector<std::string_view> texts_;
    std::vector<char> null_;
    std::vector<std::string> made_;  // texts made from values
};

class Dataset {
public:
    using Handler = std::function<void(Dataset&)>;
    // A change scope around one post or delete (Query: a savepoint).
    class Change {
    public:
        virtual ~Change() = default;
        virtual void commit() = 0;
    };

    Dataset();
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    // ---- fields
    Field& addField(const QString& name, FieldType type = FieldType::String);
    void clearFields();
    int fieldCount() const { return int(order_.size()); }
    Field& field(int displayIndex) const { return *order_.at(displayIndex); }
    Field* findField(const QString& name) const;  // case-insensitive
    Field& fieldByName(const QString& name) const;  // throws "Field not found: <name>"
    void moveField(int from, int to);

    // ---- life
    virtual void open() = 0;
    virtual void close();
    bool active() const { return state_ != DsState::Inactive; }
    DsState state() const { return state_; }
    bool changing() const { return state_ == DsState::Edit || state_ == DsState::Insert; }  // a row being edited or inserted
    bool modified() const { return modified_; }

    // ---- rows and navigation (rows count from 0; the row being inserted counts)
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const { return cur_; }  // -1 when there is no row
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    // Moves that leave a row being changed post it first (or cancel it, when
    // nothing was changed). A post may put the row in a new sort place and so
    // shift the others; a move given by position goes to the row that stood at
    // that position before the post (next() and prior() to the row below and
    // above in the list as the user saw it), never to whatever the position
    // holds after it. Moving to the row being changed itself follows it to
    // where it lands.
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);
    // Posts as above, then makes the row with these key field values current
    // (a bookmark); false, and no move, when no row has them.
    bool moveToKey(const QVariantList& key);
    // The value shown in a cell; never throws (an unreadable row shows NULL) and never
    // waits for another program's lock (NoLockWait): a row it holds shows NULL meanwhile.
    QVariant cell(int row, int fieldDisplayIndex);
    // The same value for what reads rows to use them: a row that cannot be read throws.
    QVariant readCell(int row, int fieldDisplayIndex);
    // The display rows first to last are about to be shown: a storage that reads its rows
    // from a file reads those it does not hold in one go. Never throws, never waits for a lock.
    void readAhead(int first, int last);
    // Finds the first row whose field equals the value (exact), and makes it current.
    virtual bool locate(const QString& fieldName, const QVariant& value);
    // Finds the first row, in the dataset's order, whose field's text begins with
    // `prefix`, both in capitals (QString::toUpper), and makes it current; false, and
    // no move, when none does (an empty prefix and NULL texts match nothing).
    virtual bool locatePrefix(const QString& fieldName, const QString& prefix);
    // Makes a row current without posting or events (the row exists).
    void setCurrentQuiet(int row);
    // A reader of these fields' texts (display indexes) for a walk over many rows.
    virtual std::unique_ptr<CellTexts> cellTexts(std::vector<int> fieldDisplayIndexes);

    // ---- editing
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void remove();
    // Deletes these display rows (in any order; the row being inserted and rows that
    // are not there are left out) as one change. A row being changed is given up
    // first, as by remove(). Then, row after row in display order, `goOn` is asked
    // with the number of rows done (false stops it), the row becomes current without
    // a move and the before-delete and after-delete events run for it as for
    // remove(), while the rows still stand in the list. Once every row is deleted the
    // change ends and the rows leave the list in one pass; the row after the last one
    // deleted becomes current and the after-scroll event runs once. A stop by `goOn`
    // or an error takes the whole change back: the rows and the current row stay as
    // they were. Returns false when `goOn` stopped it.
    bool removeRows(const std::vector<int>& rows, const std::function<bool(qint64 done)>& goOn = {});
    virtual void refresh();
    void checkBrowseMode();  // posts a modified edit, cancels an unmodified one

    // ---- bookmarks: the key field values of the current row
    QVariantList bookmark() const;
    // The bookmark of any row (empty for the row being inserted or no row).
    QVariantList bookmarkAt(int row);
    bool gotoBookmark(const QVariantList& bm) { return moveToKey(bm); }

    // ---- events
    Handler beforeEdit, beforeInsert, beforePost, afterPost, afterCancel, beforeDelete, afterDelete, afterScroll;

    // ---- views
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }
    void addObserver(DatasetObserver* o);
    void removeObserver(DatasetObserver* o);
    // For code that changed a field's label or visibility member directly.
    void notifyFieldChanged(const Field& f);

protected:
    // Storage. The default keeps every row in memory.
    virtual int storedCount() const { return int(rows_.size()); }
    virtual const Row& storedRow(int i) { return rows_.at(size_t(i)); }
    virtual int storeInsert(int pos, Row row);     // returns where the row landed
    virtual int storeUpdate(int i, Row row);       // returns where the row is now
    virtual void storeRemove(int i);
    // Removes the stored rows at these places (ascending, no repeats) in one pass.
    virtual void storeRemoveRows(const std::vector<int>& rows);
    virtual void clearStore() { rows_.clear(); }
    virtual int findStored(quint64 serial);        // -1 when absent
    // The stored row as its storage holds it now (a query reads it again when another
    // writer may have changed it since): what a post puts the fields changed in it over.
    // Nothing when the row is no longer there.
    virtual std::optional<Row> rowAsStored(int i) { return storedRow(i); }
    virtual void setStoredValue(quint64 serial, int column, const QVariant& v);
    // The stored rows first to last (in range) are about to be read.
    virtual void storeReadAhead(int /*first*/, int /*last*/) {}
    // Told when the last enableControls() is about to refresh the views.
    virtual void controlsReenabled() {}

    // Change records, for a dataset that writes back (Query).
    virtual void recordInsert(const Row&) {}
    virtual void recordUpdate(const Row& /*before*/, const Row& /*after*/) {}
    virtual void recordDelete(const Row&) {}
    virtual int recordMark() const { return 0; }
    virtual void dropRecordsAfter(int /*mark*/) {}

    virtual std::unique_ptr<Change> beginChange() { return nullptr; }
    // The stored row with these key field values (a bookmark), or -1.
    virtual int findKey(const QVariantList& key);
    // Whether the stored rows can be read at all (a query whose connection has closed
    // cannot): cells then show empty and every command fails.
    virtual bool storeReadable() const { return true; }

    // Subclasses that load rows call these.
    void setActive();                  // browse state, first row current, views reset
    void resetTo(int row);             // after rows were reloaded
    quint64 newSerial() { return ++serial_; }
    int columnCount() const { return int(fields_.size()); }
    Field& addFieldAt(const QString& name, FieldType type);

    void notifyReset();
    void notifyInserted(int row);
    void notifyRemoved(int row);
    void notifyChanged(int row);
    void notifyMoved(int from, int to);
    void notifyFieldMoved(int from, int to);
    void notifyCurrent();
    void notifyState();
    void fire(const Handler& h) {
        if (h) h(*this);
    }

    std::vector<Row> rows_;

private:
    friend class Field;
    int storedIndex(int displayRow) const;  // -1 for the row being inserted
    void setCurrent(int row, bool scroll);
    // Posts or cancels a row being changed; returns where the display row `row`
    // of the list before that stands now (-1 when it is gone).
    int leaveRowFor(int row);
    // Where a row stands, found by what survives a post: its key, else its serial.
    struct RowRef {
        QVariantList key;
        quint64 serial = 0;
    };
    RowRef refOf(int storedRow);
    void land(int row);  // makes a row current after a move
    // After the change of a post failed and was rolled back: the dataset as before the post.
    void resumeFailedPost(DsState was, const Row& posted, const Row& before, int insertAt);
    void beginInsert(bool atEnd);
    void requireActive() const;

    std::vector<std::unique_ptr<Field>> fields_;  // by column
    std::vector<Field*> order_;                   // display order
    std::vector<DatasetObserver*> observers_;
    DsState state_ = DsState::Inactive;
    int cur_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    int insertPos_ = -1;       // display row of the row being inserted
    std::vector<QVariant> buffer_;  // edit buffer
    std::vector<QVariant> old_;     // values when the edit began
    quint64 editSerial_ = 0;
    bool modified_ = false;
    int disabled_ = 0;
    quint64 serial_ = 0;
};

// A dataset kept in memory only; posts and deletes write nothing anywhere.
class MemDataset : public Dataset {
public:
    void open() override;   // empty, with the declared fields
    void emptyTable();      // removes every row
};

}  // namespace sql
