#pragma once
// The frame of every grid window: one table object shown in the data-aware
// grid with a navigator, the table's dataset events routed through the
// window's hooks (which run the table's own), the Grid menu (column widths, row
// heights, find, refresh, print, close), the column title pop-up with each
// column's font, the record keys, the close question and the busy state.
//
// Column fonts: each shown column has a font (size, colour, four styles); the
// list FontAttributes keeps one entry per visible field in field order, and
// rows are as high as the largest font asks, in whole steps of that height.

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <map>
#include <memory>
#include <vector>

#include "database/tbasetable.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dbnavigator.h"
#include "workspace/formbase.h"
#include "workspace/gridprint.h"

enum TFontAttribute { faSize, faColor, faBold, faItalic, faUnderLine, faStrikeOut };

// Colours with red in the low byte; clDefault stands for the grid's own colour.
constexpr qint32 clDefault = 0x20000000;
constexpr qint32 clRed = 0x0000FF;
constexpr qint32 clBlue = 0xFF0000;
constexpr qint32 clGreen = 0x008000;
constexpr qint32 clYellow = 0x00FFFF;
constexpr qint32 clPurple = 0x800080;
constexpr qint32 clAqua = 0xFFFF00;
constexpr qint32 clFuchsia = 0xFF00FF;

// The colour to draw with; invalid for the default colour (and for 0).
QColor ColorOfValue(qint32 Value);

// The font of one grid column.
struct TFontAttributeRec {
    qint32 Index = -1;  // place in FontAttributes (over the visible fields); -1 when not from the list
    QString FieldName;
    qint32 Color = clDefault;
    qint32 Size = 0;  // points
    bool Italic = false;
    bool Bold = false;
    bool Underline = false;
    bool StrikeOut = false;
};

class TfrmBaseGrid : public TfrmBase {
    Q_OBJECT
public:
    ~TfrmBaseGrid() override;

    // ---- Components
    QAction* btnCloseWindow = nullptr;
    QAction* btnPrintGrid = nullptr;
    QWidget* PanelGridBase = nullptr;
    widgets::DBNavigator* TheDBNavigator = nullptr;
    widgets::DBGrid* TheGrid = nullptr;

    QMenu* menuGridHeaderPopup = nullptr;
    QMenu* miColColor = nullptr;
    QAction* miColColorDefault = nullptr;
    QAction* miColColorRed = nullptr;
    QAction* miColColorBlue = nullptr;
    QAction* miColColorGreen = nullptr;
    QAction* miColColorYellow = nullptr;
    QAction* miColColorPurple = nullptr;
    QAction* miColColorAqua = nullptr;
    QAction* miColColorFuchsia = nullptr;
    QAction* miColFontSize = nullptr;
    QAction* miColResetSizeToDefault = nullptr;
    QAction* miColSizeIncrease = nullptr;
    QAction* miColSizeDecrease = nullptr;
    QAction* miColItalics = nullptr;
    QAction* miColBold = nullptr;
    QAction* miColUnderline = nullptr;
    QAction* miColStrikeout = nullptr;

    // The window's own menu bar; the main window shows a copy of its one menu while the window is its active tab.
    QMenuBar* TheChildMenu = nullptr;
    QMenu* miGrid = nullptr;
    QAction* miGridIncreaseColumnWidth = nullptr;
    QAction* miGridDecreaseColumnWidth = nullptr;
    QAction* miGridIncreaseRowHeight = nullptr;
    QAction* miGridDecreaseRowHeight = nullptr;
    QAction* miGridFind = nullptr;
    QAction* miGridFindAgain = nullptr;
    QAction* miGridRefresh = nullptr;
    QAction* miGridPrint = nullptr;
    QAction* miGridClose = nullptr;

    QTimer* tempTimer = nullptr;

    // ---- State
    sql::Dataset::Handler SavedAfterScroll, SavedBeforePost, SavedAfterPost, SavedBeforeEdit, SavedBeforeInsert;
    int RowHeightStep = 0;
    int CurrentRowHeight = 0;
    std::vector<TFontAttributeRec> FontAttributes;
    std::unique_ptr<TBaseTable> TheTable;
    // The column of the title pop-up and of Alt+Up/Down: 1 is the first shown column, 0 none.
    int HeaderColumn = 0;
    // Ctrl+Backspace deletes nothing in this window.
    bool DeleteDisabled = false;

    // ---- Table and hooks
    virtual void PostCreateTheTable();
    void LinkDataSources();
    // Keeps the table dataset's own five hooks, the ones the window's hooks run first.
    void SaveTableHooks();
    virtual void CustomTableAfterScroll(sql::Dataset& DataSet);
    virtual void CustomTableBeforePost(sql::Dataset& DataSet);
    virtual void CustomTableAfterPost(sql::Dataset& DataSet);
    virtual void CustomTableBeforeEdit(sql::Dataset& DataSet);
    virtual void CustomTableBeforeInsert(sql::Dataset& DataSet);
    // Called when the user alternate-clicks a row that is not being edited.
    virtual void EnterEditMode() {}
    void ToggleControlsEnabled(bool Enable) override;

