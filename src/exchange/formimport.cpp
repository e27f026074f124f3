/*
 * Shows the glossaries found in a chosen text file or workbook, lets the user pick some and
 * imports them, either as new glossaries or, when exactly one is picked, into an existing glossary
 * chosen in cmbGlos. RunImport makes the window, creates its Importer and fills the list, and only
 * then shows it modally. btnDoImportClick runs Importer->DoImport inside a TLongOperation.
 * ImportStatusCallback updates the status bar and pumps that operation, so btnStopImportClick can
 * set AbortRequested during the run. The duplicate-check setting is switched off for the run and
 * restored afterwards.
 */
#include "exchange/formimport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>

#include "database/configrec.h"
#include "database/regprefs.h"
#include "database/tglostable.h"
#include "exchange/importexcel.h"
#include "exchange/importtextfile.h"
#include "platform/prompts/prompts.h"
#include "workspace/commandhandlers.h"
#include "workspace/formglossaryindex.h"
#include "workspace/formmain.h"
#include "workspace/longoperation.h"

TfrmImport* frmImport = nullptr;

namespace {

// Makes one of the four side buttons with a standard style icon, a tooltip and a fixed place in
// the client area.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                    QStyle::StandardPixmap icon, const QRect& place) {
    auto* b = new QPushButton(parent->style()->standardIcon(icon), caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setGeometry(place);
    return b;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption, const QRect& place) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(place);
    return c;
}

}  // namespace

TfrmImport::TfrmImport(QWidget* parent) : TfrmBase(parent, QStringLiteral("frmImport"), TPosition::poScreenCenter) {
    setWindowTitle(QStringLiteral("Import"));
    SetSingleBorder(577, 412);
    SetKeyPreview(true);

    lstGlossaries = new QListWidget(ClientArea);
    lstGlossaries->setObjectName(QStringLiteral("lstGlossaries"));
    lstGlossaries->setGeometry(8, 8, 440, 334);
    btnSelectAll = button(ClientArea, "btnSelectAll", QStringLiteral("&Select All"),
                          QStringLiteral("Select All Glossaries To Import"), QStyle::SP_DialogApplyButton,
                          QRect(456, 134, 113, 37));
    btnUnselectAll =
        button(ClientArea, "btnUnselectAll", QStringLiteral("&Unselect All"), QStringLiteral("Unselect All Glossaries"),
               QStyle::SP_DialogResetButton, QRect(456, 190, 113, 37));
    btnDoImport = button(ClientArea, "btnDoImport", QStringLiteral("&Import"), QStringLiteral("Perform The Import"),
                         QStyle::SP_DialogOpenButton, QRect(456, 246, 113, 37));
    btnStopImport = button(ClientArea, "btnStopImport", QStringLiteral("&Cancel"), QStringLiteral("Cancel The Import"),
                           QStyle::SP_DialogCancelButton, QRect(456, 305, 113, 37));
    chbDisableCheckForDups = checkBox(
        ClientArea, "chbDisableCheckForDups",
        QStringLiteral("Disable Check For Duplicates While Importing To Improve Import Speed"), QRect(8, 352, 454, 18));
    // Checked by default, so the duplicate check is off for a run unless the user clears this box.
    chbDisableCheckForDups->setChecked(true);
    chbImportIntoExistingGlossary =
        checkBox(ClientArea, "chbImportIntoExistingGlossary", QStringLiteral("Import Into An Existing Glossary"),
                 QRect(8, 376, 214, 18));
    cmbGlos = new QComboBox(ClientArea);
    cmbGlos->setObjectName(QStringLiteral("cmbGlos"));
    cmbGlos->setEditable(false);
    cmbGlos->setGeometry(8, 400, 440, 26);

    // Turns a member handler into a slot that calls it inside prompts::guard, so that all five
    // connections below share one wrapper.
    const auto guarded = [this](void (TfrmImport::*handler)()) {
        return [this, handler] { prompts::guard([this, handler] { (this->*handler)(); }); };
    };
    connect(btnSelectAll, &QPushButton::clicked, this, guarded(&TfrmImport::btnSelectAllClick));
    connect(btnUnselectAll, &QPushButton::clicked, this, guarded(&TfrmImport::btnUnselectAllClick));
    connect(btnDoImport, &QPushButton::clicked, this, guarded(&TfrmImport::btnDoImportClick));
    connect(btnStopImport, &QPushButton::clicked, this, guarded(&TfrmImport::btnStopImportClick));
    connect(chbImportIntoExistingGlossary, &QCheckBox::toggled, this,
            guarded(&TfrmImport::ShowHideImportIntoExistingGlossary));
    // Every change of the selection, from the list or from Select All / Unselect All.
    connect(lstGlossaries, &QListWidget::itemSelectionChanged, this,
            guarded(&TfrmImport::ShowHideImportIntoExistingGlossary));
}

TfrmImport::~TfrmImport() = default;

