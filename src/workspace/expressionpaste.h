#pragma once
// Copying, cutting and pasting expressions: the rows chosen in an expressions
// window go into the copy buffer (ACopyExp); pasting maps the buffer's languages
// onto a glossary's slots through the language match-up and inserts one new row
// per copied expression. The insertion itself (PasteRows) also serves the
// glossary paste.

#include <functional>
#include <vector>

#include "workspace/formlanguagematchup.h"

class TExpTable;
class TGlosTable;
class TfrmExpressions;
namespace widgets {
class DBGrid;
}

// ---- The rows pasted and how they went

// Where pasted rows come from, read one after the other.
class TPasteRows {
public:
    virtual ~TPasteRows() = default;
    virtual qint64 Count() const = 0;
    // Makes row `row` (from 0) the one whose texts Text gives.
    virtual void Read(qint64 row) = 0;
    // The text of a source slot (1 to 12) of the row read; a NULL text reads as one blank.
    virtual QString Text(int sourceSlot) const = 0;
};

struct TPasteResult {
    qint64 Pasted = 0;
    qint64 Skipped = 0;  // refused as duplicates
    bool Cancelled = false;
};

// Inserts one row into `Dest` for each source row, in order: each destination slot
// that a source language is matched to takes that source slot's text; the others
// get nothing (the table's rules give them one blank). A row refused as a duplicate
// is left out silently. All in one bulk session, committed however it ends: a
// Cancel (`GoOn` is asked before each row, with the number of rows done, and
// stops the paste with false) and an error keep the rows posted before; the row
// that failed is not written and the error goes on.
TPasteResult PasteRows(TExpTable& Dest, const std::vector<TLanguageMatch>& Matches, TPasteRows& Rows,
                       const std::function<bool(qint64 Done)>& GoOn);

// Gives a glossary row the source languages matched to its free slots and posts
// it; false when there were none. A refused post is cancelled before it goes on.
bool AddNewLanguages(TGlosTable& Glos, const std::vector<TLanguageMatch>& Matches);

// ---- The copy buffer

// The rows of a grid's selection, in the grid's order (the row being inserted is
// never one of them).
std::vector<int> SelectedGridRows(const widgets::DBGrid& Grid);
// Selects these whole rows of a grid (ascending) in place of what was selected.
void SelectGridRows(widgets::DBGrid& Grid, const std::vector<int>& Rows);

// Fills the copy buffer from these rows of the table (display rows, in the order
// given): the language row from the table's glossary row, then the texts of the
// slots in use. CopyFromGlos becomes the glossary's name. A row that cannot be read
// throws, and the buffer and CopyFromGlos stay as they were.
void CopyRowsToBuffer(TExpTable& Table, const std::vector<int>& Rows);

// ---- The commands of the expressions window

void CopyExpressions(TfrmExpressions& Window);
void CutExpressions(TfrmExpressions& Window);
void PasteExpressions(TfrmExpressions& Window);
