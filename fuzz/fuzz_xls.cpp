// Our handling of what FreeXL returns for any bytes given as an XLS file: the
// titles, and the rows of every sheet. (A crash inside FreeXL itself is the
// system library's.)
#include <unistd.h>

#include <QFile>

#include "platform/office/xlsreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = QStringLiteral("/tmp/glossavan-fuzz-%1.xls").arg(getpid());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        office::XlsReader book(path);
        for (int s = 0; s < book.sheetCount(); ++s) {
            (void)book.sheetTitle(s);
            std::unique_ptr<office::SheetReader> sheet = book.openSheet(s);
            office::SheetRow row;
            for (int i = 0; i < 10000 && sheet->next(row, 12); ++i) {
            }
        }
    } catch (const office::WorkbookError&) {
    }
    return 0;
}
