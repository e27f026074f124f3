// Our XLSX shared-strings parser on any bytes.
#include <QBuffer>

#include "platform/office/xlsxreader.h"

// Wraps the fuzz bytes in a read-only buffer, parses them as shared strings and reads every entry;
// WorkbookError is the expected refusal and is swallowed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        const office::SharedStrings strings = office::ReadSharedStrings(buffer);
        for (qint64 i = 0; i < strings.size(); ++i) strings.at(i);
    } catch (const office::WorkbookError&) {
    }
    return 0;
}
