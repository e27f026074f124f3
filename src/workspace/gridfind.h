#pragma once
// Finding a text in a grid: the walk cell by cell, row by row, from the cell
// after the selected one, asking whether to go on at the top at the end of the
// rows, until a cell holds the text, the walk has come round to where it
// started, the user stops at the end, or Cancel is pressed.

#include <QString>
#include <functional>

#include "platform/sql/dataset.h"

// Searches `ds` for `text` (case-insensitive substring, the text untrimmed; a
// blank text searches nothing). The grid's columns are the dataset's fields in
// display order; hidden fields and NULL cells are skipped, and a column's cell is
// compared through the field `compareField` maps its field to. `startColumn` is
// the selected column's index plus 1 (plus 99 when the grid selects whole rows):
// the start row is searched from there, and the search has come round when it
// reaches that column of the start row again (never, when it lies beyond the
// last column).
//
// Runs as a long operation ("Finding Text <text>", with Cancel) with the
// dataset's controls suspended once more; both end in every case. Returns the
// index of the column holding the text, with the dataset on its row, or -1: after
// "<text> Not Found!" the dataset is on the start row, after No at the end of the
// rows on the last row, after Cancel on the row reached. A row being changed is
// posted (or cancelled) when the search leaves it, as by any move.
int FindTextInGridWalk(sql::Dataset& ds, const QString& text, int startColumn,
                       const std::function<sql::Field&(sql::Field&)>& compareField);
