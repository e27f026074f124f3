/*
 * Binds each online exchange command to the action that carries it out, so that running one of
 * these commands from the main window reaches the matching Help-menu action or the start-up
 * questions.
 */
#include "exchange/onlinecommands.h"

#include "exchange/formcheckforupdates.h"
#include "exchange/formnews.h"
#include "exchange/formsendemail.h"
#include "exchange/formuploaddatabase.h"
#include "exchange/startupquestions.h"
#include "workspace/commandhandlers.h"
#include "workspace/formmain.h"

void InstallOnlineCommands() {
    // The e-mail action takes no main window, so the window passed in is ignored and null is given
    // instead.
    SetExchangeCommandHandler(TExchangeCommand::SendEmail, [](TfrmMain&) { miHelpSendEmailClick(nullptr); });
    SetExchangeCommandHandler(TExchangeCommand::UploadDatabase,
                              [](TfrmMain& Main) { miHelpUploadDatabaseClick(Main); });
    SetExchangeCommandHandler(TExchangeCommand::CheckForUpdates,
                              [](TfrmMain& Main) { miHelpCheckForUpdatesClick(Main); });
    SetExchangeCommandHandler(TExchangeCommand::News, [](TfrmMain& Main) { miHelpNewsClick(Main); });
    SetExchangeCommandHandler(TExchangeCommand::StartupQuestions, [](TfrmMain& Main) { AskStartupQuestions(Main); });
}
