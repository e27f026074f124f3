/*
 * Maps a hash of each row's trimmed slot texts to the row's iExpNum in an open-addressed table,
 * for one table and one set of language slots, so duplicate checks need not scan the table. For
 * finds a current index on the connection or builds one by reading every row. HasDuplicate probes
 * by hash and confirms each hit with a one-row query. rowWritten replays each row change as a
 * Remove of the old hash and an Add of the new one. Add, Remove and Grow share the slot vector and
 * used_; Fold keeps real hashes off 0 (free) and 1 (removed).
 */
#include "database/dupindex.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

// Blanks only, as SQL's trim() removes them.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Folds one text into the running hash; slots are mixed in turn from kSeed, so their order
// matters. Length enters only with the tail word: for "abc" the loop runs zero times, w takes the
// three bytes, and 3 << 56 is xored in with them.
quint64 mix(quint64 h, std::string_view s) {
    // Eight bytes at a time; the length goes into the last word, so that ("ab","c")
    // differs from ("a","bc").
    constexpr quint64 k = 0x9E3779B97F4A7C15ull;
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        quint64 w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    quint64 w = 0;
    std::memcpy(&w, s.data() + i, s.size() - i);
    h = (h ^ w ^ (quint64(s.size()) << 56)) * k;
    return h ^ (h >> 32);
}

constexpr quint64 kSeed = 14695981039346656037ull;

bool isNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

}  // namespace

// confirmSql_ selects only the slot columns, so in HasDuplicate slot i is result column i counted
// from 0, while in Build's query column 0 is iExpNum.
DupIndex::DupIndex(sql::Connection& conn, const QString& table, const QList<int>& langSlots)
    : conn_(conn), table_(table), langSlots_(langSlots) {
    QStringList cols;
    for (int s : langSlots_) cols << QStringLiteral("cExp%1").arg(s);
    confirmSql_ = QStringLiteral("select %1 from %2 where iExpNum = ?").arg(cols.join(QLatin1String(", ")), table_);
}

// The tag lists the slots in order, so slots {1, 3} give "dup:1:3" and each slot set gets its own
// index. A stored index is reused only when no untracked write has broken it and the connection's
// data version still equals the one recorded at build. Otherwise a fresh one is built and handed
// to the connection, which owns it.
DupIndex& DupIndex::For(sql::Connection& conn, const QString& table, const QList<int>& langSlots) {
    QString tag = QStringLiteral("dup");
    for (int s : langSlots) tag += QLatin1Char(':') + QString::number(s);
    auto* idx = dynamic_cast<DupIndex*>(conn.watcher(table, tag));
    if (idx && !idx->broken_ && idx->dataVersion_ == conn.dataVersion()) return *idx;
    auto fresh = std::unique_ptr<DupIndex>(new DupIndex(conn, table, langSlots));
    fresh->Build();
    return *static_cast<DupIndex*>(conn.setWatcher(table, tag, std::move(fresh)));
}

void DupIndex::Build() {
    {
        // Room for every row at once: the largest number bounds the count.
        sql::StatementLease st = conn_.prepare(QStringLiteral("select max(iExpNum) from %1").arg(table_));
        // With no result row the maximum counts as 0, and the 2^24 cap bounds the first allocation
        // however large the keys are.
        const qint64 most = std::min<qint64>(st->step() ? st->columnInt(0) : 0, qint64(1) << 24);
        size_t size = 1024;
        while (size * 3 < size_t(std::max<qint64>(most, 0)) * 5) size *= 2;
        hashTable_.assign(size, Slot{});
        used_ = 0;
    }
    QStringList cols;
    for (int s : langSlots_) cols << QStringLiteral("cExp%1").arg(s);
    const QString sql = QStringLiteral("select iExpNum, %1 from %2").arg(cols.join(QLatin1String(", ")), table_);
    {
        sql::StatementLease st = conn_.prepare(sql);
        sqlite3_stmt* h = st->handle();
        const int n = int(langSlots_.size());
        std::array<Slot, 32> pending;
        size_t npending = 0;
        while (st->step()) {
            quint64 hash = kSeed;
            bool hasNull = false;
            // A NULL in any slot drops the row: in SQL, NULL equals nothing, so such a row is
            // never a duplicate.
            for (int i = 1; i <= n && !hasNull; ++i) {
                if (sqlite3_column_type(h, i) == SQLITE_NULL) {
                    hasNull = true;
                    break;
                }
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(h, i));
                hash = mix(hash, trimBlanks(std::string_view(p, size_t(sqlite3_column_bytes(h, i)))));
            }
            if (hasNull) continue;
            // Rows go in a few dozen at a time, their slots fetched ahead: the table is
            // far larger than the processor's caches.
            pending[npending++] = Slot{hash, sqlite3_column_int64(h, 0)};
            // The hash is folded before masking, as Add will do, so the prefetched slot is where
            // Add's probe starts.
            __builtin_prefetch(&hashTable_[Fold(hash) & (hashTable_.size() - 1)], 1);
            if (npending == pending.size()) {
                for (const Slot& p : pending) Add(p.hash, p.row);
                npending = 0;
            }
        }
        for (size_t i = 0; i < npending; ++i) Add(pending[i].hash, pending[i].row);
    }
    conn_.releaseReadLock();
    // The version is recorded after the scan, and For compares against it to tell whether the file
    // has changed since.
    dataVersion_ = conn_.dataVersion();
}

