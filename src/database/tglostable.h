#pragma once
// The glossaries table GLOS: one row per glossary, with its number, its name and
// the name's sort key, up to twelve language names with a font-style code each,
// the display order of the language columns and the per-language font
// attributes. Its hooks keep the glossaries consistent: a name that is never
// blank and never shared, no language twice in one glossary, font-style codes
// that exist, and an expressions table (EXP followed by the number) that follows
// the glossary's languages. Inserting a glossary creates that table; deleting one
// drops it. Each post and delete runs as one change: when any step fails, the
// glossary row and its expressions table are both left as they were.

#include <array>

#include "database/fontattr.h"
#include "database/langslots.h"
#include "database/tbasetable.h"

class TGlosTable : public TBaseTable {
public:
    // Adds the font-code columns to a GLOS table from before they existed.
    TGlosTable();

    // False: a delete asks no question (the glossary paste clears it around a cut).
    bool ConfirmDelete = true;
    // The name and the language names are read cut to kNameSize characters, as every
    // list, grid, caption and message shows them; true reads them as stored (the
    // exports). A cut name is written back only when the user changed it.
    bool StoredNames = false;

    // Empties the statement list and creates GLOS with its two indexes.
    void CreateTable();

    // Declares the glossary fields (the font-code fields only while font styles are
    // chosen by language), orders by the name's key and selects with the select,
    // from and where parts as they stand. True when a row was found.
    bool PerformSelect(bool Ascending);
    bool PerformSelect() override { return TBaseTable::PerformSelect(); }
    // Every glossary, in the order of the preference "Glossary Sort Ascending".
    // Both selects read the names as StoredNames says.
    bool SelectAll() override;
    // The one glossary with that number; true when it exists.
    bool SelectOneGlos(qint64 GlosNo);
    // Makes the row with that number current, scanning from the first row; when
    // there is none the dataset is left after its last row.
    bool FindGlosNo(qint64 GlosNo);
    // The number of language slots (1 to 12) in use in the current row.
    int GetNumberOfLanguages() const;

    // The twelve attribute records of the current row (a missing record reads as
    // the default one).
    TLangFontAttrArray FontAttrFieldToArray() const;
    // Stores the twelve records in the current row. When the row is not being
    // edited it is put into edit state and posted, so it reaches the file at once;
    // a refused post cancels that edit again.
    void FontAttrArrayToField(const TLangFontAttrArray& Value);

    void UpdateTableStructure() override;
    void CustomBeforePost(sql::Dataset& ds) override;
    void CustomBeforeDelete(sql::Dataset& ds) override;
    void CustomAfterPost(sql::Dataset& ds) override;

    // A language slot is in use when its name is neither NULL nor empty after
    // trimming blanks and control characters.
    static bool IsLanguageInUse(const QVariant& name);
    // Refuses, as a post does, a blank glossary name or a language named twice (names
    // compared trimmed; a slot not in use counts as none).
    static void CheckNameAndLanguages(const QVariant& name, const std::array<QVariant, kLanguageSlots>& languages);

private:
    // The select part for every column of GLOS, the names cut unless StoredNames.
    QString SelectColumns() const;
};
