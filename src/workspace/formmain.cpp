#include "workspace/formmain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>
#include <functional>

#include "database/configrec.h"
#include "database/dbroutines.h"
#include "database/prefsutil.h"
#include "database/global.h"
#include "database/newdatabase.h"
#include "database/regprefs.h"
#include "database/tconfigtable.h"
#include "platform/os/os.h"
#include "platform/prompts/prompts.h"
#include "platform/sql/dbcopy.h"
#include "platform/widgets/qtprompter.h"
#include "support/qelfunc.h"
#include "support/qelinfo.h"
#include "workspace/atexit.h"
#include "workspace/backups.h"
#include "workspace/commandhandlers.h"
#include "workspace/formabout.h"
#include "workspace/formeditmemo.h"
#include "workspace/formexpressions.h"
#include "workspace/formfontstyles.h"
#include "workspace/formglossaryindex.h"
#include "workspace/formmultiglossarysearch.h"
#include "workspace/formsettings.h"
#include "workspace/formsortconf.h"
#include "workspace/formwhatsnew.h"
#include "workspace/longoperation.h"

TfrmMain* frmMain = nullptr;

namespace {

const QString kCaption = QStringLiteral("glossavan");
// The file dialogs' size is kept with the windows' geometry, under this name.
const QString kFileDialogName = QStringLiteral("frmFileDialog");
const QString kDatabaseExtension = QStringLiteral(".gsvn2");
const QString kSampleDatabase = QStringLiteral("Sample.gsvn2");
const QString kHelpDocument = QStringLiteral("glossavan Help Mac.pdf");

const QString kOpenGuard =
    QStringLiteral("You Cannot Open Another Database Until All Other glossavan Windows Are Closed!");
const QString kNewGuard =
    QStringLiteral("You Cannot Create A New Database Until All Other glossavan Windows Are Closed!");
const QString kSaveAsGuard =
    QStringLiteral("You Cannot Do Database Save As Until All Other glossavan Windows Are Closed!!");
const QString kCompactGuard =
    QStringLiteral("You Cannot Compact The Database Until All Other glossavan Windows Are Closed!");

const QString kAlreadyExists = QStringLiteral("Database Already Exists.  Do You Want To Overwrite It?");
const QString kQuitWithoutChange = QStringLiteral(
    "Do You Want To Quit Anyway?\r\rThe Change Under Way Will Be Lost; Everything Saved Before It "
    "Is Kept.");

// The dialog of the three file commands.
prompts::FileDialogSpec DatabaseDialog(const QString& title, bool confirmOverwrite) {
    prompts::FileDialogSpec dlg;
    dlg.title = title;
    QString folder = REG_ReadLastDatabasePath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    dlg.folder = folder;
    dlg.filters = {QStringLiteral("glossavan Databases (*.gsvn2)")};
    dlg.defaultSuffix = QStringLiteral("gsvn2");
    dlg.confirmOverwrite = confirmOverwrite;
    return dlg;
}

// A file, not a folder, is there.
bool FileExists(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && !info.isDir();
}

bool SameFile(const QString& a, const QString& b) {
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

// A journal left beside a file that is about to be replaced would be rolled
// back into the new file when it is next opened.
void RemoveJournal(const QString& path) {
    QFile::remove(path + QStringLiteral("-journal"));
}

// A caption shows "&" as a mnemonic; a path keeps its own.
QString MenuText(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

// ---- Construction

TfrmMain::TfrmMain(QWidget* parent) : TfrmBase(parent, QStringLiteral("frmMain")) {
    frmMain = this;
    RestoreFileDialogSize();
    setWindowFlags(Qt::Window);
    setWindowTitle(kCaption);
    resize(822, 449);
    // FormResize: never narrower than 450 or lower than 80 pixels.
    setMinimumSize(450, 80);
    setAcceptDrops(true);

    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(ClientArea);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true);
    // The tabs and their scroll arrows are for the mouse: Tab stays among the controls of the tab shown.
    PageControl1->tabBar()->setFocusPolicy(Qt::NoFocus);
    for (QToolButton* arrow : PageControl1->tabBar()->findChildren<QToolButton*>()) arrow->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(PageControl1);
    // The tabs are switched by Ctrl+PageDown and Ctrl+PageUp, wherever the keyboard is
    // (Ctrl+Tab moves the keyboard on, as in every window).
    for (const auto& [key, step] : {std::pair{Qt::Key_PageDown, 1}, std::pair{Qt::Key_PageUp, -1}}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        connect(shortcut, &QShortcut::activated, this, [this, step] {
            const int count = PageControl1->count();
            if (count > 1) PageControl1->setCurrentIndex((PageControl1->currentIndex() + step + count) % count);
        });
    }

    BuildMenus();
    BuildToolBar();

    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (!tearingDown_) prompts::guard([&] { PageControl1Change(index); });
    });
    connect(&TBusyNotifier::instance(), &TBusyNotifier::busyChanged, this, [this] { UpdateCommandStates(); });
}