bool DupIndex::HasDuplicate(const QStringList& texts, std::optional<qint64> exceptRow) const {
    if (texts.size() != langSlots_.size() || texts.isEmpty()) return false;
    std::vector<QByteArray> probe;
    quint64 hash = kSeed;
    for (const QString& t : texts) {
        probe.push_back(t.toUtf8());
        hash = mix(hash, trimBlanks(std::string_view(probe.back().constData(), size_t(probe.back().size()))));
    }
    bool found = false;
    const size_t mask = hashTable_.size() - 1;
    const quint64 want = Fold(hash);
    // Walks the probe chain until a free slot. Removed slots (hash 1) never equal want, which Fold
    // keeps at 2 or more, so the walk passes over them.
    for (size_t i = want & mask; hashTable_[i].hash != 0 && !found; i = (i + 1) & mask) {
        if (hashTable_[i].hash != want || hashTable_[i].row == exceptRow) continue;
        // Confirm against the row as the file holds it.
        sql::StatementLease st = conn_.prepare(confirmSql_);
        st->bind(1, QVariant(hashTable_[i].row), sql::FieldType::Integer);
        if (!st->step()) continue;
        bool same = true;
        for (int i = 0; i < int(probe.size()) && same; ++i) {
            sqlite3_stmt* h = st->handle();
            if (sqlite3_column_type(h, i) == SQLITE_NULL) {
                same = false;
                break;
            }
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(h, i));
            same = trimBlanks(std::string_view(p, size_t(sqlite3_column_bytes(h, i)))) ==
                   trimBlanks(std::string_view(probe[size_t(i)].constData(), size_t(probe[size_t(i)].size())));
        }
        found = same;
    }
    return found;
}

// Returns false, leaving the row unindexed, when the change lacks a slot column or holds NULL in
// one. Otherwise it hashes exactly as Build does.
bool DupIndex::RowHash(const sql::RowChange& change, const std::vector<QVariant>* values, quint64& hash) const {
    hash = kSeed;
    for (int s : langSlots_) {
        const int col = int(change.names->indexOf(QStringLiteral("cExp%1").arg(s)));
        if (col < 0) return false;
        const QVariant& v = values->at(size_t(col));
        if (isNull(v)) return false;
        const QByteArray b = v.toString().toUtf8();
        hash = mix(hash, trimBlanks(std::string_view(b.constData(), size_t(b.size()))));
    }
    return true;
}

void DupIndex::rowWritten(const sql::RowChange& change) {
    if (broken_) return;
    // A change missing any slot column cannot be followed, so the index marks itself broken and
    // For rebuilds it on its next call.
    for (int s : langSlots_) {
        if (change.names->indexOf(QStringLiteral("cExp%1").arg(s)) < 0) {
            broken_ = true;  // a writer that does not carry this slot's text
            return;
        }
    }
    quint64 h;
    // The old texts are removed under rowid first. The new ones are added under the change's
    // iExpNum when it carries a non-NULL one, else under rowid.
    if (change.before && RowHash(change, change.before, h)) Remove(h, change.rowid);
    if (change.after) {
        qint64 row = change.rowid;
        const int keyCol = int(change.names->indexOf(QStringLiteral("iExpNum")));
        if (keyCol >= 0 && !isNull(change.after->at(size_t(keyCol))))
            row = change.after->at(size_t(keyCol)).toLongLong();
        if (RowHash(change, change.after, h)) Add(h, row);
    }
}

void DupIndex::Add(quint64 hash, qint64 row) {
    // Grows once used_, removed slots included, would pass three quarters. With 1024 slots, the
    // 769th slot taken triggers Grow.
    if ((used_ + 1) * 4 > hashTable_.size() * 3) Grow();
    const size_t mask = hashTable_.size() - 1;
    size_t i = Fold(hash) & mask;
    while (hashTable_[i].hash > 1) i = (i + 1) & mask;
    if (hashTable_[i].hash == 0) ++used_;
    hashTable_[i] = Slot{Fold(hash), row};
}

// Only an entry matching both the folded hash and the row is removed. Its slot stays counted in
// used_ until Grow drops it; no match changes nothing.
void DupIndex::Remove(quint64 hash, qint64 row) {
    const size_t mask = hashTable_.size() - 1;
    const quint64 want = Fold(hash);
    for (size_t i = want & mask; hashTable_[i].hash != 0; i = (i + 1) & mask) {
        if (hashTable_[i].hash == want && hashTable_[i].row == row) {
            hashTable_[i].hash = 1;  // removed: probes go on past it
            return;
        }
    }
}

// Rebuilds from live rows only, dropping removed slots. With 767 live rows, (767 + 1) * 8 = 6144
// is not above 2048 * 3, so the table gets 2048 slots.
void DupIndex::Grow() {
    std::vector<Slot> old;
    old.swap(hashTable_);
    size_t live = 0;
    for (const Slot& s : old) live += s.hash > 1;
    size_t size = 1024;
    while (size * 3 < (live + 1) * 8) size *= 2;  // at most 3/8 full after growing
    hashTable_.assign(size, Slot{});
    used_ = 0;
    const size_t mask = size - 1;
    for (const Slot& s : old) {
        if (s.hash <= 1) continue;
        size_t i = s.hash & mask;
        while (hashTable_[i].hash != 0) i = (i + 1) & mask;
        hashTable_[i] = s;
        ++used_;
    }
}
