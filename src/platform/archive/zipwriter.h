#pragma once
// Writing zip archives (workbooks and documents are zip archives), and the
// new file that takes the place of an existing one only once it is complete.

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>

struct zip;
struct zip_source;

namespace os {
class UnfinishedFile;
}

namespace archive {

// Why an archive or a file could not be written; the text names the file.
class ArchiveError : public std::runtime_error {
public:
    explicit ArchiveError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The system's words for the error number `error`; a full disk (or a used-up
// quota) is said to be one first: "the disk is full (No space left on device)".
QString systemReason(int error);

// A new file created exclusively under a temporary name in the folder of
// `target`, so it is on the same file system. `place()` flushes it to disk,
// gives it the permission bits of a newly created file and renames it to
// `target`, which it replaces whole in one step (a symbolic link of that name
// is replaced itself, never written through). Until then an existing `target`
// is untouched; the destructor removes a file that was never placed. The file
// is recorded as unfinished until then (os::UnfinishedFile), so that one left by
// a run that was killed is removed at a later start.
class ReplacingFile {
public:
    explicit ReplacingFile(const QString& target);  // throws ArchiveError
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The temporary name, to be written by whoever fills the file.
    const QString& path() const { return path_; }
    const QString& target() const { return target_; }
    // The permission bits the file gets when placed, in place of a new file's (a file that
    // takes the place of one with other permissions keeps them).
    void setPermissions(unsigned mode) { mode_ = int(mode & 07777); }
    void place();  // throws ArchiveError
    // Like place(), but never replaces a file: takes the first of the names
    // `name(0)`, `name(1)`... (in the target's folder) that no file has, and
    // returns its path.
    QString placeAsNew(const std::function<QString(int attempt)>& name);

private:
    // Sets the permission bits and flushes the file to disk.
    void prepare();
    void made(const QString& path);
    [[noreturn]] void fail(const QString& what, int error) const;

    QString target_;
    QString path_;
    bool placed_ = false;
    std::unique_ptr<os::UnfinishedFile> unfinished_;
    int mode_ = -1;  // -1: a new file's permission bits
};

// A zip archive written at a temporary name beside `target` and put in its
// place by finish(). Entries are deflated; sizes past 4 GiB are written with
// the 64-bit extensions. Nothing is written before finish(): the bytes given
// to addBytes are kept, and the files given to addFile are read then, so they
// must still be there.
class ZipWriter {
public:
    explicit ZipWriter(const QString& target);  // throws ArchiveError
    ~ZipWriter();                               // an archive never finished is removed
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // `name` is the entry's path inside the archive ("word/document.xml").
    void addBytes(const QString& name, QByteArray data);     // throws ArchiveError
    void addFile(const QString& name, const QString& path);  // throws ArchiveError
    // The bytes of the open file `fd` (from its start), read at finish(); the
    // file need have no name (a temporary file that leaves nothing if the run is killed).
    void addFile(const QString& name, int fd);  // throws ArchiveError
    // Writes the archive and renames it to the target; the writer is done with
    // then, whatever the outcome. Throws ArchiveError
    // saying why, and leaves the target as it was, when it cannot.
    void finish();
    // finish(), but the archive takes the first free name of a series (ReplacingFile::placeAsNew).
    QString finishAsNew(const std::function<QString(int attempt)>& name);
    // Called by finish() before the archive is written and every so often while
    // it is (entries are read and compressed then), so a window can stay drawn.
    void whileWriting(std::function<void()> waiting) { waiting_ = std::move(waiting); }

private:
    void close();
    void add(const QString& name, zip_source* source);
    [[noreturn]] void fail(const QString& why) const;

    std::unique_ptr<ReplacingFile> file_;
    zip* zip_ = nullptr;
    std::deque<QByteArray> kept_;  // the bytes of addBytes, read by the archive at finish()
    std::function<void()> waiting_;
};

}  // namespace archive