TfrmMain::~TfrmMain() {
    tearingDown_ = true;
    // The tab windows go while this window is whole; what is left of the handlers
    // is cut off, since the children that the base classes destroy later send
    // their signals after this part of the object has gone.
    for (TfrmBase* form : TabForms()) delete form;
    disconnect(PageControl1, nullptr, this, nullptr);
    disconnect(&TBusyNotifier::instance(), nullptr, this, nullptr);
    disconnect(childMenuOpening_);
    if (frmMain == this) frmMain = nullptr;
    try {
        TFormInformation size;
        size.Width = widgets::QtPrompter::FileDialogSize().width();
        size.Height = widgets::QtPrompter::FileDialogSize().height();
        REG_WriteFormInformation(kFileDialogName, size);
    } catch (...) {
        // Only the file dialogs' size: they open at their first size next time.
    }
}

// The file dialogs open at the size the user last gave them, in any run.
void TfrmMain::RestoreFileDialogSize() {
    prompts::guard([] {
        TFormInformation size;
        size.Width = widgets::QtPrompter::kDefaultFileDialogSize.width();
        size.Height = widgets::QtPrompter::kDefaultFileDialogSize.height();
        REG_ReadFormInformation(kFileDialogName, size);
        widgets::QtPrompter::SetFileDialogSize(QSize(size.Width, size.Height));
    });
}

void TfrmMain::BuildMenus() {
    TheMainMenu->setNativeMenuBar(false);
    auto command = [this](QMenu* menu, const char* name, const QString& caption, void (TfrmMain::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, handler] { prompts::guard([&] { (this->*handler)(); }); });
        return action;
    };
    auto submenu = [](QMenu* parent, const char* name, const QString& caption) {
        QMenu* menu = parent->addMenu(caption);
        menu->setObjectName(QLatin1String(name));
        menu->menuAction()->setObjectName(QLatin1String(name));
        return menu;
    };

    miFile = TheMainMenu->addMenu(QStringLiteral("&File"));
    miFile->setObjectName(QStringLiteral("miFile"));
    miFileOpenDatabase =
        command(miFile, "miFileOpenDatabase", QStringLiteral("&Open Database"), &TfrmMain::miFileOpenDatabaseClick);
    miFileNewDatabase =
        command(miFile, "miFileNewDatabase", QStringLiteral("&New Database"), &TfrmMain::miFileNewDatabaseClick);
    miFileDatabaseSaveAs = command(miFile, "miFileDatabaseSaveAs", QStringLiteral("Database Save &As..."),
                                   &TfrmMain::miFileDatabaseSaveAsClick);
    miFile->addSeparator();
    miFileRecentDatabases = submenu(miFile, "miFileRecentDatabases", QStringLiteral("&Recent Databases"));
    miFile->addSeparator();
    miFileGlossaryIndex =
        command(miFile, "miFileGlossaryIndex", QStringLiteral("&Glossary Index"), &TfrmMain::miFileGlossaryIndexClick);
    miFileExpressions =
        command(miFile, "miFileExpressions", QStringLiteral("&Expressions"), &TfrmMain::miFileExpressionsClick);
    miFileMultiGlossarySearch = command(miFile, "miFileMultiGlossarySearch", QStringLiteral("&Multi Glossary Search"),
                                        &TfrmMain::miFileMultiGlossarySearchClick);
    miFileSearchAndSortConfigurations =
        command(miFile, "miFileSearchAndSortConfigurations", QStringLiteral("Search And Sort Configurations"),
                &TfrmMain::miFileSearchAndSortConfigurationsClick);
    miFileDefineFontStyles = command(miFile, "miFileDefineFontStyles", QStringLiteral("Define Font Styles"),
                                     &TfrmMain::miFileDefineFontStylesClick);
    miFile->addSeparator();
    miFileExit = command(miFile, "miFileExit", QStringLiteral("E&xit"), &TfrmMain::miFileExitClick);
    miFileExit->setMenuRole(QAction::QuitRole);

    miChildFormMenu = TheMainMenu->addMenu(QString());
    miChildFormMenu->setObjectName(QStringLiteral("miChildFormMenu"));
    miChildFormMenu->menuAction()->setObjectName(QStringLiteral("miChildFormMenu"));
    miChildFormMenu->menuAction()->setVisible(false);
    // An item of a tab's menu that has a hint shows it.
    miChildFormMenu->setToolTipsVisible(true);

    miUtilities = TheMainMenu->addMenu(QStringLiteral("&Utilities"));
    miUtilities->setObjectName(QStringLiteral("miUtilities"));
    miUtilitiesCompactDatabaase =
        command(miUtilities, "miUtilitiesCompactDatabaase", QStringLiteral("Compact The Database"),
                &TfrmMain::miUtilitiesCompactDatabaaseClick);
    miUtilitiesImport = submenu(miUtilities, "miUtilitiesImport", QStringLiteral("&Import"));
    miUtilitiesImportFromTextFile =
        command(miUtilitiesImport, "miUtilitiesImportFromTextFile", QStringLiteral("From &Text File"),
                &TfrmMain::miUtilitiesImportFromTextFileClick);
    miUtilitiesImportFromExcelFile =
        command(miUtilitiesImport, "miUtilitiesImportFromExcelFile", QStringLiteral("From &Excel File"),
                &TfrmMain::miUtilitiesImportFromExcelFileClick);
    miUtilitiesExport = submenu(miUtilities, "miUtilitiesExport", QStringLiteral("&Export"));
    miUtilitiesExportToTextFile = command(miUtilitiesExport, "miUtilitiesExportToTextFile",
                                          QStringLiteral("To &Text File"), &TfrmMain::miUtilitiesExportToTextFileClick);
    miUtilitiesExportToExcel = command(miUtilitiesExport, "miUtilitiesExportToExcel", QStringLiteral("To &Excel"),
                                       &TfrmMain::miUtilitiesExportToExcelClick);
    miUtilitiesExportToWord = command(miUtilitiesExport, "miUtilitiesExportToWord", QStringLiteral("To &Word"),
                                      &TfrmMain::miUtilitiesExportToWordClick);
    miUtilities->addSeparator();
    miUtilitiesConfiguration = command(miUtilities, "miUtilitiesConfiguration", QStringLiteral("&Configuration"),
                                       &TfrmMain::miUtilitiesConfigurationClick);
    miUtilitiesConfiguration->setMenuRole(QAction::PreferencesRole);

    miHelp = TheMainMenu->addMenu(QStringLiteral("&Help"));
    miHelp->setObjectName(QStringLiteral("miHelp"));
    menuGlossavanHelpHelp = command(miHelp, "menuGlossavanHelpHelp", QStringLiteral("glossavan &Help"),
                                    &TfrmMain::menuGlossavanHelpHelpClick);
    miHelpSendEmail =
        command(miHelp, "miHelpSendEmail", QStringLiteral("&Send Email"), &TfrmMain::miHelpSendEmailClick);
    miHelpCheckForUpdates = command(miHelp, "miHelpCheckForUpdates", QStringLiteral("Check For &Updates"),
                                    &TfrmMain::miHelpCheckForUpdatesClick);
    miHelpUploadDatabase = command(miHelp, "miHelpUploadDatabase", QStringLiteral("Upload &Database"),
                                   &TfrmMain::miHelpUploadDatabaseClick);
    miHelpNews = command(miHelp, "miHelpNews", QStringLiteral("&News"), &TfrmMain::miHelpNewsClick);
    miHelp->addSeparator();
    miHelpCheckDatabase =
        command(miHelp, "miHelpCheckDatabase", QStringLiteral("Check Database"), &TfrmMain::miHelpCheckDatabaseClick);
    miHelp->addSeparator();
    miHelpAbout = command(miHelp, "miHelpAbout", QStringLiteral("&About"), &TfrmMain::miHelpAboutClick);
    miHelpAbout->setMenuRole(QAction::AboutRole);
}

