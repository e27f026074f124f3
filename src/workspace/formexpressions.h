#pragma once
// The expressions window: the expressions of one glossary in a grid, one column
// per language in use, with the list of glossaries to switch to another, a
// search panel (whole words or parts of words, one language or all, optionally
// searching as the user types), sorting by a language or by the order of entry,
// long-text editing in a window of its own, and the language columns: hidden
// and shown again, dragged into the glossary's language order, each in the font
// the glossary keeps for it or the font style chosen for its language.

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "workspace/formbasegrid.h"

class TExpTable;

// A column's width and visibility, kept across a new selection of the rows.
struct TColDetailsRec {
    QString FieldName;
    qint32 Width = 0;
    bool Visible = true;
};

class TfrmExpressions : public TfrmBaseGrid {
    Q_OBJECT
public:
    // ---- Components of the top panel
    QLabel* lblGlossary = nullptr;
    QComboBox* cmbGlos = nullptr;
    QLabel* lblSearchText = nullptr;
    QLineEdit* edtSearchText = nullptr;
    QCheckBox* chbFullWordSearch = nullptr;
    QLabel* lblSearchLanguage = nullptr;
    QComboBox* cmbSearchLanguage = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnStopSearch = nullptr;
    QLabel* lblSearchMessage = nullptr;

    // ---- Items added to the title pop-up
    QAction* N2 = nullptr;
    QMenu* miColSort = nullptr;
    QAction* miColSortAscending = nullptr;
    QAction* miColSortDescending = nullptr;
    QMenu* miColSortChronological = nullptr;
    QAction* miColSortChronologicalAscending = nullptr;
    QAction* miColSortChronologicalDescending = nullptr;
    QAction* miColHide = nullptr;
    QAction* miColShowAll = nullptr;

    // ---- Copy and paste of expressions (Grid menu)
    QAction* miGridToggleCopyMode = nullptr;
    QAction* miGridCopyExpressions = nullptr;
    QAction* miGridCutExpressions = nullptr;
    QAction* miGridPasteExpressions = nullptr;

    // ---- State
    QStringList GlosNums;        // glossary numbers, one per entry of cmbGlos
    QStringList SearchLangNums;  // "-1" for All, then the slot of each language listed
    std::vector<TColDetailsRec> ColDetails;
    int SortLanguage = -1;  // a slot, 0 by order of entry, -1 when no column is shown
    int MovedFromPos = -1;
    int MovedToPos = -1;
    bool MemoEditing = false;
    QString LastSearchText;

    TExpTable* ExpTable() const;
    // The number of the glossary shown; 0 when none.
    qint64 GlosNum() const;

    bool FindGlosNo(qint64 GlosNo);
    bool FindExpNo(qint64 ExpNo);
    bool InSearchMode() const { return !btnStopSearch->isHidden(); }
    void SetupSearchPanel();
    void EditSelectedMemo();
    void SortSelectedColumn(bool Ascending, int VisibleIndex);
    void SortChronological(bool Ascending);

    // ---- Columns
    int VisibleGridColumns() const;
    void HideGridColumn(int N);
    void ShowAllGridColumns();
    void SaveColumnDetails();
    void RestoreColumnDetails();
    void CustomAfterColumnMoved();

    // ---- Commands and handlers
    void cmbGlosChange();
    void edtSearchTextChange();
    void btnSearchClick();
    void btnStopSearchClick();
    void miColSortAscendingClick() { SortSelectedColumn(true, -1); }
    void miColSortDescendingClick() { SortSelectedColumn(false, -1); }
    void miColSortChronologicalAscendingClick() { SortChronological(true); }
    void miColSortChronologicalDescendingClick() { SortChronological(false); }
    void miColHideClick();
    void miColShowAllClick() { ShowAllGridColumns(); }
    void TheGridColumnMoved(int From, int To);
    // Copy mode: whole rows, several at once, no editing; the Copy and Cut commands.
    bool CopyMode() const { return copyMode_; }
    void miGridClick();
    void miGridToggleCopyModeClick();
    void miGridCopyExpressionsClick();
    void miGridCutExpressionsClick();
    void miGridPasteExpressionsClick();

