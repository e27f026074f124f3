/*
 * Implements the three export commands of the main window. Each command asks for a target through
 * the prompter and remembers its folder as the last import/export path. It then shows the modal
 * export window with a writer for that target, and RunExportWindow owns the window. Text export
 * asks whether an existing file is overwritten or appended to. Workbook export asks its own
 * overwrite question only when the extension was changed. Document export only takes a folder.
 */
#include "exchange/exportcommands.h"

#include <QFileInfo>
#include <memory>

#include "database/regprefs.h"
#include "exchange/formexport.h"
#include "platform/prompts/prompts.h"
#include "workspace/commandhandlers.h"
#include "workspace/formmain.h"

namespace {

const QString kTextExists = QStringLiteral("File Already Exists.  Overwrite (Yes) Or Append (No)?");
const QString kFileExists = QStringLiteral("File Already Exists.  Do You Want To Overwrite It?");

// `path` with `extension` (".txt") in place of any it had.
QString WithExtension(const QString& path, const QString& extension) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the last slash counts as an extension: 'dir.v/name' becomes
    // 'dir.v/name.txt', and 'a.doc' becomes 'a.txt'.
    return (dot > slash ? path.left(dot) : path) + extension;
}

// Drops trailing slashes but never the last character, so a root '/' stays as it is.
QString WithoutTrailingSlash(QString folder) {
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder;
}

prompts::FileDialogSpec ExportDialog(const QString& title, const QString& filter, const QString& suffix,
                                     bool confirmOverwrite) {
    prompts::FileDialogSpec dlg;
    dlg.title = title;
    // Every dialog opens in the folder last used for import or export.
    dlg.folder = REG_ReadLastImportExportPath();
    dlg.filters = {filter};
    dlg.defaultSuffix = suffix;
    // Text export passes false here because it asks its own overwrite-or-append question once the
    // extension is applied.
    dlg.confirmOverwrite = confirmOverwrite;
    return dlg;
}

// Shows the export window with the writer `create` makes in it; a writer that
// cannot be made shows no window. What the window left unfinished is finished
// after it closes.
template <class Create>
void RunExportWindow(QWidget* Owner, Create create) {
    // The unique_ptr deletes the window on return and also when create or the modal loop throws.
    const std::unique_ptr<TfrmExport> form(CreateForm<TfrmExport>(Owner));
    create(*form);
    prompts::prompter().showModal(form.get());
    form->FinishAfterClose();
}

}  // namespace

void ExportToTextFileCommand(QWidget* Owner) {
    const std::optional<QString> chosen =
        prompts::prompter().saveFile(ExportDialog(QStringLiteral("Enter Text File To Export"),
                                                  QStringLiteral("Text Files (*.txt)"), QStringLiteral("txt"), false));
    if (!chosen) return;
    // The extension is forced after the dialog, so the existence check below looks at the file
    // that will actually be written.
    const QString path = WithExtension(*chosen, QStringLiteral(".txt"));
    // The folder is stored before the overwrite question, so it is remembered even when the user
    // cancels there.
    REG_WriteLastImportExportPath(QFileInfo(path).absolutePath());
    bool append = false;
    if (QFileInfo::exists(path)) {
        switch (prompts::MessageDlg(kTextExists, prompts::MsgType::Information,
                                    prompts::Yes | prompts::No | prompts::Cancel)) {
            case prompts::Yes:
                break;
            case prompts::No:
                append = true;
                break;
            default:
                // Cancel, or any other answer, ends the command by throwing SilentAbort instead of
                // returning.
                throw prompts::SilentAbort();
        }
    }
    RunExportWindow(Owner, [&](TfrmExport& form) { form.CreateTextFileExport(path, append); });
}

void ExportToExcelCommand(QWidget* Owner) {
    const std::optional<QString> chosen = prompts::prompter().saveFile(
        ExportDialog(QStringLiteral("Enter Excel File To Export"), QStringLiteral("Excel Files (*.xlsx)"),
                     QStringLiteral("xlsx"), true));
    if (!chosen) return;
    const QString path = WithExtension(*chosen, QStringLiteral(".xlsx"));
    // The dialog confirmed the name that was typed; the file written may be another one.
    if (path != *chosen && QFileInfo::exists(path) &&
        prompts::MessageDlg(kFileExists, prompts::MsgType::Confirmation, prompts::Yes | prompts::No, prompts::No) !=
            prompts::Yes)
        return;
    // Unlike text export, a refused overwrite leaves the remembered folder unchanged, because it
    // is stored only after the check.
    REG_WriteLastImportExportPath(QFileInfo(path).absolutePath());
    RunExportWindow(Owner, [&](TfrmExport& form) { form.CreateExcelExport(path); });
}

void ExportToWordCommand(QWidget* Owner) {
    const std::optional<QString> folder = prompts::prompter().selectFolder(
        QStringLiteral("Choose A Folder To Save Word Documents To"), REG_ReadLastImportExportPath());
    if (!folder) return;
    // Stored without trailing slashes, while the writer receives the folder exactly as chosen.
    REG_WriteLastImportExportPath(WithoutTrailingSlash(*folder));
    RunExportWindow(Owner, [&](TfrmExport& form) { form.CreateWordExport(*folder); });
}

void InstallExportCommands() {
    SetExchangeCommandHandler(TExchangeCommand::ExportToTextFile,
                              [](TfrmMain& Main) { ExportToTextFileCommand(&Main); });
    SetExchangeCommandHandler(TExchangeCommand::ExportToExcel, [](TfrmMain& Main) { ExportToExcelCommand(&Main); });
    SetExchangeCommandHandler(TExchangeCommand::ExportToWord, [](TfrmMain& Main) { ExportToWordCommand(&Main); });
}
