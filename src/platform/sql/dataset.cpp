/*
 * Keeps a table of rows in memory behind a current-row cursor, and lets views and code browse,
 * edit, insert and delete them. Field reads and writes go through the Dataset: while a row is
 * being edited or inserted its values live in buffer_, a copy kept apart from the stored rows, and
 * a post writes that copy into the store and records it. Fields keep their storage column in
 * column_ while order_ holds the display order, so moving a field never touches the rows. Each
 * change runs inside a Change from beginChange(); when that change fails, the store and the
 * records are put back as they were. Observers hear of every move through the notify methods
 * unless controls are disabled.
 */
#include "platform/sql/dataset.h"

#include <algorithm>

namespace sql {

namespace {
// Values are the same when both are null or invalid, or when both are integer-like and equal as
// 64-bit numbers, so Int 1 and Bool true match. Otherwise they are compared as bytes when either
// is a byte array, and as text in every other case.
bool sameValue(const QVariant& a, const QVariant& b) {
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn) return an && bn;
    const auto numeric = [](const QVariant& v) {
        switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
            case QMetaType::Bool: return true;
            default: return false;
        }
    };
    if (numeric(a) && numeric(b)) return a.toLongLong() == b.toLongLong();
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    return a.toString() == b.toString();
}
}  // namespace

// ---------------------------------------------------------------- Field

int Field::index() const {
    // Gives the field's place in display order by a linear search. If the field is not in order_,
    // the result is fieldCount().
    const auto& order = ds_->order_;
    return int(std::find(order.begin(), order.end(), this) - order.begin());
}

// In edit or insert state this reads the change buffer, whatever the current row is. Otherwise it
// reads the stored row under the cursor, and a column past the end of a short row reads as
// invalid.
QVariant Field::value() const {
    const Dataset& d = *ds_;
    if (d.state_ == DsState::Edit || d.state_ == DsState::Insert) return d.buffer_.at(size_t(column_));
    if (d.cur_ < 0 || d.state_ == DsState::Inactive) return QVariant();
    const Row& r = ds_->storedRow(d.cur_);
    return size_t(column_) < r.values.size() ? r.values[size_t(column_)] : QVariant();
}

// Checks read-only first, then the state. coerce() may throw before the buffer is touched, and
// buffer_.at throws when the column lies past the buffer.
void Field::setValue(const QVariant& v) {
    Dataset& d = *ds_;
    // A read-only field is never written back: a value put there would show what the file does not hold.
    if (readOnly) throw DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(name));
    if (d.state_ != DsState::Edit && d.state_ != DsState::Insert)
        throw DatabaseError(QStringLiteral("Not in edit or insert mode"));
    d.buffer_.at(size_t(column_)) = coerce(v);
    d.modified_ = true;
    d.notifyChanged(d.cur_);
}

// In edit state this gives the value as it was when the edit began, or as the row stood when
// post() merged it. An inserted row has no old value.
QVariant Field::oldValue() const {
    const Dataset& d = *ds_;
    if (d.state_ == DsState::Edit) return d.old_.at(size_t(column_));
    if (d.state_ == DsState::Insert) return QVariant();
    return value();
}

void Field::setLabel(const QString& text) {
    if (label == text) return;
    label = text;
    ds_->notifyFieldChanged(*this);
}

void Field::setVisible(bool on) {
    if (visible == on) return;
    visible = on;
    ds_->notifyFieldChanged(*this);
}

bool Field::isNull() const {
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}

// Text counts as true when it is "true" in any case, or when it trims to a nonzero integer. For
// example, " 2 " is true, while "yes" fails to parse, counts as 0, and is false.
bool Field::asBoolean() const {
    const QVariant v = value();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s.toLongLong() != 0;
    }
    return v.toBool();
}

