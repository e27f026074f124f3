/*
 * Reads cell values straight from the records of an XLS file, beside what FreeXL reads. Compound
 * takes the compound-document container apart: it builds the sector table from the header and the
 * chain that continues it, reads the directory, and returns one stream by name, gathering small
 * streams from the mini stream. ReadValueCells takes the "Workbook" (or "Book") stream and walks
 * its global records with Records to collect sheet names and offsets, number formats, cell formats
 * and the date system. It then jumps to each sheet's offset and turns the chosen cell records into
 * text. Every read is bounded, so damaged input gives fewer cells rather than a read past the
 * data.
 */
#include "platform/office/xlscells.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/office/workbookreader.h"

namespace office::xls {

namespace {

// Loops treat any sector number from kEndOfChain - 2 upward as no sector, so this value and the
// two below it all stop a chain.
constexpr quint32 kEndOfChain = 0xFFFFFFFE;

// Little-endian: the bytes 0x34 0x12 give 0x1234; fewer than two bytes left gives 0.
unsigned u16At(std::string_view b, size_t at) {
    return at + 2 <= b.size() ? unsigned(uchar(b[at])) | (unsigned(uchar(b[at + 1])) << 8) : 0;
}
// Past the end: the end of a chain.
quint32 u32At(std::string_view b, size_t at) {
    return at + 4 <= b.size() ? quint32(u16At(b, at)) | (quint32(u16At(b, at + 2)) << 16) : kEndOfChain;
}
// Also maps a negative offset to the end marker, for callers that compute offsets from header
// fields.
quint32 u32At(const QByteArray& b, qsizetype at) {
    return at < 0 ? kEndOfChain : u32At(std::string_view(b.constData(), size_t(b.size())), size_t(at));
}

// The streams of a compound document, read with every chain bounded by the file's size.
class Compound {
public:
    // On any failed header check this returns with sectorSize_ at 0, so sectors() is 0, every
    // chain is empty and stream() finds nothing. Only a reference to `file` is kept, so the bytes
    // must outlive this object.
    explicit Compound(const QByteArray& file) : file_(file) {
        if (!file.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")) || file.size() < 512) return;
        // The 16-bit shift at 0x1E sets the sector size: 9 gives 512 bytes, 12 gives 4096, and any
        // other value is refused.
        const unsigned shift = u16At(view(0, 512), 0x1E);
        if (shift != 9 && shift != 12) return;
        sectorSize_ = qsizetype(1) << shift;
        // The sectors of the FAT: 109 named in the header, the rest in the DIFAT chain.
        std::vector<quint32> fatSectors;
        for (int i = 0; i < 109; ++i) fatSectors.push_back(u32At(file, 0x4C + i * 4));
        quint32 dif = u32At(file, 0x44);
        // Each further sector of the list holds sectorSize_ / 4 - 1 numbers and, in its last four
        // bytes, the next such sector; with 512-byte sectors that is 127 numbers and a link. The
        // guard ends a looping chain after as many steps as the file has sectors.
        for (qsizetype guard = 0; dif < kEndOfChain - 2 && guard < sectors(); ++guard) {
            for (qsizetype i = 0; i + 1 < sectorSize_ / 4; ++i) fatSectors.push_back(u32At(file, offset(dif) + i * 4));
            dif = u32At(file, offset(dif) + sectorSize_ - 4);
        }
        for (quint32 s : fatSectors) {
            // Growth stops once the table holds more entries than the file has sectors times
            // entries per sector. A sector number past the file's end reads as end markers.
            if (s >= kEndOfChain - 2 || fat_.size() > size_t(sectors()) * size_t(sectorSize_ / 4)) continue;
            for (qsizetype i = 0; i < sectorSize_ / 4; ++i) fat_.push_back(u32At(file, offset(s) + i * 4));
        }
        // Streams smaller than this size live in the mini stream, in 64-byte pieces.
        miniCutoff_ = u32At(file, 0x38);
        miniFatStart_ = u32At(file, 0x3C);
        directory_ = chain(u32At(file, 0x30));
    }

    // The stream named `name` (a top-level one will do for a workbook); empty when there is none.
    QByteArray stream(const QString& name) {
        // Each directory entry takes 128 bytes: the UTF-16 name in the first 64, the name's byte
        // count with its terminator at 64, the type at 66, the start at 116, the size at 120.
        // "Workbook" has 18 bytes, which gives (18 - 2) / 2 = 8 characters.
        for (qsizetype at = 0; at + 128 <= directory_.size(); at += 128) {
            const int nameBytes = int(u16At(view(directory_, at, 128), 64));
            const char type = directory_[at + 66];
            if (nameBytes < 2 || nameBytes > 64) continue;
            const QString entryName =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(directory_.constData() + at), (nameBytes - 2) / 2);
            const quint32 start = u32At(directory_, at + 116), size = u32At(directory_, at + 120);
            // The first entry, of type 5, holds where the mini stream starts; scanning from entry
            // 0 records it before any later entry can match.
            if (type == 5 && at == 0) rootStart_ = start;
            if (type != 2 || entryName != name) continue;
            // A small stream follows its own chain of 64-byte mini sectors. The guard allows one
            // step per mini table entry, and the loop stops once the declared size is reached.
            if (size < miniCutoff_) {
                const QByteArray mini = chain(rootStart_);
                const QByteArray miniFat = chain(miniFatStart_);
                QByteArray out;
                quint32 s = start;
                for (qsizetype guard = 0; s < kEndOfChain - 2 && guard <= miniFat.size() / 4 && out.size() < size;
                     ++guard) {
                    // A mini sector beyond the end of the mini stream ends the stream there.
                    if (qsizetype(s) * 64 + 64 > mini.size()) break;
                    out += mini.mid(qsizetype(s) * 64, 64);
                    s = u32At(miniFat, qsizetype(s) * 4);
                }
                // Cut to the declared size; a chain that ends early gives only what it holds.
                return out.left(size);
            }
            return chain(start).left(size);
        }
        return {};
    }

private:
    qsizetype sectors() const { return sectorSize_ ? file_.size() / sectorSize_ : 0; }
    // Sector numbers count from just after the header: with 512-byte sectors, sector 0 is at 512
    // and sector 3 at 2048.
    qsizetype offset(quint32 sector) const { return (qsizetype(sector) + 1) * sectorSize_; }
    std::string_view view(qsizetype at, qsizetype n) const { return view(file_, at, n); }
    // Clipped to `b`: a start outside it gives an empty view, which u16At and u32At read as 0 and
    // as the end marker.
    static std::string_view view(const QByteArray& b, qsizetype at, qsizetype n) {
        if (at < 0 || at > b.size()) return {};
        return std::string_view(b.constData() + at, size_t(std::min(n, b.size() - at)));
    }
    QByteArray chain(quint32 start) const {
        QByteArray out;
        quint32 s = start;
        // Stops at an end marker, at a number outside the table, or after sectors() steps, which
        // ends a cyclic table. A sector reaching past the file's end also stops it.
        for (qsizetype guard = 0; s < kEndOfChain - 2 && s < fat_.size() && guard < sectors(); ++guard) {
            if (offset(s) + sectorSize_ > file_.size()) break;
            out += file_.mid(offset(s), sectorSize_);
            s = fat_[s];
        }
        return out;
    }

