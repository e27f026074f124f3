#pragma once
// The expressions copy buffer: the language names of the glossary the
// expressions were copied from (row 0, slot by slot) and the texts of the copied
// expressions (rows 1 to n), for the slots whose language is in use. The texts
// are kept as UTF-8 in one block with the end of each text beside it, so a
// million copied rows cost little more than their characters.

#include <QString>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "database/langslots.h"

class TCopyBuffer {
public:
    using Languages = std::array<QString, kLanguageSlots>;

    // No rows at all: not even the language row.
    void Clear();
    // The language row only (index 0 is slot 1; an empty text for a NULL name);
    // the slots whose name is in use take texts from now on.
    void Start(const Languages& languages);
    // Room for this many more rows of about this many bytes of text in all.
    void Reserve(qint64 rows, qint64 bytes);
    // Appends a row: one text for each slot in use, in slot order (UsedSlots).
    void AppendRow(const std::string_view* texts);

    // Rows including the language row: 0 when empty, 1 with the language row only.
    qint64 RowCount() const { return started_ ? qint64(1 + ExpressionCount()) : 0; }
    qint64 ExpressionCount() const { return used_.empty() ? rows_ : qint64(ends_.size() / used_.size()); }
    // More than the language row: something to paste.
    bool HoldsExpressions() const { return RowCount() > 1; }

    const Languages& LanguageRow() const { return languages_; }
    const std::vector<int>& UsedSlots() const { return used_; }
    // The text of slot `slot` (1 to 12) of expression `row` (1 to ExpressionCount());
    // empty for a slot not in use.
    std::string_view TextUtf8(qint64 row, int slot) const;
    QString Text(qint64 row, int slot) const;

    // The bytes the buffer holds (texts and their ends).
    qint64 Bytes() const { return qint64(arena_.capacity() + ends_.capacity() * sizeof(quint64)); }

private:
    bool started_ = false;
    Languages languages_;
    std::vector<int> used_;  // the slots in use, ascending
    // For each slot (1 to 12), its place in used_; -1 when not in use.
    std::vector<int> usedIndex_ = std::vector<int>(kLanguageSlots + 1, -1);
    std::string arena_;          // every text, one after the other
    std::vector<quint64> ends_;  // end of each text in arena_, row after row
    qint64 rows_ = 0;            // rows appended while no slot is in use
};
