/*
 * Shows the font styles of the open database in a grid, either for editing or as a modal picker of
 * one style. `FormCreate` hides the bottom OK/Cancel panel, and `SelectMode` is true only once
 * `EnableSelectFontMode` shows it again, so a window is in edit mode unless `SelectFontStyle`
 * switches it. Each style is stored as a `TLangFontAttrRec`, where size -1 and colour 0 mean the
 * defaults; `FontOfStyle` turns that into the font a row is drawn in, and
 * `SetFontAttributesForSelectedCol` writes the row's record back through the table.
 * `ShowFontStyles` and `SelectFontStyle` create the window, run it modally and free it through
 * `TFreeWindow`.
 */
#include "workspace/formfontstyles.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QStyle>
#include <algorithm>
#include <memory>

#include "database/configrec.h"
#include "database/tfontstylestable.h"
#include "platform/prompts/prompts.h"

namespace {

constexpr int kWindowWidth = 717;
constexpr int kWindowHeight = 600;
constexpr int kPanelBottomHeight = 56;
// Rows are high enough for the largest size a style can have.
constexpr int kLargestStyleSize = 20;
// Lower bound of the size clamp in `SetFontAttributesForSelectedCol`; `kLargestStyleSize` is the
// upper bound.
constexpr int kMinStyleSize = 7;

// Frees a window that may already have freed itself when it closed.
struct TFreeWindow {
    // The `QPointer` becomes null if the window is deleted during its modal run, and deleting a
    // null pointer does nothing, so the window is never freed twice.
    QPointer<TfrmFontStyles> window;
    ~TFreeWindow() { delete window.data(); }
};

}  // namespace

TfrmFontStyles::TfrmFontStyles(QWidget* parent)
    : TfrmBaseGrid(parent, QStringLiteral("frmFontStyles"), TPosition::poScreenCenter) {
    setWindowTitle(QStringLiteral("Font Styles"));
    SetSingleBorder(kWindowWidth, kWindowHeight);

    // The panel is part of the client layout from the start; `FormCreate` hides it, and its
    // visibility is what `SelectMode` reports.
    PanelBottom = new QWidget(ClientArea);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    PanelBottom->setFixedHeight(kPanelBottomHeight);
    auto* buttons = new QHBoxLayout(PanelBottom);
    buttons->addStretch(1);
    btnOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&Ok"), PanelBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    buttons->addWidget(btnOk);
    btnCancel =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("&Cancel"), PanelBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCancel);
    ClientArea->layout()->addWidget(PanelBottom);
    // The modal result set here is what `SelectFontStyle` reads back from `showModal`.
    connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    // The double click runs inside `prompts::guard`; `TheGridDblClick` acts only in select mode.
    connect(TheGrid, &QAbstractItemView::doubleClicked, this,
            [this] { prompts::guard([this] { TheGridDblClick(); }); });
}

// The cast holds because `CreateTheTable` always makes a `TFontStylesTable`.
TFontStylesTable& TfrmFontStyles::FontStylesTable() const {
    return static_cast<TFontStylesTable&>(*TheTable);
}

void TfrmFontStyles::CreateTheTable() {
    TheTable = std::make_unique<TFontStylesTable>();
}

void TfrmFontStyles::FormCreate() {
    TfrmBaseGrid::FormCreate();
    // Hiding the panel here puts every new window in edit mode until `EnableSelectFontMode` is
    // called.
    PanelBottom->hide();
    TheDBNavigator->button(widgets::DBNavigator::nbInsert)->hide();
    TheDBNavigator->button(widgets::DBNavigator::nbDelete)->hide();
    // With insert and delete hidden and deleting disabled, the set of style rows cannot grow or
    // shrink here.
    DeleteDisabled = true;
    // Two letters are narrower than the code's title: the column shows its title whole.
    const int code = FontStylesTable().DataSet->fieldByName(QStringLiteral("cCode")).index();
    // The wider of the current width and the header's size hint is kept, so the column only ever
    // widens.
    TheGrid->setColumnWidth(code,
                            std::max(TheGrid->columnWidth(code), TheGrid->horizontalHeader()->sectionSizeHint(code)));
}

void TfrmFontStyles::EnableSelectFontMode(const QString& Language) {
    PanelBottom->show();
    PanelGridBase->hide();
    ToolBarBase->hide();
    // Whole rows are picked, and a picked row is not edited.
    TheGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    TheGrid->Editing = false;
    QString caption = QStringLiteral("Select A Font Style");
    // A blank or whitespace-only language leaves the plain caption; "French" gives "Select A Font
    // Style For Language - French".
    if (!Language.trimmed().isEmpty()) caption += QStringLiteral(" For Language - ") + Language;
    setWindowTitle(caption);
}

bool TfrmFontStyles::FormKeyDown(QKeyEvent* event) {
    // Return and Enter are consumed and press OK.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        btnOk->click();
        return true;
    }
    // The Grid menu's shortcuts size rows and columns here; the window takes no Ctrl+arrows itself.
    return false;
}

