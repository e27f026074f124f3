#pragma once
// Operating-system services: folders, host and user name, starting a program,
// copying a file, and opening a document or URL with the desktop's program.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <utility>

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

// What became of handing a document or URL to the desktop's program for it.
struct OpenResult {
    OpenResult(bool opened = false, QString reason = {}) : Opened(opened), Reason(std::move(reason)) {}
    bool Opened;
    QString Reason;  // why it was not opened, as a sentence; may be empty when not known
    explicit operator bool() const { return Opened; }
};

// Hears a failure that the program reports after the document or URL was handed to it.
using OpenFailed = std::function<void(const QString& reason)>;

// Opens a document or URL with the desktop's program for it, through the
// installed opener (the desktop's xdg-open unless a test replaced it). The
// result tells what is known at once: a missing document, or no program to hand
// it to. xdg-open may run the program in the foreground, so its verdict is not
// waited for: when it ends with a failure, `later` hears it (on this thread).
using UrlOpener = std::function<OpenResult(const QUrl&)>;
OpenResult openUrl(const QUrl& url, OpenFailed later = {});
OpenResult openDocument(const QString& path, OpenFailed later = {});
// The same for a document that must be taken over before this program ends
// (an installer): the opener's verdict is awaited, with the event loop running.
// xdg-open's failure is a failure; xdg-open still running after `patienceMs`
// runs the program in the foreground and counts as a hand-off. An installed
// opener's result is its verdict.
OpenResult handOverDocument(const QString& path, int patienceMs = 10000);
// Installs `opener` (an empty one restores the desktop's) and returns the one it replaces.
UrlOpener setUrlOpener(UrlOpener opener);

}  // namespace os