// Null or invalid input stays invalid for every type. An Integer field trims text before parsing,
// so " 42 " becomes 42, while "4x" throws.
QVariant Field::coerce(const QVariant& v) const {
    if (!v.isValid() || v.isNull()) return QVariant();
    switch (type) {
        case FieldType::String:
        case FieldType::WideString:
        case FieldType::Memo: return v.typeId() == QMetaType::QString ? v : QVariant(v.toString());
        case FieldType::Integer: {
            bool ok = true;
            const qint64 n = v.typeId() == QMetaType::QString ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
            if (!ok) throw DatabaseError(QStringLiteral("\"%1\" is not a valid integer value").arg(v.toString()));
            return QVariant(n);
        }
        case FieldType::Boolean: return QVariant(v.toBool());
        case FieldType::Float: return QVariant(v.toDouble());
        case FieldType::Blob: return QVariant(v.toByteArray());
        case FieldType::Unknown: return v;
    }
    return v;
}

// Unlike sameValue, this does not widen numbers. Byte arrays and text are compared as such, and
// any other pair is compared with QVariant equality. post() uses it to tell which fields the edit
// actually changed.
bool sameStored(const QVariant& a, const QVariant& b) {
    const auto isNull = [](const QVariant& v) { return !v.isValid() || v.isNull(); };
    if (isNull(a) || isNull(b)) return isNull(a) && isNull(b);
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) return a.toString() == b.toString();
    return a == b;
}

// ---------------------------------------------------------------- Dataset

Dataset::Dataset() = default;
Dataset::~Dataset() = default;

Field& Dataset::addFieldAt(const QString& name, FieldType type) {
    // The new field's column is its place in fields_, the storage order. buffer_ and old_ grow
    // with it so that every column has a slot.
    auto f = std::unique_ptr<Field>(new Field(this, int(fields_.size())));
    f->name = name;
    f->type = type;
    Field* raw = f.get();
    fields_.push_back(std::move(f));
    order_.push_back(raw);
    buffer_.resize(fields_.size());
    old_.resize(fields_.size());
    return *raw;
}

Field& Dataset::addField(const QString& name, FieldType type) {
    // Fields can only be added while the dataset is closed, because open rows and buffers are
    // sized to the field list.
    if (active()) throw DatabaseError(QStringLiteral("Cannot add field %1 to an open dataset").arg(name));
    return addFieldAt(name, type);
}

void Dataset::clearFields() {
    if (active()) throw DatabaseError(QStringLiteral("Cannot clear the fields of an open dataset"));
    order_.clear();
    fields_.clear();
    buffer_.clear();
    old_.clear();
}

Field* Dataset::findField(const QString& name) const {
    // The name is matched case-insensitively, and the first match in display order wins.
    for (Field* f : order_)
        if (f->name.compare(name, Qt::CaseInsensitive) == 0) return f;
    return nullptr;
}

Field& Dataset::fieldByName(const QString& name) const {
    Field* f = findField(name);
    if (!f) throw DatabaseError(QStringLiteral("Field not found: \"%1\"").arg(name));
    return *f;
}

void Dataset::moveField(int from, int to) {
    // Bad or equal positions are ignored without notice. Only the display order changes; the
    // column indexes and stored rows stay as they are.
    if (from < 0 || from >= fieldCount() || to < 0 || to >= fieldCount() || from == to) return;
    Field* f = order_[size_t(from)];
    order_.erase(order_.begin() + from);
    order_.insert(order_.begin() + to, f);
    notifyFieldMoved(from, to);
}

void Dataset::requireActive() const {
    if (!active()) throw DatabaseError(QStringLiteral("Operation cannot be performed on an inactive dataset"));
    if (!storeReadable()) throw DatabaseError(closedDatabaseMessage());
}

// Clears the store and resets the cursor flags. Observers get a reset but no state notice.
void Dataset::close() {
    state_ = DsState::Inactive;
    clearStore();
    cur_ = -1;
    insertPos_ = -1;
    modified_ = false;
    eof_ = bof_ = true;
    notifyReset();
}

// Puts the cursor on the first row, or on -1 when the store is empty, and fires afterScroll for
// that row.
void Dataset::setActive() {
    state_ = DsState::Browse;
    insertPos_ = -1;
    modified_ = false;
    const int n = storedCount();
    cur_ = n > 0 ? 0 : -1;
    bof_ = true;
    eof_ = n == 0;
    notifyReset();
    notifyState();
    fire(afterScroll);
}

