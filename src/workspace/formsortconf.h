#pragma once
// The search and sort rules window: the rules of the open database in a grid
// (From String, To String), edited and written at once, and the re-sort of every
// glossary with them, behind a question, with a progress bar for the glossaries
// and one for the expressions of the current glossary, and a Cancel button that
// is shown exactly while the re-sort runs. When the window goes, the rules in
// force are read again, so that new keys follow the edited rules.

#include <QProgressBar>
#include <QPushButton>

#include "workspace/formbasegrid.h"

class TfrmSortConf : public TfrmBaseGrid {
    Q_OBJECT
public:
    QAction* btnResortAllGlossaries = nullptr;
    QAction* miGridResortAllGlossaries = nullptr;
    QPushButton* btnCancel = nullptr;
    QProgressBar* ProgressBar1 = nullptr;  // glossaries
    QProgressBar* ProgressBar2 = nullptr;  // expressions of the current glossary

    bool Resorting() const { return !btnCancel->isHidden(); }
    void miGridResortAllGlossariesClick();
    void btnCancelClick();

protected:
    explicit TfrmSortConf(QWidget* parent = nullptr);
    void CreateTheTable() override;
    void FormCreate() override;
    void FormDestroy() override;
    // No close while re-sorting; otherwise the grid windows' question for a row being edited.
    void FormCloseQuery(bool& CanClose) override;
    bool FormKeyDown(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetResortControlsEnabled(bool Enable);
};

// File > Search And Sort Configurations: the window, modal, freed when it ends.
void ShowSortConf(QWidget* owner);