void TfrmMain::BuildToolBar() {
    auto button = [this](const char* name, const QString& hint, int icon, void (TfrmMain::*handler)()) {
        auto* b = new QToolButton(ToolBarBase);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setIcon(ImageListIcon(icon));
        b->setIconSize(QSize(24, 24));
        b->setAutoRaise(true);
        // Reached with the mouse: Tab goes between the controls of the tabs.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, handler] { prompts::guard([&] { (this->*handler)(); }); });
        ToolBarBase->addWidget(b);
        return b;
    };
    auto label = [this](const char* name, const QString& caption) {
        auto* l = new QLabel(caption, ToolBarBase);
        l->setObjectName(QLatin1String(name));
        l->setContentsMargins(6, 0, 4, 0);
        ToolBarBase->addWidget(l);
        return l;
    };

    btnExit = button("btnExit", QStringLiteral("Exit The Application"), iiExit, &TfrmMain::miFileExitClick);
    ToolBarBase->addSeparator();
    btnGlossaryIndex =
        button("btnGlossaryIndex", QStringLiteral("Glossary Index"), iiGlossaryIndex, &TfrmMain::miFileGlossaryIndexClick);
    btnExpressions = button("btnExpressions", QStringLiteral("Expressions"), iiExpressions, &TfrmMain::miFileExpressionsClick);
    btnMultiGlossarySearch = button("btnMultiGlossarySearch", QStringLiteral("Multi Glossary Search"), iiMultiGlossarySearch,
                                    &TfrmMain::miFileMultiGlossarySearchClick);
    ToolBarBase->addSeparator();
    btnConfiguration =
        button("btnConfiguration", QStringLiteral("Configuration"), iiPreferences, &TfrmMain::miUtilitiesConfigurationClick);
    ToolBarBase->addSeparator();
    lblImport = label("lblImport", QStringLiteral("Import"));
    btnImportText =
        button("btnImportText", QStringLiteral("Import From Text"), iiImportText, &TfrmMain::miUtilitiesImportFromTextFileClick);
    btnImportExcel = button("btnImportExcel", QStringLiteral("Import From Excel"), iiImportExcel,
                            &TfrmMain::miUtilitiesImportFromExcelFileClick);
    ToolBarBase->addSeparator();
    lblExport = label("lblExport", QStringLiteral("Export"));
    btnExportText =
        button("btnExportText", QStringLiteral("Export To Text"), iiExportText, &TfrmMain::miUtilitiesExportToTextFileClick);
    btnExportExcel =
        button("btnExportExcel", QStringLiteral("Export To Excel"), iiExportExcel, &TfrmMain::miUtilitiesExportToExcelClick);
    btnExportWord =
        button("btnExportWord", QStringLiteral("Export To Word"), iiExportWord, &TfrmMain::miUtilitiesExportToWordClick);
}