// Clamps into the stored rows: with 3 rows, resetTo(7) lands on row 2. An empty store gives -1.
void Dataset::resetTo(int row) {
    const int n = storedCount();
    cur_ = n == 0 ? -1 : std::clamp(row, 0, n - 1);
    bof_ = cur_ <= 0;
    eof_ = n == 0;
    notifyReset();
}

// While inserting, the row being typed counts as one extra row.
int Dataset::recordCount() const {
    if (state_ == DsState::Inactive) return 0;
    return storedCount() + (state_ == DsState::Insert ? 1 : 0);
}

// Maps a view row to its stored index while an insert is shown. With insertPos_ = 2, row 2 gives
// -1 (the new row), row 3 gives 2 and row 1 gives 1.
int Dataset::storedIndex(int row) const {
    if (state_ == DsState::Insert) {
        if (row == insertPos_) return -1;
        return row > insertPos_ ? row - 1 : row;
    }
    return row;
}

// Observers hear of the current row only when it really changes, but afterScroll fires whenever
// scroll is asked for, even without a move.
void Dataset::setCurrent(int row, bool scroll) {
    const bool moved = row != cur_;
    cur_ = row;
    if (moved) notifyCurrent();
    if (scroll) fire(afterScroll);
}

// Moves without afterScroll, clamped the same way as resetTo but counting the insert row.
void Dataset::setCurrentQuiet(int row) {
    const int n = recordCount();
    cur_ = n == 0 ? -1 : std::clamp(row, 0, n - 1);
    bof_ = cur_ <= 0;
    eof_ = n == 0;
    notifyCurrent();
}

// checkBrowseMode posts or cancels a pending change first, so the count is taken after that.
void Dataset::first() {
    requireActive();
    checkBrowseMode();
    const int n = recordCount();
    bof_ = true;
    eof_ = n == 0;
    setCurrent(n ? 0 : -1, true);
}

// On an empty dataset n - 1 is -1, so the cursor goes to -1 with both bof and eof set.
void Dataset::last() {
    requireActive();
    checkBrowseMode();
    const int n = recordCount();
    eof_ = true;
    bof_ = n == 0;
    setCurrent(n - 1, true);
}

void Dataset::next() {
    requireActive();
    // leaveRowFor ends a pending change and finds the target again, because a post may move rows
    // and a cancelled insert removes one. The result is clamped to the count as it is after that.
    if (cur_ + 1 < recordCount()) {
        land(std::clamp(leaveRowFor(cur_ + 1), 0, recordCount() - 1));
    } else {
        checkBrowseMode();
        eof_ = true;
    }
}

void Dataset::prior() {
    requireActive();
    if (cur_ > 0) {
        land(std::clamp(leaveRowFor(cur_ - 1), 0, recordCount() - 1));
    } else {
        checkBrowseMode();
        bof_ = true;
    }
}

// The count is read again after leaveRowFor, because cancelling an empty insert can shrink it,
// even to zero.
void Dataset::moveTo(int row) {
    requireActive();
    if (recordCount() == 0) return;
    row = leaveRowFor(std::clamp(row, 0, recordCount() - 1));
    const int n = recordCount();
    if (n == 0) return;
    land(std::clamp(row, 0, n - 1));
}

// Returns false without moving when the key is empty, the dataset is closed, or no row matches. A
// pending change is still ended first.
bool Dataset::moveToKey(const QVariantList& key) {
    if (key.isEmpty() || !active()) return false;
    checkBrowseMode();
    const int at = findKey(key);
    if (at < 0) return false;
    land(at);
    return true;
}

void Dataset::land(int row) {
    bof_ = eof_ = false;
    setCurrent(row, true);
}

// Takes a reference to the target row before the post, then looks for it afterwards by key or by
// serial, because a post can move stored rows.
int Dataset::leaveRowFor(int row) {
    if (state_ != DsState::Edit && state_ != DsState::Insert) return row;
    if (row == cur_) {
        // The row being changed itself: wherever the post puts it.
        checkBrowseMode();
        return cur_;
    }
    const RowRef target = refOf(storedIndex(row));
    checkBrowseMode();
    int at = target.key.isEmpty() ? -1 : findKey(target.key);
    if (at < 0) at = findStored(target.serial);
    return at >= 0 ? at : row;  // gone meanwhile: by position, as before
}