    // ---- Overrides of the base grid window
    void PostCreateTheTable() override;
    void CustomTableAfterScroll(sql::Dataset& DataSet) override;
    void CustomTableBeforePost(sql::Dataset& DataSet) override;
    void CustomTableAfterPost(sql::Dataset& DataSet) override;
    void CustomTableBeforeInsert(sql::Dataset& DataSet) override;
    void CustomTableBeforeEdit(sql::Dataset& DataSet) override;
    void FindTextInGrid(const QString& Text) override;
    sql::Field& FindTextInGridField(sql::Field& Field) override;
    void InitializeFontAttributes() override;
    void SetFontAttributesForSelectedCol(TFontAttribute Attribute, const QVariant& Value, bool Relative) override;
    void SetDefaultGridRowHeightBasedOnColumnFonts() override;
    void EnterEditMode() override;
    QString ExtraPrintTitle() override { return InSearchMode() ? LastSearchText : QString(); }

protected:
    // Shows the glossary with that number, or the first of the list when it is not there (or 0).
    explicit TfrmExpressions(QWidget* parent = nullptr, qint64 GlosNo = 0);

    void CreateTheTable() override;
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* event) override;
    bool FormKeyUp(QKeyEvent* event) override;
    bool TheGridKeyDown(QKeyEvent* event) override;
    bool CustomGridEditorKeyDown(QKeyEvent* event) override;
    void TheGridTitleMouseDown(Qt::MouseButton Button, int Column, const QPoint& GlobalPos) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPanel();
    void BuildMenus();
    // Reads the glossary list afresh; keeps the entry of `Select` selected when it is there.
    void ReadGlossaryList(qint64 Select);
    // The new table for the selected entry (or for `GlosNo`), with the language list of its glossary.
    std::unique_ptr<TExpTable> NewTable(qint64 GlosNo);
    void FillSearchLanguages(const TExpTable& Table);
    // Makes `Table` the window's table, the grid and the hooks following it.
    void ReplaceTable(std::unique_ptr<TExpTable> Table);
    // Refuses with the house message when the glossary shown has no language.
    void RequireLanguages();
    // Runs `Step` once the event under way is done; once however often it is queued meanwhile.
    void QueueOnce(bool& Queued, void (TfrmExpressions::*Step)());
    // A glossary deleted (in the index) while this window showed it: once the event
    // under way is done, says so and shows the first glossary left.
    void QueueLeaveDeletedGlossary();
    void LeaveDeletedGlossary();
    // The glossary's languages or their order changed in another window since this one read
    // them: once the event under way is done, the columns are made again as stored now
    // (not under a row the user has begun).
    bool LanguagesChangedSinceRead() const;
    void FollowStoredLanguages();
    // Before a row is changed: a deleted glossary takes no rows (the silent abort).
    void RefuseOnDeletedGlossary();
    // Whether the table has rows selected (a glossary without languages leaves none).
    bool TableActive() const;
    bool Changing() const;
    // Selects anew in the order asked and keeps the current expression and the columns.
    void Reselect(int SortLang, bool Ascending);
    // Whole rows again in the order of the stored language order, columns as they were.
    void SelectFirstShownColumn();
    bool OnLastShownColumn() const;
    // Enter, Tab, Up and Down while a new row is inserted; true when used.
    bool InsertStateKey(QKeyEvent* event);
    void TheGridColEnter();
    // Starts a long-text edit once the event under way has been handled.
    void QueueEditSelectedMemo();
    void ApplyDefaultColumnWidth();
    // The slot of a language column's field ("cExp3" is 3); 0 for any other.
    static int SlotOfField(const QString& FieldName);

    // Legacy find: the first row, in the order shown, whose field begins with the text (any case).
    bool LocatePrefix(const QString& FieldName, const QString& Prefix);

    qint64 startGlosNo_ = 0;
    int searchLang_ = -1;  // the search in force: its language and whole-word choice
    bool searchWholeWord_ = false;
    bool colEnterAttached_ = true;
    bool memoQueued_ = false;
    bool leaveQueued_ = false;
    bool languagesQueued_ = false;
    int selectedGlos_ = -1;            // the entry of cmbGlos whose glossary is shown
    QHash<QString, int> shownWidths_;  // by field name: the width a hidden column had when it was hidden
    QTimer* searchTimer_ = nullptr;
    // The grid's selection and editing outside copy mode.
    bool copyMode_ = false;
    bool copyModeToggled_ = false;
    QAbstractItemView::SelectionBehavior editBehavior_ = QAbstractItemView::SelectItems;
    QAbstractItemView::SelectionMode editSelection_ = QAbstractItemView::SingleSelection;
    QAbstractItemView::EditTriggers editTriggers_;
};

class TfrmMain;
// Opens an expressions window on the glossary with that number (the first of the
// list when it is not there, or 0) as a new tab of the main window.
TfrmExpressions* ShowExpressionsWindow(TfrmMain& Main, qint64 GlosNo = 0);
