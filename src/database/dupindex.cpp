#include "database/dupindex.h"

#include <cstring>
#include <string_view>

namespace {

// Blanks only, as SQL's trim() removes them.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

quint64 mix(quint64 h, std::string_view s) {
    // FNV-1a over the bytes, then a separator so that ("ab","c") differs from ("a","bc").
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return (h ^ 0xFFu) * 1099511628211ull;
}

constexpr quint64 kSeed = 14695981039346656037ull;

bool isNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

}  // namespace

DupIndex::DupIndex(sql::Connection& conn, const QString& table, const QList<int>& langSlots)
    : conn_(conn), table_(table), langSlots_(langSlots) {
    QStringList cols;
    for (int s : langSlots_) cols << QStringLiteral("cExp%1").arg(s);
    confirmSql_ = QStringLiteral("select %1 from %2 where iExpNum = ?").arg(cols.join(QLatin1String(", ")), table_);
}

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
    QStringList cols;
    for (int s : langSlots_) cols << QStringLiteral("cExp%1").arg(s);
    const QString sql = QStringLiteral("select iExpNum, %1 from %2").arg(cols.join(QLatin1String(", ")), table_);
    {
        sql::StatementLease st = conn_.prepare(sql);
        sqlite3_stmt* h = st->handle();
        const int n = int(langSlots_.size());
        while (st->step()) {
            quint64 hash = kSeed;
            bool hasNull = false;
            for (int i = 1; i <= n && !hasNull; ++i) {
                if (sqlite3_column_type(h, i) == SQLITE_NULL) {
                    hasNull = true;
                    break;
                }
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(h, i));
                hash = mix(hash, trimBlanks(std::string_view(p, size_t(sqlite3_column_bytes(h, i)))));
            }
            if (!hasNull) rows_.emplace(hash, sqlite3_column_int64(h, 0));
        }
    }
    conn_.releaseReadLock();
    dataVersion_ = conn_.dataVersion();
}

bool DupIndex::HasDuplicate(const QStringList& texts, qint64 exceptRow) const {
    if (texts.size() != langSlots_.size() || texts.isEmpty()) return false;
    std::vector<QByteArray> probe;
    quint64 hash = kSeed;
    for (const QString& t : texts) {
        probe.push_back(t.toUtf8());
        hash = mix(hash, trimBlanks(std::string_view(probe.back().constData(), size_t(probe.back().size()))));
    }
    const auto [b, e] = rows_.equal_range(hash);
    bool found = false;
    for (auto it = b; it != e && !found; ++it) {
        if (it->second == exceptRow) continue;
        // Confirm against the row as the file holds it.
        sql::StatementLease st = conn_.prepare(confirmSql_);
        st->bind(1, QVariant(it->second), sql::FieldType::Integer);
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
    for (int s : langSlots_) {
        if (change.names->indexOf(QStringLiteral("cExp%1").arg(s)) < 0) {
            broken_ = true;  // a writer that does not carry this slot's text
            return;
        }
    }
    quint64 h;
    if (change.before && RowHash(change, change.before, h)) {
        const auto [b, e] = rows_.equal_range(h);
        for (auto it = b; it != e; ++it)
            if (it->second == change.rowid) {
                rows_.erase(it);
                break;
            }
    }
    if (change.after) {
        qint64 row = change.rowid;
        const int keyCol = int(change.names->indexOf(QStringLiteral("iExpNum")));
        if (keyCol >= 0 && !isNull(change.after->at(size_t(keyCol))))
            row = change.after->at(size_t(keyCol)).toLongLong();
        if (RowHash(change, change.after, h)) rows_.emplace(h, row);
    }
}
