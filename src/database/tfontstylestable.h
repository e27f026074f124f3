#pragma once
// The font styles table FONTSTYLES: 27 fixed styles, the default style (code of
// two blanks) and the styles A to Z (code: the letter and one blank), each with a
// description and one font attribute record. Codes never change; rows are never
// inserted or deleted; the default style is never edited.

#include "database/fontattr.h"
#include "database/tbasetable.h"

class TFontStylesTable : public TBaseTable {
public:
    // Creates and fills FONTSTYLES when the file has none yet; errors are ignored.
    TFontStylesTable();

    // Declares cCode (read-only, the key), cDesc and cFontAttr (hidden), then selects.
    bool PerformSelect() override;
    // Every style, ordered by code: the default style first, then A to Z.
    bool SelectAll() override;
    // The style of exactly that code (letter case and blanks count).
    bool SelectOneFontStyle(const QString& Code);
    // The attributes of the style with that code; the default record when there is none.
    TLangFontAttrRec GetFontAttr(const QString& Code);
    // Stores the record in the current row. When the row is not being edited it is
    // put into edit state and posted, so it reaches the file at once; a refused post
    // cancels that edit again.
    void FontAttrToField(const TLangFontAttrRec& Attr);
    // The record of the current row (the default record for a NULL or short value).
    TLangFontAttrRec FontAttrFieldToRec() const;

    void CreateTable();
    // The 27 rows, each with the default attributes.
    void PopulateTableWithDefaults();

    // Refuse an edit of the default style, any insert and any delete: an error
    // message, then the silent abort.
    void CustomBeforePost(sql::Dataset& ds) override;
    void CustomBeforeDelete(sql::Dataset& ds) override;
    void CustomBeforeInsert(sql::Dataset& ds) override;
    void UpdateTableStructure() override;
};

// Stores a font attribute value in a field of the current row. When the row is
// not being changed it is put into edit state and posted, so the value reaches
// the file at once; when that post fails, the edit begun here is cancelled before
// the error goes on (the row keeps what the file holds, with nothing left to save).
void StoreFontAttrValue(sql::Dataset& ds, const QString& fieldName, const QVariant& value);
