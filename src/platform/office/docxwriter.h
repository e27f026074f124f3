#pragma once
// Writing a DOCX document of one table (WordprocessingML inside a zip archive):
// a page header paragraph in the style "Text Body Centered" holding a title,
// "Page <PAGE> of <NUMPAGES>" and the creation date (a CREATEDATE field) in the
// character style "Bold"; an empty paragraph; a table of equal columns whose
// first row is a silver header row repeated on every page. Rows are streamed to
// a temporary file, so a table of any length takes little memory.

#include <QDateTime>
#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/office/workbookwriter.h"

class QTemporaryFile;

namespace office {

class DocxWriter {
public:
    static constexpr double kColumnWidthMm = 50.0;

    // `title` heads every page; the body is kept in `tempFolder` until finish().
    DocxWriter(const QString& title, const QDateTime& created, const QString& tempFolder);  // throws OfficeError
    ~DocxWriter();
    DocxWriter(const DocxWriter&) = delete;
    DocxWriter& operator=(const DocxWriter&) = delete;

    // The header row, one cell per column; once, before any other row.
    void addHeaderRow(const std::vector<std::string_view>& cells);
    // A row of texts (UTF-8), as many as the header row has. A tab in a text
    // becomes a tab of the document, a line break a line break.
    void addRow(const std::vector<std::string_view>& cells);
    // Writes the document into `folder` under the first of the names
    // `name(0)`, `name(1)`... that no file has yet; never replaces a file.
    // Returns the path written. The writer is done with then. `waiting` is
    // called before and every so often while the document is compressed.
    QString finishAsNew(const QString& folder, const std::function<QString(int attempt)>& name,
                        const std::function<void()>& waiting = {});

private:
    void row(const std::vector<std::string_view>& cells, bool header);
    void flush(bool all);
    [[noreturn]] void fail(const QString& why) const;

    QString title_;
    QDateTime created_;
    std::unique_ptr<QTemporaryFile> body_;
    std::string out_;
    int columns_ = -1;  // -1 until the header row
    bool done_ = false;
};

}  // namespace office
