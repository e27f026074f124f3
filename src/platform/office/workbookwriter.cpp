#include "platform/office/workbookwriter.h"

#include <xlsxwriter.h>

#include <QFile>

namespace office {

const int WorkbookWriter::kRowOutOfRange = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
const int WorkbookWriter::kTextTooLong = LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED;

namespace {

QString reason(lxw_error error) {
    return QString::fromUtf8(lxw_strerror(error));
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
}

void WorkbookWriter::writeText(std::uint32_t row, std::uint16_t column, std::string_view text, bool bold) {
    if (!sheet_) fail(QStringLiteral("a cell comes before its worksheet"));
    cell_.assign(text);
    const lxw_error error = worksheet_write_string(sheet_, row, column, cell_.c_str(), bold ? bold_ : nullptr);
    if (error != LXW_NO_ERROR) fail(reason(error), error);
}

void WorkbookWriter::finish() {
    if (!book_) fail(QStringLiteral("it is already complete"));
    lxw_workbook* book = std::exchange(book_, nullptr);  // closing frees it, whatever the outcome
    sheet_ = nullptr;
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR) fail(reason(error), error);
    try {
        file_->place();
    } catch (const archive::ArchiveError& e) {
        throw OfficeError(e.message());
    }
}

}  // namespace office
