/*
 * Keeps the preferences as a QJsonObject, read once in the constructor and written back whole by
 * sync() through QSaveFile. The constructor settles the store's LoadProblem. A file that cannot be
 * read, or one that could not be moved aside, sets keepFile_, and every later sync() with changes
 * then fails without writing. A damaged file that was renamed aside leaves an empty store that may
 * be written anew. setValue marks dirty_ only when the stored text really changes, so sync()
 * writes nothing when nothing changed.
 */
#include "platform/prefs/filestore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariant>
#include <QtDebug>

namespace prefs {

FileStore::FileStore(const QString& path) : path_(path) {
    QFile file(path_);
    // A missing file gives an empty store with no problem, and sync() may later create that file.
    if (!file.open(QIODevice::ReadOnly)) {
        // No file yet: an empty store. A file that is there but cannot be read is
        // never replaced by what this run writes.
        if (file.exists()) {
            problem_ = {LoadProblem::Unreadable, file.errorString(), {}};
            keepFile_ = true;
            qWarning("Preference file %s cannot be read (%s); it is left as it is", qPrintable(path_),
                     qPrintable(problem_.reason));
        }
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
    // Valid JSON that is not an object, such as [1, 2], has no parse error and so is given its own
    // reason.
    moveDamagedFileAside(error.error == QJsonParseError::NoError ? QStringLiteral("no JSON object")
                                                                 : error.errorString());
}

void FileStore::moveDamagedFileAside(const QString& reason) {
    // Each damaged file keeps its own dated name: a later damage never removes an earlier one.
    const QString stem =
        path_ + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The names tried are the dated stem, then stem-2 up to stem-100, skipping any already taken.
    // The first rename that fails ends the search, and the file stays where it is.
    for (int n = 1; n <= 100; ++n) {
        const QString aside = n == 1 ? stem : stem + '-' + QString::number(n);
        if (QFileInfo::exists(aside)) continue;
        if (QFile::rename(path_, aside)) {
            problem_ = {LoadProblem::DamagedKeptAside, reason, aside};
            qWarning("Preference file %s is damaged (%s); moved to %s", qPrintable(path_), qPrintable(reason),
                     qPrintable(aside));
            return;
        }
        break;
    }
    problem_ = {LoadProblem::DamagedLeftInPlace, reason, {}};
    keepFile_ = true;
    qWarning("Preference file %s is damaged (%s) and could not be moved aside; it is left as it is", qPrintable(path_),
             qPrintable(reason));
}

std::optional<QString> FileStore::value(const QString& key) const {
    auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    switch (it->type()) {
        case QJsonValue::String:
            return it->toString();
        case QJsonValue::Double:
            return it->toVariant().toString();  // integers without a fraction, others in their shortest form
        case QJsonValue::Bool:
            return it->toBool() ? QStringLiteral("1") : QStringLiteral("0");
        default:
            return std::nullopt;  // null, a list, an object: nothing a preference can be read from
    }
}

void FileStore::setValue(const QString& key, const QString& text) {
    auto it = values_.find(key);
    // Setting the text already stored keeps the store clean; a number 12 set to "12" becomes a
    // string and marks the store dirty.
    if (it != values_.end() && it->isString() && it->toString() == text) return;
    values_.insert(key, text);
    dirty_ = true;
}

bool FileStore::sync() noexcept {
    if (!dirty_) return true;
    // A store that must leave its file alone refuses to write, but only once there is something to
    // write.
    if (keepFile_) return false;
    try {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        QSaveFile file(path_);
        if (!file.open(QIODevice::WriteOnly)) return false;
        // QSaveFile writes beside the target and commit() swaps it in, so a failed write leaves
        // the old file whole and dirty_ stays set for another try.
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
