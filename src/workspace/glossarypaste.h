#pragma once
// Pasting a whole glossary into another: the glossary marked in the glossary
// index (Copy Glossary or Cut Glossary) goes into the index's current glossary,
// its languages mapped through the language match-up, new languages added to the
// destination, every expression inserted as a new row; a cut glossary is deleted
// in the same change, once its paste has run to its end.

#include <functional>
#include <vector>

#include "workspace/expressionpaste.h"

class TfrmGlossaryIndex;

// Selects a glossary's expressions table with its fields and no rows: all that a
// table that rows are only inserted into needs (a million rows are not listed).
void SelectForInsertOnly(TExpTable& Table);

// Every row of `Source` (selected, in its order) into `Dest`, as PasteRows does.
TPasteResult PasteGlossaryRows(TExpTable& Source, TExpTable& Dest, const std::vector<TLanguageMatch>& Matches,
                               const std::function<bool(qint64 Done)>& GoOn);

// The whole paste of glossary `SourceNo` into `DestNo` as one change: the new
// languages, every row (as PasteRows), and for a `Cut` the removal of the source
// glossary with its expressions. `GoOn` is asked before each row, with the rows
// done and the source's count, and once more when every row is in; false stops
// the paste. A stopped or failed copy keeps what was pasted before; a stopped or
// failed cut keeps nothing, so the glossary is either moved or where it was, also
// when the program ends part-way.
TPasteResult PasteGlossaryChange(qint64 SourceNo, qint64 DestNo, const std::vector<TLanguageMatch>& Matches, bool Cut,
                                 const std::function<bool(qint64 Done, qint64 Count)>& GoOn);

// The index window's Paste Glossary command.
void PasteGlossary(TfrmGlossaryIndex& Index);