// Key values are taken in storage order, the same order findKey compares. If any key column is
// null or missing, the key is emptied and only the serial identifies the row.
Dataset::RowRef Dataset::refOf(int storedRow) {
    const Row& r = this->storedRow(storedRow);
    RowRef ref;
    ref.serial = r.serial;
    for (const auto& f : fields_) {
        if (!f->key) continue;
        const size_t col = size_t(f->column_);
        if (col >= r.values.size() || !r.values[col].isValid() || r.values[col].isNull()) {
            ref.key.clear();  // not written yet: known by its serial only
            break;
        }
        ref.key << r.values[col];
    }
    return ref;
}

// While it runs, a locked file makes the read give up at once rather than wait. Any failure shows
// as an empty cell instead of reaching the view.
QVariant Dataset::cell(int row, int fieldDisplayIndex) {
    const NoLockWait drawing;
    try {
        return readCell(row, fieldDisplayIndex);
    } catch (...) {
        return QVariant();
    }
}

// The row being inserted or edited shows its buffer, so typed values appear before the post. Rows
// outside the store read as invalid.
QVariant Dataset::readCell(int row, int fieldDisplayIndex) {
    if (fieldDisplayIndex < 0 || fieldDisplayIndex >= fieldCount() || state_ == DsState::Inactive) return QVariant();
    if (!storeReadable()) throw DatabaseError(closedDatabaseMessage());
    const size_t col = size_t(order_[size_t(fieldDisplayIndex)]->column_);
    if ((state_ == DsState::Insert && row == insertPos_) || (state_ == DsState::Edit && row == cur_))
        return buffer_.at(col);
    const int si = storedIndex(row);
    if (si < 0 || si >= storedCount()) return QVariant();
    const Row& r = storedRow(si);
    return col < r.values.size() ? r.values[col] : QVariant();
}

// Turns view rows into stored rows, stepping inward past the insert row at either end. With
// insertPos_ = 5 and first = 5, the range starts at storedIndex(6) = 5.
void Dataset::readAhead(int first, int last) {
    if (state_ == DsState::Inactive || !storeReadable()) return;
    first = std::max(0, storedIndex(first) < 0 ? storedIndex(first + 1) : storedIndex(first));
    last = std::min(storedCount() - 1, storedIndex(last) < 0 ? storedIndex(last - 1) : storedIndex(last));
    if (first > last) return;
    const NoLockWait drawing;
    try {
        storeReadAhead(first, last);
    } catch (...) {
        // The rows are read one by one as they are shown, each failing softly.
    }
}

std::unique_ptr<CellTexts> Dataset::cellTexts(std::vector<int> fieldDisplayIndexes) {
    return std::make_unique<CellTexts>(*this, std::move(fieldDisplayIndexes));
}

// ---------------------------------------------------------------- CellTexts

CellTexts::CellTexts(Dataset& ds, std::vector<int> fields)
    : ds_(ds), fields_(std::move(fields)), texts_(fields_.size()), null_(fields_.size(), 1), made_(fields_.size()) {}

CellTexts::~CellTexts() = default;

// Unlike Dataset::cell, a read error is not caught here and reaches the caller.
void CellTexts::read(int row) {
    readCells(row);
}

void CellTexts::readCells(int row) {
    for (size_t k = 0; k < fields_.size(); ++k) setValue(k, ds_.readCell(row, fields_[k]));
}

// Text is converted to UTF-8 and kept in made_[k] for that field, then handed to setText from
// there. The next read of the field replaces it.
void CellTexts::setValue(size_t k, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        setNull(k);
        return;
    }
    const QByteArray b = v.toString().toUtf8();
    made_[k].assign(b.constData(), size_t(b.size()));
    setText(k, made_[k]);
}

// Scans only the stored rows, after any pending change has ended, and lands on the first one whose
// value matches by sameValue.
bool Dataset::locate(const QString& fieldName, const QVariant& value) {
    requireActive();
    checkBrowseMode();
    const size_t col = size_t(fieldByName(fieldName).column_);
    const int n = storedCount();
    for (int i = 0; i < n; ++i) {
        const Row& r = storedRow(i);
        if (col < r.values.size() && sameValue(r.values[col], value)) {
            bof_ = eof_ = false;
            setCurrent(i, true);
            return true;
        }
    }
    return false;
}