    const QByteArray& file_;
    qsizetype sectorSize_ = 0;
    std::vector<quint32> fat_;
    quint32 miniCutoff_ = 4096, miniFatStart_ = kEndOfChain, rootStart_ = kEndOfChain;
    QByteArray directory_;
};

// A record of the workbook stream.
struct Record {
    unsigned type = 0;
    // Points into the stream given to Records, so it is valid only while that stream lives.
    std::string_view data;
};

// Walks records laid out as a 16-bit type, a 16-bit length and the data. A record whose header or
// data would pass the end stops the walk.
class Records {
public:
    explicit Records(const QByteArray& stream, qsizetype from = 0)
        : s_(stream.constData(), size_t(stream.size())), at_(size_t(std::max<qsizetype>(0, from))) {}
    bool next(Record& r) {
        if (at_ + 4 > s_.size()) return false;
        r.type = u16At(s_, at_);
        const size_t length = u16At(s_, at_ + 2);
        if (at_ + 4 + length > s_.size()) return false;
        r.data = s_.substr(at_ + 4, length);
        at_ += 4 + length;
        return true;
    }

private:
    std::string_view s_;
    size_t at_;
};

// An XLUnicodeString's characters from `at` (`count` of them), Latin-1 or UTF-16 by its option byte.
std::string unicodeText(std::string_view d, size_t at, unsigned count) {
    // The low bit of the option byte chooses 2-byte characters over 1-byte ones. Reading stops
    // early where the data runs out, so a cut string gives its first characters.
    if (at >= d.size()) return {};
    const bool wide = uchar(d[at]) & 1;
    ++at;
    QString text;
    for (unsigned i = 0; i < count && at + (wide ? 2 : 1) <= d.size(); ++i, at += wide ? 2 : 1)
        text += QChar(char16_t(wide ? u16At(d, at) : uchar(d[at])));
    return text.toUtf8().toStdString();
}

// Any code not listed comes out as "#N/A".
std::string errorText(unsigned code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        default:
            return "#N/A";
    }
}

// An RK value: a number in 30 bits, either the high bits of a double or an integer, a hundredth of it when flagged.
double rkValue(quint32 rk) {
    double value;
    if (rk & 2) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, 8);
    }
    return rk & 1 ? value / 100 : value;
}

}  // namespace

