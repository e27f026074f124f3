#pragma once
// The font styles window: the 27 styles of the open database (the default style
// and A to Z) in a grid, every row drawn in its own style. In edit mode the user
// changes the descriptions, and the font of a style from the pop-up of its row;
// in select mode the window is a picker with OK and Cancel, and on OK its
// current row is the chosen style. Always shown modally.

#include <QPushButton>
#include <optional>

#include "database/fontattr.h"
#include "workspace/formbasegrid.h"

class TFontStylesTable;

class TfrmFontStyles : public TfrmBaseGrid {
    Q_OBJECT
public:
    // Shown in select mode only.
    QWidget* PanelBottom = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    TFontStylesTable& FontStylesTable() const;

    // Makes the window a picker of one style for the language: whole rows, OK and
    // Cancel, no navigator or tool bar.
    void EnableSelectFontMode(const QString& Language);
    bool SelectMode() const { return !PanelBottom->isHidden(); }

    // The current row's style; the field is not used.
    TFontAttributeRec GetFieldFontAttributes(const QString& FieldName) override;
    // A cell is drawn in the style of its own row.
    TFontAttributeRec GetCellFontAttributes(const QModelIndex& Cell) override;
    // Changes the stored style of the current row and writes it at once.
    void SetFontAttributesForSelectedCol(TFontAttribute Attribute, const QVariant& Value, bool Relative) override;
    // Every row is as high as the largest style asks (20 points).
    void SetDefaultGridRowHeightBasedOnColumnFonts() override;

    // The font a stored style is drawn in (the default colour and size filled in).
    static TFontAttributeRec FontOfStyle(const TLangFontAttrRec& Style);

protected:
    explicit TfrmFontStyles(QWidget* parent = nullptr);

    void CreateTheTable() override;
    // The cell editors keep the grid's own keys: Escape cancels the edit.
    bool GridEditorKeysHandled() const override { return false; }
    void FormCreate() override;
    bool FormKeyDown(QKeyEvent* event) override;
    // An alternate click on a style row pops up the font menu for that style.
    void TheGridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint& Pos) override;
    // The titles have no pop-up here.
    void TheGridTitleMouseDown(Qt::MouseButton, int, const QPoint&) override {}
    void TheGridDblClick();
};

// File > Define Font Styles: the window in edit mode, modal, freed when it ends.
void ShowFontStyles(QWidget* owner);
// The window in select mode for a language; the code of the style chosen with OK,
// nothing when the user cancels.
std::optional<QString> SelectFontStyle(QWidget* owner, const QString& Language);
