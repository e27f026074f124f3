#pragma once
// A preference store that lives in memory only (tests).

#include <QMap>

#include "platform/prefs/store.h"

namespace prefs {

class MemoryStore : public Store {
public:
    std::optional<QString> value(const QString& key) const override;
    void setValue(const QString& key, const QString& text) override;
    bool sync() noexcept override;

    const QMap<QString, QString>& values() const { return values_; }
    int syncCount() const { return syncCount_; }

private:
    QMap<QString, QString> values_;
    int syncCount_ = 0;
};

}  // namespace prefs