void TfrmFontStyles::TheGridDblClick() {
    // In edit mode a double click does nothing here.
    if (SelectMode()) btnOk->click();
}

void TfrmFontStyles::TheGridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, const QPoint& Pos) {
    // Only a right click on a real cell opens the menu; the style shown is read from the table's
    // current row.
    if (Button != Qt::RightButton || !TheGrid->indexAt(Pos).isValid()) return;
    const TLangFontAttrRec style = FontStylesTable().FontAttrFieldToRec();
    TFontAttributeRec shown = FontOfStyle(style);
    // A style never coloured shows no colour checked.
    shown.Color = style.Color;
    PopupFontMenu(shown, QCursor::pos());
}

TFontAttributeRec TfrmFontStyles::FontOfStyle(const TLangFontAttrRec& Style) {
    TFontAttributeRec r;
    // Example: a stored size of -1 with a default grid size of 10 is drawn at 10; a stored colour
    // of 0 becomes `clDefault`.
    r.Color = Style.Color == 0 ? clDefault : Style.Color;
    r.Size = Style.Size == -1 ? Configuration.DefaultGridFontSize : Style.Size;
    r.Italic = Style.Italic;
    r.Bold = Style.Bold;
    r.Underline = Style.Underline;
    r.StrikeOut = Style.StrikeOut;
    return r;
}

TFontAttributeRec TfrmFontStyles::GetFieldFontAttributes(const QString& FieldName) {
    TFontAttributeRec r = FontOfStyle(FontStylesTable().FontAttrFieldToRec());
    r.FieldName = FieldName;
    return r;
}

TFontAttributeRec TfrmFontStyles::GetCellFontAttributes(const QModelIndex& Cell) {
    sql::Dataset* ds = TheGrid->dataset();
    // With no dataset or an invalid cell, the cell is drawn in the default style.
    if (!ds || !Cell.isValid()) return FontOfStyle(DefaultLangFontAttr());
    const int attr = ds->fieldByName(QStringLiteral("cFontAttr")).index();
    // The record is read from the cell's own row, not from the current row, so each row shows its
    // own style.
    return FontOfStyle(LangFontAttrFromBytes(ds->cell(Cell.row(), attr).toByteArray()));
}

void TfrmFontStyles::SetFontAttributesForSelectedCol(TFontAttribute Attribute, const QVariant& Value, bool Relative) {
    TFontStylesTable& table = FontStylesTable();
    TLangFontAttrRec r = table.FontAttrFieldToRec();
    const int defaultSize = Configuration.DefaultGridFontSize;
    switch (Attribute) {
        case faSize: {
            // A relative change starts from the size actually drawn; example: stored -1, default
            // 10, `Value` +2 gives 12.
            const int stored = r.Size == -1 ? defaultSize : r.Size;
            const int size = Relative ? stored + Value.toInt() : (r.Size == -1 ? defaultSize : Value.toInt());
            // Example: 19 + 3 = 22 is clamped to 20; 5 is raised to 7.
            r.Size = std::clamp(size, kMinStyleSize, kLargestStyleSize);
            break;
        }
        case faColor:
            // A colour of 0 is stored as `clDefault`.
            r.Color = Value.toInt() == 0 ? clDefault : qint32(Value.toInt());
            break;
        case faBold:
            r.Bold = Value.toBool();
            break;
        case faItalic:
            r.Italic = Value.toBool();
            break;
        case faUnderLine:
            r.Underline = Value.toBool();
            break;
        case faStrikeOut:
            r.StrikeOut = Value.toBool();
            break;
    }
    // The default size is kept as "the default", so the style follows when it changes.
    if (r.Size == defaultSize) r.Size = -1;
    // The record is written to the current row's field at once.
    table.FontAttrToField(r);
}

void TfrmFontStyles::SetDefaultGridRowHeightBasedOnColumnFonts() {
    // One step for all rows, taken from the largest size a style may have, so no row's text is
    // clipped.
    SetRowHeightStep(GetRowHeightBaseOnFontSize(kLargestStyleSize));
}

void ShowFontStyles(QWidget* owner) {
    // `TFreeWindow` deletes the window when this function returns, unless it is already gone.
    TFreeWindow form{CreateForm<TfrmFontStyles>(owner)};
    prompts::prompter().showModal(form.window);
}

std::optional<QString> SelectFontStyle(QWidget* owner, const QString& Language) {
    TFreeWindow form{CreateForm<TfrmFontStyles>(owner)};
    form.window->EnableSelectFontMode(Language);
    const int result = prompts::prompter().showModal(form.window);
    // The window may have been deleted while modal; the null check then ends with no result, just
    // as Cancel does.
    if (result != mrOk || !form.window) return std::nullopt;
    // The chosen style is the `cCode` of the current row when OK was pressed.
    return form.window->FontStylesTable().GetValue(QStringLiteral("cCode")).toString();
}
