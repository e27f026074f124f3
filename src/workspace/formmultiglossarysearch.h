#pragma once
// The multi-glossary search: one text looked for in every language of all or of
// the chosen glossaries, through each glossary's own search (its rules and
// whole-word matching), every hit one row with its glossary and one column per
// distinct language name met. Hits are kept compactly and handed to the grid in
// batches when events run; "Make Search Faster" makes those batches rarer. A
// hit opens in a new expressions tab, positioned on it.

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "workspace/formbasegrid.h"

class TMultiGlossarySearchTable;
class TLongOperation;
class TfrmMain;

class TfrmMultiGlossarySearch : public TfrmBaseGrid {
    Q_OBJECT
public:
    ~TfrmMultiGlossarySearch() override;

    static constexpr int kPanelHeight = 110;
    static constexpr int kLimitedPanelHeight = 198;
    // Hits handed to the grid at most this often (milliseconds), and when searching faster.
    static constexpr int kBatchInterval = 40;
    static constexpr int kFasterBatchInterval = 1000;

    QAction* btnExpressions = nullptr;
    QLabel* lblSearchText = nullptr;
    QLineEdit* edtSearchText = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnStopSearch = nullptr;
    QCheckBox* chbMakeSearchFaster = nullptr;
    QCheckBox* chbFullWordSearch = nullptr;
    QCheckBox* chbLimitSearchToCertainGlossaries = nullptr;
    QListWidget* clbGlossariesToSearch = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnUnselectAll = nullptr;

    QStringList LangNames;
    QStringList GlosNums;  // parallel to the check list
    QString LastSearchText;

    TMultiGlossarySearchTable& ResultTable() const;
    bool InSearchMode() const { return !btnStopSearch->isHidden(); }
    void SaveCheckedGlossaryList();
    void LoadCheckedGlossaryList();

    void btnSearchClick();
    void btnStopSearchClick();
    void btnSelectAllClick();
    void btnUnselectAllClick();
    void chbLimitSearchToCertainGlossariesClick();
    void chbMakeSearchFasterClick();
    void btnExpressionsClick();

    // The whole text of the cell at a point of the grid's viewport.
    QString TheGridGetCellHint(const QPoint& Pos) const;

    void ToggleControlsEnabled(bool Enable) override;
    QString ExtraPrintTitle() override { return LastSearchText; }

protected:
    explicit TfrmMultiGlossarySearch(QWidget* parent = nullptr);
    void CreateTheTable() override;
    void FormCreate() override;
    bool FormKeyDown(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The result column of a language name: its number, the column shown and titled when the name is new.
    int AddLanguageColumn(const QString& Name);
    void SearchGlossary(qint64 GlosNo, const QString& GlosName, TLongOperation& Operation);
    // Hands the hits found since the last batch to the grid and lets events run.
    void Pump(TLongOperation& Operation, bool Now);
    void SetStatus(int Panel, const QString& Text);

    QElapsedTimer sinceBatch_;
    qint64 hitCount_ = 0;
    QString status_[2];
};

// The one search window, while it exists.
extern TfrmMultiGlossarySearch* frmMultiGlossarySearch;

// File > Multi Glossary Search: the window to the front, made and docked as a tab when there is none.
void ShowMultiGlossarySearch(TfrmMain& Main);
