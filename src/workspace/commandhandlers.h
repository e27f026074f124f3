#pragma once
// The main window's commands whose work lives in the exchange library: import,
// export, e-mail, database upload, news and the update check. The workspace
// does not link that library; the program installs one handler per command
// when it starts, and a command without a handler does nothing.

#include <functional>

class TfrmMain;

enum class TExchangeCommand {
    ImportFromTextFile,
    ImportFromExcelFile,
    ExportToTextFile,
    ExportToExcel,
    ExportToWord,
    SendEmail,
    CheckForUpdates,
    UploadDatabase,
    News,
    StartupQuestions,  // the update and news questions after the start-up has opened a database
};

using TExchangeCommandHandler = std::function<void(TfrmMain& Main)>;

// Installs the handler of `command`; an empty handler removes it.
void SetExchangeCommandHandler(TExchangeCommand command, TExchangeCommandHandler handler);
bool HasExchangeCommandHandler(TExchangeCommand command);
// Runs the handler of `command` for the main window; false when none is installed.
// The handler's exceptions reach the caller.
bool RunExchangeCommand(TExchangeCommand command, TfrmMain& Main);
// Removes every handler.
void ClearExchangeCommandHandlers();
