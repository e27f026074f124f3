#pragma once
// Dated copies of a database file, kept beside it: <base>_gsvn_backup_yyyymmdd_hhnnss<extension>.
// The main window makes one when it closes with a database open.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

// The text that marks a backup's file name.
inline const QString kBackupMarker = QStringLiteral("_gsvn_backup_");

// Keeps a dated copy of the database file at `Path` beside it and deletes the
// oldest copies so that at most Configuration.DatabaseBackupsToKeep remain (none
// when that is 0 or less). The database has been closed and committed.
// Nothing is done when the file's name holds the marker in any letter case (a
// backup is never backed up). Only names made by this routine for this very
// file count as its backups: the base name and the extension are matched
// literally and case-sensitively, with a "yyyymmdd_hhnnss" time stamp between.
// The new copy is made first, as sql::copyDatabase makes it (consistent, checked,
// renamed into place, never written through a link, with the database's
// permissions); the existing copies are trimmed only after it, and the copy
// just made is never among those deleted. When the copy fails nothing is
// deleted and the reason is shown in an error box once the progress window is
// gone. Only regular files count as backups. Deletion failures are ignored.
// Shows the progress window "Making A Database Backup, Please Wait ..." while it works.
// `Now` is the local time of the backup; an invalid one takes the backup clock.
void BackupDatabase(const QString& Path, const QDateTime& Now = QDateTime());

// The backups of the database at `Path` now on disk, full paths, oldest first.
QStringList ListDatabaseBackups(const QString& Path);

// The clock that dates backups (local time); tests replace it. An empty clock
// restores the system's. Returns the clock it replaces.
using TBackupClock = std::function<QDateTime()>;
TBackupClock SetBackupClock(TBackupClock clock);
