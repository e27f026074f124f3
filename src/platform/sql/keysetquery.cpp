#include "platform/sql/keysetquery.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstring>

namespace sql {

namespace {
bool isNullValue(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

void asciiUpper(QByteArray& b) {
    for (char& c : b)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
}

constexpr qint64 kUnwritten = std::numeric_limits<qint64>::max();
constexpr size_t kCacheLimit = 4096;           // rows kept as values
constexpr size_t kRawLimit = size_t(64) << 20;  // bytes of rows kept as read
// A search keeps rows up to half of that, leaving room for the pages read later.
constexpr size_t kRawSearchLimit = kRawLimit / 2;

// A value kept as read: a type byte, then 8 bytes of number or a 4-byte length
// and the text or blob.
enum : char { kNullValue, kIntValue, kFloatValue, kTextValue, kBlobValue };

void appendRawValue(std::string& b, sqlite3_stmt* st, int col) {
    switch (sqlite3_column_type(st, col)) {
        case SQLITE_NULL:
            b.push_back(kNullValue);
            break;
        case SQLITE_INTEGER: {
            const qint64 v = sqlite3_column_int64(st, col);
            b.push_back(kIntValue);
            b.append(reinterpret_cast<const char*>(&v), sizeof v);
            break;
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(st, col);
            b.push_back(kFloatValue);
            b.append(reinterpret_cast<const char*>(&v), sizeof v);
            break;
        }
        default: {
            const bool blob = sqlite3_column_type(st, col) == SQLITE_BLOB;
            const char* p = blob ? static_cast<const char*>(sqlite3_column_blob(st, col))
                                 : reinterpret_cast<const char*>(sqlite3_column_text(st, col));
            const quint32 n = quint32(sqlite3_column_bytes(st, col));
            b.push_back(blob ? kBlobValue : kTextValue);
            b.append(reinterpret_cast<const char*>(&n), sizeof n);
            b.append(p, n);
        }
    }
}

struct RawValue {
    char type = kNullValue;
    const char* p = nullptr;  // the number's or the text's bytes
    quint32 n = 0;            // the text's length
};

// Reads the value at p and moves p past it.
RawValue readRawValue(const char*& p) {
    RawValue v;
    v.type = *p++;
    if (v.type == kIntValue || v.type == kFloatValue) {
        v.p = p;
        p += 8;
    } else if (v.type != kNullValue) {
        std::memcpy(&v.n, p, sizeof v.n);
        v.p = p + sizeof v.n;
        p = v.p + v.n;
    }
    return v;
}

QVariant variantOf(const RawValue& v) {
    switch (v.type) {
        case kIntValue: {
            qint64 n;
            std::memcpy(&n, v.p, sizeof n);
            return QVariant(n);
        }
        case kFloatValue: {
            double d;
            std::memcpy(&d, v.p, sizeof d);
            return QVariant(d);
        }
        case kTextValue:
            return QVariant(QString::fromUtf8(v.p, qsizetype(v.n)));
        case kBlobValue:
            return QVariant(QByteArray(v.p, qsizetype(v.n)));
        default:
            return QVariant();
    }
}

// Whether the bytes are UTF-8 that QString::fromUtf8 takes as it stands (no
// overlong forms, no surrogates, nothing beyond U+10FFFF, no byte order mark
// first, which it drops).
bool isPlainUtf8(const char* text, size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + n;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return false;
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int more;
        unsigned lo = 0x80, hi = 0xBF;  // the bounds of the second byte
        if (*p >= 0xC2 && *p <= 0xDF) {
            more = 1;
        } else if (*p >= 0xE0 && *p <= 0xEF) {
            more = 2;
            if (*p == 0xE0) lo = 0xA0;
            if (*p == 0xED) hi = 0x9F;
        } else if (*p >= 0xF0 && *p <= 0xF4) {
            more = 3;
            if (*p == 0xF0) lo = 0x90;
            if (*p == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (end - p <= more || p[1] < lo || p[1] > hi) return false;
        for (int i = 2; i <= more; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += more + 1;
    }
    return true;
}

// The keys a walk's window wants, sorted, each with its place in the window.
// Rows come back mostly in ascending key order: a look starts where the last one ended.
class WantedKeys {
public:
    std::vector<std::pair<qint64, int>> keys;
    int find(qint64 k) {
        const auto begin = keys.begin();
        auto at = begin + qsizetype(pos_ < keys.size() && (pos_ == 0 || keys[pos_ - 1].first < k) ? pos_ : 0);
        for (int steps = 0; at != keys.end() && at->first < k; ++at)
            if (++steps == 8) {
                at = std::lower_bound(at, keys.end(), std::pair<qint64, int>(k, -1));
                break;
            }
        pos_ = size_t(at - begin);
        return at != keys.end() && at->first == k ? at->second : -1;
    }
    void rewind() { pos_ = 0; }

private:
    size_t pos_ = 0;
};

constexpr const char* kWalkFunction = "glossavan_walk_wants";
constexpr const char* kWalkPointer = "glossavan-walk-keys";

// kWalkFunction(keys, key): whether a window wants the row; `keys` is bound as a pointer.
void walkWants(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* wanted = static_cast<WantedKeys*>(sqlite3_value_pointer(argv[0], kWalkPointer));
    sqlite3_result_int(ctx, wanted && wanted->find(sqlite3_value_int64(argv[1])) >= 0);
}

bool isTextField(const Field& f) {
    return f.type == FieldType::String || f.type == FieldType::WideString || f.type == FieldType::Memo ||
           f.type == FieldType::Unknown;
}
}  // namespace

KeysetQuery::KeysetQuery(Connection* conn, const QString& keyField) : Query(conn), keyField_(keyField) {}
KeysetQuery::~KeysetQuery() = default;

bool KeysetQuery::parse(const QString& sql) {
    static const QRegularExpression head(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+(\\w+)(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression order(
        QStringLiteral("^(.*?)\\border\\s+by\\s+(.+?)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression expr(QStringLiteral("^(?:upper\\(\\s*(\\w+)\\s*\\)|(\\w+))(?:\\s+(asc|desc))?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto h = head.match(sql);
    if (!h.hasMatch()) return false;
    table_ = h.captured(1);
    const QString rest = h.captured(2);
    sortByKey_ = true;
    sortDesc_ = false;
    sortUpper_ = false;
    sortColumn_.clear();
    const auto o = order.match(rest);
    if (!o.hasMatch()) {
        where_ = rest;
        return true;
    }
    where_ = o.captured(1);
    const auto e = expr.match(o.captured(2).trimmed());
    if (!e.hasMatch()) return false;
    sortDesc_ = e.captured(3).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0;
    if (!e.captured(1).isEmpty()) {
        sortColumn_ = e.captured(1);
        sortUpper_ = true;
    } else {
        sortColumn_ = e.captured(2);
    }
    if (sortColumn_.compare(keyField_, Qt::CaseInsensitive) == 0) {
        sortColumn_.clear();
        sortUpper_ = false;
        return true;
    }
    // A plain column (not upper()) might hold numbers and texts mixed: not kept by key.
    if (!sortUpper_) return false;
    sortByKey_ = false;
    return true;
}

void KeysetQuery::loadRows(Statement& st, const std::vector<int>& resultCol) {
    keyed_ = false;
    Field* key = findField(keyField_);
    if (!key || !parse(sql())) {
        Query::loadRows(st, resultCol);
        return;
    }
    keyed_ = true;
    keyColumn_ = key->column();
    Field* sortField = sortByKey_ ? nullptr : findField(sortColumn_);
    sortFieldColumn_ = sortField ? sortField->column() : -1;
    pageColumnOfField_ = resultCol;  // the page statement reads the same "select *" columns
    byColumn_ = fieldsByColumn();

    QString marks;
    for (int i = 0; i < kPageSize; ++i) marks += i ? QStringLiteral(",?") : QStringLiteral("?");
    pageSql_ = QStringLiteral("select * from %1 where %2 in (%3)").arg(table_, keyField_, marks);

    // A whole table is listed by key and sort value only, sorted by the engine (ties by
    // ascending key, as it gives them). A search's hits come unsorted, their rows read
    // whole and the first ones kept as read, and are sorted here by their bytes, which
    // spares the engine sorting whole rows; rows not kept are read by page when looked at.
    const bool search = !where_.trimmed().isEmpty();
    const bool hitsWhole = search && !sortByKey_;
    const QString desc = sortDesc_ ? QStringLiteral(" desc") : QString();
    QString keySql;
    if (sortByKey_)
        keySql = QStringLiteral("select %1 from %2 %3 order by %1%4").arg(keyField_, table_, where_, desc);
    else if (hitsWhole)
        keySql = QStringLiteral("select * from %1 %2").arg(table_, where_);
    else
        keySql = QStringLiteral("select %1, upper(%2) from %3 %4 order by upper(%2)%5")
                     .arg(keyField_, sortColumn_, table_, where_, desc);
    {
        StatementLease ks = db().prepare(keySql);
        bindParams(*ks);
        sqlite3_stmt* h = ks->handle();
        int keyCol = 0, sortCol = 1;
        if (hitsWhole) {
            keyCol = pageColumnOfField_[size_t(keyColumn_)];
            sortCol = -1;
            for (int i = 0; i < ks->columnCount(); ++i)
                if (ks->columnName(i).compare(sortColumn_, Qt::CaseInsensitive) == 0) sortCol = i;
        }
        while (ks->step()) {
            Entry en;
            en.key = sqlite3_column_int64(h, keyCol);
            if (sortByKey_ || sortCol < 0 || sqlite3_column_type(h, sortCol) == SQLITE_NULL) {
                en.len = sortByKey_ ? 0 : kNull;
            } else {
                // SQL's upper() of a text: its ASCII letters in capitals, byte for byte.
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(h, sortCol));
                const int n = sqlite3_column_bytes(h, sortCol);
                en.off = quint32(arena_.size());
                en.len = quint32(n);
                arena_.append(p, size_t(n));
                if (search)
                    for (size_t j = en.off; j < arena_.size(); ++j)
                        if (arena_[j] >= 'a' && arena_[j] <= 'z') arena_[j] = char(arena_[j] - 32);
            }
            if (hitsWhole && rawArena_.size() < kRawSearchLimit) en.raw = keepRaw(h);
            entries_.push_back(en);
        }
    }
    if (hitsWhole)
        std::sort(entries_.begin(), entries_.end(), [this](const Entry& x, const Entry& y) { return less(x, y); });
    cacheWrites_ = db().writeCount(table_);
    cacheRollbacks_ = db().rollbackCount();
}

void KeysetQuery::ownWritesApplied(quint64 writesBefore) {
    if (!keyed_) return;
    // Our own rows are already in the cache as written...
    if (cacheWrites_ == writesBefore) cacheWrites_ = db().writeCount(table_);
    // ...and, now that the file has them, they may be dropped like any row read.
    lastRow_ = nullptr;
    for (auto it = pinned_.begin(); it != pinned_.end();) {
        if (it->first >= 0) {
            if (cache_.size() >= kCacheLimit) cache_.clear();
            cache_[it->first] = std::move(it->second);
            it = pinned_.erase(it);
        } else {
            ++it;
        }
    }
}

int KeysetQuery::storedCount() const {
    return keyed_ ? int(entries_.size()) : Query::storedCount();
}

void KeysetQuery::clearStore() {
    Query::clearStore();
    entries_.clear();
    arena_.clear();
    lastRow_ = nullptr;
    cache_.clear();
    pinned_.clear();
    rawArena_.clear();
    posByKey_.clear();
    posValid_ = 0;
    orderStale_ = false;
    keyed_ = false;
}

void KeysetQuery::checkCache() {
    Connection& c = db();
    if (c.writeCount(table_) == cacheWrites_ && c.rollbackCount() == cacheRollbacks_) return;
    // Another table object wrote the table: rows read before may be out of date.
    lastRow_ = nullptr;
    cache_.clear();
    dropRaw();
    cacheWrites_ = c.writeCount(table_);
    cacheRollbacks_ = c.rollbackCount();
}

// One row of a statement over "select *", kept as its columns' bytes.
quint32 KeysetQuery::keepRaw(sqlite3_stmt* st) {
    const quint32 at = quint32(rawArena_.size());
    for (int col : pageColumnOfField_) appendRawValue(rawArena_, st, col);
    return at;
}

void KeysetQuery::dropRaw() {
    rawArena_.clear();
    for (Entry& e : entries_) e.raw = kNoRaw;
}

const Row& KeysetQuery::materialize(qint64 key, const char* raw) {
    const std::vector<const Field*>& byColumn = byColumn_;
    Row& r = recent_[nextRecent_++ % recent_.size()];
    r.values.resize(byColumn.size());
    const char* p = raw;
    for (size_t c = 0; c < byColumn.size(); ++c) r.values[c] = storedValue(*byColumn[c], variantOf(readRawValue(p)));
    r.serial = serialFor(key);
    return remember(key, r);
}

void KeysetQuery::forgetRow(qint64 key) {
    lastRow_ = nullptr;
    cache_.erase(key);
    pinned_.erase(key);
}

void KeysetQuery::fetchPage(int i) {
    const int start = i - i % kPageSize;
    fetchRows(start, std::min(int(entries_.size()), start + kPageSize));
}

void KeysetQuery::fetchRows(int start, int end) {
    if (rawArena_.size() > kRawLimit) dropRaw();
    {
        StatementLease st = db().prepare(pageSql_);
        int bound = 0;
        for (int j = start; j < end; ++j) {
            const qint64 k = entries_[size_t(j)].key;
            if (k >= 0 && entries_[size_t(j)].raw == kNoRaw) st->bind(++bound, QVariant(k), FieldType::Integer);
        }
        if (bound == 0) return;
        while (bound < kPageSize) st->bindNull(++bound);
        const int keyCol = pageColumnOfField_[size_t(keyColumn_)];
        while (st->step()) {
            const qint64 k = st->columnInt(keyCol);
            for (int j = start; j < end; ++j)
                if (entries_[size_t(j)].key == k) entries_[size_t(j)].raw = keepRaw(st->handle());
        }
    }
    db().releaseReadLock();
}

void KeysetQuery::storeReadAhead(int first, int last) {
    if (!keyed_) return;
    checkCache();
    last = std::min(last, int(entries_.size()) - 1);
    for (int start = first; start <= last; start += kPageSize) fetchRows(start, std::min(last + 1, start + kPageSize));
}

const Row& KeysetQuery::storedRow(int i) {
    if (!keyed_) return Query::storedRow(i);
    checkCache();
    const qint64 k = entries_.at(size_t(i)).key;
    if (lastRow_ && lastKey_ == k) return *lastRow_;
    if (const auto p = pinned_.find(k); p != pinned_.end()) return remember(k, p->second);
    if (const auto c = cache_.find(k); c != cache_.end()) return remember(k, c->second);
    if (entries_[size_t(i)].raw == kNoRaw) fetchPage(i);
    if (entries_[size_t(i)].raw != kNoRaw) return materialize(k, rawArena_.data() + entries_[size_t(i)].raw);
    // The row is gone from the file: it shows empty, with its key.
    if (cache_.size() >= kCacheLimit) cache_.clear();
    lastRow_ = nullptr;
    Row gone;
    gone.values.resize(size_t(columnCount()));
    gone.values[size_t(keyColumn_)] = QVariant(k);
    gone.serial = serialFor(k);
    return cache_[k] = std::move(gone);
}

qint64 KeysetQuery::keyOf(const Row& row) const {
    const QVariant& v = row.values.at(size_t(keyColumn_));
    return isNullValue(v) ? -qint64(row.serial) : v.toLongLong();
}

KeysetQuery::Entry KeysetQuery::makeEntry(qint64 key, const Row& row) {
    if (sortByKey_) return Entry{key, 0, 0};
    const QVariant v = sortFieldColumn_ >= 0 ? row.values.at(size_t(sortFieldColumn_)) : QVariant();
    if (isNullValue(v)) return Entry{key, 0, kNull};
    QByteArray b = v.toString().toUtf8();
    asciiUpper(b);
    Entry e{key, quint32(arena_.size()), quint32(b.size())};
    arena_.append(b.constData(), size_t(b.size()));
    return e;
}

bool KeysetQuery::less(const Entry& a, const Entry& b) const {
    if (!sortByKey_) {
        int c;
        if (a.len == kNull || b.len == kNull) {
            c = (a.len == kNull ? 0 : 1) - (b.len == kNull ? 0 : 1);
        } else {
            const int m = std::memcmp(arena_.data() + a.off, arena_.data() + b.off, std::min(a.len, b.len));
            c = m != 0 ? m : (a.len < b.len ? -1 : a.len > b.len ? 1 : 0);
        }
        if (sortDesc_) c = -c;
        if (c != 0) return c < 0;
    }
    const qint64 ka = a.key < 0 ? kUnwritten : a.key;
    const qint64 kb = b.key < 0 ? kUnwritten : b.key;
    return sortByKey_ && sortDesc_ ? ka > kb : ka < kb;
}

int KeysetQuery::placeFor(const Entry& e) const {
    return int(std::upper_bound(entries_.begin(), entries_.end(), e,
                                [this](const Entry& x, const Entry& y) { return less(x, y); }) -
               entries_.begin());
}

int KeysetQuery::storeInsert(int pos, Row row) {
    if (!keyed_) return Query::storeInsert(pos, std::move(row));
    const qint64 k = keyOf(row);
    const Entry e = makeEntry(k, row);
    if (controlsDisabled()) {
        // Silent views (a bulk change): in order later, when they look again.
        pos = int(entries_.size());
        if (!entries_.empty() && less(e, entries_.back())) orderStale_ = true;
    } else {
        pos = placeFor(e);
    }
    entries_.insert(entries_.begin() + pos, e);
    lastRow_ = nullptr;
    pinned_[k] = std::move(row);
    repositionFrom(pos);
    return pos;
}

int KeysetQuery::storeUpdate(int i, Row row) {
    if (!keyed_) return Query::storeUpdate(i, std::move(row));
    const Entry old = entries_.at(size_t(i));
    const QVariant& kv = row.values.at(size_t(keyColumn_));
    const qint64 k = isNullValue(kv) ? old.key : kv.toLongLong();
    Entry e = makeEntry(k, row);
    if (!sortByKey_ && sortFieldColumn_ < 0) {
        // Sorted by a column that is no field: the write-back leaves it as the file holds it.
        e.off = old.off;
        e.len = old.len;
    }
    forgetRow(old.key);
    pinned_[k] = std::move(row);
    if (!less(e, old) && !less(old, e)) {
        entries_[size_t(i)] = e;
        return i;
    }
    if (controlsDisabled()) {
        entries_[size_t(i)] = e;
        orderStale_ = true;
        repositionFrom(i);
        return i;
    }
    entries_.erase(entries_.begin() + i);
    const int pos = placeFor(e);
    entries_.insert(entries_.begin() + pos, e);
    repositionFrom(std::min(i, pos));
    return pos;
}

void KeysetQuery::storeRemove(int i) {
    if (!keyed_) {
        Query::storeRemove(i);
        return;
    }
    const qint64 key = entries_.at(size_t(i)).key;
    forgetRow(key);
    posByKey_.erase(key);
    entries_.erase(entries_.begin() + i);
    repositionFrom(i);
}

void KeysetQuery::storeRemoveRows(const std::vector<int>& rows) {
    if (!keyed_) {
        Query::storeRemoveRows(rows);
        return;
    }
    eraseAtPlaces(entries_, rows, [this](const Entry& e) {
        forgetRow(e.key);
        posByKey_.erase(e.key);
    });
    repositionFrom(rows.front());
}

int KeysetQuery::positionOfKey(qint64 key) {
    if (!keyed_) return -1;
    const int n = int(entries_.size());
    const auto known = posByKey_.find(key);
    if (known != posByKey_.end()) {
        Place& place = known->second;
        if (place.pos < posValid_ && place.pos < n && entries_[size_t(place.pos)].key == key) return place.pos;
        if (!orderStale_) {
            // Rows were added or dropped before it since: found again by its sort value, so
            // that deleting many rows one after another never maps the whole list again.
            const Entry probe{key, place.off, place.len};
            const auto less = [this](const Entry& x, const Entry& y) { return this->less(x, y); };
            const auto [lo, hi] = std::equal_range(entries_.begin(), entries_.end(), probe, less);
            for (auto e = lo; e != hi; ++e)
                if (e->key == key) return place.pos = int(e - entries_.begin());
        }
    }
    if (posValid_ < n) {
        if (posValid_ == 0) {
            posByKey_.clear();
            posByKey_.reserve(size_t(n));
        }
        for (int j = posValid_; j < n; ++j) {
            const Entry& e = entries_[size_t(j)];
            posByKey_[e.key] = Place{j, e.off, e.len};
        }
        posValid_ = n;
    }
    const auto it = posByKey_.find(key);
    if (it == posByKey_.end() || it->second.pos >= n || entries_[size_t(it->second.pos)].key != key) return -1;
    return it->second.pos;
}

int KeysetQuery::findStored(quint64 serial) {
    if (!keyed_) return Query::findStored(serial);
    qint64 key;
    if (serial >= kKeyedSerial) {
        key = qint64(serial - kKeyedSerial);
    } else {
        // A row added here: found under its number once it has one.
        key = -qint64(serial);
        if (positionOfKey(key) < 0) {
            for (const auto& [k, r] : pinned_)
                if (r.serial == serial) return positionOfKey(k);
            for (const auto& [k, r] : cache_)
                if (r.serial == serial) return positionOfKey(k);
        }
    }
    const int cur = recNo();
    if (cur >= 0 && cur < int(entries_.size()) && entries_[size_t(cur)].key == key) return cur;
    return positionOfKey(key);
}

void KeysetQuery::setStoredValue(quint64 serial, int column, const QVariant& v) {
    if (!keyed_ || column != keyColumn_) {
        Query::setStoredValue(serial, column, v);
        return;
    }
    const int at = findStored(serial);
    if (at < 0) return;
    Entry& e = entries_[size_t(at)];
    const qint64 oldKey = e.key;
    const qint64 newKey = v.toLongLong();
    lastRow_ = nullptr;
    auto node = pinned_.extract(oldKey);
    if (!node.empty()) {
        node.key() = newKey;
        node.mapped().values.at(size_t(column)) = v;
        pinned_.insert(std::move(node));
    }
    e.key = newKey;
    posByKey_.erase(oldKey);
    if (at < posValid_) posByKey_[newKey] = Place{at, e.off, e.len};
    notifyChanged(at);
}

void KeysetQuery::controlsReenabled() {
    if (!keyed_ || !orderStale_) return;
    const int cur = recNo();
    const qint64 curKey = cur >= 0 && cur < int(entries_.size()) ? entries_[size_t(cur)].key : 0;
    std::stable_sort(entries_.begin(), entries_.end(), [this](const Entry& x, const Entry& y) { return less(x, y); });
    orderStale_ = false;
    posValid_ = 0;
    if (cur >= 0) setCurrentQuiet(std::max(0, positionOfKey(curKey)));
}

// ---------------------------------------------------------------- walks

class KeysetQuery::WalkTexts : public CellTexts {
public:
    WalkTexts(KeysetQuery& q, std::vector<int> fields) : CellTexts(q, std::move(fields)), q_(q) {
        QStringList columns;
        for (int display : fields_) {
            const Field* f = display >= 0 && display < q.fieldCount() ? &q.field(display) : nullptr;
            fieldOf_.push_back(f);
            int at = -1;
            for (size_t u = 0; f && u < columns_.size() && at < 0; ++u)
                if (columns_[u] == f->column()) at = int(u);
            if (f && at < 0) {
                at = int(columns_.size());
                columns_.push_back(f->column());
                columns << QLatin1Char('"') + QString(f->name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                               QLatin1Char('"');
            }
            walkColumnOf_.push_back(at);
        }
        const QString head = QStringLiteral("select %1%2%3 from %4 where ")
                                 .arg(q.keyField_, columns.isEmpty() ? QString() : QStringLiteral(", "),
                                      columns.join(QStringLiteral(", ")), q.table_);
        QString marks;
        for (int i = 0; i < kWalkPage; ++i) marks += i ? QStringLiteral(",?") : QStringLiteral("?");
        byKeySql_ = head + QStringLiteral("%1 in (%2)").arg(q.keyField_, marks);
        scanSql_ =
            head + QStringLiteral("%1 between ?2 and ?3 and %2(?1, %1)").arg(q.keyField_, QLatin1String(kWalkFunction));
    }

    void read(int row) override {
        if (!readStored(row)) readCells(row);
    }

private:
    static constexpr int kFirstWindow = 64;
    static constexpr int kLastWindow = 1 << 18;
    static constexpr int kWalkPage = 256;  // keys looked up by one statement
    // A window of at least 1/kScanShare of the table is read by a pass over the table
    // in key order, the rows not wanted skipped; a smaller one key by key.
    static constexpr int kScanShare = 32;
    // While the walk goes through a window, the pass that reads the next one goes on
    // every kSliceEvery rows, through at least kSliceKeys keys at a time, so that it
    // ends when the window does and no read stops the walk for long.
    static constexpr int kSliceEvery = 64;
    static constexpr qint64 kSliceKeys = 4096;

    // Rows read ahead: their keys, by place, and where their values stand in arena.
    struct Window {
        int start = 0;
        std::vector<qint64> keys;
        std::vector<quint32> at;  // kNoRaw: not read
        std::string arena;
        WantedKeys wanted;      // the keys to read, sorted, with their places
        bool passing = false;   // a pass over the table is under way...
        qint64 passFrom = 0;    // ...and has these keys and above still to go through
        int end() const { return start + int(keys.size()); }
        bool holds(int row, qint64 key) const { return row >= start && row < end() && keys[size_t(row - start)] == key; }
        void clear() {
            keys.clear();
            passing = false;
        }
    };

    bool readStored(int row) {
        KeysetQuery& q = q_;
        const DsState state = q.state();
        if (!q.keyed_ || !q.storeReadable() || row < 0 || row >= int(q.entries_.size())) return false;
        if (state != DsState::Browse && !(state == DsState::Edit && row != q.recNo())) return false;
        q.checkCache();
        const Entry& e = q.entries_[size_t(row)];
        // Rows posted here, and rows gone from the file, are read as the dataset holds them.
        if (e.key < 0 || (!q.pinned_.empty() && q.pinned_.count(e.key)) || (!q.cache_.empty() && q.cache_.count(e.key)))
            return false;
        if (e.raw != kNoRaw) {
            // A row the dataset holds as read: every column, in field column order.
            const char* p = q.rawArena_.data() + e.raw;
            values_.resize(q.byColumn_.size());
            for (RawValue& v : values_) v = readRawValue(p);
            for (size_t k = 0; k < fields_.size(); ++k)
                setRaw(k, fieldOf_[k] ? values_[size_t(fieldOf_[k]->column())] : RawValue());
            return true;
        }
        if (writes_ != q.cacheWrites_ || rollbacks_ != q.cacheRollbacks_) {
            cur_.clear();
            next_.clear();
            writes_ = q.cacheWrites_;
            rollbacks_ = q.cacheRollbacks_;
        }
        if (!cur_.holds(row, e.key)) {
            if (next_.holds(row, e.key)) {
                if (next_.passing) passOver(next_, next_.wanted.keys.back().first);
                std::swap(cur_, next_);
                next_.clear();
            } else {
                fill(row);
            }
            planNext();
        }
        const quint32 at = cur_.at[size_t(row - cur_.start)];
        if (next_.passing && (row - cur_.start) % kSliceEvery == kSliceEvery - 1) passSlice(row);
        if (at == kNoRaw) return false;
        const char* p = cur_.arena.data() + at;
        values_.resize(columns_.size());
        for (RawValue& v : values_) v = readRawValue(p);
        for (size_t k = 0; k < fields_.size(); ++k)
            setRaw(k, walkColumnOf_[k] >= 0 ? values_[size_t(walkColumnOf_[k])] : RawValue());
        return true;
    }

    // The text as cell() would show it: the stored bytes when they are what it shows.
    void setRaw(size_t k, const RawValue& v) {
        const Field* f = fieldOf_[k];
        if (!f || v.type == kNullValue) {
            setNull(k);
        } else if (v.type == kTextValue && isTextField(*f) && isPlainUtf8(v.p, v.n)) {
            setText(k, std::string_view(v.p, v.n));
        } else {
            setValue(k, storedValue(*f, variantOf(v)));
        }
    }

    // The length of the window from `row` on: each one read key by key twice as long as
    // the one before; once a window is long enough to be read by a pass, the longest.
    int nextLength(int row) const {
        return std::min(byPass(window_) ? kLastWindow : window_, int(q_.entries_.size()) - row);
    }

    void setUp(Window& w, int row, int count) {
        KeysetQuery& q = q_;
        window_ = std::min(kLastWindow, window_ * 2);
        w.start = row;
        w.keys.resize(size_t(count));
        w.at.assign(size_t(count), kNoRaw);
        w.arena.clear();
        w.wanted.keys.clear();
        for (int j = 0; j < count; ++j) {
            const Entry& e = q.entries_[size_t(row + j)];
            w.keys[size_t(j)] = e.key;
            if (e.key >= 0 && e.raw == kNoRaw) w.wanted.keys.emplace_back(e.key, j);
        }
        std::sort(w.wanted.keys.begin(), w.wanted.keys.end());
        w.passing = byPass(count) && !w.wanted.keys.empty();
        if (w.passing) w.passFrom = w.wanted.keys.front().first;
    }

    bool byPass(int count) const {
        return q_.where_.trimmed().isEmpty() && qsizetype(count) * kScanShare >= qsizetype(q_.entries_.size());
    }

    // Reads the window that starts at `row` now.
    void fill(int row) {
        KeysetQuery& q = q_;
        next_.clear();
        setUp(cur_, row, nextLength(row));
        if (cur_.wanted.keys.empty()) return;
        if (cur_.passing)
            passOver(cur_, cur_.wanted.keys.back().first);
        else
            readByKey(cur_);
        q.db().releaseReadLock();
    }

    // Starts the pass that reads the window after this one, when it is one to be read by a pass.
    void planNext() {
        const int from = cur_.end();
        if (from >= int(q_.entries_.size()) || !byPass(nextLength(from))) return;
        setUp(next_, from, nextLength(from));
    }

    // A slice of the next window's pass, as much of what is left as the rows left in this one ask for.
    void passSlice(int row) {
        const qint64 last = next_.wanted.keys.back().first;
        const qint64 rowsLeft = std::max(1, cur_.end() - 1 - row);
        const qint64 span = std::max(kSliceKeys, (last - next_.passFrom + 1) * kSliceEvery / rowsLeft);
        passOver(next_, next_.passFrom > last - span ? last : next_.passFrom + span - 1);
        q_.db().releaseReadLock();
    }

    // Goes on with the window's pass up to the key `to`.
    void passOver(Window& w, qint64 to) {
        StatementLease st = prepareScan();
        sqlite3_stmt* h = st->handle();
        w.wanted.rewind();
        sqlite3_bind_pointer(h, 1, &w.wanted, kWalkPointer, nullptr);
        st->bind(2, QVariant(w.passFrom), FieldType::Integer);
        st->bind(3, QVariant(to), FieldType::Integer);
        try {
            keep(*st, w);
        } catch (...) {
            sqlite3_clear_bindings(h);
            throw;
        }
        sqlite3_clear_bindings(h);
        w.passFrom = to + 1;
        w.passing = to < w.wanted.keys.back().first;
    }

    StatementLease prepareScan() {
        Connection& c = q_.db();
        // The first walk over this connection brings its function.
        if (c.markOnce(QString::fromLatin1(kWalkFunction)))
            sqlite3_create_function_v2(c.handle(), kWalkFunction, 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                       walkWants, nullptr, nullptr, nullptr);
        return c.prepare(scanSql_);
    }

    void readByKey(Window& w) {
        StatementLease st = q_.db().prepare(byKeySql_);
        const auto& keys = w.wanted.keys;
        for (size_t from = 0; from < keys.size(); from += kWalkPage) {
            const size_t to = std::min(keys.size(), from + kWalkPage);
            int bound = 0;
            for (size_t i = from; i < to; ++i) st->bind(++bound, QVariant(keys[i].first), FieldType::Integer);
            while (bound < kWalkPage) st->bindNull(++bound);
            w.wanted.rewind();
            keep(*st, w);
            st->reset();
        }
    }

    // Keeps the statement's rows in the window's places.
    void keep(Statement& st, Window& w) {
        sqlite3_stmt* h = st.handle();
        while (st.step()) {
            const int j = w.wanted.find(sqlite3_column_int64(h, 0));
            if (j < 0 || w.at[size_t(j)] != kNoRaw) continue;
            w.at[size_t(j)] = quint32(w.arena.size());
            for (size_t u = 0; u < columns_.size(); ++u) appendRawValue(w.arena, h, int(u) + 1);
        }
    }

    KeysetQuery& q_;
    std::vector<const Field*> fieldOf_;  // the fields asked for (null for an index out of range)
    std::vector<int> walkColumnOf_;      // their columns in the window's rows
    std::vector<int> columns_;           // the window's columns, as field columns
    QString byKeySql_, scanSql_;
    std::vector<RawValue> values_;

    int window_ = kFirstWindow;  // the length of the next window
    Window cur_, next_;
    quint64 writes_ = 0, rollbacks_ = 0;  // the dataset's write counts when they were read
};

std::unique_ptr<CellTexts> KeysetQuery::cellTexts(std::vector<int> fieldDisplayIndexes) {
    return std::make_unique<WalkTexts>(*this, std::move(fieldDisplayIndexes));
}

bool KeysetQuery::locate(const QString& fieldName, const QVariant& value) {
    if (!keyed_ || fieldName.compare(keyField_, Qt::CaseInsensitive) != 0) return Query::locate(fieldName, value);
    return moveToKey({value});
}

int KeysetQuery::findKey(const QVariantList& key) {
    if (!keyed_ || key.size() != 1) return Query::findKey(key);
    // Every row of the file has a number; a row not written yet is found by its serial.
    return isNullValue(key.first()) ? -1 : positionOfKey(key.first().toLongLong());
}

void KeysetQuery::refresh() {
    if (keyed_ && orderStale_ && !controlsDisabled()) {
        checkBrowseMode();
        runQuery(true);
        return;
    }
    Query::refresh();
}

namespace {

// gsv_beginsfold(text, prefix): 1 when the text begins with the prefix, both in
// capitals as QString::toUpper makes them; 0 for NULL.
void beginsFoldFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const auto text = [](sqlite3_value* v) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return QString::fromUtf8(p, sqlite3_value_bytes(v));
    };
    sqlite3_result_int(ctx, text(argv[0]).toUpper().startsWith(text(argv[1]).toUpper()) ? 1 : 0);
}

}  // namespace

bool KeysetQuery::locatePrefix(const QString& fieldName, const QString& prefix) {
    if (!keyed_) return Query::locatePrefix(fieldName, prefix);
    checkBrowseMode();
    const QString column = fieldByName(fieldName).name;
    if (prefix.isEmpty()) return false;
    Connection& c = db();
    if (c.markOnce(QStringLiteral("gsv_beginsfold")))
        sqlite3_create_function_v2(c.handle(), "gsv_beginsfold", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &beginsFoldFunc, nullptr, nullptr, nullptr);
    // The rows of the statement as it stands (its where part and its parameters), of
    // which the one that comes first in the key list.
    const QString sql = QStringLiteral("select %1 from (select %1, %2 from %3 %4) where gsv_beginsfold(%2, :gsvPrefix)")
                            .arg(keyField_, column, table_, where_);
    qint64 firstKey = 0;
    int first = -1;
    {
        StatementLease st = c.prepare(sql);
        bindParams(*st);
        st->bind(st->paramIndex(QStringLiteral("gsvPrefix")), prefix, FieldType::String);
        while (st->step()) {
            const qint64 k = st->columnInt(0);
            const int at = positionOfKey(k);
            if (at >= 0 && (first < 0 || at < first)) {
                first = at;
                firstKey = k;
            }
        }
    }
    c.releaseReadLock();
    return first >= 0 && moveToKey({QVariant(firstKey)});
}

}  // namespace sql