// When neither stream name is found the stream is empty, no records are read, and the result is
// empty.
ValueCells ReadValueCells(const QByteArray& file) {
    ValueCells out;
    Compound doc(file);
    QByteArray stream = doc.stream(QStringLiteral("Workbook"));
    if (stream.isEmpty()) stream = doc.stream(QStringLiteral("Book"));
    // The globals: sheets, cell formats and their number formats, the date system.
    std::vector<std::pair<std::string, quint32>> sheets;
    // Format number to its kind, taken from the format's own text.
    std::map<unsigned, NumberKind> formats;
    // Indexed by cell format number; each entry is the number of its number format.
    std::vector<unsigned> cellFormats;
    bool from1904 = false;
    Records globals(stream);
    // Global records are read up to the first record of type 0x000A. A sheet record gives its
    // stream offset at 0 and its name (length byte at 6, text from 7). A format record gives its
    // number and its text. Each cell format adds its format number, and the record of type 0x0022
    // sets the 1904 date system.
    for (Record r; globals.next(r) && r.type != 0x000A;) {
        if (r.type == 0x0085 && r.data.size() >= 8)
            sheets.emplace_back(unicodeText(r.data, 7, uchar(r.data[6])), u32At(r.data, 0));
        else if (r.type == 0x041E && r.data.size() >= 5)
            formats[u16At(r.data, 0)] = KindOfNumberFormat(u16At(r.data, 0), unicodeText(r.data, 4, u16At(r.data, 2)));
        else if (r.type == 0x00E0 && r.data.size() >= 4)
            cellFormats.push_back(u16At(r.data, 2));
        else if (r.type == 0x0022 && r.data.size() >= 2)
            from1904 = u16At(r.data, 0) == 1;
    }
    // Formats the workbook does not define are judged by number alone; a cell format number
    // outside the list gives a plain number.
    const auto number = [&](double value, unsigned xf) {
        NumberKind kind = NumberKind::Number;
        if (xf < cellFormats.size()) {
            const auto f = formats.find(cellFormats[xf]);
            kind = f != formats.end() ? f->second : KindOfNumberFormat(int(cellFormats[xf]));
        }
        return (kind == NumberKind::Number ? NumberText(value) : SerialDateText(value, kind, from1904)).toStdString();
    };
    // A number cell with a format of its own is read by the same rules as in an XLSX workbook (FreeXL takes a
    // date before 1904 in a workbook counted from 1904 for one after it); General ones are left to FreeXL.
    const auto formatted = [&](unsigned xf) { return xf < cellFormats.size() && cellFormats[xf] != 0; };
    for (const auto& [name, at] : sheets) {
        auto& cells = out[name];
        Records records(stream, qsizetype(at));
        Record r;
        if (!records.next(r) || r.type != 0x0809) continue;
        // {~0u, ~0u} means that no formula is waiting for its text.
        std::pair<unsigned, unsigned> stringFor{~0u, ~0u};  // the formula whose text comes next
        while (records.next(r) && r.type != 0x000A) {
            // Every cell record used below has its row at 0, its column at 2 and its cell format
            // at 4.
            const std::pair<unsigned, unsigned> cell{u16At(r.data, 0), u16At(r.data, 2)};
            // A double at byte 6. Like RK cells, it is kept only when its format is not General.
            if (r.type == 0x0203 && r.data.size() >= 14) {
                if (formatted(u16At(r.data, 4))) {
                    double value;
                    std::memcpy(&value, r.data.data() + 6, 8);
                    cells[cell] = number(value, u16At(r.data, 4));
                }
            } else if (r.type == 0x027E && r.data.size() >= 10) {
                if (formatted(u16At(r.data, 4))) cells[cell] = number(rkValue(u32At(r.data, 6)), u16At(r.data, 4));
            } else if (r.type == 0x00BD && r.data.size() >= 6) {
                // A run of RK cells in one row: each its format and value, the last column at the end.
                unsigned column = cell.second;
                // Each entry takes 6 bytes, a format and an RK value, from byte 4, with 2 bytes
                // after the last entry. A 24-byte record holds three cells, in columns first to
                // first + 2.
                for (size_t at = 4; at + 6 + 2 <= r.data.size(); at += 6, ++column)
                    if (formatted(u16At(r.data, at)))
                        cells[{cell.first, column}] = number(rkValue(u32At(r.data, at + 2)), u16At(r.data, at));
            } else if (r.type == 0x0205 && r.data.size() >= 8) {
                // Byte 7 chooses between an error (its code in byte 6) and a Boolean. Both are
                // kept whatever their format.
                const unsigned value = uchar(r.data[6]);
                cells[cell] = r.data[7] ? errorText(value) : value ? "TRUE" : "FALSE";
            } else if (r.type == 0x0006 && r.data.size() >= 20) {
                // The 8-byte result at byte 6 is a double unless its last two bytes are 0xFFFF;
                // then its first byte gives its kind. A formula's number goes through number()
                // even in General format.
                const std::string_view result = r.data.substr(6, 8);
                if (u16At(result, 6) != 0xFFFF) {
                    double value;
                    std::memcpy(&value, result.data(), 8);
                    cells[cell] = number(value, u16At(r.data, 4));
                } else if (result[0] == 0) {
                    stringFor = cell;  // its text is in the STRING record after it
                } else if (result[0] == 1) {
                    cells[cell] = result[2] ? "TRUE" : "FALSE";
                } else if (result[0] == 2) {
                    cells[cell] = errorText(uchar(result[2]));
                } else {
                    cells[cell] = std::string();
                }
            } else if (r.type == 0x0207 && r.data.size() >= 3 && stringFor.first != ~0u) {
                // Taken only while a formula waits for it, and the wait is cleared, so a stray
                // record of this type is ignored.
                cells[stringFor] = unicodeText(r.data, 2, u16At(r.data, 0));
                stringFor = {~0u, ~0u};
            }
        }
    }
    return out;
}

}  // namespace office::xls
