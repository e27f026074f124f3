#pragma once
// Twelve texts by language slot (1 to 12): the language names of a glossary
// being exchanged, or the texts of one of its expressions, in the order of the
// exchange file (the k-th name and the k-th text belong together).

#include <QString>
#include <QStringList>
#include <array>

#include "database/langslots.h"

class TLangOrExpArray {
public:
    QString& operator[](int slot) { return items_.at(size_t(slot - 1)); }
    const QString& operator[](int slot) const { return items_.at(size_t(slot - 1)); }
    // Every entry empty.
    void Clear() { items_.fill(QString()); }
    // Entry k := value k; values past the twelfth are left out, entries past the last value emptied.
    template <class Container>
    void Assign(const Container& values) {
        size_t k = 0;
        for (auto it = values.begin(); it != values.end() && k < items_.size(); ++it) items_[k++] = *it;
        for (; k < items_.size(); ++k) items_[k].clear();
    }
    const std::array<QString, kLanguageSlots>& Items() const { return items_; }

private:
    std::array<QString, kLanguageSlots> items_;
};
