#pragma once
// The preference store: a flat map from key texts to value texts, one per user.
// Keys are opaque (they hold "\" and blanks); values are Unicode texts.

#include <QString>
#include <optional>

namespace prefs {

class Store {
public:
    virtual ~Store() = default;

    // The text stored under `key`; std::nullopt when the key is absent. A value
    // of another kind than text (hand-edited into the file) reads as the empty text.
    virtual std::optional<QString> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QString& text) = 0;

    // Writes pending changes to disk. Never throws; false when the write failed.
    virtual bool sync() noexcept = 0;
};

}  // namespace prefs
