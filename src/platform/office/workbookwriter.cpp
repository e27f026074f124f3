#include "platform/office/workbookwriter.h"

#include <sys/statvfs.h>
#include <xlsxwriter.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>

namespace office {

const int WorkbookWriter::kRowOutOfRange = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
const int WorkbookWriter::kTextTooLong = LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED;

namespace {

QString reason(lxw_error error) {
    return QString::fromUtf8(lxw_strerror(error));
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// `text` as a cell keeps it: NUL (which would end the library's text) and
// U+FFFE and U+FFFF, which XML cannot hold, become blanks, and a text that looks
// like an escaped character ("_x0041_") has its underscore escaped, so that it
// does not read back as that character. (The library escapes the other control
// characters itself.)
void cellText(std::string& out, std::string_view text) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0') {
            out += ' ';
        } else if (c == '\xEF' && i + 2 < text.size() && text[i + 1] == '\xBF' &&
                   (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
            out += ' ';
            i += 2;
        } else if (c == '_' && i + 6 < text.size() && text[i + 1] == 'x' && isHex(text[i + 2]) && isHex(text[i + 3]) &&
                   isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_') {
            out += "_x005F_";
        } else {
            out += c;
        }
    }
}

// Why writing to the folder `folder` failed, from the error number the failure
// left or, when it left none, a full disk; `otherwise` when neither tells.
QString writeReason(int system, const QByteArray& folder, const QString& otherwise) {
    if (system != 0) return archive::systemReason(system);
    struct statvfs disk {};
    if (::statvfs(folder.constData(), &disk) == 0 && disk.f_bavail == 0) return archive::systemReason(ENOSPC);
    return otherwise;
}

// Why closing the workbook failed. For a failure to write its file the library
// names only its own error ("ZIP_ERRNO"): the system's reason is told instead.
QString closeReason(lxw_error error, int system, const QString& path) {
    switch (error) {
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return writeReason(system, QFile::encodeName(QFileInfo(path).absolutePath()), reason(error));
        default:
            return reason(error);
    }
}

}  // namespace

WorkbookWriter::WorkbookWriter(const QString& target, const QString& tempFolder)
    : tempFolder_(QFile::encodeName(tempFolder)) {
    try {
        file_ = std::make_unique<archive::ReplacingFile>(target);
    } catch (const archive::ArchiveError& e) {
        throw OfficeError(e.message());
    }
    const QByteArray path = QFile::encodeName(file_->path());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tempFolder_.isEmpty() ? nullptr : tempFolder_.data();
    options.use_zip64 = LXW_TRUE;
    book_ = workbook_new_opt(path.constData(), &options);
    if (!book_) fail(reason(LXW_ERROR_MEMORY_MALLOC_FAILED));
    bold_ = workbook_add_format(book_);
    if (!bold_) fail(reason(LXW_ERROR_MEMORY_MALLOC_FAILED));
    format_set_bold(bold_);
}

WorkbookWriter::~WorkbookWriter() {
    if (book_) lxw_workbook_free(book_);  // frees without writing
}

void WorkbookWriter::fail(const QString& why, int code) const {
    throw OfficeError(
        QStringLiteral("The workbook '") + file_->target() + QStringLiteral("' cannot be written: ") + why, code);
}

void WorkbookWriter::addSheet(const QString& title) {
    if (!book_) fail(QStringLiteral("it is already complete"));
    const QByteArray name = title.toUtf8();
    const lxw_error check = workbook_validate_sheet_name(book_, name.constData());
    if (check != LXW_NO_ERROR)
        fail(QStringLiteral("the worksheet name '") + title + QStringLiteral("': ") + reason(check), check);
    lxw_worksheet* sheet = workbook_add_worksheet(book_, name.constData());
    if (!sheet) fail(QStringLiteral("the worksheet '") + title + QStringLiteral("' cannot be added"));
    sheet_ = sheet;
    sheets_.push_back(sheet);
}

// The library writes the rows to temporary files without looking whether they
// were written, and copies each worksheet into another one when it saves: a
// full temporary folder would give a damaged workbook. Its files are checked
// as they grow, and there must be room for their copies before it saves.
void WorkbookWriter::checkTemporaryFiles(bool saving) const {
    const QString where =
        QStringLiteral("the temporary folder '") + QFile::decodeName(tempFolder_) + QStringLiteral("': ");
    off_t size = 0;
    for (lxw_worksheet* sheet : sheets_) {
        FILE* file = sheet->optimize_tmpfile;
        if (!file) continue;
        errno = 0;
        if ((saving && std::fflush(file) != 0) || std::ferror(file))
            fail(where + writeReason(errno, tempFolder_, QStringLiteral("a write failed")));
        if (saving) size += std::max<off_t>(::ftello(file), 0);
    }
    struct statvfs disk {};
    if (saving && ::statvfs(tempFolder_.constData(), &disk) == 0 &&
        off_t(disk.f_bavail) * off_t(disk.f_frsize) < size + (off_t(1) << 20))
        fail(where + archive::systemReason(ENOSPC));
}

void WorkbookWriter::writeText(std::uint32_t row, std::uint16_t column, std::string_view text, bool bold) {
    if (!sheet_) fail(QStringLiteral("a cell comes before its worksheet"));
    cellText(cell_, text);
    const lxw_error error = worksheet_write_string(sheet_, row, column, cell_.c_str(), bold ? bold_ : nullptr);
    if (error != LXW_NO_ERROR) fail(reason(error), error);
    if (sheet_->optimize_tmpfile && ferror_unlocked(sheet_->optimize_tmpfile)) checkTemporaryFiles(false);
}

void WorkbookWriter::finish(const std::function<void()>& waiting) {
    if (!book_) fail(QStringLiteral("it is already complete"));
    checkTemporaryFiles(true);
    lxw_workbook* book = std::exchange(book_, nullptr);  // closing frees it, whatever the outcome
    sheet_ = nullptr;
    const auto save = [this, book] {
        errno = 0;
        const lxw_error error = workbook_close(book);
        const int system = errno;
        if (error != LXW_NO_ERROR) fail(closeReason(error, system, file_->path()), error);
        try {
            file_->place();
        } catch (const archive::ArchiveError& e) {
            throw OfficeError(e.message());
        }
    };
    if (!waiting) return save();
    waiting();
    std::future<void> saved = std::async(std::launch::async, save);
    while (saved.wait_for(std::chrono::milliseconds(40)) != std::future_status::ready) waiting();
    saved.get();
}

}  // namespace office
