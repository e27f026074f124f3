#pragma once
// An in-memory preference store installed as g_MacPreferences for the life of
// the object (the previous one comes back afterwards). For tests that link the
// database library.

#include <memory>
#include <utility>

#include "database/prefsutil.h"
#include "platform/prefs/memorystore.h"

namespace testing_support {

class MemoryPreferences {
public:
    MemoryPreferences() {
        auto store = std::make_unique<prefs::MemoryStore>();
        store_ = store.get();
        preferences_ = std::make_unique<TCFPreferences>(std::move(store));
        previous_ = std::exchange(g_MacPreferences, preferences_.get());
    }
    ~MemoryPreferences() { g_MacPreferences = previous_; }
    MemoryPreferences(const MemoryPreferences&) = delete;
    MemoryPreferences& operator=(const MemoryPreferences&) = delete;

    // The raw key -> text map, to look at what was stored or to plant a value.
    prefs::MemoryStore& store() { return *store_; }

private:
    prefs::MemoryStore* store_ = nullptr;
    std::unique_ptr<TCFPreferences> preferences_;
    TCFPreferences* previous_ = nullptr;
};

}  // namespace testing_support
