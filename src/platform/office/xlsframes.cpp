/*
 * Both sides of a pipe between a helper process that reads XLS workbooks and its parent.
 * HelperMain runs WriteListing or WriteRows, which open the file with FreeXL, put the cells from
 * ReadValueCells first, and write frames to standard output: a kind byte, a little-endian 32-bit
 * length and the payload. 'S' names a sheet and its first cell, 'R' carries a batch of rows, 'E'
 * carries an error text, and 'Z' ends the stream, after an error too. In the parent, FrameReader
 * rebuilds frames from the descriptor, and PayloadCursor with ReadRow decodes the rows of an 'R'
 * batch.
 */
#include "platform/office/xlsframes.h"

#include <freexl.h>
#include <poll.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/office/workbookreader.h"
#include "platform/office/xlscells.h"

namespace office::xls {

namespace {

// Rows go to the parent in batches of about this many bytes.
constexpr size_t kBatchBytes = 256 << 10;
// No frame is longer: a row of twelve cells of the longest texts FreeXL reads is far shorter.
constexpr unsigned kMaxFrame = 1u << 30;

// Low byte first: 0x1234 gives 0x34 then 0x12.
void put16(std::string& out, unsigned v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, unsigned v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// A 32-bit length followed by the bytes, with no terminator.
void putText(std::string& out, std::string_view text) {
    put32(out, unsigned(text.size()));
    out += text;
}

// Any failed write makes frame() return false, and callers then stop without writing more.
class FrameWriter {
public:
    explicit FrameWriter(int fd) : fd_(fd) {}
    bool frame(char kind, std::string_view payload) {
        std::string head(1, kind);
        put32(head, unsigned(payload.size()));
        return write(head) && write(payload);
    }
    // The 'Z' after the error lets the reader see a complete stream.
    bool error(const QString& reason) { return frame('E', reason.toUtf8().toStdString()) && frame('Z', {}); }

private:
    // Partial writes go on from where they stopped, and EINTR is retried. A zero or failed write
    // gives false.
    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }
    int fd_;
};

// An unlisted code is named by its number in the text.
QString ErrorText(int code) {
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

// A workbook opened through FreeXL; `problem` says why not when handle() is null.
class Workbook {
public:
    // After construction, handle() is null exactly when problem() holds a reason. After a failed
    // open close() still runs, in case FreeXL handed back a handle.
    explicit Workbook(const char* path) {
        const int rc = freexl_open(path, &handle_);
        if (rc != FREEXL_OK) {
            close();
            problem_ = ErrorText(rc);
        } else if (!handle_) {
            // FreeXL gives up on some sound workbooks without saying so: it reports success and
            // hands back nothing. A cell text longer than it reads is one such case.
            problem_ = QStringLiteral(
                "FreeXL, the library that reads Excel 97-2003 workbooks, cannot read this workbook, although the file "
                "may well be sound (a cell text longer than 16,385 characters is one thing it cannot read). Save it "
                "as an Excel workbook (.xlsx) and import that.");
        } else {
            unsigned int info = 0;
            // A workbook FreeXL reports as protected is closed and refused.
            if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
                close();
                problem_ = QStringLiteral("The workbook is protected by a password.");
            }
        }
    }
    ~Workbook() { close(); }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    const void* handle() const { return handle_; }
    const QString& problem() const { return problem_; }
    // Leaves the workbook closed, so handle() is null from here on.
    void fail(int rc) {
        close();
        problem_ = ErrorText(rc);
    }

private:
    void close() {
        if (handle_) freexl_close(handle_);
        handle_ = nullptr;
    }
    const void* handle_ = nullptr;
    QString problem_;
};

// The text of a cell as a user who typed it would read it: numbers as shown,
// dates and times in ISO form (as FreeXL gives them).
std::string cellText(const FreeXL_CellValue& value) {
    // Integers via std::to_string and doubles via NumberText. Text-like kinds use FreeXL's text,
    // or an empty string when it has none, as have empty and unknown cells.
    switch (value.type) {
        case FREEXL_CELL_INT:
            return std::to_string(value.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return NumberText(value.value.double_value).toStdString();
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return value.value.text_value ? std::string(value.value.text_value) : std::string();
        default:
            return {};
    }
}

// The cells FreeXL leaves out, read from the file's records.
ValueCells valueCells(const char* path) {
    // The whole file is read again, apart from FreeXL; a file that cannot be opened gives an empty
    // map, and every cell then comes from FreeXL.
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? ReadValueCells(file.readAll()) : ValueCells();
}

// A cell's text: from the file's records where they have it, else from FreeXL.
std::string cellText(const void* handle, const std::map<std::pair<unsigned, unsigned>, std::string>* values,
                     unsigned row, unsigned column, int& rc) {
    // A cell found in the records wins and leaves rc at FREEXL_OK.
    rc = FREEXL_OK;
    if (values) {
        const auto v = values->find({row, column});
        if (v != values->end()) return v->second;
    }
    FreeXL_CellValue value;
    rc = freexl_get_cell_value(handle, row, (unsigned short)column, &value);
    return rc == FREEXL_OK ? cellText(value) : std::string();
}

// A null name is looked up as the empty name; a sheet with no entry gives nullptr, so cellText
// goes to FreeXL.
const std::map<std::pair<unsigned, unsigned>, std::string>* sheetValues(const ValueCells& values, const char* name) {
    const auto v = values.find(name ? std::string(name) : std::string());
    return v == values.end() ? nullptr : &v->second;
}

}  // namespace

// One 'S' frame per sheet, with its name and the text of row 0, column 0 (empty for an empty
// sheet). Sheets stop at 0xFFFF because FreeXL takes 16-bit indexes. A FreeXL failure sends the
// error after the 'S' frames already written. The result is false only when writing to `fd`
// failed.
bool WriteListing(const char* path, int fd) {
    FrameWriter out(fd);
    Workbook book(path);
    if (!book.handle()) return out.error(book.problem());
    const ValueCells values = valueCells(path);
    unsigned int count = 0;
    int rc = freexl_get_info(book.handle(), FREEXL_BIFF_SHEET_COUNT, &count);
    if (rc != FREEXL_OK) return out.error(ErrorText(rc));
    for (unsigned int i = 0; i < count && i < 0xFFFF; ++i) {
        const char* name = nullptr;
        rc = freexl_get_worksheet_name(book.handle(), (unsigned short)i, &name);
        if (rc != FREEXL_OK) return out.error(ErrorText(rc));
        std::string first;
        unsigned int rows = 0;
        unsigned short columns = 0;
        // The sheet is selected first, because the dimensions are those of the active sheet.
        rc = freexl_select_active_worksheet(book.handle(), (unsigned short)i);
        if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(book.handle(), &rows, &columns);
        if (rc != FREEXL_OK) return out.error(ErrorText(rc));
        if (rows > 0 && columns > 0) first = cellText(book.handle(), sheetValues(values, name), 0, 0, rc);
        std::string payload;
        putText(payload, name ? std::string_view(name) : std::string_view());
        putText(payload, first);
        if (!out.frame('S', payload)) return false;
    }
    return out.frame('Z', {});
}

// Each row is its 32-bit index, a 16-bit cell count, then each cell as length-prefixed text; rows
// go out in batches.
bool WriteRows(const char* path, int sheet, int maxColumns, int fd) {
    FrameWriter out(fd);
    Workbook book(path);
    if (!book.handle()) return out.error(book.problem());
    unsigned int rows = 0;
    unsigned short columns = 0;
    int rc = sheet >= 0 && sheet < 0xFFFF ? freexl_select_active_worksheet(book.handle(), (unsigned short)sheet)
                                          : FREEXL_BIFF_ILLEGAL_SHEET_INDEX;
    if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(book.handle(), &rows, &columns);
    if (rc != FREEXL_OK) return out.error(ErrorText(rc));
    const char* name = nullptr;
    // Its return code is not checked; a null name looks up the empty name.
    freexl_get_worksheet_name(book.handle(), (unsigned short)sheet, &name);
    const ValueCells values = valueCells(path);
    const auto* sheetCells = sheetValues(values, name);
    // With 20 columns and maxColumns 12, 12 cells are sent per row; a negative maxColumns sends
    // none.
    const unsigned cells = unsigned(std::max(0, std::min<int>(columns, maxColumns)));
    std::string batch;
    for (unsigned int r = 0; r < rows; ++r) {
        const size_t rowStart = batch.size();
        put32(batch, r);
        put16(batch, cells);
        for (unsigned c = 0; c < cells; ++c) {
            const std::string text = cellText(book.handle(), sheetCells, r, c, rc);
            // FREEXL_ILLEGAL_CELL_ROW_COL counts as an empty cell rather than as a failure.
            if (rc != FREEXL_OK && rc != FREEXL_ILLEGAL_CELL_ROW_COL) {
                // The rows before the one that failed come first.
                batch.resize(rowStart);
                // The failing row is dropped; earlier rows go out first, then the error and 'Z'.
                return (batch.empty() || out.frame('R', batch)) && out.error(ErrorText(rc));
            }
            putText(batch, text);
        }
        // A batch goes out once it reaches kBatchBytes, so one long row can make a larger frame.
        if (batch.size() >= kBatchBytes) {
            if (!out.frame('R', batch)) return false;
            batch.clear();
        }
    }
    if (!batch.empty() && !out.frame('R', batch)) return false;
    return out.frame('Z', {});
}

// The exit code is 0 when every frame was written, 1 when a write failed and 2 for a wrong command
// line. std::atoi turns a non-number into 0.
int HelperMain(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    bool written = false;
    if (mode == "list" && argc == 3) {
        written = WriteListing(argv[2], 1);
    } else if (mode == "rows" && argc == 5) {
        written = WriteRows(argv[4], std::atoi(argv[2]), std::atoi(argv[3]), 1);
    } else {
        static const char usage[] = "usage: glossavan-xls list <file> | rows <sheet> <columns> <file>\n";
        (void)!::write(2, usage, sizeof usage - 1);
        return 2;
    }
    return written ? 0 : 1;
}

// ---------------------------------------------------------------- the parent's side

FrameReader::Result FrameReader::fill(size_t n) {
    // Makes sure n unread bytes follow pos_, first dropping the bytes already consumed.
    if (buf_.size() - pos_ >= n) return Frame;
    buf_.erase(0, pos_);
    pos_ = 0;
    const auto now = [] {
        return qint64(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    qint64 quietSince = now();
    // waited_ is 0 only before the first fill; the first waiting call then comes kWaitingMs after
    // that.
    if (waited_ == 0) waited_ = quietSince;  // the first call only once the helper has taken a while
    while (buf_.size() < n) {
        // The callback runs at most once every kWaitingMs, even while data keeps coming.
        if (waiting_ && now() - waited_ >= kWaitingMs) {
            waiting_();
            waited_ = now();
        }
        // poll is needed only for a silence limit or a callback; otherwise read blocks.
        if (silenceMs_ > 0 || waiting_) {
            // Example: with silenceMs_ 5000 and 3000 ms quiet, 2000 ms are left, cut to kWaitingMs
            // when there is a callback.
            const qint64 left = silenceMs_ > 0 ? std::max<qint64>(0, quietSince + silenceMs_ - now()) : kWaitingMs;
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, int(waiting_ ? std::min<qint64>(left, kWaitingMs) : left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                // Silent means no byte arrived for silenceMs_; quietSince resets on every read.
                if (silenceMs_ > 0 && now() - quietSince >= silenceMs_) return Silent;
                continue;
            }
        }
        char chunk[64 << 10];
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        // End of file or a read error gives End, even in the middle of a frame.
        if (got <= 0) return End;
        buf_.append(chunk, size_t(got));
        quietSince = now();
    }
    return Frame;
}

FrameReader::Result FrameReader::next(char& kind, std::string& payload) {
    // The 5-byte header: the bytes 'R' 0x10 0x00 0x00 0x00 give kind 'R' and length 16.
    Result r = fill(5);
    if (r != Frame) return r;
    kind = buf_[pos_];
    unsigned length = 0;
    for (int i = 4; i >= 1; --i) length = (length << 8) | uchar(buf_[pos_ + size_t(i)]);
    pos_ += 5;
    if (length > kMaxFrame) return End;  // not what our helper writes
    r = fill(length);
    if (r != Frame) return r;
    payload.assign(buf_, pos_, length);
    pos_ += length;
    return Frame;
}

// Little-endian; on short data it returns false and consumes nothing.
bool PayloadCursor::u16(unsigned& v) {
    if (p_.size() < 2) return false;
    v = uchar(p_[0]) | (unsigned(uchar(p_[1])) << 8);
    p_.remove_prefix(2);
    return true;
}

bool PayloadCursor::u32(unsigned& v) {
    unsigned lo = 0, hi = 0;
    if (!u16(lo) || !u16(hi)) return false;
    v = lo | (hi << 16);
    return true;
}

// When the data is shorter than the length read, the length bytes are already consumed.
bool PayloadCursor::text(std::string_view& v) {
    unsigned n = 0;
    if (!u32(n) || p_.size() < n) return false;
    v = p_.substr(0, n);
    p_.remove_prefix(n);
    return true;
}

// Returns false with garbled false at the end of the batch, and with garbled true on a short row.
// The row is cleared and given its index even when garbled.
bool ReadRow(PayloadCursor& batch, SheetRow& row, bool& garbled) {
    garbled = false;
    if (batch.atEnd()) return false;
    unsigned index = 0, cells = 0;
    garbled = !batch.u32(index) || !batch.u16(cells);
    row.clear();
    row.index = index;
    std::string_view text;
    for (unsigned c = 0; c < cells && !garbled; ++c) {
        garbled = !batch.text(text);
        if (!garbled) row.set(c, text);
    }
    return !garbled;
}

}  // namespace office::xls
