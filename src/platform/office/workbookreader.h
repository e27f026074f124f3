#pragma once
// Reading workbooks row by row: the worksheets' titles, and each worksheet's
// rows in file order with the text form of their cells. XLSX and XLS are told
// apart by the file's first bytes, never by its name.

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace office {

class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// One row that the file holds: its index (from 0) and its cells from column A
// on, as UTF-8, a missing cell as an empty text. Rows the file leaves out are
// not returned. The texts live in one buffer, reused from row to row.
class SheetRow {
public:
    qint64 index = 0;

    size_t size() const { return spans_.size(); }
    std::string_view utf8(size_t column) const {
        if (column >= spans_.size()) return {};
        return std::string_view(text_.data() + spans_[column].first, spans_[column].second);
    }
    QString text(size_t column) const {
        const std::string_view t = utf8(column);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    void clear() {
        text_.clear();
        spans_.clear();
    }
    // Sets a cell; the cells before it that were not set are empty.
    void set(size_t column, std::string_view utf8) {
        if (column >= spans_.size()) spans_.resize(column + 1, {0, 0});
        spans_[column] = {text_.size(), utf8.size()};
        text_.append(utf8);
    }
    void set(size_t column, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        set(column, std::string_view(utf8.constData(), size_t(utf8.size())));
    }

private:
    std::string text_;
    std::vector<std::pair<size_t, size_t>> spans_;  // per column: where its text begins in text_, its length
};

// What a reader that waits on a helper program calls on the waiting thread at
// least every kWaitingMs, so that the caller may let its window be drawn. When
// it throws, the wait ends (and the helper with it) and the exception passes on.
using Waiting = std::function<void()>;
constexpr int kWaitingMs = 40;

class SheetReader {
public:
    virtual ~SheetReader() = default;
    // The next row, with at most `maxColumns` cells (columns past it are not kept);
    // false at the end of the sheet. Throws WorkbookError on a malformed sheet.
    virtual bool next(SheetRow& row, int maxColumns) = 0;
    // From any thread: a next() under way on another ends soon (throwing
    // WorkbookError), and the reader is only destroyed after.
    virtual void stop() {}
};

class WorkbookReader {
public:
    virtual ~WorkbookReader() = default;
    virtual int sheetCount() const = 0;
    virtual QString sheetTitle(int index) const = 0;
    // The sheet's rows from its first; throws WorkbookError when it cannot be read.
    virtual std::unique_ptr<SheetReader> openSheet(int index) = 0;
    // The text of the sheet's cell A1, as UTF-8 (empty when it has none), for listing.
    virtual std::string firstCell(int index);
};

enum class WorkbookKind { Xlsx, Xls, Unknown };
// What a file is by its first bytes: a zip archive (XLSX) or a compound document (XLS).
WorkbookKind SniffWorkbook(const QByteArray& head);

// Opens the workbook at `path`; throws WorkbookError saying why it cannot be read.
// An XLS workbook is listed by a helper program first, while `waiting` is called.
std::unique_ptr<WorkbookReader> OpenWorkbook(const QString& path, const Waiting& waiting = {});

// The texts of cells that are not texts, the same from every reader, as a user
// who typed the cell would have them back. A number as a spreadsheet shows it:
// integers without a point, others to 15 significant digits (no float noise).
QString NumberText(double value);

// What a cell's number format makes of its number.
enum class NumberKind : quint8 { Number, Date, Time, DateTime };
// An elapsed time: its first unit ('h', 'm' or 's', in brackets in the format)
// counted in whole, with at least `digits` figures (1 to 3, the letters in the
// brackets), and `parts` units shown in all, each after the first of two
// figures: [h]:mm:ss is Elapsed('h', 3, 1), [mm]:ss Elapsed('m', 2, 2).
constexpr NumberKind Elapsed(char unit, int parts, int digits) {
    return NumberKind(0x80 | (unit == 'h' ? 0 : unit == 'm' ? 1 : 2) << 4 | (parts & 3) << 2 | (digits & 3));
}
constexpr bool IsElapsed(NumberKind kind) {
    return quint8(kind) & 0x80;
}
// The kind a number format gives: by its built-in number, or by its code (the
// date and time parts of its first section, outside quotes and brackets).
NumberKind KindOfNumberFormat(int id, std::string_view code = {});
// A date or time serial number in ISO form: "2024-02-29", "13:45:00",
// "2024-02-29 13:45:00", counted from 1900 (with the spreadsheets' 29 February
// 1900) or from 1904 (where a number below 0 is a day before 1904: -1401 is
// "1900-03-01", and a time below zero: "-06:00:00"); to the second. An elapsed
// time as a spreadsheet shows it, in either system: 1.5 days is "36:00:00"
// ([h]:mm:ss), "36:00" ([h]:mm), "2160:00" ([mm]:ss) or "129600" ([ss]); below
// zero with a minus; rounded to the second, then cut to the last unit shown.
QString SerialDateText(double serial, NumberKind kind, bool from1904);

}  // namespace office
