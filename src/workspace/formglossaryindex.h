#pragma once
// The glossary index: every glossary of the open database in a grid, with its
// languages (and, when font styles are chosen by language, their font codes).
// The user renames glossaries, sets their languages, inserts and deletes them,
// sorts the list by name, sees the current glossary's number of expressions,
// opens a glossary's expressions, and marks a glossary for copying or cutting.
// At most one index window exists; it is docked as a tab of the main window.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <functional>

#include "workspace/formbasegrid.h"

class TGlosTable;

class TfrmGlossaryIndex : public TfrmBaseGrid {
    Q_OBJECT
public:
    // Opens the expressions of a glossary in a new tab of the main window, given the
    // glossary's number (tests put a recorder in its place).
    static std::function<void(qint64 GlosNum)> OpenExpressions;
    // Shown for the number of expressions of a glossary whose rows cannot be counted
    // (another program holds the file, the glossary is damaged); its tip says why.
    static QString NotCountedText() { return QStringLiteral("Could Not Be Counted"); }

    // ---- Components
    QAction* btnExpressions = nullptr;
    QAction* btnCopyGlossary = nullptr;
    QAction* btnCutGlossary = nullptr;
    QAction* btnPasteGlossary = nullptr;
    QLabel* lblExpressionCountLabel = nullptr;
    QLabel* lblExpressionCount = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnCancel = nullptr;
    QAction* miGridCopyGlossary = nullptr;
    QAction* miGridCutGlossary = nullptr;
    QAction* miGridPasteGlossary = nullptr;
    QMenu* miGlosColSort = nullptr;
    QAction* miGlosColSortAscending = nullptr;
    QAction* miGlosColSortDescending = nullptr;

    TGlosTable& GlosTable() const;

    // ---- The copy/cut mark: 0 nothing, 1 marked by Copy Glossary, 2 by Cut Glossary.
    int CutOrCopy() const { return cutOrCopy_; }
    qint64 CopyCutGlosNo() const { return copyCutGlosNo_; }
    // Stores the mode; the Paste command is enabled exactly while something is marked.
    void SetCutOrCopy(int Mode);

    // Makes the glossary with that number current; false when the list has none.
    bool FindGlosNo(qint64 GlosNo);
    // The top panel opened to show the progress bar and Cancel while a paste runs.
    void SetPanelHeight(bool Pasting);
    // The font-style picker for one font-code field, titled for the language; on OK
    // the chosen code goes into the field (the row put into edit state first).
    void SelectFontForLanguage(sql::Field& FontCodeField, const QString& Language);

    // ---- Commands
    void btnExpressionsClick();
    void btnCancelClick();
    void miGlosColSortAscendingClick();
    void miGlosColSortDescendingClick();
    void miGridCopyGlossaryClick();
    void miGridCutGlossaryClick();
    void miGridPasteGlossaryClick();

    void CustomTableAfterScroll(sql::Dataset& DataSet) override;
    // A posted glossary is the current row, wherever the sort put it: its count shows.
    void CustomTableAfterPost(sql::Dataset& DataSet) override;
    void FindTextInGrid(const QString& Text) override;

protected:
    explicit TfrmGlossaryIndex(QWidget* parent = nullptr);

    void CreateTheTable() override;
    void FormCreate() override;
    // Shown again (its tab chosen): the count may have changed in an expressions window meanwhile.
    void FormShow() override;
    void FormDestroy() override;
    void FormCloseQuery(bool& CanClose) override;
    bool FormKeyDown(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool TheGridKeyDown(QKeyEvent* event) override;
    bool CustomGridEditorKeyDown(QKeyEvent* event) override;
    void TheGridDblClick(const QModelIndex& Cell);
    // The grid's current column changed from `Previous` (a model column).
    void TheGridColEnter(int Previous);

private:
    // The labels for the current glossary (nothing while a row is changed or the list is empty).
    void ShowExpressionCount(sql::Dataset& DataSet);
    // Sorts by the glossary name's key, keeping the current glossary.
    void SortGlossaries(bool Ascending);
    // Marks the current glossary; nothing when there is no posted current row.
    void MarkGlossary(int Mode);
    // The field of the current column; null when there is none.
    sql::Field* CurrentField() const;
    bool CurrentColumnIs(const QString& FieldName) const;
    // Opens the picker for a font-code field, titled for the language of its own slot.
    void PickFontCode(sql::Field& FontCodeField);
    void BindCommand(QAction* Item, void (TfrmGlossaryIndex::*Command)());

    int cutOrCopy_ = 0;
    qint64 copyCutGlosNo_ = 0;
    int currentColumn_ = -1;
};

// The one index window; null when there is none.
extern TfrmGlossaryIndex* frmGlossaryIndex;
