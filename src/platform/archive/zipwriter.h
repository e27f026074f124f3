#pragma once
// Writing zip archives (workbooks and documents are zip archives), the new
// file that takes the place of an existing one only once it is complete, and
// the file appended to that is cut back unless the append completes.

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

// A new file created in a folder of its own (mode 0700) made under a
// temporary name beside `target`, so it is on the same file system and a
// library writing it may make its own files beside it. `place()` flushes it to
// disk and puts it in the place of `target`, the file a symbolic link there
// leads to (the link stays the user's). Where no file is there, it takes the
// name with the permission bits of a newly created file. An existing file is
// replaced whole in one step by a rename that keeps its owner, group,
// permission bits, extended attributes and ACL; where it has other names, or
// one of these cannot be given to the new file, or the folder cannot take a
// new file (the new one is then made in this run's private temporary folder),
// the new bytes are written into the file itself, which keeps all it has,
// under its lock (os::lockForWriting) and with a copy of its bytes kept
// meanwhile (os::UnfinishedFile) so that a run killed halfway leaves it as it
// was once the program starts again. Until then the target is untouched; the
// destructor removes what was never placed. The folder is recorded as
// unfinished until then, so that one left by a run that was killed is removed
// at the next start.
class ReplacingFile {
public:
    explicit ReplacingFile(const QString& target);  // throws ArchiveError
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The new file's name, to be written by whoever fills the file.
    const QString& path() const { return path_; }
    const QString& target() const { return target_; }
    void place();  // throws ArchiveError
    // Like place(), but never replaces a file: takes the first of the names
    // `name(0)`, `name(1)`... (in the target's folder) that no file has, and
    // returns its path.
    QString placeAsNew(const std::function<QString(int attempt)>& name);

private:
    // Sets the permission bits and flushes the file to disk.
    void prepare(unsigned mode);
    void made(const QString& path);
    void writeInto(int target);
    [[noreturn]] void fail(const QString& what, int error) const;

    QString target_;
    QString folder_;
    QString path_;
    int folderError_ = 0;  // why the folder beside the target could not be made (the new file is elsewhere)
    bool placed_ = false;
    std::unique_ptr<os::UnfinishedFile> unfinished_;
};

// A file that glossaries are appended to: opened for appending as a shell's
// ">>" does (a symbolic link is followed, and one to a missing file creates it),
// so that it keeps its inode, owner, group, permission bits and every name, and
// locked for writing (os::lockForWriting: another careful writer at it makes it
// "in use"). Its length is recorded first (os::UnfinishedFile): unless finish()
// makes the appended bytes durable, the file is cut back to that length, by the
// destructor or, after a run that was killed, at the next start, as long as no
// one changed it after this run's last write.
class AppendingFile {
public:
    explicit AppendingFile(const QString& path);  // throws ArchiveError
    ~AppendingFile();
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    // Whether the file is empty or its last byte ends a line.
    bool endsLine() const { return endsLine_; }
    // Appends `size` bytes; false with errno set when they cannot be written. Throws ArchiveError when the file
    // could no longer be put back.
    bool write(const char* data, size_t size);
    void finish();  // throws ArchiveError

private:
    void open();
    [[noreturn]] void fail(const QString& what, int error) const;

    QString path_;
    int fd_ = -1;
    bool endsLine_ = true;
    std::unique_ptr<os::UnfinishedFile> unfinished_;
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
