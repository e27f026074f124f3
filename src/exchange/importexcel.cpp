#include "exchange/importexcel.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "database/tglostable.h"

namespace {

bool isBlank(const QString& text) {
    return !TGlosTable::IsLanguageInUse(text);
}

// A sheet's rows read on a thread of their own, a few batches ahead of the
// import that saves them, so that reading the file and writing the database go
// on at once. From the start the sheet is used by that thread alone, and it
// ends before the sheet does. A read error comes after the rows read before it.
// A batch passes as one block of text: the texts handed out are made and freed
// by the importing thread, and the two threads do not free each other's memory.
class TRowsAhead : public office::SheetReader {
public:
    TRowsAhead(std::unique_ptr<office::SheetReader> sheet, int maxColumns)
        : sheet_(std::move(sheet)), maxColumns_(maxColumns), thread_([this] { Work(); }) {}

    ~TRowsAhead() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    bool next(office::SheetRow& row, int) override {
        if (pos_ == batch_.index.size()) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
            if (ready_.empty()) {
                if (error_) std::rethrow_exception(error_);
                return false;
            }
            batch_ = std::move(ready_.front());
            ready_.pop_front();
            pos_ = 0;
            lock.unlock();
            changed_.notify_all();
        }
        const size_t first = pos_ == 0 ? 0 : batch_.rowEnds[pos_ - 1], last = batch_.rowEnds[pos_];
        row.index = batch_.index[pos_];
        row.cells.resize(last - first);
        for (size_t k = first; k < last; ++k) {
            const size_t begin = k == 0 ? 0 : batch_.cellEnds[k - 1], end = batch_.cellEnds[k];
            row.cells[k - first] = end == begin ? QString()
                                                : QString(reinterpret_cast<const QChar*>(batch_.text.data() + begin),
                                                          qsizetype(end - begin));
        }
        ++pos_;
        return true;
    }

private:
    static constexpr size_t kBatchRows = 512, kBatchesAhead = 4;

    struct Batch {
        std::vector<qint64> index;     // per row
        std::vector<size_t> rowEnds;   // per row: the end of its cells in cellEnds
        std::vector<size_t> cellEnds;  // per cell: the end of its text in text
        std::u16string text;
    };

    void Work() {
        bool more = true;
        office::SheetRow row;
        while (more) {
            Batch batch;
            std::exception_ptr error;
            try {
                while (batch.index.size() < kBatchRows && (more = sheet_->next(row, maxColumns_))) {
                    batch.index.push_back(row.index);
                    for (const QString& cell : row.cells) {
                        batch.text.append(reinterpret_cast<const char16_t*>(cell.utf16()), size_t(cell.size()));
                        batch.cellEnds.push_back(batch.text.size());
                    }
                    batch.rowEnds.push_back(batch.cellEnds.size());
                }
            } catch (...) {
                error = std::current_exception();
                more = false;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            if (!batch.index.empty()) ready_.push_back(std::move(batch));
            error_ = error;
            ended_ = !more;
            changed_.notify_all();
            if (!more) return;
            changed_.wait(lock, [this] { return ready_.size() < kBatchesAhead || stop_; });
            if (stop_) return;
        }
    }

    std::unique_ptr<office::SheetReader> sheet_;
    const int maxColumns_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> ready_;
    std::exception_ptr error_;
    bool ended_ = false, stop_ = false;
    Batch batch_;  // the batch being handed out, by the importing thread
    size_t pos_ = 0;
    std::thread thread_;  // last: started once everything it uses is made
};

}  // namespace

TImportExcel::TImportExcel(const QString& FileName) : TBaseImport(FileName) {
    try {
        workbook_ = office::OpenWorkbook(FileName);
    } catch (const office::WorkbookError& e) {
        throw EImportError(Problem(e.message()));
    }
}

TImportExcel::~TImportExcel() = default;

QString TImportExcel::Problem(const QString& reason) const {
    return QStringLiteral("Problem Opening Excel File '%1'.\r\r%2").arg(FileName, reason);
}

void TImportExcel::BeforeImport() {
    SheetIndex = 0;
    sheet_.reset();
    ahead_.reset();
}

QString TImportExcel::GetGlosName() {
    return workbook_->sheetTitle(SheetIndex);
}

bool TImportExcel::GetEofGlossaries() {
    return SheetIndex >= workbook_->sheetCount();
}

void TImportExcel::ReadAhead() {
    office::SheetRow row;
    try {
        if (sheet_->next(row, kLanguageSlots))
            ahead_ = std::move(row);
        else
            ahead_.reset();
    } catch (const office::WorkbookError& e) {
        throw EImportError(QStringLiteral("Problem Reading Worksheet '%1'.\r\r%2").arg(GlosName, e.message()));
    }
}

void TImportExcel::LoadLanguages() {
    sheet_.reset();
    try {
        sheet_ = std::make_unique<TRowsAhead>(workbook_->openSheet(SheetIndex), kLanguageSlots);
    } catch (const office::WorkbookError& e) {
        throw EImportError(QStringLiteral("Problem Reading Worksheet '%1'.\r\r%2").arg(GlosName, e.message()));
    }
    ReadAhead();
    int c = 0;
    if (ahead_ && ahead_->index == 0) {
        const std::vector<QString>& cells = ahead_->cells;
        while (c < kLanguageSlots && size_t(c) < cells.size() && !isBlank(cells[size_t(c)])) {
            Languages[c + 1] = cells[size_t(c)];
            ++c;
        }
        ReadAhead();
    }
    LangCount = c;
    EndOfRows = false;
    RowIndex = 1;
}

bool TImportExcel::LoadExpressions() {
    bool any = false;
    if (ahead_ && ahead_->index == RowIndex) {
        const std::vector<QString>& cells = ahead_->cells;
        for (int c = 0; c < LangCount && size_t(c) < cells.size(); ++c) {
            Expressions[c + 1] = cells[size_t(c)];
            any = any || !isBlank(cells[size_t(c)]);
        }
    }
    // A row the file leaves out is a blank one.
    EndOfRows = !any;
    return any;
}

// The row after one that was saved is read only now, so a failure to read it
// comes after that row is in; past the last row there is nothing.
void TImportExcel::NextExpression() {
    ++RowIndex;
    if (EndOfRows) return;
    ReadAhead();
    EndOfRows = !ahead_;
}

void TImportExcel::NextGlossary() {
    sheet_.reset();
    ahead_.reset();
    ++SheetIndex;
}

void TImportExcel::LoadAllGlosNames(QStringList& List) {
    sheet_.reset();
    List.clear();
    try {
        for (int i = 0; i < workbook_->sheetCount(); ++i) {
            std::unique_ptr<office::SheetReader> sheet = workbook_->openSheet(i);
            office::SheetRow row;
            if (sheet->next(row, 1) && row.index == 0 && !row.cells.empty() && !isBlank(row.cells[0]))
                List << workbook_->sheetTitle(i);
        }
    } catch (const office::WorkbookError& e) {
        throw EImportError(Problem(e.message()));
    }
}
