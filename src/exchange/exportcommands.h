#pragma once
// The main window's three export commands: each asks for the target (a text
// file, a workbook, a folder for documents) and shows the export window with
// the matching writer.

class QWidget;

// `Owner` is the export window's parent (the main window).
void ExportToTextFileCommand(QWidget* Owner);
void ExportToExcelCommand(QWidget* Owner);
void ExportToWordCommand(QWidget* Owner);

// Installs the three as the main window's export command handlers.
void InstallExportCommands();
