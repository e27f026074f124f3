#pragma once
// Operating-system services: folders, host and user name, starting a program,
// copying a file, and opening a document or URL with the desktop's program.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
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

// The permission bits a file gets when it is created now: 0666 less the process's file creation mask.
unsigned newFileMode();

// Makes the names in `folder` durable (what was renamed or made in it); a folder that cannot be synced keeps them
// all the same.
void syncFolder(const QByteArray& folder);

// Copies the first `length` bytes of the open file `from` to the start of `to`;
// false with errno set when it cannot.
bool copyStart(int from, int to, long long length);

// Locks the open file `fd` for writing as careful writers do (flock, exclusive), for as long as it stays open;
// false when it cannot be, with errno EWOULDBLOCK when another writer holds it.
bool lockForWriting(int fd);

// A changed file as a run leaves it: its length and change time as they stood when the run's last write to it
// ended, and the write or cut under way.
struct UnfinishedState {
    enum Pending { None, Writing, Cutting };
    long long size = 0, ctimeSec = 0, ctimeNsec = 0;
    int pending = None;
    long long at = 0, length = 0;  // where the bytes being written go and how many, or the length being cut to
};

// Records, for as long as it lives, what this run is doing to a file, so that
// nothing half done is left for good when the run is killed: a small file in
// unfinishedRecordDir(), locked while this run lives, holds the path, device and
// inode of the file. finishUnfinished() acts on the records no run holds.
// A file written into itself is rolled back only while it is exactly as this
// run left it: the record holds its UnfinishedState, with the bytes of the write
// under way kept beside it, so that a file changed since (appended to by another
// program, written over, made anew) is left as it is.
class UnfinishedFile {
public:
    // A file or folder this run made at `path` (open as `fd`), to be removed
    // unless this run is done with it. Making the record never fails the writing:
    // without one, nothing is recorded (null).
    static std::unique_ptr<UnfinishedFile> made(const QString& path, int fd);
    // A file (open as `fd`, writable) about to be written into itself: unless
    // done() is called, it is cut back to its present length and, with
    // `keepContent`, its present bytes are written back (a copy of them is kept
    // beside the record). The file is locked (flock, exclusive) for as long as
    // `fd` stays open, so that no other careful writer writes it meanwhile.
    // Throws std::runtime_error saying why when the file is locked by another,
    // or the record or the copy cannot be kept: the file must not be written then.
    static std::unique_ptr<UnfinishedFile> changed(int fd, bool keepContent);
    // The file is done with: the record goes. A changed file that was not done
    // with is put back first, when it is as this run left it (and its record kept
    // for the next start when it cannot be put back).
    ~UnfinishedFile();
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

    // Every write to a changed file goes through these, so that the record always
    // tells the file as this run leaves it: writes `size` bytes at `at` (at the
    // end where the file is open for appending), or cuts the file to `length`.
    // False with errno set when the file cannot be written; throws
    // std::runtime_error when the record cannot be kept up (the writing must stop).
    bool write(const char* data, size_t size, long long at);
    bool cut(long long length);
    void done() { done_ = true; }

private:
    UnfinishedFile(QByteArray record, int fd) : record_(std::move(record)), fd_(fd) {}
    void writeRecord();
    void refresh();  // the record takes the file as it now stands

    QByteArray record_;
    int fd_ = -1;       // the record's, locked
    int changed_ = -1;  // the changed file's
    int pending_ = -1;  // the bytes being written, beside the record
    QByteArray head_;   // what the record says before the state of the changed file
    QByteArray path_;   // the changed file's
    long long length_ = 0;
    UnfinishedState left_;  // the changed file as this run leaves it
    bool copy_ = false;
    bool done_ = false;
};

// The folder of the records: "unfinished" in the preference store's folder.
QString unfinishedRecordDir();

// Ends what the records no run holds tell (their runs were killed or crashed):
// a file or folder one made is removed, a file one changed is put back. The file
// is reached from the root a folder at a time without following a link (a path
// with "..", "." or an empty name, or holding a NUL, is not followed) and must be
// the recorded one (device and inode), a regular file or a folder; one made must
// be this user's, and of a folder (which no other user could write into) only
// its regular files are removed before the folder; one changed is put back only
// when it is as the run left it and no other writer holds its lock. Whatever the
// outcome, the record goes. Never throws.
void finishUnfinished();

// Removes what runs of this program that ended without cleaning up (killed,
// crashed) left behind: finishUnfinished(), then the empty private temporary
// folders (privateTempDir()) in `tempFolder` (the system's when empty) of runs
// that have ended and that have not changed for `age`. Only names this
// program makes, only this user's folders, never through a symbolic link.
// Never throws.
void removeLeftovers(std::chrono::seconds age = std::chrono::hours(24), const QString& tempFolder = {});

// Starts `program` with `arguments` (no shell, no quoting). Without `wait` the
// child runs on by itself; with it the call returns when the child has ended.
// False when the child could not be started; its exit code is not looked at.
bool launch(const QString& program, const QStringList& arguments, bool wait);

// Copies a file (false when the target exists or the copy failed); the copy is a new file of this user, with the
// permission bits of one (newFileMode()).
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
