#pragma once
// The preference store of the program: one JSON object (key -> text) in a file
// under the XDG config folder. The file is read when the store is made and
// written atomically by sync() when something changed.

#include <QJsonObject>

#include "platform/prefs/store.h"

namespace prefs {

class FileStore : public Store {
public:
    explicit FileStore(const QString& path);

    std::optional<QString> value(const QString& key) const override;
    void setValue(const QString& key, const QString& text) override;
    bool sync() noexcept override;

    const QString& path() const { return path_; }

    // "$GLOSSAVAN_CONFIG_DIR/preferences" when that variable is set, else
    // "<XDG config folder>/glossavan/preferences".
    static QString defaultPath();

private:
    QString path_;
    QJsonObject values_;
    bool dirty_ = false;
    bool readOnly_ = false;  // the file is there but could not be read
};

}  // namespace prefs