void TfrmMain::FormCreate() {
    TfrmBase::FormCreate();
    DroppedFile.clear();
    StartupDone = false;
    TheMainMenu->show();

    miUtilitiesConfiguration->setText(QStringLiteral("Preferences..."));
    miUtilitiesConfiguration->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    btnConfiguration->setToolTip(QStringLiteral("Preferences..."));

    miFileOpenDatabase->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    miFileNewDatabase->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // Ctrl+G is Find Again in the grids.
    miFileGlossaryIndex->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    miFileExpressions->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    miFileMultiGlossarySearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    miFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    miChildFormMenu->menuAction()->setVisible(false);
    SetDatabaseCommandsEnabled(false);
}

// ---- Commands enabled

void TfrmMain::SetDatabaseCommandsEnabled(bool Enable) {
    databaseCommandsEnabled_ = Enable;
    UpdateCommandStates();
}

void TfrmMain::UpdateCommandStates() {
    const bool open = databaseCommandsEnabled_;
    // While a long operation runs, nothing may replace or rewrite the database under it.
    const bool idle = !TLongOperation::IsBusy();

    for (QAction* a : {miFileGlossaryIndex, miFileExpressions, miFileMultiGlossarySearch, miUtilitiesExportToTextFile,
                       miUtilitiesExportToExcel, miUtilitiesExportToWord, miHelpCheckDatabase})
        a->setEnabled(open);
    for (QToolButton* b :
         {btnGlossaryIndex, btnExpressions, btnMultiGlossarySearch, btnExportText, btnExportExcel, btnExportWord})
        b->setEnabled(open);
    miUtilitiesExport->menuAction()->setEnabled(open);

    for (QAction* a :
         {miFileDatabaseSaveAs, miFileSearchAndSortConfigurations, miFileDefineFontStyles, miUtilitiesCompactDatabaase,
          miUtilitiesImportFromTextFile, miUtilitiesImportFromExcelFile, miHelpUploadDatabase})
        a->setEnabled(open && idle);
    for (QToolButton* b : {btnImportText, btnImportExcel}) b->setEnabled(open && idle);
    miUtilitiesImport->menuAction()->setEnabled(open && idle);

    for (QAction* a : {miFileOpenDatabase, miFileNewDatabase, miHelpCheckForUpdates, miUtilitiesConfiguration})
        a->setEnabled(idle);
    btnConfiguration->setEnabled(idle);
    miFileRecentDatabases->menuAction()->setEnabled(idle && !miFileRecentDatabases->actions().isEmpty());
}

// ---- Start-up

void TfrmMain::FormShow() {
    TfrmBase::FormShow();
    if (startupQueued_) return;
    startupQueued_ = true;
    // After the window has shown, not inside the show event.
    QMetaObject::invokeMethod(
        this, [this] { prompts::guard([this] { StartupSequence(); }); }, Qt::QueuedConnection);
}

QString TfrmMain::CommandLineFile() const {
    for (const QString& argument : CommandLineArguments)
        if (!argument.isEmpty() && !argument.startsWith(QLatin1Char('-')))
            return QFileInfo(argument).absoluteFilePath();
    return QString();
}

void TfrmMain::StartupSequence() {
    // Set also when a step abandons, so that a file dropped later is opened.
    TAtExit done([this] { StartupDone = true; });
    // The user's own settings, whatever database opens or fails to; a damaged
    // one is shown and the start-up goes on.
    prompts::guard([] {
        LoadUserConfigRecord();
        ShowPreferenceStoreWarning();
    });
    Priv_CloseCurrentDB();
    QString file = DroppedFile;
    if (file.isEmpty()) file = CommandLineFile();
    const bool firstStart = file.isEmpty();
    Priv_OpenDB(file, firstStart);
    AskStartupQuestions();
    ShowWhatsNewIfWanted(this);
}

void TfrmMain::AskStartupQuestions() {
    RunExchangeCommand(TExchangeCommand::StartupQuestions, *this);
}

void TfrmMain::FormDropFiles(const QStringList& FileNames) {
    if (FileNames.isEmpty()) return;
    DroppedFile = FileNames.first();
    if (!StartupDone) return;
    if (ChildWindowsOpened(kOpenGuard)) return;
    QCoreApplication::processEvents();
    Priv_OpenDB(DroppedFile, false);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!TLongOperation::IsBusy() && data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    if (TLongOperation::IsBusy()) {
        event->ignore();
        return;
    }
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    prompts::guard([&] { FormDropFiles(files); });
}

// ---- Opening and closing

void TfrmMain::Priv_CloseCurrentDB() {
    // A failed commit leaves the database open (CloseCurrentDB shows why and
    // abandons): the window goes on showing it.
    CloseCurrentDB();
    setWindowTitle(kCaption);
    SetDatabaseCommandsEnabled(false);
}

