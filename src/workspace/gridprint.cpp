/*
 * Writes a grid's rows as an HTML page in a private print folder and opens it. PrintGridContents
 * posts any row being changed, starts a TGridWalk, opens or makes the folder, removes pages older
 * than kPageLifetime, and then creates the page under a fresh name through PageWriter. The header
 * cells come from the visible columns. Each row is read by position through the dataset's
 * CellTexts, escaped into a buffer, and written to the file once the buffer reaches kBufferSize.
 * The page is closed whenever nothing throws, but it is opened only when Cancel was not pressed.
 */
#include "workspace/gridprint.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os/os.h"
#include "workspace/gridwalk.h"

namespace {

// One day in seconds; removeOldPages compares modification times, also in seconds since the epoch,
// with now minus this.
constexpr qint64 kPageLifetime = 24 * 60 * 60;  // seconds
// flushIfFull writes once the buffer holds this many bytes, so the row that crosses it pushes the
// buffer a little past; the constructor reserves 4096 more bytes for that overshoot.
constexpr size_t kBufferSize = size_t(1) << 20;

// A function-local static exists from its first use, whatever the order of static initialisation;
// SetPrintNameSource and newPageName share it.
TPrintNameSource& nameSource() {
    static TPrintNameSource source;
    return source;
}

// An installed source is called once per attempt; otherwise 64 random bits become 16 hex digits
// padded with zeros, e.g. 0x1f gives 000000000000001f.
QString newPageName() {
    if (nameSource()) return nameSource()();
    return QStringLiteral("glossavan-print-%1.html")
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

// The message for an errno value, decoded from the local 8-bit encoding.
QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file descriptor that is closed when it goes.
struct Fd {
    // -1 means no descriptor: the destructor skips negatives, and PageWriter::close sets -1 to
    // take over the closing. Copying is deleted so a descriptor is never closed twice.
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// The print folder, opened: made with mode 0700 when missing; an existing one
// must be a real folder of this user, and is made private again.
int openPrintFolder(const QString& path) {
    // EEXIST is accepted, so an existing entry of any kind reaches open, where O_DIRECTORY refuses
    // anything but a folder and O_NOFOLLOW refuses a symbolic link at the path.
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        throw EInOutError(QStringLiteral("Cannot make the folder %1: %2").arg(path, systemError(errno)));
    const int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw EInOutError(QStringLiteral("Cannot open the folder %1: %2").arg(path, systemError(errno)));
    // fstat checks the object already opened, not the path a second time. The owner must be the
    // real user id, and bits other than exactly 0700 (e.g. 0755) are reset with fchmod. A failing
    // fstat or fchmod closes the folder and throws.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() ||
        (((st.st_mode & 07777) != 0700) && ::fchmod(fd, 0700) != 0)) {
        ::close(fd);
        throw EInOutError(QStringLiteral("The folder %1 is not a private folder of this user").arg(path));
    }
    // The caller owns the descriptor; PrintGridContents holds it in an Fd.
    return fd;
}

// Removes the pages (and whatever else is not a folder) older than a day.
void removeOldPages(int folder) {
    // closedir closes the descriptor fdopendir was given, so a duplicate is handed over and
    // `folder` stays open for the caller. Any failure returns quietly and the print goes on.
    const int fd = ::dup(folder);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    // E.g. at 100000 seconds the cut is 13600: a file modified before that is removed.
    const qint64 before = QDateTime::currentSecsSinceEpoch() - kPageLifetime;
    while (const dirent* e = ::readdir(dir)) {
        struct stat st {};
        // The check is made relative to the folder without following links, so a link is judged by
        // itself. ".", ".." and subfolders are skipped, as is an entry that vanished; a removal
        // that fails is not reported.
        if (::fstatat(folder, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
        if (st.st_mtime < before) ::unlinkat(folder, e->d_name, 0);
    }
    ::closedir(dir);
}

// The page: made exclusively (an existing file or link of the name is never
// touched), then written through a buffer.
class PageWriter {
public:
    explicit PageWriter(int folder, const QString& folderPath) {
        // O_EXCL fails with EEXIST on any existing entry, a link included, so the next name is
        // tried, up to 100 names; any other error throws at once.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString name = newPageName();
            const int fd = ::openat(folder, QFile::encodeName(name).constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                fd_.fd = fd;
                // The full path, used in error messages and returned to the caller.
                path_ = QDir(folderPath).filePath(name);
                buffer_.reserve(kBufferSize + 4096);
                return;
            }
            if (errno != EEXIST) {
                throw EInOutError(QStringLiteral("Cannot create a file in %1: %2").arg(folderPath, systemError(errno)));
            }
        }
        throw EInOutError(QStringLiteral("Cannot create a file in %1: every name tried is taken").arg(folderPath));
    }

    const QString& path() const { return path_; }

    // Appended as it is, without escaping: for the page's own markup.
    PageWriter& operator<<(const char* text) {
        buffer_ += text;
        return *this;
    }
    PageWriter& operator<<(const std::string& text) {
        buffer_ += text;
        return *this;
    }
    // Converted to UTF-8 before the escaping below.
    void text(const QString& t) {
        const QByteArray b = t.toUtf8();
        text(std::string_view(b.constData(), size_t(b.size())));
    }
    // A text of the page: UTF-8, with &, <, > and " as entities.
    void text(std::string_view t) {
        // Each run of ordinary bytes is appended in one call, then the entity for the byte that
        // stopped it: "a<b" becomes "a&lt;b". The bytes of a multibyte UTF-8 character are never
        // one of the four, so they pass through unchanged.
        const char* p = t.data();
        const char* end = p + t.size();
        while (p < end) {
            const char* q = p;
            while (q < end && *q != '&' && *q != '<' && *q != '>' && *q != '"') ++q;
            buffer_.append(p, size_t(q - p));
            if (q == end) break;
            switch (*q) {
                case '&':
                    buffer_ += "&amp;";
                    break;
                case '<':
                    buffer_ += "&lt;";
                    break;
                case '>':
                    buffer_ += "&gt;";
                    break;
                // Only '"' arrives here, since the scan stops on no other byte.
                default:
                    buffer_ += "&quot;";
                    break;
            }
            p = q + 1;
        }
    }
    void flushIfFull() {
        if (buffer_.size() >= kBufferSize) flush();
    }
    // write may take fewer bytes than asked for, so the loop goes on from where it ended and
    // retries after EINTR. The buffer is cleared only once all of it has been written.
    void flush() {
        const char* p = buffer_.data();
        size_t left = buffer_.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_.fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(path_, systemError(errno)));
            p += n;
            left -= size_t(n);
        }
        buffer_.clear();
    }
    // The descriptor is swapped for -1 before close, so the Fd destructor never closes it a second
    // time, even when close throws. A failing close is reported as a write error.
    void close() {
        flush();
        const int fd = std::exchange(fd_.fd, -1);
        if (::close(fd) != 0) throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(path_, systemError(errno)));
    }

private:
    Fd fd_{-1};
    QString path_;
    std::string buffer_;
};

}  // namespace

