#pragma once
// The main window: its menus and tool bar, the tab control that hosts the
// other windows (the active tab's own menu shows in the main menu bar), the
// start-up sequence, opening and closing databases with the Recent Databases
// menu, the commands on the database file as a whole, and the end of the run.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QTabWidget>
#include <QToolButton>
#include <vector>

#include "workspace/formbase.h"

class TfrmMain : public TfrmBase {
    Q_OBJECT
public:
    ~TfrmMain() override;

    // ---- Components
    QTabWidget* PageControl1 = nullptr;

    QToolButton* btnExit = nullptr;
    QToolButton* btnGlossaryIndex = nullptr;
    QToolButton* btnExpressions = nullptr;
    QToolButton* btnMultiGlossarySearch = nullptr;
    QToolButton* btnConfiguration = nullptr;
    QLabel* lblImport = nullptr;
    QToolButton* btnImportText = nullptr;
    QToolButton* btnImportExcel = nullptr;
    QLabel* lblExport = nullptr;
    QToolButton* btnExportText = nullptr;
    QToolButton* btnExportExcel = nullptr;
    QToolButton* btnExportWord = nullptr;

    QMenu* miFile = nullptr;
    QAction* miFileOpenDatabase = nullptr;
    QAction* miFileNewDatabase = nullptr;
    QAction* miFileDatabaseSaveAs = nullptr;
    QMenu* miFileRecentDatabases = nullptr;
    QAction* miFileGlossaryIndex = nullptr;
    QAction* miFileExpressions = nullptr;
    QAction* miFileMultiGlossarySearch = nullptr;
    QAction* miFileSearchAndSortConfigurations = nullptr;
    QAction* miFileDefineFontStyles = nullptr;
    QAction* miFileExit = nullptr;
    QMenu* miChildFormMenu = nullptr;  // the active tab window's menu; hidden when it has none
    QMenu* miUtilities = nullptr;
    QAction* miUtilitiesCompactDatabaase = nullptr;
    QMenu* miUtilitiesImport = nullptr;
    QAction* miUtilitiesImportFromTextFile = nullptr;
    QAction* miUtilitiesImportFromExcelFile = nullptr;
    QMenu* miUtilitiesExport = nullptr;
    QAction* miUtilitiesExportToTextFile = nullptr;
    QAction* miUtilitiesExportToExcel = nullptr;
    QAction* miUtilitiesExportToWord = nullptr;
    QAction* miUtilitiesConfiguration = nullptr;  // "Preferences..."
    QMenu* miHelp = nullptr;
    QAction* menuGlossavanHelpHelp = nullptr;
    QAction* miHelpSendEmail = nullptr;
    QAction* miHelpCheckForUpdates = nullptr;
    QAction* miHelpUploadDatabase = nullptr;
    QAction* miHelpNews = nullptr;
    QAction* miHelpCheckDatabase = nullptr;
    QAction* miHelpAbout = nullptr;

    // ---- State
    QString DroppedFile;               // the last file dropped on the window or handed over
    bool StartupDone = false;          // the start-up sequence has run
    QStringList RecentList;            // the five recent-database entries as last read
    QStringList CommandLineArguments;  // the program's arguments, without the program itself

    // ---- Start-up and databases
    // The start-up sequence; FormShow queues it once, after the window has shown.
    void StartupSequence();
    // The update and news questions of the start-up; they come with the update and news commands.
    void AskStartupQuestions();
    void FormDropFiles(const QStringList& FileNames);
    // Opens `FileName` (an empty name: the most recent database) and brings the
    // window into line with it. `FirstStart` falls back on the sample database.
    void Priv_OpenDB(const QString& FileName, bool FirstStart);
    void Priv_CloseCurrentDB();
    // The database file named on the command line: the first argument that is no
    // option ("-..."), resolved against the current folder; empty when none.
    QString CommandLineFile() const;
    void miFileRecentDatabasesChild_Click(const QString& Path);

    // ---- Tabs
    // The windows docked as tabs, in tab order (the order they were opened in).
    std::vector<TfrmBase*> TabForms() const;
    // Brings `Form` to the front when it is one of the tab windows.
    bool ShowForm(TfrmBase* Form);
    // Docks a window made with the main window as owner into a new last tab and selects it.
    void ShowFormAsTab(TfrmBase* Form);
    void SetupTabForForm(int TabIndex, TfrmBase* Form);
    void PageControl1Change(int TabIndex);
    // The tab guard: true when the command must stop (No, or a tab refused to close).
    bool ChildWindowsOpened(const QString& Message);
    // Asks every tab window to close, in tab order, and destroys each that agrees;
    // false when one refused (it stays, with the tabs after it).
    bool CloseTabForms();

    // ---- Commands
    void miFileOpenDatabaseClick();
    void miFileNewDatabaseClick();
    void miFileDatabaseSaveAsClick();
    void miUtilitiesCompactDatabaaseClick();
    void miHelpCheckDatabaseClick();
    void menuGlossavanHelpHelpClick();
    void miFileExitClick();
    void miHelpAboutClick();
    // Commands of windows that come with their own units.
    void miFileGlossaryIndexClick();
    void miFileExpressionsClick();
    void miFileMultiGlossarySearchClick();
    void miFileSearchAndSortConfigurationsClick();
    void miFileDefineFontStylesClick();
    void miUtilitiesConfigurationClick();
    // Commands carried out by the exchange library (see commandhandlers.h).
    void miUtilitiesImportFromTextFileClick();
    void miUtilitiesImportFromExcelFileClick();
    void miUtilitiesExportToTextFileClick();
    void miUtilitiesExportToExcelClick();
    void miUtilitiesExportToWordClick();
    void miHelpSendEmailClick();
    void miHelpCheckForUpdatesClick();
    void miHelpUploadDatabaseClick();
    void miHelpNewsClick();

    // The size of a database file in megabytes, to two decimals, as the compaction reports it.
    static double DatabaseSizeInMB(qint64 Bytes);
    static QString CompactReport(double Before, double After);
    // The chosen name with its extension replaced by ".gsvn2" (added when it has none).
    static QString DatabaseFileName(const QString& Chosen);

    // Whether the commands that need an open database are enabled.
    bool DatabaseCommandsEnabled() const { return databaseCommandsEnabled_; }

Q_SIGNALS:
    // The window has closed: the run ends.
    void Closed();

protected:
    explicit TfrmMain(QWidget* parent = nullptr);
    void FormCreate() override;
    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    void FormClose(TCloseAction& Action) override;
    bool FormKeyDown(QKeyEvent* event) override;

    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void RestoreFileDialogSize();
    void BuildMenus();
    void BuildToolBar();
    void SetDatabaseCommandsEnabled(bool Enable);
    void UpdateCommandStates();
    void RebuildRecentDatabasesMenu();
    // Closes the open database and opens `File`, which exists. When the opening
    // fails, the database open before is opened again and the recent list is
    // put back as it was; the failure goes on.
    void OpenExistingFile(const QString& File);
    // The caption, the Recent Databases menu and the commands brought into line
    // with the database open now (or none).
    void ShowOpenDatabase();
    static TfrmBase* FormOfSheet(QWidget* sheet);

    bool databaseCommandsEnabled_ = false;
    bool startupQueued_ = false;
    bool tearingDown_ = false;
    QMetaObject::Connection childMenuOpening_;
    QMetaObject::Connection childMenuState_;
};

// The main window of the run; null when there is none.
extern TfrmMain* frmMain;