// Matching ignores case by comparing upper-cased text, and null values never match. An unknown
// field still throws before the empty-prefix check returns false.
bool Dataset::locatePrefix(const QString& fieldName, const QString& prefix) {
    requireActive();
    checkBrowseMode();
    const size_t col = size_t(fieldByName(fieldName).column_);
    if (prefix.isEmpty()) return false;
    const QString wanted = prefix.toUpper();
    const int n = storedCount();
    for (int i = 0; i < n; ++i) {
        const Row& r = storedRow(i);
        if (col >= r.values.size()) continue;
        const QVariant& v = r.values[col];
        if (!v.isValid() || v.isNull() || !v.toString().toUpper().startsWith(wanted)) continue;
        bof_ = eof_ = false;
        setCurrent(i, true);
        return true;
    }
    return false;
}

// Calling it while already changing does nothing. On an empty store it appends a new row instead.
void Dataset::edit() {
    requireActive();
    if (changing()) return;
    if (storedCount() == 0) {
        append();
        return;
    }
    fire(beforeEdit);
    // The buffer is resized because stored rows may be shorter than the field list. old_ keeps a
    // snapshot that post() compares against.
    const Row& r = storedRow(cur_);
    buffer_ = r.values;
    buffer_.resize(fields_.size());
    old_ = buffer_;
    editSerial_ = r.serial;
    modified_ = false;
    state_ = DsState::Edit;
    notifyState();
}

void Dataset::insert() { beginInsert(false); }

void Dataset::append() { beginInsert(true); }

// An append goes after the last stored row; an insert goes at the current row, or at 0 when there
// is none.
void Dataset::beginInsert(bool atEnd) {
    requireActive();
    checkBrowseMode();
    fire(beforeInsert);
    const int pos = atEnd ? storedCount() : std::max(cur_, 0);
    buffer_.assign(fields_.size(), QVariant());
    old_ = buffer_;
    modified_ = false;
    insertPos_ = pos;
    state_ = DsState::Insert;
    notifyInserted(pos);
    bof_ = eof_ = false;
    // Setting the cursor to -2, which is never a real row, makes setCurrent see a move even when
    // pos equals the old cursor.
    cur_ = -2;  // so that setCurrent reports the move
    setCurrent(pos, true);
    notifyState();
}

void Dataset::post() {
    requireActive();
    if (state_ != DsState::Edit && state_ != DsState::Insert)
        throw DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    // The change may be null, and every commit below checks for that.
    std::unique_ptr<Change> change = beginChange();
    Row before;
    if (state_ == DsState::Edit) {
        // The fields changed in this edit, over the row as it stands now: what another window
        // stored in the other fields since the edit began stays, and the before-post work
        // (keys made from the texts, checks) sees the row as it will be stored.
        if (std::optional<Row> stored = rowAsStored(cur_)) {
            before = std::move(*stored);
            std::vector<QVariant> now = before.values;
            now.resize(fields_.size());
            // Only the columns the edit really changed override the stored row. For example, with
            // old {A,B}, buffer {A,X} and the row now {C,B}, the row is stored as {C,X}.
            for (size_t c = 0; c < buffer_.size(); ++c)
                if (!sameStored(old_[c], buffer_[c])) now[c] = buffer_[c];
            old_ = before.values;
            old_.resize(fields_.size());
            buffer_ = std::move(now);
            notifyChanged(cur_);
        } else {
            before = storedRow(cur_);  // no longer there: its write fails as it should
        }
    }
    fire(beforePost);
    if (state_ != DsState::Edit && state_ != DsState::Insert) {
        // Cancelled from inside the before-post handler: nothing to store.
        if (change) change->commit();
        return;
    }
    // The record mark lets a failure drop just the records made by this post.
    const int mark = recordMark();
    const DsState was = state_;
    const int insertAt = insertPos_;
    Row row{buffer_, 0};
    int pos;
    if (was == DsState::Insert) {
        row.serial = newSerial();
        // The state goes to Browse before the store call, so storedIndex and recordCount no longer
        // count the insert row. The store may also place the row somewhere other than insertAt.
        state_ = DsState::Browse;
        insertPos_ = -1;
        pos = storeInsert(insertAt, row);
        recordInsert(row);
        if (pos != insertAt) notifyMoved(insertAt, pos);
        notifyChanged(pos);
    } else {
        const int at = cur_;
        row.serial = before.serial;
        state_ = DsState::Browse;
        pos = storeUpdate(at, row);
        recordUpdate(before, row);
        if (pos != at) notifyMoved(at, pos);
        notifyChanged(pos);
    }
    modified_ = false;
    cur_ = pos;
    notifyCurrent();
    notifyState();
    try {
        fire(afterPost);
        if (change) change->commit();
    } catch (...) {
        // The file is as it was (the change is rolled back first), and so is the
        // dataset: the row goes back to the change under way, with what was
        // typed, to be posted again or cancelled.
        change.reset();
        dropRecordsAfter(mark);
        resumeFailedPost(was, row, before, insertAt);
        throw;
    }
}

