#pragma once
// The settings record. Part of it belongs to the open database (its CONFIG
// table), the rest to the user (the preference store); TConfigTable loads and
// saves it.

#include <QString>

struct TConfigRec {
    qint32 DefaultGridFontSize = 0;                // CONFIG "Default Grid Font Size", default 12
    qint32 DefaultExpressionColWidth = 0;          // CONFIG "Default Expression Column Width", default 20
    qint32 DefaultExpressionRowHeight = 0;         // CONFIG "Default Expression Row Height", default 1
    bool UseLegacyFind = false;                    // preference "Use Legacy Find"
    bool CheckForDuplicateExpressions = false;     // CONFIG "Check For Duplicate Expressions" ("YES"/"NO")
    QString MultiGlossarySearchGlosNums;           // CONFIG memo "Multi Glossary Search Glos Nums": ";3;;7;"
    qint32 CheckForUpdatesFrequency = 0;           // preference, days; 0 = never
    qint32 DatabaseBackupsToKeep = 0;              // preference; 0 = none
    bool ChooseFontStylesByLanguage = false;       // CONFIG "Choose Font Styles By Language" ("YES"/"NO")
    qint32 HasCursorOnExpressionsOpen = 0;         // preference: 0 the grid, 1 the search text
    qint32 CheckForNewsFrequency = 0;              // preference, days; 0 = never
    bool DoExpCountInGlosIndex = false;            // preference
    bool GridQuickEditing = false;                 // preference
    bool EditExpressionsInSeparateWindow = false;  // preference
    bool SearchAsYouTypeInExp = false;             // preference
    // The preference-held fields hold what the store gave, not the zeros of the
    // start: what reads them to delete files (the backups) waits for this.
    bool PreferencesRead = false;
};

// The whole numbers a setting of the database may hold, and its default. The settings window
// takes nothing outside them, and a value read from a database outside them (or not a number)
// is read as the default.
struct TConfigBounds {
    qint32 Low, High, Default;
    bool Holds(qint64 value) const { return value >= Low && value <= High; }
};
inline constexpr TConfigBounds kGridFontSizeBounds{7, 20, 12};
inline constexpr TConfigBounds kExpressionColWidthBounds{5, 50, 20};
inline constexpr TConfigBounds kExpressionRowHeightBounds{1, 4, 1};
// The preference "Database Backups To Keep", as the settings window takes it.
inline constexpr TConfigBounds kDatabaseBackupsBounds{0, 10, 3};

// The settings in force: the user's half is read as the program starts, the
// database's half (zeros until then) at each opening; not cleared when a
// database closes.
extern TConfigRec Configuration;