void TfrmImport::FormCreate() {
    TfrmBase::FormCreate();
    ToolBarBase->setFixedHeight(1);
    ToolBarBase->hide();
    ToggleControlsEnabled(true);
    // The box is shown only when duplicate checking is on. When it is hidden it stays checked, and
    // the run sets the setting to false, which it already is.
    chbDisableCheckForDups->setVisible(Configuration.CheckForDuplicateExpressions);
    chbImportIntoExistingGlossary->hide();
    cmbGlos->hide();
    // GlosNumList is filled in the same loop and order as cmbGlos, so combo index i maps to
    // GlosNumList[i].
    GlosNumList.clear();
    TGlosTable glos;
    glos.SelectAll();
    for (glos.DataSet->first(); !glos.DataSet->eof(); glos.DataSet->next()) {
        cmbGlos->addItem(glos.GetValue(QStringLiteral("cGlosName")).toString());
        GlosNumList << glos.GetValue(QStringLiteral("iGlosNum")).toString();
    }
    // Selects the first glossary, or -1 for an empty database, which keeps the target at -1 in
    // btnDoImportClick.
    cmbGlos->setCurrentIndex(cmbGlos->count() > 0 ? 0 : -1);
    frmImport = this;
}

void TfrmImport::FormDestroy() {
    // Clears the global only if it still points to this window.
    if (frmImport == this) frmImport = nullptr;
    Importer.reset();
    GlosNumList.clear();
    TfrmBase::FormDestroy();
}

bool TfrmImport::FormKeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return false;
    close();  // refused while an import runs
    return true;
}

void TfrmImport::CreateTextFileImport(const QString& FileName) {
    Importer = std::make_unique<TImportTextFile>(FileName);
}

void TfrmImport::CreateExcelFileImport(const QString& FileName) {
    Importer = std::make_unique<TImportExcel>(FileName);
}

void TfrmImport::LoadGlossaries() {
    QStringList names;
    // Importer must already exist here, because this dereferences it. RunImport creates it first.
    Importer->ListGlosNames(names);
    lstGlossaries->clear();
    lstGlossaries->addItems(names);
    // MultiSelection makes each click toggle an item. selectAll emits itemSelectionChanged, so the
    // check box and window height are adjusted at once.
    lstGlossaries->setSelectionMode(QAbstractItemView::MultiSelection);
    lstGlossaries->selectAll();
}

void TfrmImport::ShowHideImportIntoExistingGlossary() {
    if (lstGlossaries->selectedItems().size() == 1) {
        chbImportIntoExistingGlossary->show();
        cmbGlos->setVisible(chbImportIntoExistingGlossary->isChecked());
        // One glossary picked gives a height of 420, or 460 when the combo box is shown as well.
        setFixedHeight(chbImportIntoExistingGlossary->isChecked() ? kHeightInto : kHeightOne);
    } else {
        // Clearing a checked box emits toggled, which calls this method again. That call takes
        // this same branch, and the box, already clear, emits nothing more, so the recursion ends.
        chbImportIntoExistingGlossary->setChecked(false);
        chbImportIntoExistingGlossary->hide();
        cmbGlos->hide();
        setFixedHeight(kHeightSeveral);
    }
}

void TfrmImport::ToggleControlsEnabled(bool Enable) {
    TfrmBase::ToggleControlsEnabled(Enable);
    // Cancel is visible only while the controls are disabled, which means during a run.
    btnStopImport->setVisible(!Enable);
    for (QWidget* w : std::initializer_list<QWidget*>{btnDoImport, lstGlossaries, btnSelectAll, btnUnselectAll,
                                                      chbDisableCheckForDups, chbImportIntoExistingGlossary, cmbGlos})
        w->setEnabled(Enable);
}

void TfrmImport::btnSelectAllClick() {
    lstGlossaries->selectAll();
}

void TfrmImport::btnUnselectAllClick() {
    lstGlossaries->clearSelection();
}

void TfrmImport::btnStopImportClick() {
    // The importer reads this flag during the run, and btnDoImportClick reads it afterwards to
    // choose between "Aborted" and "Complete".
    if (Importer) Importer->AbortRequested = true;
}

void TfrmImport::ImportStatusCallback(const QString& GlosName, int ExpNo) {
    // The labels change only as often as the window is drawn.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // ExpNo 0 always updates the labels. lastStatus_ is reset to 0 at the start of each run, so
    // the first report of a run also passes the time check.
    if (ExpNo == 0 || now - lastStatus_ >= TLongOperation::PumpInterval) {
        lastStatus_ = now;
        StatusBar1->SetPanelText(0, QString::number(ExpNo));
        StatusBar1->SetPanelText(1, QStringLiteral("Importing Glossary '") + GlosName + QLatin1Char('\''));
    }
    // Pumps the running operation so the window is redrawn and a Cancel click can reach
    // btnStopImportClick during DoImport.
    if (run_) run_->Pump();
    if (OnImportStatus) OnImportStatus(GlosName, ExpNo);
}