// Finds the posted row by its serial. For an insert it removes that row and shows the insert row
// again at its old place; for an edit it writes back the row as it was before. Either way the
// typed values return to the buffer, marked as modified.
void Dataset::resumeFailedPost(DsState was, const Row& posted, const Row& before, int insertAt) {
    const int at = findStored(posted.serial);
    if (was == DsState::Insert) {
        if (at >= 0) {
            storeRemove(at);
            notifyRemoved(at);
        }
        insertPos_ = std::clamp(insertAt, 0, storedCount());
        cur_ = insertPos_;
        state_ = DsState::Insert;
        notifyInserted(insertPos_);
    } else {
        if (at < 0) return;  // the row is gone: nothing to go back to
        cur_ = storeUpdate(at, before);
        if (cur_ != at) notifyMoved(at, cur_);
        editSerial_ = before.serial;
        state_ = DsState::Edit;
    }
    buffer_ = posted.values;
    buffer_.resize(fields_.size());
    modified_ = true;
    bof_ = eof_ = false;
    notifyChanged(cur_);
    notifyCurrent();
    notifyState();
}

// For an insert the new row goes away, and the cursor takes the same place clamped to the rows
// that remain. An edit just leaves its buffer, and the row is repainted from the stored values.
void Dataset::cancel() {
    if (state_ == DsState::Insert) {
        const int p = insertPos_;
        state_ = DsState::Browse;
        insertPos_ = -1;
        modified_ = false;
        const int n = storedCount();
        const int back = n ? std::min(p, n - 1) : -1;
        cur_ = back;
        notifyRemoved(p);
        // A view that follows the removal to a neighbouring row moves the dataset there
        // (its after-scroll step runs for that row): it comes back, and the step runs again.
        const bool moved = cur_ != back;
        cur_ = back;
        eof_ = n == 0;
        notifyCurrent();
        notifyState();
        fire(afterCancel);
        if (moved) fire(afterScroll);
    } else if (state_ == DsState::Edit) {
        state_ = DsState::Browse;
        modified_ = false;
        notifyChanged(cur_);
        notifyState();
        fire(afterCancel);
    }
}

// Removing while inserting only drops the unposted row. A pending edit is cancelled, and then the
// stored row is deleted.
void Dataset::remove() {
    requireActive();
    if (state_ == DsState::Insert) {
        cancel();
        return;
    }
    if (state_ == DsState::Edit) cancel();
    if (storedCount() == 0) throw DatabaseError(QStringLiteral("Cannot delete from an empty dataset"));
    std::unique_ptr<Change> change = beginChange();
    fire(beforeDelete);
    const int mark = recordMark();
    const int at = cur_;
    const Row before = storedRow(at);
    storeRemove(at);
    recordDelete(before);
    notifyRemoved(at);
    const int n = storedCount();
    cur_ = n ? std::min(at, n - 1) : -1;
    eof_ = n == 0;
    notifyCurrent();
    // If afterDelete or the commit throws, the records are dropped and the row is put back in its
    // old place before the error goes on.
    try {
        fire(afterDelete);
        if (change) change->commit();
    } catch (...) {
        dropRecordsAfter(mark);
        cur_ = storeInsert(at, before);
        notifyInserted(cur_);
        notifyCurrent();
        throw;
    }
    fire(afterScroll);
}

