#pragma once
// The main window's online commands (Help menu) and the start-up questions,
// installed as the main window's exchange command handlers.

void InstallOnlineCommands();