void TfrmImport::btnDoImportClick() {
    if (lstGlossaries->selectedItems().isEmpty())
        prompts::Refuse(QStringLiteral("Please select glossaries to import."));
    // The setting is saved here and restored after the run. Failures are caught inside the run
    // block, so the restore happens on both paths.
    const bool checkForDups = Configuration.CheckForDuplicateExpressions;
    if (chbDisableCheckForDups->isChecked()) Configuration.CheckForDuplicateExpressions = false;
    QStringList selected;
    // Names are collected in list order, whatever order they were selected in.
    for (int i = 0; i < lstGlossaries->count(); ++i)
        if (lstGlossaries->item(i)->isSelected()) selected << lstGlossaries->item(i)->text();

    ToggleControlsEnabled(false);
    // The chosen existing glossary counts only while a single glossary is chosen.
    const qint64 target =
        chbImportIntoExistingGlossary->isChecked() && selected.size() == 1 && cmbGlos->currentIndex() >= 0
            ? GlosNumList.at(cmbGlos->currentIndex()).toLongLong()
            : -1;
    bool failed = false;
    QString failure;
    {
        // This inner scope destroys the TLongOperation before the controls are re-enabled and any
        // message appears.
        TLongOperation run(TLongOperation::Options{false, false, QString()});
        // run_ is cleared before run goes out of scope, so later status calls never pump a
        // destroyed object.
        run_ = &run;
        lastStatus_ = 0;
        try {
            Importer->DoImport(selected, target,
                               [this](const QString& GlosName, int ExpNo) { ImportStatusCallback(GlosName, ExpNo); });
        } catch (...) {
            failed = true;
            // describeCurrentException is called inside the catch, where the caught exception is
            // still current.
            failure = prompts::describeCurrentException();
        }
        run_ = nullptr;
    }
    // Restored before any message, whether the run succeeded, failed or was aborted.
    Configuration.CheckForDuplicateExpressions = checkForDups;
    StatusBar1->SetPanelText(0, QString());
    StatusBar1->SetPanelText(1, QString());
    ToggleControlsEnabled(true);

    // A failed run may have added glossaries too: the index shows what is there now.
    if (frmGlossaryIndex && frmGlossaryIndex->TheTable) {
        frmGlossaryIndex->miGridRefresh->trigger();
        if (frmGlossaryIndex->TheTable->DataSet->active()) frmGlossaryIndex->TheTable->DataSet->first();
    }
    // Runs after the glossary index refresh, so the index is current whichever way the run ended.
    if (failed) prompts::Refuse(QStringLiteral("Import Failed!\r\r") + failure);
    prompts::ShowInformation(Importer->AbortRequested ? QStringLiteral("Import Aborted By User.")
                                                      : QStringLiteral("Import Complete."));
    // Reached only after the messages, and it closes the modal window.
    SetModalResult(mrOk);
}

// ---------------------------------------------------------------- the commands

namespace {

// Shared body of both import commands. excel selects which Importer is made for the chosen file.
void RunImport(TfrmMain& Main, const QString& title, const QString& filter, const QString& suffix, bool excel) {
    prompts::FileDialogSpec dlg;
    dlg.title = title;
    dlg.folder = REG_ReadLastImportExportPath();
    dlg.filters = {filter};
    dlg.defaultSuffix = suffix;
    const std::optional<QString> file = prompts::prompter().openFile(dlg);
    // A cancelled file dialog creates no window.
    if (!file) return;
    // The chosen file's folder becomes the starting folder for the next import or export dialog.
    REG_WriteLastImportExportPath(QFileInfo(*file).absolutePath());
    // The unique_ptr owns the window, so it is freed when showModal returns, or if creating the
    // importer throws first.
    std::unique_ptr<TfrmImport> window(CreateForm<TfrmImport>(&Main));
    if (excel)
        window->CreateExcelFileImport(*file);
    else
        window->CreateTextFileImport(*file);
    window->LoadGlossaries();
    prompts::prompter().showModal(window.get());
}

}  // namespace

void ImportFromTextFile(TfrmMain& Main) {
    RunImport(Main, QStringLiteral("Choose Text File To Import"), QStringLiteral("Text Files (*.txt)"),
              QStringLiteral("txt"), false);
}

void ImportFromExcelFile(TfrmMain& Main) {
    RunImport(Main, QStringLiteral("Choose Excel File To Import"), QStringLiteral("Excel Files (*.xlsx *.xls)"),
              QStringLiteral("xlsx"), true);
}

void InstallImportCommands() {
    SetExchangeCommandHandler(TExchangeCommand::ImportFromTextFile, ImportFromTextFile);
    SetExchangeCommandHandler(TExchangeCommand::ImportFromExcelFile, ImportFromExcelFile);
}