void TfrmMain::Priv_OpenDB(const QString& FileName, bool FirstStart) {
    const QString file = FileName.isEmpty() ? ReadOpenedDBListFromRegistry().value(0) : FileName;

    if (FileExists(file)) {
        OpenExistingFile(file);
    } else if (FirstStart) {
        Priv_CloseCurrentDB();
        RecentList = ReadOpenedDBListFromRegistry();
        prompts::MessageDlg(QStringLiteral("To Create A New Database For Yourself, Simply Select New Database Off Of "
                                           "The File Menu."),
                            prompts::MsgType::Information, prompts::Ok);
        const QString copy = SysInfo.DocumentsDir + kSampleDatabase;
        // The installed sample may be read-only; copyFile makes the copy writable.
        if (!FileExists(copy)) os::copyFile(AppInfo.ResourcesPath + kSampleDatabase, copy);
        if (FileExists(copy)) Priv_OpenDB(copy, false);
    } else {
        // The database open now stays open unless the user picks another one.
        RecentList = ReadOpenedDBListFromRegistry();
        if (!file.isEmpty())
            prompts::MessageDlg(QStringLiteral("The File '") + file + QStringLiteral("' Was Not Found."),
                                prompts::MsgType::Error, prompts::Ok);
        miFileOpenDatabaseClick();
    }

    ShowOpenDatabase();
    // The same test as the backups make: the marker in the file's own name.
    if (QelPosCaseInsensitive(kBackupMarker, QFileInfo(file).fileName()) > 0)
        prompts::MessageDlg(QStringLiteral("You Have Opened Up A Backup Database.  If You Want To Use This Database, "
                                           "You Should Choose 'Database Save As...' Off Of The File Menu And Save It "
                                           "As Something Else."),
                            prompts::MsgType::Warning, prompts::Ok);
    if (!g_PathAndDB.isEmpty()) miFileGlossaryIndexClick();
}

void TfrmMain::ShowOpenDatabase() {
    setWindowTitle(g_PathAndDB.isEmpty() ? kCaption
                                         : kCaption + QStringLiteral(" - ") + QFileInfo(g_PathAndDB).fileName());
    RebuildRecentDatabasesMenu();
    SetDatabaseCommandsEnabled(!g_PathAndDB.isEmpty());
    miFileDefineFontStyles->setVisible(Configuration.ChooseFontStylesByLanguage);
    // Opening and closing write the preference file: a failed write is told here.
    ShowPreferenceStoreWarning();
}

void TfrmMain::OpenExistingFile(const QString& File) {
    const QString previous = g_PathAndDB;
    const QStringList previousList = ReadOpenedDBListFromRegistry();
    Priv_CloseCurrentDB();
    RecentList = ReadOpenedDBListFromRegistry();
    try {
        OpenDB(File, false);
    } catch (...) {
        // OpenDB has said why. The user goes on where he was: the database that
        // was open before, and the recent list as it was before it closed.
        REG_WriteOpenedDBList(previousList);
        RecentList = previousList;
        if (!previous.isEmpty()) prompts::guard([&] { OpenDB(previous, false); });
        ShowOpenDatabase();
        if (!g_PathAndDB.isEmpty()) prompts::guard([this] { miFileGlossaryIndexClick(); });
        throw;
    }
    const QString problem = DatabaseWriteProblem(File);
    if (!problem.isEmpty()) prompts::MessageDlg(problem, prompts::MsgType::Warning, prompts::Ok);
}

void TfrmMain::RebuildRecentDatabasesMenu() {
    miFileRecentDatabases->clear();
    for (int i = 0; i < RecentList.size(); ++i) {
        const QString entry = RecentList.at(i);
        if (entry.trimmed().isEmpty() || entry == g_PathAndDB || !FileExists(entry)) continue;
        QAction* item = miFileRecentDatabases->addAction(QString::number(i) + QStringLiteral(". ") + MenuText(entry));
        // Each item keeps its own path: the list is read again at every opening.
        item->setData(entry);
        connect(item, &QAction::triggered, this,
                [this, entry] { prompts::guard([&] { miFileRecentDatabasesChild_Click(entry); }); });
    }
    UpdateCommandStates();
}

void TfrmMain::miFileRecentDatabasesChild_Click(const QString& Path) {
    if (ChildWindowsOpened(kOpenGuard)) return;
    QCoreApplication::processEvents();
    Priv_OpenDB(Path, false);
}

// ---- Tabs

