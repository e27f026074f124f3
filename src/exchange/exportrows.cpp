#include "exchange/exportrows.h"

#include <sqlite3.h>

#include <QDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>

#include "exchange/exportbase.h"
#include "platform/sql/connection.h"

namespace {

// At most this many spool files; blocks of at least this many rows.
constexpr size_t kMaxBlocks = 64;
constexpr size_t kMinBlockRows = 65536;
// Rows read by one statement of the pass over the table.
constexpr size_t kScanRows = 65536;
constexpr size_t kFlushAt = 256 * 1024;
constexpr std::uint32_t kNull = UINT32_MAX;     // the length of a NULL text
constexpr std::uint32_t kNoPlace = UINT32_MAX;  // a number no row has

void put32(std::string& out, std::uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

std::uint32_t get32(const char*& p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

// The length of the well-formed UTF-8 sequence at `p` (at most `left` bytes),
// or 0 when it is not one; `*taken` is then the length of its longest start
// that could still have begun a well-formed sequence (at least 1).
size_t sequenceLength(const unsigned char* p, size_t left, size_t* taken) {
    const unsigned char c = p[0];
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        *taken = 1;
        return 0;
    }
    size_t i = 1;
    for (; i < length && i < left; ++i) {
        const unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
        if (p[i] < lo || p[i] > hi) break;
    }
    if (i == length) return length;
    *taken = i;
    return 0;
}

// `text` when it is well-formed UTF-8; otherwise a copy in `repaired` in which
// each ill-formed part (each longest start of a sequence that cannot go on, or
// a byte that starts none) is U+FFFD, as decoders that follow Unicode replace them.
std::string_view WellFormed(std::string_view text, std::string& repaired) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    const auto scan = [&] {
        while (i < n) {
            if (p[i] < 0x80) {
                ++i;
                continue;
            }
            size_t taken = 0;
            const size_t length = sequenceLength(p + i, n - i, &taken);
            if (length == 0) return taken;
            i += length;
        }
        return size_t(0);
    };
    size_t bad = scan();
    if (i == n) return text;
    repaired.assign(text.data(), i);
    while (i < n) {
        repaired += "\xEF\xBF\xBD";
        i += bad;
        const size_t from = i;
        bad = scan();
        repaired.append(text.data() + from, i - from);
    }
    return repaired;
}

}  // namespace

// A spool file of the records of one block of places: the place, then per
// column its length (kNull for NULL) and its bytes.
struct TExportRows::Block {
    QTemporaryFile file;
    std::string out;
    void flush() {
        if (!out.empty() && file.write(out.data(), qint64(out.size())) != qint64(out.size()))
            throw EExportError(QStringLiteral("The export's temporary file cannot be written: ") + file.errorString());
        out.clear();
    }
};

TExportRows::TExportRows(sql::Connection& conn, const QString& table, const QString& orderColumn,
                         const QStringList& columns, const QString& tempFolder, size_t blockRows, size_t scanRows)
    : blockRows_(blockRows), texts_(size_t(columns.size())), null_(size_t(columns.size()), 1) {
    {
        sql::StatementLease st =
            conn.prepare(QStringLiteral("select iExpNum from %1 order by upper(%2), iExpNum").arg(table, orderColumn));
        while (st->step()) keys_.push_back(st->columnInt(0));
    }
    if (!keys_.empty()) spool(conn, table, columns, tempFolder, scanRows ? scanRows : kScanRows);
    conn.releaseReadLock();
}

TExportRows::~TExportRows() = default;

