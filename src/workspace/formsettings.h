#pragma once
// The preferences window: the settings of the open database on one page and the
// user's own on two more. OK checks the three numbers, saves the whole record
// (the database's rows first, then the user's preferences) and only then makes
// it the settings in force; Cancel and Escape change nothing. Without a database
// open the database page is disabled and OK saves the user's preferences only.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "database/configrec.h"
#include "workspace/formbase.h"

class TfrmConfiguration : public TfrmBase {
    Q_OBJECT
public:
    QTabWidget* PageControl1 = nullptr;
    QWidget* tabDatabaseConfigs = nullptr;
    QWidget* tabUserConfigs1 = nullptr;
    QWidget* tabUserConfigs2 = nullptr;

    QLineEdit* edtDefaultGridFontSize = nullptr;
    QLineEdit* edtDefaultExpressionColWidth = nullptr;
    QComboBox* cmbDefaultExpressionRowHeight = nullptr;
    QComboBox* cmbCheckForDuplicateExpressions = nullptr;
    QComboBox* cmbChooseFontStylesByLanguage = nullptr;

    QComboBox* cmbLegacyFind = nullptr;
    QLabel* lblLegacyFind2 = nullptr;
    QComboBox* cmbCheckForUpdatesFrequency = nullptr;
    QLineEdit* edtNumDbBackupsToKeep = nullptr;

    QComboBox* cmbHasCursorOnExpressionsOpen = nullptr;
    QComboBox* cmbCheckForNewsFrequency = nullptr;
    QComboBox* cmbDoExpCountInGlosIndex = nullptr;
    QComboBox* cmbEditExpInSeparateWindow = nullptr;
    QComboBox* cmbEnableQuickEditInGrids = nullptr;
    QComboBox* cmbSearchAsYouTypeInExp = nullptr;

    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // Whether the database page takes part (a database is open).
    bool DatabasePageEnabled() const;
    // The record the controls give, on top of the settings in force.
    TConfigRec ControlsToRecord() const;

    void btnOkClick();
    void btnCancelClick();

protected:
    explicit TfrmConfiguration(QWidget* parent = nullptr);
    void FormCreate() override;
    bool FormKeyDown(QKeyEvent* event) override;

private:
    // Refuses (message, the page to the front, the edit selected) the first edit out of its bounds.
    void CheckInputs();
    void RecordToControls(const TConfigRec& c);
};

// Utilities > Preferences...: the window, modal, freed when it ends.
void ShowConfiguration(QWidget* owner);