// Returns the previous source. An empty source restores the random names, because newPageName
// tests whether a source is set.
TPrintNameSource SetPrintNameSource(TPrintNameSource source) {
    return std::exchange(nameSource(), std::move(source));
}

QString PrintFolder() {
    // Without a cache location, ~/.cache is used. mkpath's result is not checked: a missing parent
    // shows up as mkdir failing in openPrintFolder.
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString app = cache + QStringLiteral("/glossavan");
    QDir().mkpath(app);
    return app + QStringLiteral("/print");
}

QString PrintGridContents(sql::Dataset& ds, const QString& title, const std::vector<TGridPrintColumn>& columns) {
    // Leaving a row being changed posts it, as the first move of the walk would.
    // The rows are then read by position: the dataset stays on its row.
    ds.checkBrowseMode();
    // The walk lives until the function returns or throws, so the controls resume and the progress
    // window goes on both paths.
    TGridWalk walk(ds, QStringLiteral("Printing Grid Contents..."));

    // Old pages are removed before the new one is made. The folder's descriptor serves openat, so
    // the page lands in the folder that was checked.
    const QString folderPath = PrintFolder();
    const Fd folder(openPrintFolder(folderPath));
    removeOldPages(folder.fd);
    PageWriter page(folder.fd, folderPath);

    // Per shown column: the display index of its field and what opens each of its cells.
    std::vector<int> fields;
    // The opening cell tag of each shown column, width included, is built once and reused on every
    // row.
    std::vector<std::string> cellOpens;
    page << "<head>\n<meta charset=\"UTF-8\">\n</head>\n<title>";
    page.text(title);
    page << "</Title>\n<table border=\"1\">\n\t<thead>\n\t\t<tr>\n";
    for (const TGridPrintColumn& c : columns) {
        // Columns without a field or with a hidden field are skipped, which keeps fields,
        // cellOpens and the header cells parallel.
        if (!c.Field || !c.Field->visible) continue;
        const std::string width = std::to_string(c.Width);
        fields.push_back(c.Field->index());
        cellOpens.push_back("\t\t\t<td style=\"width: " + width + "px;\">");
        page << "\t\t\t<th style=\"width: " << width << "px;\"><strong>";
        page.text(c.Title);
        page << "</strong></th>\n";
    }
    page << "\t\t</tr>\n\t</thead>\n\t<tbody>\n";

    // The rows are read by position: the dataset itself does not move.
    const std::unique_ptr<sql::CellTexts> texts = ds.cellTexts(fields);
    // Cancel is checked before each row.
    for (int row = 0; row < ds.recordCount() && !walk.Cancelled(); ++row) {
        page << "\t\t<tr>\n";
        texts->read(row);
        for (size_t k = 0; k < fields.size(); ++k) {
            page << cellOpens[k];
            // A cell without text gets a non-breaking space.
            if (const auto t = texts->text(k))
                page.text(*t);
            else
                page << "&nbsp;";
            page << "</td>\n";
        }
        page << "\t\t</tr>\n";
        page.flushIfFull();
        // Pump runs events at most every PumpInterval, and that is when a click on Cancel is seen.
        walk.CountRow();
        walk.Pump();
    }
    page << "\t</tbody>\n</table>\n<p>&nbsp;</p>\n";
    // The page is closed even after Cancel, so what was written is complete on disk; a failing
    // close throws.
    page.close();

    // After Cancel the page stays in the folder, unopened, until a later print removes it once it
    // is a day old.
    if (walk.Cancelled()) return QString();
    os::openDocument(page.path());
    return page.path();
}
