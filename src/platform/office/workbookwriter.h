#pragma once
// Writing an XLSX workbook row by row (libxlsxwriter in its constant-memory
// mode: a row is on disk once the next one begins). The workbook is written at a
// temporary name beside its target and put in its place by finish()
// (archive::ReplacingFile), so a failed save never destroys an existing file.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/archive/zipwriter.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace office {

// Why a workbook or document could not be written. `code` is the library's
// error number where it gave one.
class OfficeError : public std::runtime_error {
public:
    explicit OfficeError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), code_(code) {}
    QString message() const { return QString::fromStdString(what()); }
    int code() const { return code_; }

private:
    int code_;
};

class WorkbookWriter {
public:
    // The last row a worksheet holds (rows count from 0) and the longest text of a cell, in characters.
    static constexpr std::uint32_t kLastRow = 1048575;
    static constexpr int kMaxTextLength = 32767;
    // The library's error numbers a caller may want to tell apart.
    static const int kRowOutOfRange;
    static const int kTextTooLong;

    // `tempFolder` takes the library's files of rows under way.
    WorkbookWriter(const QString& target, const QString& tempFolder);  // throws OfficeError
    ~WorkbookWriter();  // a workbook never finished leaves no file behind
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // Appends a worksheet, which the following cells go to. Throws OfficeError
    // when the library refuses the title.
    void addSheet(const QString& title);
    // A text cell (UTF-8) of the current worksheet; rows in ascending order.
    void writeText(std::uint32_t row, std::uint16_t column, std::string_view text, bool bold = false);
    // Saves the workbook and renames it to the target; the writer is done with
    // then. Saving a large workbook takes seconds: given `waiting`, the saving
    // runs on a thread of its own and `waiting` is called on this one before it
    // starts and every 40 ms until it ends (nothing may touch the writer then).
    void finish(const std::function<void()>& waiting = {});

private:
    [[noreturn]] void fail(const QString& why, int code = 0) const;
    // Throws when a temporary file of the library failed a write; when `saving`,
    // also when there is no room for the copies the library makes of them.
    void checkTemporaryFiles(bool saving) const;

    std::unique_ptr<archive::ReplacingFile> file_;
    QByteArray tempFolder_;
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    std::vector<lxw_worksheet*> sheets_;
    lxw_format* bold_ = nullptr;
    std::string cell_;  // the text of a cell, ended by a NUL for the library
};

}  // namespace office
