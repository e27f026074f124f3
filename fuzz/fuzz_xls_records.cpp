// Our own reading of an XLS file's records (the cells FreeXL leaves out: Booleans,
// errors, formulas' last values), compound document and all, on any bytes.
#include "platform/office/xlscells.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    size_t cells = 0;
    for (const auto& [name, sheet] : office::xls::ReadValueCells(file)) cells += name.size() + sheet.size();
    return cells == size_t(-1);
}