void TExportRows::spool(sql::Connection& conn, const QString& table, const QStringList& columns,
                        const QString& tempFolder, size_t scanRows) {
    if (blockRows_ == 0) blockRows_ = std::max(kMinBlockRows, (keys_.size() + kMaxBlocks - 1) / kMaxBlocks);
    const size_t blockCount = (keys_.size() + blockRows_ - 1) / blockRows_;
    for (size_t b = 0; b < blockCount; ++b) {
        auto block = std::make_unique<Block>();
        block->file.setFileTemplate(QDir(tempFolder).filePath(QStringLiteral("export-XXXXXX.spool")));
        if (!block->file.open())
            throw EExportError(QStringLiteral("The export's temporary file cannot be created: ") +
                               block->file.errorString());
        blocks_.push_back(std::move(block));
    }
    // The keys in ascending order with their places: the order of the pass over the table.
    std::vector<std::pair<std::int64_t, std::uint32_t>> byKey(keys_.size());
    const auto [least, most] = std::minmax_element(keys_.begin(), keys_.end());
    const std::int64_t span = *most - *least + 1;
    if (span <= std::int64_t(4 * keys_.size())) {
        // Numbers close together (as they mostly are): placed by number, without a sort.
        std::vector<std::uint32_t> placeOf(size_t(span), kNoPlace);
        for (size_t i = 0; i < keys_.size(); ++i) placeOf[size_t(keys_[i] - *least)] = std::uint32_t(i);
        size_t j = 0;
        for (size_t k = 0; k < placeOf.size(); ++k)
            if (placeOf[k] != kNoPlace) byKey[j++] = {*least + std::int64_t(k), placeOf[k]};
    } else {
        for (size_t i = 0; i < keys_.size(); ++i) byKey[i] = {keys_[i], std::uint32_t(i)};
        std::sort(byKey.begin(), byKey.end());
    }

    sql::StatementLease st = conn.prepare(QStringLiteral("select iExpNum, %1 from %2 where iExpNum between ? and ?")
                                              .arg(columns.join(QStringLiteral(", ")), table));
    sqlite3_stmt* s = st->handle();
    const int n = int(columns.size());
    std::string repaired;
    for (size_t from = 0; from < byKey.size(); from += scanRows) {
        const size_t to = std::min(byKey.size(), from + scanRows) - 1;
        st->bind(1, QVariant(qint64(byKey[from].first)));
        st->bind(2, QVariant(qint64(byKey[to].first)));
        size_t j = from;
        while (st->step()) {
            const std::int64_t key = sqlite3_column_int64(s, 0);
            while (j <= to && byKey[j].first < key) ++j;
            if (j > to || byKey[j].first != key) continue;  // a row the sorted keys do not hold
            const std::uint32_t place = byKey[j].second;
            Block& block = *blocks_[place / blockRows_];
            put32(block.out, place);
            for (int c = 1; c <= n; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
                if (!text) {
                    put32(block.out, kNull);
                    continue;
                }
                // A damaged or foreign database may hold any bytes: what is written is always UTF-8.
                const std::string_view kept =
                    WellFormed(std::string_view(text, size_t(sqlite3_column_bytes(s, c))), repaired);
                put32(block.out, std::uint32_t(kept.size()));
                block.out.append(kept);
            }
            if (block.out.size() >= kFlushAt) block.flush();
        }
        st->reset();
    }
    for (auto& block : blocks_) {
        block->flush();
        if (!block->file.flush())
            throw EExportError(QStringLiteral("The export's temporary file cannot be written: ") +
                               block->file.errorString());
    }
}

void TExportRows::load(size_t b) {
    Block& block = *blocks_[b];
    if (loaded_ != SIZE_MAX) blocks_[loaded_].reset();  // read once: its file goes
    loaded_ = b;
    block.file.seek(0);
    arena_.resize(size_t(block.file.size()));
    if (block.file.read(arena_.data(), qint64(arena_.size())) != qint64(arena_.size()))
        throw EExportError(QStringLiteral("The export's temporary file cannot be read: ") + block.file.errorString());
    offset_.assign(blockRows_, kNoPlace);
    const size_t first = b * blockRows_;
    for (const char* p = arena_.data(); p < arena_.data() + arena_.size();) {
        const std::uint32_t at = std::uint32_t(p - arena_.data());
        offset_[get32(p) - first] = at;
        for (size_t c = 0; c < texts_.size(); ++c) {
            const std::uint32_t size = get32(p);
            if (size != kNull) p += size;
        }
    }
}

void TExportRows::read(int place) {
    const size_t b = size_t(place) / blockRows_;
    if (b != loaded_) load(b);
    const std::uint32_t at = offset_[size_t(place) - b * blockRows_];
    if (at == kNoPlace) {  // the row went while it was read: it shows empty
        std::fill(null_.begin(), null_.end(), 1);
        return;
    }
    const char* p = arena_.data() + at + sizeof(std::uint32_t);
    for (size_t c = 0; c < texts_.size(); ++c) {
        const std::uint32_t size = get32(p);
        null_[c] = size == kNull;
        if (size != kNull) {
            texts_[c] = std::string_view(p, size);
            p += size;
        }
    }
}
