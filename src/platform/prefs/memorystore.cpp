/*
 * Keeps preferences in a QMap with no file behind it; sync() only counts its calls and always
 * succeeds.
 */
#include "platform/prefs/memorystore.h"

namespace prefs {

std::optional<QString> MemoryStore::value(const QString& key) const {
    auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

void MemoryStore::setValue(const QString& key, const QString& text) {
    values_.insert(key, text);
}

bool MemoryStore::sync() noexcept {
    ++syncCount_;
    return true;
}

}  // namespace prefs
