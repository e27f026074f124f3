#pragma once
// A safe copy of a whole database file, for backups and Save As.

#include <QString>

#include "platform/sql/errors.h"

namespace sql {

// How long a copy waits for another connection's write to end, in milliseconds.
inline constexpr int kCopyBusyTimeoutMs = 5000;

// Copies the SQLite database at `source` to `target` and returns once the copy
// is complete on disk.
// The source is read through SQLite's online backup from a connection of its
// own, opened read-only, so a write under way elsewhere is waited for and never
// copied half done. The wait is spent as the connections' waits are (through the
// program's LockWait, or up to `busyTimeoutMs` without one); a copy that gives it
// up throws databaseInUseMessage() alone, with the code inUseByAnotherProgram() knows. The copy is written into a new
// file created exclusively in the target's folder, checked (`quick_check`),
// flushed to disk and then renamed to `target`: a file of that name is replaced
// whole, and a symbolic link of that name is replaced itself, never written
// through. With `keepPermissions` (a backup) the copy has the source's
// permission bits, always readable and writable by its owner, and its group
// where the owner may give it; without, the bits of a new file (os::newFileMode()).
// Throws DatabaseError saying why when the copy cannot be made or does not
// pass the check; nothing is left behind then and `target` is as it was.
void copyDatabase(const QString& source, const QString& target, bool keepPermissions,
                  int busyTimeoutMs = kCopyBusyTimeoutMs);

}  // namespace sql
