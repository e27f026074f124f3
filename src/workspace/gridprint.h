#pragma once
// Printing a grid: its rows written as an HTML page, handed to the desktop's
// browser, which prints it. The page is a file of its own in a private folder of
// the user's cache folder, since the browser reads it after the program may have
// ended; pages older than a day are removed when the next print starts.

#include <QString>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/sql/dataset.h"

// A grid column as printed: its field, title caption and width in pixels.
struct TGridPrintColumn {
    sql::Field* Field;
    QString Title;
    int Width;
};

// A print page that could not be made or written.
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Writes every row of `ds`, from the first, as a page titled `title` with one
// table column per shown column of `columns` (a column whose field is hidden is
// left out), and opens the page with os::openDocument. Runs as a long operation
// ("Printing Grid Contents...", with Cancel). A row being changed is posted (or
// cancelled) first; the after-scroll handler is kept aside while the rows are
// walked with the dataset's controls suspended once more, and in every case the
// dataset is put back on its row before the handler returns. Returns the page's
// path, or an empty text after Cancel, which leaves the page complete up to the
// row reached, unopened. A page that cannot be written throws EInOutError and
// keeps what was written.
QString PrintGridContents(sql::Dataset& ds, const QString& title, const std::vector<TGridPrintColumn>& columns);

// The folder the pages are written to (made private, mode 0700, when missing).
QString PrintFolder();

// Names tried for a new page, one per call (tests); an empty source restores the
// random names. Returns the source it replaces.
using TPrintNameSource = std::function<QString()>;
TPrintNameSource SetPrintNameSource(TPrintNameSource source);