    // ---- Find and print
    virtual void FindTextInGrid(const QString& Text);
    // The field whose text a search compares for a column's field.
    virtual sql::Field& FindTextInGridField(sql::Field& Field) { return Field; }
    // Appended to the printed title when not empty.
    virtual QString ExtraPrintTitle() { return QString(); }
    // The shown columns in display order with their titles and widths in pixels.
    std::vector<TGridPrintColumn> GridPrintColumns() const;
    // The shown position of the grid's current column (-1 when none).
    int SelectedIndex() const;

    // ---- Column fonts and row heights
    virtual void InitializeFontAttributes();
    // The grid in the default grid font size of the settings.
    void ApplyGridFont();
    virtual TFontAttributeRec GetFieldFontAttributes(const QString& FieldName);
    // The font a cell is drawn in; by default its column's.
    virtual TFontAttributeRec GetCellFontAttributes(const QModelIndex& Cell);
    virtual void SetFontAttributesForSelectedCol(TFontAttribute Attribute, const QVariant& Value, bool Relative);
    virtual void SetDefaultGridRowHeightBasedOnColumnFonts();
    static int GetRowHeightBaseOnFontSize(int Size);
    // The font of the column at a shown position (as the grid column has it).
    TFontAttributeRec ColumnFont(int ShownPosition) const;
    // The field at a shown position; null when there is none.
    sql::Field* ShownField(int ShownPosition) const;
    int GridFontSize() const { return gridFontSize_; }

    // ---- Commands
    void miGridCloseClick();
    void miGridRefreshClick();
    void miGridFindClick();
    void miGridFindAgainClick();
    void miGridPrintClick();
    void btnPrintGridClick();
    void miGridIncreaseColumnWidthClick();
    void miGridDecreaseColumnWidthClick();
    void miGridIncreaseRowHeightClick();
    void miGridDecreaseRowHeightClick();
    void miColColorClick(qint32 Color);
    void miColResetSizeToDefaultClick();
    void miColSizeIncreaseClick();
    void miColSizeDecreaseClick();
    void miColStyleClick(TFontAttribute Attribute, QAction* Item);

    // Refuses (message, then the silent abort) while a long operation runs anywhere in the program.
    static void RefuseWhileBusy();

protected:
    TfrmBaseGrid(QWidget* parent, const QString& name, TPosition position = TPosition::poDefault);

    // Every descendant creates its table object here and stores it in TheTable.
    virtual void CreateTheTable() = 0;
    // Whether the cell editors get this window's key handling (Escape stays in the editor).
    virtual bool GridEditorKeysHandled() const { return true; }

    void FormCreate() override;
    void FormDestroy() override;
    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    void FormClose(TCloseAction& Action) override;
    bool FormKeyDown(QKeyEvent* event) override;

    // Keys while the grid itself has the focus; true when used.
    virtual bool TheGridKeyDown(QKeyEvent* event);
    // Keys typed into a cell editor before it sees them; true when used.
    virtual bool CustomGridEditorKeyDown(QKeyEvent* event);
    virtual void TheGridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint& Pos);
    virtual void TheGridTitleMouseDown(Qt::MouseButton Button, int Column, const QPoint& GlobalPos);
    // The user asks to change the current row (a right click on it, F2): the grid edits.
    void StartEditing();
    // A row the user has begun (in edit or insert, or a cell editor open): what the window
    // does on its own (reading again after showing, following its glossary's languages)
    // leaves it theirs, neither posted nor dropped.
    bool RowBegun() const;
    // Pops up the font menu showing this font: its size, the colour item of exactly its colour, its styles.
    void PopupFontMenu(const TFontAttributeRec& Font, const QPoint& GlobalPos);
    // Rows one step of this height high: the step of the row-height commands and the lowest row.
    void SetRowHeightStep(int Height);
    // The fonts the columns start from (the font commands change them); by field name.
    void SetColumnFonts(const std::vector<TFontAttributeRec>& Fonts);
    void tempTimerTimer();
    // A text box or cell editor of this window has the keyboard (its own keys come first).
    bool TextEditorHasFocus() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildComponents();
    void BuildMenus();
    // Runs a command of the window inside the guard.
    void Bind(QAction* Item, void (TfrmBaseGrid::*Command)());
    void ChangeColumnWidths(int Delta);
    void ChangeRowHeight(int Height);
    // Redraws the grid at the current record.
    void Redraw();
    TFontAttributeRec DefaultColumnFont(const QString& FieldName) const;
    void Teardown() noexcept;

    std::map<QString, TFontAttributeRec> columnFonts_;  // by lower-case field name
    QPointer<QWidget> focusBeforeBusy_;  // where the keys went before the controls were disabled
    int gridFontSize_ = 0;
    bool quickEditing_ = false;
    bool tornDown_ = false;
};
