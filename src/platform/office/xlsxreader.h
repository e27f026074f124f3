#pragma once
// Our streaming XLSX reader: the workbook's sheet list and relationships are
// read on opening; the shared strings once, when the first sheet is opened;
// each sheet's XML is scanned as it is inflated, a row at a time, so a sheet of
// a million rows is never held in memory. Any DTD in any part is refused.

#include <QIODevice>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/archive/zipreader.h"
#include "platform/office/workbookreader.h"
#include "platform/office/xmlscanner.h"

namespace office {

// The workbook's shared strings, kept as one UTF-8 arena.
class SharedStrings {
public:
    void add(const QString& text);
    void addUtf8(std::string_view utf8);
    qint64 size() const { return qint64(ends_.size()); }
    // The text at `index`; empty when there is none.
    QString at(qint64 index) const;
    std::string_view utf8(qint64 index) const;

private:
    std::string arena_;
    std::vector<size_t> ends_;
};

// Reads a shared-strings part (plain texts and rich text runs; phonetic runs
// left out); throws WorkbookError. `part` names it in messages.
SharedStrings ReadSharedStrings(QIODevice& device, const QString& part = QStringLiteral("shared strings"));

// Reads the rows of one worksheet part from `device` (which must outlive it).
class XlsxSheetParser : public SheetReader {
public:
    XlsxSheetParser(QIODevice* device, const SharedStrings* strings, const QString& part = QStringLiteral("worksheet"));
    bool next(SheetRow& row, int maxColumns) override;

    // The format's limits: rows and columns past them make a sheet damaged.
    static constexpr qint64 kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;

private:
    void setCell(SheetRow& row, size_t column);
    [[noreturn]] void damaged(const QString& where) const;
    XmlScanner xml_;
    const SharedStrings* strings_;
    QString part_;
    qint64 lastRow_ = -1;
    bool done_ = false;
    std::string attr_, type_, value_, inline_, scratch_;  // reused from cell to cell
};

class XlsxReader : public WorkbookReader {
public:
    explicit XlsxReader(const QString& path);
    int sheetCount() const override { return int(sheets_.size()); }
    QString sheetTitle(int index) const override { return sheets_.at(size_t(index)).title; }
    std::unique_ptr<SheetReader> openSheet(int index) override;

private:
    struct Sheet {
        QString title;
        QString part;  // entry name in the archive
    };
    archive::ZipReader zip_;
    std::vector<Sheet> sheets_;
    QString sharedStringsPart_;
    std::optional<SharedStrings> strings_;
};

}  // namespace office
