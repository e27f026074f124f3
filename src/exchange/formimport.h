#pragma once
// The import window: the glossaries found in a text file or a workbook, all
// chosen at first; the duplicate check may be switched off for the run; a
// single chosen glossary may go into an existing glossary. The import runs
// with its progress in the status bar and a Cancel button, and the glossary
// index is refreshed after every run.

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <memory>

#include "exchange/importbase.h"
#include "workspace/formbase.h"

class TfrmMain;
class TLongOperation;

class TfrmImport : public TfrmBase {
    Q_OBJECT
public:
    static constexpr int kHeightSeveral = 400, kHeightOne = 420, kHeightInto = 460;

    QListWidget* lstGlossaries = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnUnselectAll = nullptr;
    QPushButton* btnDoImport = nullptr;
    QPushButton* btnStopImport = nullptr;
    QCheckBox* chbDisableCheckForDups = nullptr;
    QCheckBox* chbImportIntoExistingGlossary = nullptr;
    QComboBox* cmbGlos = nullptr;

    QStringList GlosNumList;  // beside the items of cmbGlos: their glossary numbers
    std::unique_ptr<TBaseImport> Importer;
    // Called after each progress report of a run (tests stop a run here).
    std::function<void(const QString& GlosName, int ExpNo)> OnImportStatus;

    ~TfrmImport() override;

    // Opens the source (throws when it cannot be opened or loaded).
    void CreateTextFileImport(const QString& FileName);
    void CreateExcelFileImport(const QString& FileName);
    // Lists the source's glossaries, every one selected.
    void LoadGlossaries();
    void ImportStatusCallback(const QString& GlosName, int ExpNo);
    void ShowHideImportIntoExistingGlossary();
    void ToggleControlsEnabled(bool Enable) override;

    void btnSelectAllClick();
    void btnUnselectAllClick();
    void btnDoImportClick();
    void btnStopImportClick();

protected:
    explicit TfrmImport(QWidget* parent = nullptr);
    void FormCreate() override;
    void FormDestroy() override;
    bool FormKeyDown(QKeyEvent* event) override;

private:
    TLongOperation* run_ = nullptr;  // while an import runs
    qint64 lastStatus_ = 0;
};

extern TfrmImport* frmImport;

// The main window's two import commands: ask for the file, list its glossaries, show the window.
void ImportFromTextFile(TfrmMain& Main);
void ImportFromExcelFile(TfrmMain& Main);
// Installs both as the main window's command handlers.
void InstallImportCommands();
