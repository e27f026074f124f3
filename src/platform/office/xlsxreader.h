#pragma once
// Our streaming XLSX reader: the workbook's sheet list and relationships are
// read on opening; the shared strings once, when the first sheet is opened;
// each sheet's XML is scanned as it is inflated, a row at a time, so a sheet of
// a million rows is never held in memory. Any DTD in any part is refused.

#include <QIODevice>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/archive/zipreader.h"
#include "platform/office/workbookreader.h"
#include "platform/office/xmlscanner.h"

namespace office {

// The workbook's shared strings, as UTF-8 in blocks that grow as they fill (no
// block is ever moved, so holding them takes their size and no more), with
// eight bytes per text to find it. What they take altogether is capped.
class SharedStrings {
public:
    explicit SharedStrings(qint64 limit = DefaultLimit()) : limit_(limit) {}
    // Throws WorkbookError, naming the limit, when the texts would take more than it.
    void add(const QString& text);
    void addUtf8(std::string_view utf8);
    qint64 size() const { return qint64(starts_.size()); }
    // The text at `index`; empty when there is none.
    QString at(qint64 index) const;
    std::string_view utf8(qint64 index) const;
    // What the texts take, with what finds them.
    qint64 held() const { return held_; }

    // 1 GB, or a quarter of the machine's memory when that is less.
    static qint64 DefaultLimit();
    // The limit in words: "1000 MB", "2 KB".
    static QString LimitText(qint64 limit);

private:
    static constexpr int kOffsetBits = 40;
    qint64 limit_;
    qint64 held_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<size_t> used_, capacity_;  // per block
    std::vector<quint64> starts_;          // per text: its block << kOffsetBits | its offset there
};

// Reads a shared-strings part (plain texts and rich text runs; phonetic runs
// left out), handing each text to `take` with its index; stops early when
// `take` returns false. Throws WorkbookError. `part` names it in messages.
void ScanSharedStrings(QIODevice& device, const QString& part,
                       const std::function<bool(qint64 index, std::string_view utf8)>& take);
// Reads a whole shared-strings part, within `limit`.
SharedStrings ReadSharedStrings(QIODevice& device, const QString& part = QStringLiteral("shared strings"),
                                qint64 limit = SharedStrings::DefaultLimit());

// What the workbook's cell formats make of numbers: by a cell's style index.
struct CellStyles {
    std::vector<NumberKind> kinds;  // per cell format (<xf> of <cellXfs>)
    bool from1904 = false;          // dates are counted from 1904
    NumberKind kind(std::string_view styleIndex) const;
};
// Reads a styles part's cell formats; throws WorkbookError.
CellStyles ReadCellStyles(const QByteArray& xml, const QString& part);

// Reads the rows of one worksheet part from `device` (which must outlive it).
class XlsxSheetParser : public SheetReader {
public:
    XlsxSheetParser(QIODevice* device, const SharedStrings* strings, const QString& part = QStringLiteral("worksheet"),
                    const CellStyles* styles = nullptr);
    bool next(SheetRow& row, int maxColumns) override;
    // Without shared strings to look in: the index of the shared string in the row's
    // cell at `column`, or -1 when that cell holds none.
    qint64 sharedIndex(size_t column) const { return column < shared_.size() ? shared_[column] : -1; }

    // The format's limits: rows and columns past them make a sheet damaged.
    static constexpr qint64 kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;

private:
    void setCell(SheetRow& row, size_t column);
    [[noreturn]] void damaged(const QString& where) const;
    XmlScanner xml_;
    const SharedStrings* strings_;
    const CellStyles* styles_;
    QString part_;
    qint64 lastRow_ = -1;
    bool done_ = false;
    std::string attr_, type_, style_, value_, inline_, scratch_;  // reused from cell to cell
    std::vector<qint64> shared_;
};

class XlsxReader : public WorkbookReader {
public:
    explicit XlsxReader(const QString& path);
    int sheetCount() const override { return int(sheets_.size()); }
    QString sheetTitle(int index) const override { return sheets_.at(size_t(index)).title; }
    std::unique_ptr<SheetReader> openSheet(int index) override;
    // Reads the first row of each sheet (once for sheets that share a part) and,
    // from the shared strings, only the texts those rows name.
    std::string firstCell(int index) override;

private:
    void listFirstCells();
    struct Sheet {
        QString title;
        QString part;  // entry name in the archive
    };
    archive::ZipReader zip_;
    std::vector<Sheet> sheets_;
    QString sharedStringsPart_, stylesPart_;
    std::optional<SharedStrings> strings_;
    std::optional<CellStyles> styles_;
    bool from1904_ = false;
    std::optional<std::vector<std::string>> firstCells_;
};

}  // namespace office
