// Our handling of what FreeXL returns for XLS workbooks: the fuzz input decides
// the content of a well-formed workbook (sheet names, shared strings, cells of
// every kind with any values and any string units, formulas with any last
// values, out-of-range string indexes,
// dimensions that do not match the cells), which is written as BIFF8 in a
// compound document and read through FreeXL as the helper program does (the
// listing, then every row of every sheet, as frames), and the frames are read
// back as the program does. The container itself is always sound: FreeXL's own parsing of broken
// containers is the system library's (see the README).
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cstdlib>
#include <cstring>

#include "platform/office/workbookreader.h"
#include "platform/office/xlsframes.h"

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    uint8_t u8() { return p_ < end_ ? *p_++ : 0; }
    uint16_t u16() { return uint16_t(u8() | (u8() << 8)); }
    uint32_t u32() { return uint32_t(u16() | (uint32_t(u16()) << 16)); }
    double f64() {
        uint64_t bits = uint64_t(u32()) | (uint64_t(u32()) << 32);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

void put16(QByteArray& b, uint16_t v) {
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
void put32(QByteArray& b, uint32_t v) {
    put16(b, uint16_t(v & 0xFFFF));
    put16(b, uint16_t(v >> 16));
}
void record(QByteArray& out, uint16_t type, const QByteArray& data) {
    put16(out, type);
    put16(out, uint16_t(data.size()));
    out += data;
}
QByteArray bof(uint16_t dt) {
    QByteArray b;
    for (uint16_t v : {uint16_t(0x0600), dt, uint16_t(0x0DBB), uint16_t(0x07CC)}) put16(b, v);
    put32(b, 0);
    put32(b, 6);
    return b;
}
// Up to `maxUnits` UTF-16 units of any value, as an XLUnicodeString (two-byte count) or a short one.
QByteArray string(Input& in, int maxUnits, bool shortCount) {
    const int units = in.u8() % (maxUnits + 1);
    QByteArray b;
    if (shortCount)
        b.append(char(units));
    else
        put16(b, uint16_t(units));
    b.append(char(1));
    for (int i = 0; i < units; ++i) put16(b, in.u16());
    return b;
}

QByteArray workbookStream(Input& in) {
    const int sheets = 1 + in.u8() % 3;
    QByteArray sst;
    const int strings = in.u8() % 16;
    put32(sst, uint32_t(strings));
    put32(sst, uint32_t(strings));
    for (int i = 0; i < strings; ++i) sst += string(in, 40, false);

    std::vector<QByteArray> names, bodies;
    for (int s = 0; s < sheets; ++s) {
        names.push_back(string(in, 31, true));
        QByteArray body;
        record(body, 0x0809, bof(0x0010));
        const int rows = in.u8() % 8, cols = in.u8() % 14;
        QByteArray dim;
        put32(dim, 0);
        put32(dim, uint32_t(rows + in.u8() % 3));  // may claim more rows than there are
        put16(dim, 0);
        put16(dim, uint16_t(cols));
        put16(dim, 0);
        record(body, 0x0200, dim);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                QByteArray cell;
                put16(cell, uint16_t(r));
                put16(cell, uint16_t(c));
                put16(cell, 15);
                switch (in.u8() % 7) {
                    case 1:
                        put32(cell, in.u16() % uint32_t(strings + 2));
                        record(body, 0x00FD, cell);
                        break;
                    case 2: {
                        const double d = in.f64();
                        cell.append(reinterpret_cast<const char*>(&d), 8);
                        record(body, 0x0203, cell);
                        break;
                    }
                    case 3:
                        cell.append(char(in.u8())).append(char(in.u8() % 2));
                        record(body, 0x0205, cell);
                        break;
                    case 4:
                        record(body, 0x0204, cell + string(in, 40, false));
                        break;
                    case 5:
                        put32(cell, in.u32());
                        record(body, 0x027E, cell);
                        break;
                    case 6: {
                        // A formula's last value (any 8 bytes: a number, or a text, Boolean, error or
                        // nothing), a token, and maybe a STRING record after it.
                        for (int i = 0; i < 8; ++i) cell.append(char(in.u8()));
                        put16(cell, 0);
                        put32(cell, 0);
                        put16(cell, 1);
                        cell.append(char(0x1D));
                        record(body, 0x0006, cell);
                        if (in.u8() % 2) record(body, 0x0207, string(in, 40, false));
                        break;
                    }
                    default:
                        break;
                }
            }
        record(body, 0x000A, {});
        bodies.push_back(body);
    }

    const auto globals = [&](const std::vector<uint32_t>& offsets) {
        QByteArray g;
        record(g, 0x0809, bof(0x0005));
        QByteArray cp;
        put16(cp, 1200);
        record(g, 0x0042, cp);
        for (int i = 0; i < 16; ++i) {
            QByteArray xf;
            for (uint16_t v : {uint16_t(0), uint16_t(0), uint16_t(i < 15 ? 0xFFF5 : 1)}) put16(xf, v);
            xf.append(char(0x20)).append(QByteArray(3, '\0'));
            put32(xf, 0);
            put32(xf, 0);
            put16(xf, 0x20C0);
            record(g, 0x00E0, xf);
        }
        for (int s = 0; s < sheets; ++s) {
            QByteArray bs;
            put32(bs, offsets[size_t(s)]);
            bs.append(char(0)).append(char(0));
            record(g, 0x0085, bs + names[size_t(s)]);
        }
        record(g, 0x00FC, sst);
        record(g, 0x000A, {});
        return g;
    };
    std::vector<uint32_t> offsets(size_t(sheets), 0);
    uint32_t at = uint32_t(globals(offsets).size());
    for (int s = 0; s < sheets; ++s) {
        offsets[size_t(s)] = at;
        at += uint32_t(bodies[size_t(s)].size());
    }
    QByteArray stream = globals(offsets);
    for (const QByteArray& b : bodies) stream += b;
    return stream;
}

// The stream in a compound document of 512-byte sectors: FAT, stream, directory.
QByteArray compoundDocument(QByteArray stream) {
    const uint32_t length = uint32_t(stream.size());
    if (stream.size() < 4096) stream.append(QByteArray(4096 - stream.size(), '\0'));  // no mini stream
    const uint32_t sectors = uint32_t((stream.size() + 511) / 512);
    stream.append(QByteArray(int(sectors * 512) - stream.size(), '\0'));
    const uint32_t dirSector = 1 + sectors;
    QByteArray out = QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(16, '\0');
    for (uint16_t v : {uint16_t(0x3E), uint16_t(3), uint16_t(0xFFFE), uint16_t(9), uint16_t(6)}) put16(out, v);
    out.append(QByteArray(6, '\0'));
    for (uint32_t v : {0u, 1u, dirSector, 0u, 4096u, 0xFFFFFFFEu, 0u, 0xFFFFFFFEu, 0u}) put32(out, v);
    put32(out, 0);
    for (int i = 0; i < 108; ++i) put32(out, 0xFFFFFFFF);
    QByteArray fat;
    put32(fat, 0xFFFFFFFD);
    for (uint32_t i = 1; i < sectors; ++i) put32(fat, i + 1);
    put32(fat, 0xFFFFFFFE);
    put32(fat, 0xFFFFFFFE);
    while (fat.size() < 512) put32(fat, 0xFFFFFFFF);
    out += fat + stream;
    const auto entry = [](const QString& name, uint8_t kind, uint32_t child, uint32_t start, uint32_t size) {
        QByteArray e;
        if (!name.isEmpty())
            e = QByteArray(reinterpret_cast<const char*>(name.utf16()), int(name.size() * 2)) + QByteArray(2, '\0');
        const uint16_t nameBytes = uint16_t(e.size());
        e.append(QByteArray(64 - e.size(), '\0'));
        put16(e, nameBytes);
        e.append(char(kind)).append(char(1));
        put32(e, 0xFFFFFFFF);
        put32(e, 0xFFFFFFFF);
        put32(e, child);
        e.append(QByteArray(36, '\0'));
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    out += entry(QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0);
    out += entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 1, length);
    out += entry(QString(), 0, 0xFFFFFFFF, 0, 0) + entry(QString(), 0, 0xFFFFFFFF, 0, 0);
    return out;
}

// Reads back what the helper's side wrote to `fd`, as the program's side does: every frame, every row.
void readFrames(int fd) {
    ::lseek(fd, 0, SEEK_SET);
    office::xls::FrameReader frames(fd, 0);
    char kind = 0;
    std::string payload;
    office::SheetRow row;
    size_t bytes = 0;
    while (frames.next(kind, payload) == office::xls::FrameReader::Frame) {
        office::xls::PayloadCursor in(payload);
        bool garbled = false;
        if (kind == 'R')
            while (office::xls::ReadRow(in, row, garbled))
                for (size_t c = 0; c < row.size(); ++c) bytes += row.utf8(c).size();
        if (garbled) std::abort();  // our own frames must read back
    }
    if (bytes == size_t(-1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = QStringLiteral("/tmp/glossavan-fuzz-%1.xls").arg(getpid());
    static const std::string framesPath = QStringLiteral("/tmp/glossavan-fuzz-%1.frames").arg(getpid()).toStdString();
    Input in(data, size);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(compoundDocument(workbookStream(in)));
    }
    // What the helper program does, in this process, its frames into a file.
    const int fd = ::open(framesPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return 0;
    const QByteArray file = QFile::encodeName(path);
    office::xls::WriteListing(file.constData(), fd);
    for (int sheet = 0; sheet < 3; ++sheet) office::xls::WriteRows(file.constData(), sheet, 12, fd);
    readFrames(fd);
    ::close(fd);
    return 0;
}
