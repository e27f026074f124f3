#include "platform/office/xlsreader.h"

#include <freexl.h>

#include <QFile>

namespace office {

namespace {

class XlsSheetReader : public SheetReader {
public:
    XlsSheetReader(const void* handle, unsigned short sheet) : handle_(handle), sheet_(sheet) {
        select();
        unsigned int rows = 0;
        unsigned short columns = 0;
        check(freexl_worksheet_dimensions(handle_, &rows, &columns));
        rows_ = rows;
        columns_ = columns;
    }

    bool next(SheetRow& row, int maxColumns) override {
        if (next_ >= rows_) return false;
        select();  // another sheet may have been made the active one meanwhile
        row.index = next_;
        row.clear();
        const size_t columns = size_t(std::max(0, std::min<int>(columns_, maxColumns)));
        if (columns > 0) row.set(columns - 1, std::string_view());
        for (size_t c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            const int rc = freexl_get_cell_value(handle_, next_, (unsigned short)c, &value);
            if (rc == FREEXL_ILLEGAL_CELL_ROW_COL) continue;
            check(rc);
            row.set(c, text(value));
        }
        ++next_;
        return true;
    }

private:
    static QString text(const FreeXL_CellValue& value) {
        switch (value.type) {
            case FREEXL_CELL_INT:
                return QString::number(value.value.int_value);
            case FREEXL_CELL_DOUBLE:
                return NumberText(value.value.double_value);
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                return value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
            default:
                return QString();
        }
    }
    void select() { check(freexl_select_active_worksheet(handle_, sheet_)); }
    static void check(int rc) {
        if (rc != FREEXL_OK) throw WorkbookError(XlsReader::ErrorText(rc));
    }

    const void* handle_;
    unsigned short sheet_;
    unsigned int rows_ = 0;
    int columns_ = 0;
    unsigned int next_ = 0;
};

}  // namespace

XlsReader::XlsReader(const QString& path) {
    const int rc = freexl_open(QFile::encodeName(path).constData(), &handle_);
    if (rc != FREEXL_OK) {
        if (handle_) freexl_close(handle_);
        handle_ = nullptr;
        throw WorkbookError(ErrorText(rc));
    }
    try {
        unsigned int info = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
            throw WorkbookError(QStringLiteral("The workbook is protected by a password."));
        unsigned int count = 0;
        int r = freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count);
        if (r != FREEXL_OK) throw WorkbookError(ErrorText(r));
        for (unsigned int i = 0; i < count && i < 0xFFFF; ++i) {
            const char* name = nullptr;
            r = freexl_get_worksheet_name(handle_, (unsigned short)i, &name);
            if (r != FREEXL_OK) throw WorkbookError(ErrorText(r));
            titles_.push_back(name ? QString::fromUtf8(name) : QString());
        }
    } catch (...) {
        freexl_close(handle_);
        handle_ = nullptr;
        throw;
    }
}

XlsReader::~XlsReader() {
    if (handle_) freexl_close(handle_);
}

std::unique_ptr<SheetReader> XlsReader::openSheet(int index) {
    if (index < 0 || index >= sheetCount()) throw WorkbookError(ErrorText(FREEXL_BIFF_ILLEGAL_SHEET_INDEX));
    return std::make_unique<XlsSheetReader>(handle_, (unsigned short)index);
}

QString XlsReader::ErrorText(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return QStringLiteral("The file does not exist or cannot be read.");
        case FREEXL_INSUFFICIENT_MEMORY:
            return QStringLiteral("Not enough memory to load the workbook.");
        case FREEXL_INVALID_CHARACTER:
        case FREEXL_UNSUPPORTED_CHARSET:
            return QStringLiteral("The workbook's texts are in a character set that cannot be read.");
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
            return QStringLiteral("The file holds no workbook.");
        case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
            return QStringLiteral("The workbook has no such worksheet.");
        case FREEXL_CRAFTED_FILE:
            return QStringLiteral("The workbook is damaged beyond reading (it may have been made so on purpose).");
        default:
            return QStringLiteral("The workbook is damaged or not an Excel 97-2003 workbook (error %1).").arg(code);
    }
}

}  // namespace office
