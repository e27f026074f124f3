#pragma once
// The export window: the user chooses glossaries from the list of all of them,
// starts the export, follows it in the status bar and may cancel it. The
// window owns one writer (text file, workbook or documents), made for the
// target that the main window's command asked for.

#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <memory>
#include <optional>

#include "exchange/exportbase.h"
#include "workspace/formbase.h"

class TLongOperation;

class TfrmExport : public TfrmBase {
    Q_OBJECT
public:
    static inline const QString kNothingSelected = QStringLiteral("Please select glossaries to export.");
    static inline const QString kFailed = QStringLiteral("Export Failed!\r\r");
    static inline const QString kAborted = QStringLiteral("Export Aborted By User.");
    static inline const QString kComplete = QStringLiteral("Export Complete.");

    QListWidget* lstGlossaries = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnUnselectAll = nullptr;
    QPushButton* btnDoExport = nullptr;
    QPushButton* btnStopExport = nullptr;

    // The writer of this window, for its target; a writer that cannot be made throws.
    void CreateTextFileExport(const QString& FileName, bool Append);
    void CreateExcelExport(const QString& FileName);
    void CreateWordExport(const QString& Folder);
    TBaseExport* Exporter() const { return exporter_.get(); }

    // Completes the output once the window has closed without completing it (it
    // was closed after a failed run): what was exported stays. A failure shows
    // "Export Failed!" with the reason.
    void FinishAfterClose();

    void ToggleControlsEnabled(bool Enable) override;
    void ExportStatusCallback(const QString& GlosName, int GlosNo, int ExpNo);
    // While a file of the output is saved: the status bar says so, and the window stays drawn.
    void ExportSavingCallback(const QString& FileName);

    void btnSelectAllClick();
    void btnUnselectAllClick();
    void btnDoExportClick();
    void btnStopExportClick();

protected:
    explicit TfrmExport(QWidget* parent = nullptr);
    void FormCreate() override;
    void FormDestroy() override;
    bool FormKeyDown(QKeyEvent* event) override;

private:
    void SetExporter(std::unique_ptr<TBaseExport> exporter);
    // Finishes the output; the reason when that fails.
    std::optional<QString> FinishOutput();

    QStringList GlosNumList;
    std::unique_ptr<TBaseExport> exporter_;
    TLongOperation* operation_ = nullptr;  // while an export runs
};
