#pragma once
// Named access to the user's preferences (g_MacPreferences). Every value is
// stored as text: integers in decimal, Booleans as "1"/"0" (true only when the
// text is the integer 1), dates as "Y-MM-DD". A stored text that is not a valid
// number or date reads as the default, and the user is told once which key of
// which file it is (TakePreferenceStoreWarning); the stored text is left as it is.
//
// What a crash must not lose reaches the disk at once: the recent list, the last
// database folder, window geometry and the What's New choice. The rest is
// written when the store is freed.

#include <QDate>
#include <QString>

#include "support/qelfunc.h"

struct TFormInformation {
    int Top = 0;
    int Left = 0;
    int Height = 0;
    int Width = 0;
    int WindowState = 0;  // 0 normal, 1 minimised, 2 maximised, 3 full screen
};

// `section` + "-" + `key` when the section is not blank, else `key`.
QString GetKeyNameForMac(const QString& key, const QString& section);

// Read the value under the composed key; `def` when the key is absent.
QString REG_ReadValue(const QString& key, const QString& def, const QString& section = QString());
QString REG_ReadValue(const QString& key, const char* def, const QString& section = QString());
int REG_ReadValue(const QString& key, int def, const QString& section = QString());
bool REG_ReadValue(const QString& key, bool def, const QString& section = QString());
QDate REG_ReadValue(const QString& key, QDate def, const QString& section = QString());

void REG_WriteValue(const QString& key, const QString& value, const QString& section = QString());
void REG_WriteValue(const QString& key, const char* value, const QString& section = QString());
void REG_WriteValue(const QString& key, int value, const QString& section = QString());
void REG_WriteValue(const QString& key, bool value, const QString& section = QString());
void REG_WriteValue(const QString& key, QDate value, const QString& section = QString());

// Window geometry under "\Forms-<formName> Height" and so on; `formName` is the
// name shared by every instance (GetOriginalFormName). On entry `info` holds the
// window's own values, the defaults; a stored minimised state reads as normal.
void REG_ReadFormInformation(const QString& formName, TFormInformation& info);
// Writes the size and position unless the window is maximised; always the state.
void REG_WriteFormInformation(const QString& formName, const TFormInformation& info);

// Recent databases, index 1 to 5; empty = no entry.
QString REG_ReadOpenedDB(int index);
void REG_WriteOpenedDB(int index, const QString& path);
// Entries 1, 2, ... from the list, written to the file once.
void REG_WriteOpenedDBList(const QStringList& paths);

QString REG_ReadLastDatabasePath();  // default SysInfo.DocumentsDir
void REG_WriteLastDatabasePath(const QString& path);
QString REG_ReadLastImportExportPath();  // default SysInfo.DocumentsDir
void REG_WriteLastImportExportPath(const QString& path);
QString REG_ReadFromEmail();
void REG_WriteFromEmail(const QString& address);

bool REG_ReadUseLegacyFind();
void REG_WriteUseLegacyFind(bool value);
bool REG_ReadSpeedUpMGSSearching();
void REG_WriteSpeedUpMGSSearching(bool value);
int REG_ReadCheckForUpdatesFrequency();  // days, default 30
void REG_WriteCheckForUpdatesFrequency(int days);
QDate REG_ReadLastCheckForUpdates();  // default 1 January 2000
void REG_WriteLastCheckForUpdates(QDate date);
int REG_ReadDatabaseBackupsToKeep();  // default 3
void REG_WriteDatabaseBackupsToKeep(int count);
int REG_ReadHasCursonOnExpressionOpen();  // 0 the grid, 1 the search text
void REG_WriteHasCursonOnExpressionOpen(int value);
int REG_ReadCheckForNewsFrequency();  // days, default 7
void REG_WriteCheckForNewsFrequency(int days);
QDate REG_ReadLastCheckForNews();  // default 1 January 2000
void REG_WriteLastCheckForNews(QDate date);
bool REG_ReadDoExpCountInGlosIndex();  // default true
void REG_WriteDoExpCountInGlosIndex(bool value);
bool REG_ReadGridQuickEditing();
void REG_WriteGridQuickEditing(bool value);
bool REG_ReadGlossarySortAscending();  // default true
void REG_WriteGlossarySortAscending(bool value);
bool REG_ReadEditExpressionsInSeparateWindow();
void REG_WriteEditExpressionsInSeparateWindow(bool value);
bool REG_ReadShowWhatsNew();  // one key per program version, default true
void REG_WriteShowWhatsNew(bool value);
bool REG_ReadSearchAsYouTypeInExp();  // default true
void REG_WriteSearchAsYouTypeInExp(bool value);
