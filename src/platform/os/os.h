#pragma once
// Operating-system services: folders, host and user name, starting a program,
// copying a file, and opening a document or URL with the desktop's program.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace os {

// Folder paths below end in "/".
QString hostName();
QString userName();  // the environment variable USER; empty when unset
QString homeDir();
QString documentsDir();    // the XDG documents folder, created when missing
QString privateTempDir();  // a folder of this run only (mode 0700) in the system temporary folder
QString executablePath();  // full path of the running program

// Starts `program` with `arguments` (no shell, no quoting). Without `wait` the
// child runs on by itself; with it the call returns when the child has ended.
// False when the child could not be started; its exit code is not looked at.
bool launch(const QString& program, const QStringList& arguments, bool wait);

// Copies a file (false when the target exists or the copy failed) and makes the copy writable.
bool copyFile(const QString& from, const QString& to);

// Opens a document or URL with the desktop's program for it, through the
// installed opener (QDesktopServices::openUrl unless a test replaced it).
using UrlOpener = std::function<bool(const QUrl&)>;
bool openUrl(const QUrl& url);
bool openDocument(const QString& path);
// Installs `opener` (an empty one restores the desktop's) and returns the one it replaces.
UrlOpener setUrlOpener(UrlOpener opener);

}  // namespace os