TfrmBase* TfrmMain::FormOfSheet(QWidget* sheet) {
    return sheet ? sheet->findChild<TfrmBase*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

std::vector<TfrmBase*> TfrmMain::TabForms() const {
    std::vector<TfrmBase*> forms;
    for (int i = 0; i < PageControl1->count(); ++i)
        if (TfrmBase* form = FormOfSheet(PageControl1->widget(i))) forms.push_back(form);
    return forms;
}

bool TfrmMain::ShowForm(TfrmBase* Form) {
    if (!Form) return false;
    for (int i = 0; i < PageControl1->count(); ++i) {
        if (FormOfSheet(PageControl1->widget(i)) != Form) continue;
        Form->show();
        SetupTabForForm(i, Form);
        return true;
    }
    return false;
}

void TfrmMain::ShowFormAsTab(TfrmBase* Form) {
    auto* sheet = new QWidget;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    Form->setParent(sheet);
    layout->addWidget(Form);
    Form->installEventFilter(this);
    // A tab window that is destroyed takes its tab with it.
    connect(Form, &QObject::destroyed, this, [this, sheet = QPointer<QWidget>(sheet)] {
        if (tearingDown_ || !sheet) return;
        const int index = PageControl1->indexOf(sheet);
        if (index >= 0) PageControl1->removeTab(index);
        sheet->deleteLater();
    });
    PageControl1->addTab(sheet, Form->windowTitle());
    Form->show();
    SetupTabForForm(PageControl1->count() - 1, Form);
}

void TfrmMain::SetupTabForForm(int TabIndex, TfrmBase* Form) {
    if (!Form || TabIndex < 0 || TabIndex >= PageControl1->count()) return;
    if (PageControl1->currentIndex() != TabIndex) PageControl1->setCurrentIndex(TabIndex);
    QWidget* sheet = PageControl1->widget(TabIndex);
    if (Form->parentWidget() != sheet) {
        Form->setParent(sheet);
        sheet->layout()->addWidget(Form);
        Form->show();
    }
    // The keyboard goes where the window put it (its show handler chose the grid or
    // a text box); only a window that chose nothing takes it itself.
    QWidget* keys = Form->focusWidget();
    if (keys && Form->isAncestorOf(keys) && keys->isEnabled() && keys->isVisibleTo(Form))
        keys->setFocus(Qt::OtherFocusReason);
    else
        Form->setFocus();

    // The tab window's own menu: the first item of its TheChildMenu. The items
    // themselves are the window's, so their state and handlers stay its own.
    disconnect(childMenuOpening_);
    disconnect(childMenuState_);
    miChildFormMenu->clear();
    auto* childMenu = Form->findChild<QMenuBar*>(QStringLiteral("TheChildMenu"));
    QAction* first = childMenu && !childMenu->actions().isEmpty() ? childMenu->actions().first() : nullptr;
    QMenu* source = first ? first->menu() : nullptr;
    if (!source) {
        miChildFormMenu->menuAction()->setVisible(false);
        return;
    }
    miChildFormMenu->setTitle(first->text());
    miChildFormMenu->setIcon(first->icon());
    miChildFormMenu->menuAction()->setEnabled(first->isEnabled());
    miChildFormMenu->addActions(source->actions());
    // The window prepares its menu as it opens.
    childMenuOpening_ = connect(miChildFormMenu, &QMenu::aboutToShow, source, [source] { emit source->aboutToShow(); });
    // The menu's own caption and enabled state stay in step (a busy window disables it).
    childMenuState_ = connect(first, &QAction::changed, miChildFormMenu, [this, first] {
        miChildFormMenu->setTitle(first->text());
        miChildFormMenu->menuAction()->setEnabled(first->isEnabled());
    });
    miChildFormMenu->menuAction()->setVisible(first->isVisible());
}

void TfrmMain::PageControl1Change(int TabIndex) {
    if (TabIndex < 0) {
        disconnect(childMenuOpening_);
        disconnect(childMenuState_);
        miChildFormMenu->clear();
        miChildFormMenu->menuAction()->setVisible(false);
        return;
    }
    if (TfrmBase* form = FormOfSheet(PageControl1->widget(TabIndex))) SetupTabForForm(TabIndex, form);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (!tearingDown_ && event->type() == QEvent::WindowTitleChange) {
        if (auto* form = qobject_cast<TfrmBase*>(watched)) {
            const int index = PageControl1->indexOf(form->parentWidget());
            if (index >= 0) PageControl1->setTabText(index, form->windowTitle());
        }
    }
    return TfrmBase::eventFilter(watched, event);
}

bool TfrmMain::ChildWindowsOpened(const QString& Message) {
    if (TabForms().empty()) return false;
    if (prompts::MessageDlg(Message + QStringLiteral("\r\rClose All Opened Windows?"), prompts::MsgType::Information,
                            prompts::Yes | prompts::No) != prompts::Yes)
        return true;
    return !CloseTabForms();
}

bool TfrmMain::CloseTabForms() {
    std::vector<QPointer<TfrmBase>> forms;
    for (TfrmBase* form : TabForms()) forms.emplace_back(form);
    for (const QPointer<TfrmBase>& form : forms) {
        if (!form) continue;
        if (!form->close()) return false;
        // Gone before the database it showed is touched or closed.
        delete form.data();
    }
    return true;
}

// ---- File commands

QString TfrmMain::DatabaseFileName(const QString& Chosen) {
    const qsizetype slash = Chosen.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = Chosen.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? Chosen.left(dot) : Chosen;
    return stem + kDatabaseExtension;
}

void TfrmMain::miFileOpenDatabaseClick() {
    if (ChildWindowsOpened(kOpenGuard)) return;
    const std::optional<QString> chosen =
        prompts::prompter().openFile(DatabaseDialog(QStringLiteral("Select Database To Open"), false));
    if (!chosen) return;
    Priv_OpenDB(*chosen, false);
}

void TfrmMain::miFileNewDatabaseClick() {
    if (ChildWindowsOpened(kNewGuard)) return;
    const std::optional<QString> chosen =
        prompts::prompter().saveFile(DatabaseDialog(QStringLiteral("Enter Database To Save To"), false));
    if (!chosen) return;
    const QString path = DatabaseFileName(*chosen);
    const bool exists = QFileInfo::exists(path);
    if (exists && prompts::MessageDlg(kAlreadyExists, prompts::MsgType::Confirmation, prompts::Yes | prompts::No,
                                      prompts::No) != prompts::Yes)
        return;
    TAtExit clearStatus([this] { StatusBar1->SetPanelText(1, QString()); });
    // The open database is closed (committed) before anything is deleted: when
    // that fails nothing has changed, and the open file itself may be the one replaced.
    Priv_CloseCurrentDB();
    if (exists) QFile::remove(path);
    RemoveJournal(path);
    StatusBar1->SetPanelText(1, QStringLiteral("Creating Database ") + path);
    QCoreApplication::processEvents();
    CreateNewDB(path);
    Priv_OpenDB(path, false);
}

void TfrmMain::miFileDatabaseSaveAsClick() {
    if (ChildWindowsOpened(kSaveAsGuard)) return;
    const QString kept = g_PathAndDB;
    if (kept.isEmpty()) return;
    prompts::FileDialogSpec dlg = DatabaseDialog(QStringLiteral("Enter Database To Save As"), true);
    dlg.fileName = QFileInfo(kept).fileName();
    const std::optional<QString> chosen = prompts::prompter().saveFile(dlg);
    if (!chosen) return;
    const QString path = DatabaseFileName(*chosen);
    const bool ontoItself = SameFile(path, kept);
    // The dialog confirmed the name that was typed; the file finally written may be another one.
    if (path != *chosen && !ontoItself && QFileInfo::exists(path) &&
        prompts::MessageDlg(kAlreadyExists, prompts::MsgType::Confirmation, prompts::Yes | prompts::No, prompts::No) !=
            prompts::Yes)
        return;
    TAtExit clearStatus([this] { StatusBar1->SetPanelText(1, QString()); });
    Priv_CloseCurrentDB();
    StatusBar1->SetPanelText(1, QStringLiteral("Saving Database As ") + path);
    QCoreApplication::processEvents();
    if (!ontoItself) {
        try {
            // The file at `path` is replaced only by a complete, checked copy.
            sql::copyDatabase(kept, path, false);
        } catch (const sql::DatabaseError& e) {
            prompts::MessageDlg(
                QStringLiteral("Problem Saving Database As '") + path + QStringLiteral("'.\r\r") + e.message(),
                prompts::MsgType::Error, prompts::Ok);
            Priv_OpenDB(kept, false);
            return;
        }
        // A journal left beside the replaced file belongs to it: rolled into the copy it would damage it.
        RemoveJournal(path);
    }
    Priv_OpenDB(path, false);
}

double TfrmMain::DatabaseSizeInMB(qint64 Bytes) {
    // Rounded to hundredths, halves to the even neighbour.
    return std::nearbyint(static_cast<double>(Bytes) / 1000 / 1000 * 100) / 100;
}

QString TfrmMain::CompactReport(double Before, double After) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    auto mb = [&](double value) { return locale.toString(value, 'f', 2) + QStringLiteral(" MB"); };
    return QStringLiteral("Database Compact Complete!\r\rSize Before Compact = ") + mb(Before) +
           QStringLiteral("\rSize After Compact = ") + mb(After) + QStringLiteral("\r\rSpace Savings = ") +
           mb(Before - After);
}

