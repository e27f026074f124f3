/*
 * Keeps the copy buffer's texts packed. Start records the language row and gives each slot in use
 * its place in used_. AppendRow then appends one text for each used slot to arena_ and records
 * where it ends. TextUtf8 finds a text again from its row and slot using those ends. Start must
 * come first, since used_ decides how many texts each row takes.
 */
#include "database/copybuffer.h"

#include "database/tglostable.h"

void TCopyBuffer::Clear() {
    started_ = false;
    languages_.fill(QString());
    used_.clear();
    usedIndex_.assign(kLanguageSlots + 1, -1);
    // Given back, not only emptied: a large copy's memory goes with it.
    std::string().swap(arena_);
    std::vector<quint64>().swap(ends_);
    rows_ = 0;
}

void TCopyBuffer::Start(const Languages& languages) {
    Clear();
    started_ = true;
    languages_ = languages;
    for (int slot = 1; slot <= kLanguageSlots; ++slot)
        if (TGlosTable::IsLanguageInUse(languages[size_t(slot - 1)])) {
            usedIndex_[size_t(slot)] = int(used_.size());
            used_.push_back(slot);
        }
}

void TCopyBuffer::Reserve(qint64 rows, qint64 bytes) {
    ends_.reserve(ends_.size() + size_t(rows) * used_.size());
    arena_.reserve(arena_.size() + size_t(bytes));
}

void TCopyBuffer::AppendRow(const std::string_view* texts) {
    // When no slot is in use, nothing is stored, so rows_ alone counts the rows.
    if (used_.empty()) {
        ++rows_;
        return;
    }
    for (size_t k = 0; k < used_.size(); ++k) {
        arena_.append(texts[k]);
        ends_.push_back(arena_.size());
    }
}

std::string_view TCopyBuffer::TextUtf8(qint64 row, int slot) const {
    if (slot < 1 || slot > kLanguageSlots || row < 1 || row > ExpressionCount()) return {};
    const int k = usedIndex_[size_t(slot)];
    if (k < 0) return {};
    // With two used slots, row 3 and k 1, at is 5, so the text runs from ends_[4] to ends_[5].
    const size_t at = size_t(row - 1) * used_.size() + size_t(k);
    const size_t begin = at == 0 ? 0 : size_t(ends_[at - 1]);
    return std::string_view(arena_).substr(begin, size_t(ends_[at]) - begin);
}

QString TCopyBuffer::Text(qint64 row, int slot) const {
    const std::string_view t = TextUtf8(row, slot);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}
