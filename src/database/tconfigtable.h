#pragma once
// The settings table CONFIG: one row per key, the value in cConfigValue (numbers
// in decimal, Booleans "YES"/"NO") or, for the glossary list of the
// multi-glossary search, in the memo column cConfigMemo. A key without a row
// takes its default.

#include "database/configrec.h"
#include "database/tbasetable.h"

class TConfigTable : public TBaseTable {
public:
    // Adds cConfigMemo to a CONFIG table from before it existed; errors are ignored.
    TConfigTable();

    // Each select makes its fields from the result's columns.
    bool PerformSelect() override;
    // Does nothing and returns false: the table is only read key by key.
    bool SelectAll() override;
    void UpdateTableStructure() override;

    // Selects the row of `key`; true when it exists. The query stays on that row,
    // so the caller reads cConfigValue or cConfigMemo from it.
    bool ConfigExists(const QString& key);
    // Creates CONFIG and its unique index (a new database).
    void CreateTable();

    // Fills the database's half of Configuration. The integer keys and the
    // duplicate check fall back to their defaults on any error; when CONFIG cannot
    // be read at all the error is thrown after those four are set, leaving the
    // other fields as they were. The user's half is not touched (LoadUserConfigRecord).
    void LoadConfigRecord();
    // Saves a settings record: every database key is updated or inserted as one
    // change, then the preference-held fields are written, and only then does
    // the record become Configuration. When the database write fails nothing of
    // it is kept anywhere.
    void SaveConfigRecord(const TConfigRec& Rec = Configuration);
    // Saves the glossary list of the multi-glossary search alone and puts it in
    // Configuration: every other stored setting, refused at the load or not,
    // stays as the file holds it until the settings window saves them.
    void SaveMultiGlossarySearchGlosNums(const QString& GlosNums);

private:
    // The statement that sets `column` of the row of `key` to `value`, inserting the row when missing.
    QString SetValueStatement(const QString& key, const QString& column, const QString& value);
};

// Fills the user's half of Configuration from the preference store, independent
// of any database; the program reads it as it starts. Sets
// Configuration.PreferencesRead once every field is read: a preference that
// holds no valid number throws EConvertError and leaves it clear.
void LoadUserConfigRecord();
// Writes the user's half of a settings record to the preference store.
void SaveUserConfigRecord(const TConfigRec& Rec);
