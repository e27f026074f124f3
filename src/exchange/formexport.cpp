/*
 * Drives the export window. FormCreate lists every glossary by name and keeps its number in
 * GlosNumList at the same index, and one of the Create*Export calls installs the text, Excel or
 * Word exporter before Export is pressed. btnDoExportClick gathers the selected numbers, runs
 * DoExport inside a quiet long operation whose callbacks update the status bar and pump events,
 * and then finishes the output. Cancel only raises the exporter's AbortRequested flag. operation_
 * is set only while an export or a save runs, so the status and saving callbacks draw nothing
 * outside one.
 */
#include "exchange/formexport.h"

#include <QKeyEvent>
#include <QStyle>

#include "database/tglostable.h"
#include "exchange/exportexcel.h"
#include "exchange/exporttext.h"
#include "exchange/exportword.h"
#include "platform/prompts/prompts.h"
#include "workspace/atexit.h"
#include "workspace/longoperation.h"

namespace {

// The client area's fixed size; FormCreate adds the status bar's height for the window.
constexpr int kClientWidth = 581;
constexpr int kClientHeight = 408;

// The status bar shows every so many expressions (and the first of each glossary).
constexpr int kShowEvery = 256;

}  // namespace

TfrmExport::TfrmExport(QWidget* parent) : TfrmBase(parent, QStringLiteral("frmExport"), TPosition::poScreenCenter) {
    setWindowTitle(QStringLiteral("Export"));
    SetKeyPreview(true);

    lstGlossaries = new QListWidget(ClientArea);
    lstGlossaries->setObjectName(QStringLiteral("lstGlossaries"));
    lstGlossaries->setGeometry(8, 8, 440, 392);
    const auto button = [this](const char* name, QStyle::StandardPixmap icon, const QString& caption,
                               const QString& hint, int top) {
        auto* b = new QPushButton(style()->standardIcon(icon), caption, ClientArea);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);
        b->setGeometry(456, top, 113, 37);
        return b;
    };
    btnSelectAll = button("btnSelectAll", QStyle::SP_DialogYesButton, QStringLiteral("&Select All"),
                          QStringLiteral("Select All Glossaries To Export"), 134);
    btnUnselectAll = button("btnUnselectAll", QStyle::SP_DialogNoButton, QStringLiteral("&Unselect All"),
                            QStringLiteral("Unselect All Glossaries"), 190);
    btnDoExport = button("btnDoExport", QStyle::SP_DialogSaveButton, QStringLiteral("&Export"),
                         QStringLiteral("Perform The Export"), 246);
    btnStopExport = button("btnStopExport", QStyle::SP_DialogCancelButton, QStringLiteral("&Cancel"),
                           QStringLiteral("Cancel The Export"), 305);
    ClientArea->setFixedSize(kClientWidth, kClientHeight);

    connect(btnSelectAll, &QPushButton::clicked, this, [this] { btnSelectAllClick(); });
    connect(btnUnselectAll, &QPushButton::clicked, this, [this] { btnUnselectAllClick(); });
    // Only the export click runs through prompts::guard, as btnDoExportClick may throw, a
    // SilentAbort after a reported failure among others.
    connect(btnDoExport, &QPushButton::clicked, this, [this] { prompts::guard([this] { btnDoExportClick(); }); });
    connect(btnStopExport, &QPushButton::clicked, this, [this] { btnStopExportClick(); });
}

void TfrmExport::FormCreate() {
    TfrmBase::FormCreate();
    // Both lists are cleared together, so that list row i and GlosNumList entry i stay the same
    // glossary.
    GlosNumList.clear();
    lstGlossaries->clear();
    {
        TGlosTable glossaries;
        glossaries.SelectAll();
        sql::Dataset& ds = *glossaries.DataSet;
        for (ds.first(); !ds.eof(); ds.next()) {
            lstGlossaries->addItem(glossaries.GetValue(QStringLiteral("cGlosName")).toString());
            GlosNumList << glossaries.GetValue(QStringLiteral("iGlosNum")).toString();
        }
    }
    // Several glossaries can be chosen, and all of them are chosen at first.
    lstGlossaries->setSelectionMode(QAbstractItemView::MultiSelection);
    lstGlossaries->selectAll();
    ToolBarBase->setFixedHeight(1);
    ToolBarBase->hide();
    SetSingleBorder(kClientWidth, kClientHeight + StatusBar1->sizeHint().height());
    ToggleControlsEnabled(true);
}

void TfrmExport::FormDestroy() {
    GlosNumList.clear();
    exporter_.reset();  // output never finished is thrown away
    TfrmBase::FormDestroy();
}

void TfrmExport::SetExporter(std::unique_ptr<TBaseExport> exporter) {
    exporter_ = std::move(exporter);
    // Every exporter installed here reports the file it saves to the status bar.
    exporter_->Saving = [this](const QString& FileName) { ExportSavingCallback(FileName); };
}

void TfrmExport::CreateTextFileExport(const QString& FileName, bool Append) {
    SetExporter(std::make_unique<TExportTextFile>(FileName, Append));
}

void TfrmExport::CreateExcelExport(const QString& FileName) {
    SetExporter(std::make_unique<TExportExcel>(FileName));
}

