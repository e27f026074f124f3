#include "database/prefsutil.h"

#include "platform/prefs/filestore.h"

TCFPreferences* g_MacPreferences = nullptr;

TCFPreferences::TCFPreferences()
    : TCFPreferences(std::make_unique<prefs::FileStore>(prefs::FileStore::defaultPath())) {}

TCFPreferences::TCFPreferences(std::unique_ptr<prefs::Store> store) : store_(std::move(store)) {}

TCFPreferences::~TCFPreferences() {
    if (!store_->sync()) qWarning("The preferences could not be written to disk");
}

bool TCFPreferences::AppHasKey(const QString& key) const {
    return store_->value(key).has_value();
}

QString TCFPreferences::GetAppString(const QString& key) const {
    return store_->value(key).value_or(QString());
}

QString TCFPreferences::GetAppStringDef(const QString& key, const QString& def) const {
    return store_->value(key).value_or(def);
}

void TCFPreferences::SetAppString(const QString& key, const QString& value) {
    store_->setValue(key, value);
}