// goOn is called before each row with the number done so far; returning false takes everything
// back and makes the call return false. Rows are recorded one by one, but they leave the store
// only after the commit succeeds.
bool Dataset::removeRows(const std::vector<int>& rows, const std::function<bool(qint64 done)>& goOn) {
    requireActive();
    // Stored places, taken before a row being inserted goes (the rows after it move up).
    std::vector<int> stored;
    stored.reserve(rows.size());
    const int count = recordCount();
    for (int r : rows)
        if (r >= 0 && r < count)
            if (const int s = storedIndex(r); s >= 0) stored.push_back(s);
    std::sort(stored.begin(), stored.end());
    stored.erase(std::unique(stored.begin(), stored.end()), stored.end());
    if (changing()) cancel();
    if (stored.empty()) return true;

    const int was = cur_;
    std::unique_ptr<Change> change = beginChange();
    const int mark = recordMark();
    const auto takeBack = [&] {
        change.reset();
        dropRecordsAfter(mark);
        cur_ = was;
    };
    try {
        for (size_t i = 0; i < stored.size(); ++i) {
            if (goOn && !goOn(qint64(i))) {
                takeBack();
                return false;
            }
            cur_ = stored[i];
            fire(beforeDelete);
            recordDelete(storedRow(cur_));
            fire(afterDelete);
        }
        if (change) change->commit();
    } catch (...) {
        takeBack();
        throw;
    }
    storeRemoveRows(stored);
    notifyReset();
    const int n = storedCount();
    // The cursor goes to the new place of the row that followed the last deleted one. For example,
    // deleting stored rows {1,2} out of 6 gives min(2 - 2 + 1, 3) = 1.
    cur_ = n ? std::min(stored.back() - int(stored.size()) + 1, n - 1) : -1;
    bof_ = cur_ <= 0;
    eof_ = n == 0;
    notifyCurrent();
    fire(afterScroll);
    return true;
}

void Dataset::refresh() {}

// A modified change is posted, and a post can throw; an unmodified one is cancelled.
void Dataset::checkBrowseMode() {
    if (changing()) {
        if (modified_)
            post();
        else
            cancel();
    }
}

// The current values of the key fields come from the buffer while editing. Without key fields, the
// bookmark is the row's serial followed by true.
QVariantList Dataset::bookmark() const {
    QVariantList bm;
    if (cur_ < 0 || state_ == DsState::Inactive) return bm;
    for (const auto& f : fields_)
        if (f->key) bm << f->value();
    if (bm.isEmpty()) bm << QVariant(qint64(const_cast<Dataset*>(this)->storedRow(storedIndex(cur_)).serial)) << true;
    return bm;
}

// The insert row, rows out of range and read failures all give an empty bookmark.
QVariantList Dataset::bookmarkAt(int row) {
    QVariantList bm;
    if (row < 0 || row >= recordCount() || !storeReadable()) return bm;
    const int si = storedIndex(row);
    if (si < 0) return bm;
    if (row == cur_) return bookmark();
    try {
        const Row& r = storedRow(si);
        for (const auto& f : fields_)
            if (f->key) bm << (size_t(f->column_) < r.values.size() ? r.values[size_t(f->column_)] : QVariant());
        if (bm.isEmpty()) bm << QVariant(qint64(r.serial)) << true;
    } catch (...) {
        bm.clear();
    }
    return bm;
}

// Without key fields the first element is read as a serial. Otherwise the sizes must match and the
// rows are scanned in order, comparing each key column by sameValue.
int Dataset::findKey(const QVariantList& bm) {
    std::vector<size_t> keys;
    for (const auto& f : fields_)
        if (f->key) keys.push_back(size_t(f->column_));
    if (keys.empty()) return bm.isEmpty() ? -1 : findStored(quint64(bm.value(0).toLongLong()));
    if (size_t(bm.size()) != keys.size()) return -1;
    const int n = storedCount();
    for (int i = 0; i < n; ++i) {
        const Row& r = storedRow(i);
        bool match = true;
        for (size_t k = 0; k < keys.size() && match; ++k)
            match = keys[k] < r.values.size() && sameValue(r.values[keys[k]], bm[int(k)]);
        if (match) return i;
    }
    return -1;
}