void TfrmExport::CreateWordExport(const QString& Folder) {
    SetExporter(std::make_unique<TExportWord>(Folder));
}

void TfrmExport::ToggleControlsEnabled(bool Enable) {
    TfrmBase::ToggleControlsEnabled(Enable);
    // Cancel is visible only while the other controls are off, that is during a run.
    btnStopExport->setVisible(!Enable);
    for (QWidget* w : {static_cast<QWidget*>(btnDoExport), static_cast<QWidget*>(lstGlossaries),
                       static_cast<QWidget*>(btnSelectAll), static_cast<QWidget*>(btnUnselectAll)})
        w->setEnabled(Enable);
}

void TfrmExport::btnSelectAllClick() {
    lstGlossaries->selectAll();
}

void TfrmExport::btnUnselectAllClick() {
    lstGlossaries->clearSelection();
}

void TfrmExport::btnStopExportClick() {
    // Only a request: the exporter reads the flag, and the run still ends through
    // btnDoExportClick, which then reports kAborted.
    if (exporter_) exporter_->AbortRequested = true;
}

bool TfrmExport::FormKeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return false;
    close();  // refused while an export runs
    return true;
}

void TfrmExport::ExportStatusCallback(const QString& GlosName, int /*GlosNo*/, int ExpNo) {
    if (!operation_) return;
    // Drawn only when events run; the texts are not made for every expression.
    if (ExpNo == 1 || ExpNo % kShowEvery == 0) {
        StatusBar1->SetPanelText(0, QString::number(ExpNo));
        StatusBar1->SetPanelText(1, QStringLiteral("Exporting Glossary '") + GlosName + QLatin1Char('\''));
    }
    operation_->Pump();
}

void TfrmExport::ExportSavingCallback(const QString& FileName) {
    if (!operation_) return;
    StatusBar1->SetPanelText(0, QString());
    StatusBar1->SetPanelText(1, QStringLiteral("Saving '") + FileName + QLatin1Char('\''));
    operation_->Pump();
}

// nullopt on success, the failure's description otherwise; a SilentAbort passes through without
// being turned into a message.
std::optional<QString> TfrmExport::FinishOutput() {
    try {
        exporter_->Finish();
        return std::nullopt;
    } catch (const prompts::SilentAbort&) {
        throw;
    } catch (...) {
        return prompts::describeCurrentException();
    }
}

void TfrmExport::FinishAfterClose() {
    // Output of an exporter that was never finished is finished here under a "Saving..."
    // operation; without an exporter, or once finished, nothing happens.
    if (!exporter_ || exporter_->Finished()) return;
    TLongOperation::Options saving;
    saving.message = QStringLiteral("Saving...");
    TLongOperation operation(saving);
    operation_ = &operation;
    const TAtExit done([this] { operation_ = nullptr; });
    if (const std::optional<QString> failure = FinishOutput()) prompts::ShowError(kFailed + *failure);
}

void TfrmExport::btnDoExportClick() {
    QStringList numbers;
    for (int i = 0; i < lstGlossaries->count(); ++i)
        if (lstGlossaries->item(i)->isSelected()) numbers << GlosNumList.at(i);
    if (numbers.isEmpty()) prompts::Refuse(kNothingSelected);
    // An exporter finishes only once, so the click does nothing after its output was saved.
    if (!exporter_ || exporter_->Finished()) return;

    std::optional<QString> exportFailure, saveFailure;
    {
        ToggleControlsEnabled(false);
        // Runs when the block ends, also when an exception leaves it, and clears operation_ and
        // the panels and gives back the controls.
        const TAtExit idle([this] {
            operation_ = nullptr;
            StatusBar1->SetPanelText(0, QString());
            StatusBar1->SetPanelText(1, QString());
            btnStopExport->setEnabled(true);
            ToggleControlsEnabled(true);
        });
        TLongOperation::Options quiet;
        quiet.showProgress = false;  // the window's own status bar shows the progress
        TLongOperation operation(quiet);
        operation_ = &operation;
        try {
            exporter_->DoExport(numbers, [this](const QString& GlosName, int GlosNo, int ExpNo) {
                ExportStatusCallback(GlosName, GlosNo, ExpNo);
            });
        } catch (const prompts::SilentAbort&) {
            throw;
        } catch (...) {
            // Other failures become a message here, so that the controls are back before the error
            // is shown.
            exportFailure = prompts::describeCurrentException();
        }
        // The output is complete on disk before success is announced. Saving it is part of the run: the window
        // stays drawn and says so, and there is nothing left to cancel.
        if (!exportFailure) {
            // Saving cannot be cancelled, so Cancel stays shown but disabled.
            btnStopExport->setEnabled(false);
            saveFailure = FinishOutput();
        }
    }
    if (exportFailure) {
        // The window stays open: the user may export again into the same output.
        prompts::ShowError(kFailed + *exportFailure);
        throw prompts::SilentAbort();
    }
    if (saveFailure) {
        prompts::ShowError(kFailed + *saveFailure);
        // A failed save closes the window with mrCancel, unlike a failed export.
        SetModalResult(mrCancel);
        return;
    }
    // A cancelled run that saved without failure still closes with mrOk, and says it was aborted.
    prompts::ShowInformation(exporter_->AbortRequested ? kAborted : kComplete);
    SetModalResult(mrOk);
}
