#pragma once
// The user's preference store as the program sees it: texts under keys, written
// to disk when the object is freed. g_MacPreferences is the one instance.

#include <QString>
#include <memory>

#include "platform/prefs/store.h"

class TCFPreferences {
public:
    TCFPreferences();  // the user's preference file (prefs::FileStore::defaultPath())
    explicit TCFPreferences(std::unique_ptr<prefs::Store> store);
    virtual ~TCFPreferences();  // writes everything to disk; never throws
    TCFPreferences(const TCFPreferences&) = delete;
    TCFPreferences& operator=(const TCFPreferences&) = delete;

    bool AppHasKey(const QString& key) const;
    // The text under the key; empty when the key is absent or holds no text.
    QString GetAppString(const QString& key) const;
    // GetAppString when the key is present, else `def`.
    QString GetAppStringDef(const QString& key, const QString& def) const;
    void SetAppString(const QString& key, const QString& value);

    QString ReadString(const QString& key, const QString& def) const { return GetAppStringDef(key, def); }
    void WriteString(const QString& key, const QString& value) { SetAppString(key, value); }

    prefs::Store& store() { return *store_; }

private:
    std::unique_ptr<prefs::Store> store_;
};

// Created at start-up before any window, freed as the very last step of the run.
extern TCFPreferences* g_MacPreferences;