void TfrmMain::miUtilitiesCompactDatabaaseClick() {
    if (ChildWindowsOpened(kCompactGuard)) return;
    if (g_PathAndDB.isEmpty()) return;
    double before = 0;
    double after = 0;
    {
        TLongOperation::Options options;
        options.message = QStringLiteral("Compacting The Database, Please Wait ...");
        TLongOperation operation(options);  // its window drawn before the compact holds the event loop
        before = DatabaseSizeInMB(QelFileSize(g_PathAndDB));
        CompactOpenedDatabase();
        after = DatabaseSizeInMB(QelFileSize(g_PathAndDB));
    }
    // Once the operation has ended: while the report shows, every command is as usual.
    prompts::MessageDlg(CompactReport(before, after), prompts::MsgType::Information, prompts::Ok);
}

void TfrmMain::miHelpCheckDatabaseClick() {
    if (g_PathAndDB.isEmpty()) return;
    const QString family = font().family();
    const QString report = CheckDatabase([family](const QString& text, int pointSize) {
        QFont measuring(family);
        if (pointSize > 0) measuring.setPointSize(pointSize);
        return QFontMetrics(measuring).horizontalAdvance(text);
    });
    if (report.isEmpty()) {
        prompts::MessageDlg(QStringLiteral("No database problems have been found.  If you still suspect a problem "
                                           "with your database, then choose Upload Database off of the Help menu and "
                                           "someone will contact you after looking into it"),
                            prompts::MsgType::Confirmation, prompts::Ok);
        return;
    }
    QString lines = report;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (lines.endsWith(QLatin1Char('\n'))) lines.chop(1);
    ShowTextInViewer(lines);
}

