// Our XLSX worksheet parser on any bytes, with a few shared strings and cell
// formats (dates and times among them) to refer to.
#include <QBuffer>
#include <cstdlib>

#include "platform/office/xlsxreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const office::SharedStrings strings = [] {
        office::SharedStrings s;
        s.add(QStringLiteral("English"));
        s.add(QString());
        s.add(QStringLiteral("日本語"));
        return s;
    }();
    static const office::CellStyles styles = [] {
        office::CellStyles s;
        s.kinds = {office::NumberKind::Number, office::NumberKind::Date, office::NumberKind::Time,
                   office::NumberKind::DateTime};
        return s;
    }();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    office::XlsxSheetParser parser(&buffer, &strings, QStringLiteral("worksheet"), &styles);
    office::SheetRow row;
    try {
        // Every cell's bytes are touched, so that a span past the row's text shows.
        size_t bytes = 0;
        for (int i = 0; i < 100000 && parser.next(row, 12); ++i)
            for (size_t c = 0; c < row.size(); ++c)
                for (char ch : row.utf8(c)) bytes += size_t(uchar(ch) & 1);
        if (bytes == size_t(-1)) std::abort();
    } catch (const office::WorkbookError&) {
    }
    return 0;
}
