#pragma once
// Operating-system services: folders, host and user name, starting a program,
// copying a file, and opening a document or URL with the desktop's program.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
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

// ---- What a run that was killed leaves behind

// Records, for as long as it lives, that the file `path` is being written under
// a temporary name and will be renamed (or removed) when done: a small file in
// unfinishedRecordDir() holds the path, locked while this run writes the file.
// Making the record never fails the writing: without one, nothing is recorded.
class UnfinishedFile {
public:
    explicit UnfinishedFile(const QString& path);
    ~UnfinishedFile();  // the file is done with: the record goes
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

private:
    QByteArray record_;
    int fd_ = -1;
};

// The folder of the records: "unfinished" in the preference store's folder.
QString unfinishedRecordDir();

// Removes what runs of this program that ended without cleaning up (killed,
// crashed) left behind, when it has not changed for `age`: the files recorded as
// unfinished whose record no run holds any more (and the files a library made
// beside one under its name and six more characters), and the empty private
// temporary folders (privateTempDir()) in `tempFolder` (the system's when
// empty) of runs that have ended. Only names this program makes, only this
// user's files, never through a symbolic link. Never throws.
void removeLeftovers(std::chrono::seconds age = std::chrono::hours(24), const QString& tempFolder = {});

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
