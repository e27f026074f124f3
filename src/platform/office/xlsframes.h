#pragma once
// XLS workbooks are read through FreeXL in a child process of our own (the
// helper program glossavan-xls), so that a crash or a hang of the library on a
// hostile file ends only the child. The child writes what it reads to its
// standard output as frames: a kind byte, a 32-bit length (little-endian) and
// the payload.
//   'S'  a worksheet, when listing: its title, then its first cell's text
//   'R'  a batch of rows: per row its index (32 bits), its number of cells
//        (16 bits) and each cell's text
//   'E'  the workbook cannot be read: the reason, as a sentence
//   'Z'  done
// Texts are UTF-8 with a 32-bit length before them.

#include <QString>
#include <string>
#include <string_view>

#include "platform/office/workbookreader.h"

namespace office::xls {

// The child's side: reads the workbook at `path` through FreeXL and writes
// frames to `fd`. Listing gives every worksheet; rows give those of the sheet
// at `sheet` (from 0) with at most `maxColumns` cells each. A workbook that
// cannot be read gives an 'E' frame. False when `fd` could not be written.
bool WriteListing(const char* path, int fd);
bool WriteRows(const char* path, int sheet, int maxColumns, int fd);

// The helper program's main: "list <path>" or "rows <sheet> <maxColumns> <path>".
int HelperMain(int argc, char** argv);

// Reading frames from `fd` (which the reader does not own). Waits at most
// `silenceMs` for each read when it is above 0, and calls `waiting` (when
// given) at least every kWaitingMs meanwhile.
class FrameReader {
public:
    FrameReader(int fd, int silenceMs, Waiting waiting = {})
        : fd_(fd), silenceMs_(silenceMs), waiting_(std::move(waiting)) {}
    enum Result { Frame, End, Silent };
    // The next frame into kind and payload; End when the stream ends (also part-way
    // through a frame), Silent when nothing came for too long.
    Result next(char& kind, std::string& payload);

private:
    Result fill(size_t n);
    int fd_;
    int silenceMs_;
    Waiting waiting_;
    qint64 waited_ = 0;  // when waiting_ was last called, or reading began (a steady clock's milliseconds)
    std::string buf_;
    size_t pos_ = 0;
};

// Takes texts and numbers from a payload in turn; false once it ran out.
class PayloadCursor {
public:
    explicit PayloadCursor(std::string_view payload) : p_(payload) {}
    bool u16(unsigned& v);
    bool u32(unsigned& v);
    bool text(std::string_view& v);
    bool atEnd() const { return p_.empty(); }

private:
    std::string_view p_;
};

// The next row of an 'R' frame's payload into `row`; false when it holds no
// further row or is garbled (`garbled` says which).
bool ReadRow(PayloadCursor& batch, SheetRow& row, bool& garbled);

}  // namespace office::xls
