#pragma once
// The cells of an XLS workbook that FreeXL leaves out or gives as plain
// numbers: Booleans, errors, and the values that formulas last gave (numbers,
// texts, Booleans, errors); and numbers with a format of their own, dates
// among them. Read in the helper process from the workbook's own records,
// beside what FreeXL reads, so that they come out as they do from an XLSX
// workbook: TRUE/FALSE, "#N/A", a formula's number or date as shown, a date
// as the workbook's date system counts it.

#include <QByteArray>
#include <map>
#include <string>
#include <utility>

namespace office::xls {

// Per worksheet name (UTF-8): (row, column) -> the cell's text.
using ValueCells = std::map<std::string, std::map<std::pair<unsigned, unsigned>, std::string>>;

// From the bytes of a compound document holding a BIFF8 workbook; what cannot
// be read this way is left out (FreeXL has the last word on the file).
ValueCells ReadValueCells(const QByteArray& file);

}  // namespace office::xls
