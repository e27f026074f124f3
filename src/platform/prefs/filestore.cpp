#include "platform/prefs/filestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtDebug>

namespace prefs {

FileStore::FileStore(const QString& path) : path_(path) {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        // No file yet: an empty store. A file that is there but cannot be read is
        // never replaced by what this run writes.
        readOnly_ = file.exists();
        if (readOnly_) qWarning("Preference file %s cannot be read; it is left as it is", qPrintable(path_));
        return;
    }
    const QByteArray data = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        values_ = doc.object();
        return;
    }
    // A damaged file is kept aside rather than overwritten by the next sync.
    const QString aside = path_ + ".damaged";
    QFile::remove(aside);
    QFile::rename(path_, aside);
    qWarning("Preference file %s is damaged (%s); moved to %s", qPrintable(path_), qPrintable(error.errorString()),
             qPrintable(aside));
}

std::optional<QString> FileStore::value(const QString& key) const {
    auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return it->isString() ? it->toString() : QString();
}

void FileStore::setValue(const QString& key, const QString& text) {
    auto it = values_.find(key);
    if (it != values_.end() && it->isString() && it->toString() == text) return;
    values_.insert(key, text);
    dirty_ = true;
}

bool FileStore::sync() noexcept {
    if (!dirty_) return true;
    if (readOnly_) return false;
    try {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        QSaveFile file(path_);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(QJsonDocument(values_).toJson(QJsonDocument::Indented));
        if (!file.commit()) return false;
        dirty_ = false;
        return true;
    } catch (...) {
        return false;
    }
}

QString FileStore::defaultPath() {
    QString dir = qEnvironmentVariable("GLOSSAVAN_CONFIG_DIR");
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/glossavan";
    return dir + "/preferences";
}

}  // namespace prefs
