#pragma once
// The user's preference store as the program sees it: texts under keys, written
// to disk when the object is freed and whenever Flush() is called.
// g_MacPreferences is the one instance.
//
// What goes wrong with the store (a damaged or unreadable file, a write that
// fails, a value that does not read as what it should be) never stops the
// program: it is collected as one message for the user, which the main window
// shows once it is up (TakePreferenceStoreWarning / ShowPreferenceStoreWarning).

#include <QSet>
#include <QString>
#include <QStringList>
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
    // The text under the key; empty when the key is absent.
    QString GetAppString(const QString& key) const;
    // GetAppString when the key is present, else `def`.
    QString GetAppStringDef(const QString& key, const QString& def) const;
    void SetAppString(const QString& key, const QString& value);

    QString ReadString(const QString& key, const QString& def) const { return GetAppStringDef(key, def); }
    void WriteString(const QString& key, const QString& value) { SetAppString(key, value); }

    // Writes pending changes to disk now; nothing when nothing changed. Never
    // throws. A failed write is put in the warning once, and again only after a
    // write has succeeded in between.
    void Flush() noexcept;

    // The value under `key` could not be read (`problem` says why) and the
    // default `def` is used instead. Put in the warning once per key and run.
    void NoteUnreadableValue(const QString& key, const QString& problem, const QString& def) noexcept;

    // The message for the user about the store, "\r" between its lines; empty
    // when there is nothing to say. Taking it empties it.
    QString TakeWarning();

    prefs::Store& store() { return *store_; }

private:
    void addWarning(const QString& text) noexcept;

    std::unique_ptr<prefs::Store> store_;
    QStringList warnings_;
    QSet<QString> notedKeys_;
    bool writesRefused_ = false;  // the store told at its start that it will not write
    bool writeFailureNoted_ = false;
};

// Created at start-up before any window, freed as the very last step of the run.
extern TCFPreferences* g_MacPreferences;

// The pending message about the preference store (see TCFPreferences::TakeWarning);
// empty when there is none or no store is open.
QString TakePreferenceStoreWarning();
// Shows the pending message, if any, as a warning box through the prompt seam.
void ShowPreferenceStoreWarning();