void TfrmMain::menuGlossavanHelpHelpClick() {
    const QString path = AppInfo.ResourcesPath + kHelpDocument;
    OpenOrReport(QUrl::fromLocalFile(path), QStringLiteral("Problem Opening The Help Document '") + path + "'.");
}

void TfrmMain::miFileExitClick() {
    close();
}

void TfrmMain::miHelpAboutClick() {
    ::miHelpAboutClick(this);
}

void TfrmMain::miFileDefineFontStylesClick() {
    ShowFontStyles(this);
}

// ---- Commands of the windows that come with their own units

void TfrmMain::miFileGlossaryIndexClick() {
    // The one index window, when it is still among the tabs, comes to the front.
    for (TfrmBase* form : TabForms())
        if (form == frmGlossaryIndex) {
            ShowForm(form);
            return;
        }
    ShowFormAsTab(CreateForm<TfrmGlossaryIndex>(this));
}
void TfrmMain::miFileExpressionsClick() {
    if (!g_DBConn) return;
    ShowExpressionsWindow(*this);
}
void TfrmMain::miFileMultiGlossarySearchClick() {
    if (!g_DBConn) return;
    ShowMultiGlossarySearch(*this);
}
void TfrmMain::miFileSearchAndSortConfigurationsClick() {
    if (!g_DBConn) return;
    ShowSortConf(this);
}
void TfrmMain::miUtilitiesConfigurationClick() {
    // Whatever the window did: a save may have changed how font styles are chosen.
    TAtExit fontStyles([this] { miFileDefineFontStyles->setVisible(Configuration.ChooseFontStylesByLanguage); });
    ShowConfiguration(this);
}

// ---- Commands of the exchange library

void TfrmMain::miUtilitiesImportFromTextFileClick() {
    RunExchangeCommand(TExchangeCommand::ImportFromTextFile, *this);
}
void TfrmMain::miUtilitiesImportFromExcelFileClick() {
    RunExchangeCommand(TExchangeCommand::ImportFromExcelFile, *this);
}
void TfrmMain::miUtilitiesExportToTextFileClick() {
    RunExchangeCommand(TExchangeCommand::ExportToTextFile, *this);
}
void TfrmMain::miUtilitiesExportToExcelClick() {
    RunExchangeCommand(TExchangeCommand::ExportToExcel, *this);
}
void TfrmMain::miUtilitiesExportToWordClick() {
    RunExchangeCommand(TExchangeCommand::ExportToWord, *this);
}
void TfrmMain::miHelpSendEmailClick() {
    RunExchangeCommand(TExchangeCommand::SendEmail, *this);
}
void TfrmMain::miHelpCheckForUpdatesClick() {
    RunExchangeCommand(TExchangeCommand::CheckForUpdates, *this);
}
void TfrmMain::miHelpUploadDatabaseClick() {
    RunExchangeCommand(TExchangeCommand::UploadDatabase, *this);
}
void TfrmMain::miHelpNewsClick() {
    RunExchangeCommand(TExchangeCommand::News, *this);
}

// ---- End of the run

void TfrmMain::FormCloseQuery(bool& CanClose) {
    TfrmBase::FormCloseQuery(CanClose);
    // Windows must not be destroyed under a running operation.
    if (TLongOperation::IsBusy()) CanClose = false;
    // Each tab window asks its own question (a row being typed) and is destroyed
    // before the database closes; Cancel in any of them keeps the program running.
    if (CanClose && !CloseTabForms()) CanClose = false;
}

void TfrmMain::FormClose(TCloseAction& Action) {
    const QString path = g_PathAndDB;
    bool discarded = false;
    try {
        Priv_CloseCurrentDB();
    } catch (const prompts::SilentAbort&) {
        // The failed commit has been shown. Unless the user leaves without the
        // change under way, the close is abandoned: no backup, the run goes on.
        if (prompts::MessageDlg(kQuitWithoutChange, prompts::MsgType::Confirmation, prompts::Yes | prompts::No,
                                prompts::No) != prompts::Yes)
            throw;
        DiscardCurrentDB();
        setWindowTitle(kCaption);
        SetDatabaseCommandsEnabled(false);
        discarded = true;
    }
    RecentList.clear();
    // No copy of a file whose last change was rolled back at the door, and no
    // trimming of the backups by a number to keep that was never read.
    if (!path.isEmpty() && !discarded && Configuration.PreferencesRead) BackupDatabase(path);
    // The program destroys the window once the event loop has ended.
    Action = TCloseAction::caHide;
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    TfrmBase::closeEvent(event);
    if (event->isAccepted()) emit Closed();
}

bool TfrmMain::FormKeyDown(QKeyEvent* event) {
    // The main window is no dialog: Escape does not close it, Return presses no button.
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            return false;
    }
}
