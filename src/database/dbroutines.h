#pragma once
// The one open database: opening, closing, compaction, and the list of the five
// databases closed most recently (preference keys "Opened Database1" to "5",
// entry 1 the newest; an empty text is a free entry).

#include <QString>
#include <QStringList>

#include "platform/sql/errors.h"

// Opens the file at `path` (an absolute path) as the open database; a missing
// file is created empty, so callers test for it first. Writes the file's folder
// to "Last Database Path" first, even when the opening fails. For an existing
// file (`newFile` false) it then loads the database's half of Configuration and
// aSortConf.
// When the file cannot be opened: an error box "Problem Opening Database '<path>'."
// with the engine's message, then prompts::SilentAbort; no database is open.
// When its settings, rules or glossaries cannot be read, the file is closed again without a
// commit and kept off the recent list, and an error box says with the engine's
// message that "The File '<path>' Is Not A glossavan Database." (no such table,
// no database file) or, for any other engine failure, "Problem Opening Database
// '<path>'."; then prompts::SilentAbort.
// The previous database must have been closed (CloseCurrentDB).
void OpenDB(const QString& path, bool newFile);

// Why changes to the database file at `path` cannot be saved, as the first
// message about it: the file is read-only, or its folder (where every change
// writes its journal) is not writable. Empty when both are writable.
QString DatabaseWriteProblem(const QString& path);

// Closes the open database; nothing when none is open. Commits first: when the
// commit fails (a lock held by another program, a full disk, an I/O error) it
// shows "Problem Closing Database '<path>'." with the engine's message and throws
// prompts::SilentAbort, leaving the database open, its path and the recent list
// as they were; the caller stops (a quit is cancelled, no backup is made).
// Otherwise it puts the path on top of the recent list, clears g_PathAndDB and
// frees the connection.
void CloseCurrentDB();

// Closes the open database without committing: the change under way is rolled
// back (for a quit whose commit keeps failing). The path goes on top of the
// recent list as at every close. Nothing when no database is open.
void DiscardCurrentDB();

// Commits, rebuilds the open file to its smallest size (VACUUM) and begins a new
// transaction; the new transaction is begun even when the first two steps fail,
// and the first failure is thrown afterwards. The database stays open.
void CompactOpenedDatabase();

// Moves `path` to the top of the recent list (exact, case-sensitive comparison);
// the oldest entry drops off when the list is full. Always writes all five entries.
void SaveOpendDBToRegistry(const QString& path);
// The five entries of the recent list, entry 1 first (empty texts for free entries).
QStringList ReadOpenedDBListFromRegistry();

// Start of the run: creates the preference store g_MacPreferences (when none is
// installed), no database open, no rules, an empty copy buffer.
void InitDatabaseGlobals();
// End of the run, after every window is gone: commits and frees a database still
// open, frees the preference store that InitDatabaseGlobals created (which writes
// it to disk), releases the copy buffer, empties aSortConf, g_PathAndDB and
// Configuration. Never throws.
void DoneDatabaseGlobals() noexcept;

// The number of expressions of a glossary: one count of the rows of its table
// (EXP followed by the number) in the open database. Throws a database error when
// no database is open or the glossary has no such table.
qint64 CountExpressions(qint64 GlosNo);

// For a statement on a glossary's expressions table that failed: when the table is
// gone, throws a database error that says the glossary is damaged, by its name;
// otherwise returns, and the caller raises its own error.
void RaiseIfExpressionsMissing(qint64 GlosNo);
// Runs `work` on a glossary's expressions table, its failure said as above when the table is gone.
template <class Work>
auto OnExpressionsOf(qint64 GlosNo, Work&& work) {
    try {
        return work();
    } catch (const sql::DatabaseError& e) {
        // Under another program's lock the table cannot be looked for either: waited for once.
        if (!sql::inUseByAnotherProgram(e)) RaiseIfExpressionsMissing(GlosNo);
        throw;
    }
}

// Glossary and language names are shown, and imported, cut to this many characters: a
// database from elsewhere can hold a name of any length, which every list, grid and
// caption would measure whole.
inline constexpr qsizetype kNameSize = 2000;
// `name` cut to kNameSize characters (never between the halves of a character pair).
QString CutName(const QString& name);

// A value from a file as a message shows it: whole when short; otherwise its
// beginning and "..." (a damaged or foreign file can hold texts of any length,
// which a message box would show as wide as the screen).
QString ValueForMessage(const QString& Value);