// ---- default storage

int Dataset::storeInsert(int pos, Row row) {
    // The default storage keeps every row where it is put, so insert and update return the place
    // they were given.
    pos = std::clamp(pos, 0, int(rows_.size()));
    rows_.insert(rows_.begin() + pos, std::move(row));
    return pos;
}

int Dataset::storeUpdate(int i, Row row) {
    rows_.at(size_t(i)) = std::move(row);
    return i;
}

void Dataset::storeRemove(int i) { rows_.erase(rows_.begin() + i); }

// The places come already sorted and free of duplicates from removeRows.
void Dataset::storeRemoveRows(const std::vector<int>& rows) {
    eraseAtPlaces(rows_, rows, [](const Row&) {});
}

// Tries the current row first as a shortcut, then scans all stored rows.
int Dataset::findStored(quint64 serial) {
    if (cur_ >= 0 && cur_ < storedCount() && storedRow(cur_).serial == serial) return cur_;
    const int n = storedCount();
    for (int i = 0; i < n; ++i)
        if (storedRow(i).serial == serial) return i;
    return -1;
}

// A row too short for the column is lengthened first. The cursor follows the row if the store
// moves it.
void Dataset::setStoredValue(quint64 serial, int column, const QVariant& v) {
    const int at = findStored(serial);
    if (at < 0) return;
    Row r = storedRow(at);
    if (size_t(column) >= r.values.size()) r.values.resize(size_t(column) + 1);
    r.values[size_t(column)] = v;
    const int now = storeUpdate(at, std::move(r));
    if (now != at) notifyMoved(at, now);
    notifyChanged(now);
    if (cur_ == at) cur_ = now;
}

// ---- views

void Dataset::disableControls() { ++disabled_; }

// Calls nest: only the last enable does anything, and it then sends a full reset, current row and
// state in place of the notices that were dropped.
void Dataset::enableControls() {
    if (disabled_ > 0 && --disabled_ == 0) {
        controlsReenabled();
        notifyReset();
        notifyCurrent();
        notifyState();
    }
}

void Dataset::addObserver(DatasetObserver* o) {
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void Dataset::removeObserver(DatasetObserver* o) { std::erase(observers_, o); }

// The observer list is copied, so an observer may add or remove observers during its call. Nothing
// is sent while controls are disabled.
#define GSV_NOTIFY(call)                                          \
    do {                                                          \
        if (disabled_ > 0) return;                                \
        const auto copy = observers_;                             \
        for (DatasetObserver* o : copy) o->call;                  \
    } while (0)

void Dataset::notifyReset() { GSV_NOTIFY(datasetReset()); }
void Dataset::notifyInserted(int row) { GSV_NOTIFY(rowInserted(row)); }
void Dataset::notifyRemoved(int row) { GSV_NOTIFY(rowRemoved(row)); }
void Dataset::notifyChanged(int row) { GSV_NOTIFY(rowChanged(row)); }
void Dataset::notifyMoved(int from, int to) { GSV_NOTIFY(rowMoved(from, to)); }
void Dataset::notifyFieldMoved(int from, int to) { GSV_NOTIFY(fieldMoved(from, to)); }
void Dataset::notifyFieldChanged(const Field& f) { GSV_NOTIFY(fieldChanged(f.index())); }
void Dataset::notifyCurrent() { GSV_NOTIFY(currentRowChanged(cur_)); }
void Dataset::notifyState() { GSV_NOTIFY(stateChanged(state_)); }

#undef GSV_NOTIFY

// ---------------------------------------------------------------- MemDataset

void MemDataset::open() {
    clearStore();
    setActive();
}

// A pending change is cancelled before the rows go, and the cursor is reset only when the dataset
// is open.
void MemDataset::emptyTable() {
    if (changing()) cancel();
    clearStore();
    if (active()) resetTo(0);
}

}  // namespace sql
