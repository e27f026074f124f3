#pragma once
// Work on a database file as a whole: making a new, empty one, and looking an
// open one over for the damage the grids are known to trip on.

#include <QString>
#include <functional>

// Makes a new database file at `Path` with all its tables and default rows
// (FONTSTYLES with its 27 styles, GLOS, SORTCONF with the 17 default rules, an
// empty CONFIG), then closes it, which puts the path first in the recent list.
// The caller has closed the open database and removed any file of that name.
// On failure: the half-made file is closed without committing and, when this
// call created it, deleted; no database is open; then the error box "Error
// Creating New Database." with the error's text, and prompts::SilentAbort.
void CreateNewDB(const QString& Path);

// The width in pixels of a text set in the grid font of the given point size.
// The workspace measures with the main window's font family.
using TTextWidthMeasurer = std::function<int(const QString& text, int pointSize)>;

// The report for the open database, empty when nothing was found: one line per
// language name wider than 210 pixels in the default grid font size, then one
// line per glossary whose expressions table cannot be searched. Each line ends
// with "\r". Changes nothing in the file.
QString CheckDatabase(const TTextWidthMeasurer& measureText);
