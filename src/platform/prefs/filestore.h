#pragma once
// The preference store of the program: one JSON object (key -> text) in a file
// under the XDG config folder. The file is read when the store is made and
// written atomically by sync() when something changed.
//
// Hand edits are taken as far as they make sense: a number reads as its text
// (12 as "12"), true and false as "1" and "0", and null, a list or an object as
// an absent key. A file that is no JSON object is moved aside to
// "<file>.damaged-<yyyyMMdd-HHmmss>" (earlier ones are kept); when that move
// fails, or the file cannot be read at all, it is left as it is and this run
// never writes it.

#include <QJsonObject>

#include "platform/prefs/store.h"

namespace prefs {

class FileStore : public Store {
public:
    explicit FileStore(const QString& path);

    std::optional<QString> value(const QString& key) const override;
    void setValue(const QString& key, const QString& text) override;
    bool sync() noexcept override;
    QString location() const override { return path_; }
    LoadProblem loadProblem() const override { return problem_; }

    const QString& path() const { return path_; }

    // "$GLOSSAVAN_CONFIG_DIR/preferences" when that variable is set, else
    // "<XDG config folder>/glossavan/preferences".
    static QString defaultPath();

private:
    void moveDamagedFileAside(const QString& reason);

    QString path_;
    QJsonObject values_;
    LoadProblem problem_;
    bool dirty_ = false;
    bool keepFile_ = false;  // the file on disk is left as it is (see LoadProblem)
};

}  // namespace prefs
