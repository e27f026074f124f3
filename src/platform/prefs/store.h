#pragma once
// The preference store: a flat map from key texts to value texts, one per user.
// Keys are opaque (they hold "\" and blanks); values are Unicode texts.

#include <QString>
#include <optional>

namespace prefs {

// What reading the store found wrong when it was made, so that the user can be told.
struct LoadProblem {
    enum Kind {
        None,
        DamagedKeptAside,    // not a valid file; moved to `asidePath`, the store starts empty
        DamagedLeftInPlace,  // not a valid file and it could not be moved: left as it is, never written
        Unreadable,          // there but cannot be read: left as it is, never written
    } kind = None;
    QString reason;     // why the file was not read
    QString asidePath;  // DamagedKeptAside: where the file is now
};

class Store {
public:
    virtual ~Store() = default;

    // The text stored under `key`; std::nullopt when the key is absent.
    virtual std::optional<QString> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QString& text) = 0;

    // Writes pending changes to disk. Never throws; false when the write failed
    // or the store may not write (see LoadProblem).
    virtual bool sync() noexcept = 0;

    // Where the values are kept, for messages: the file's path; empty for a store in memory.
    virtual QString location() const { return {}; }
    virtual LoadProblem loadProblem() const { return {}; }
};

}  // namespace prefs
