#include "exchange/importexcel.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/prompts/prompts.h"
#include "workspace/longoperation.h"

namespace {

// Blank as a language name or a text: nothing but blanks and control characters.
bool isBlank(std::string_view utf8) {
    return std::all_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) <= 0x20; });
}

// A sheet's rows read on a thread of their own, a few batches ahead of the
// import that saves them, so that reading the file and writing the database go
// on at once. From the start the sheet is used by that thread alone, and it
// ends before the sheet does. A read error comes after the rows read before it.
// A batch passes as one block of text, copied into the row handed out: the two
// threads do not free each other's memory.
//
// While the importing thread waits for a batch it calls `waiting` (see
// office::Waiting); the reading thread is stopped, also part-way through a
// read, when this ends.
class TRowsAhead : public office::SheetReader {
public:
    TRowsAhead(std::unique_ptr<office::SheetReader> sheet, int maxColumns, office::Waiting waiting)
        : sheet_(std::move(sheet)),
          maxColumns_(maxColumns),
          waiting_(std::move(waiting)),
          thread_([this] { Work(); }) {}

    ~TRowsAhead() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        sheet_->stop();
        changed_.notify_all();
        thread_.join();
    }

    bool next(office::SheetRow& row, int) override {
        if (pos_ == batch_.index.size()) {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto arrived = [this] { return !ready_.empty() || ended_; };
            while (!changed_.wait_for(lock, std::chrono::milliseconds(office::kWaitingMs), arrived)) {
                if (!waiting_) continue;
                lock.unlock();
                waiting_();
                lock.lock();
            }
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
        row.clear();
        for (size_t k = first; k < last; ++k) {
            const size_t begin = k == 0 ? 0 : batch_.cellEnds[k - 1], end = batch_.cellEnds[k];
            row.set(k - first, std::string_view(batch_.text.data() + begin, end - begin));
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
        std::string text;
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
                    for (size_t c = 0; c < row.size(); ++c) {
                        batch.text.append(row.utf8(c));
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
    const office::Waiting waiting_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> ready_;
    std::exception_ptr error_;
    bool ended_ = false, stop_ = false;
    Batch batch_;  // the batch being handed out, by the importing thread
    size_t pos_ = 0;
    std::thread thread_;  // last: started once everything it uses is made
};

// The run stopped while the rows were awaited.
struct TStopped {};

}  // namespace

TImportExcel::TImportExcel(const QString& FileName) : TBaseImport(FileName) {
    // An XLS workbook is listed by a helper program, which may take a while: once it does, a progress window
    // with Cancel is shown and the program's windows are drawn. Cancel ends the command without a word.
    std::unique_ptr<TLongOperation> opening;
    const auto waiting = [&opening] {
        if (!opening)
            opening = std::make_unique<TLongOperation>(
                TLongOperation::Options{true, true, QStringLiteral("Reading Excel File...")});
        if (!opening->Continue()) throw prompts::SilentAbort();
    };
    try {
        workbook_ = office::OpenWorkbook(FileName, waiting);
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
    haveAhead_ = false;
}

QString TImportExcel::GetGlosName() {
    return workbook_->sheetTitle(SheetIndex);
}

bool TImportExcel::GetEofGlossaries() {
    return SheetIndex >= workbook_->sheetCount();
}

void TImportExcel::ReadAhead() {
    haveAhead_ = false;
    if (!sheet_) return;
    try {
        haveAhead_ = sheet_->next(ahead_, kLanguageSlots);
    } catch (const TStopped&) {
        sheet_.reset();  // and the reading with it: the run ends at its next check
    } catch (const office::WorkbookError& e) {
        throw EImportError(QStringLiteral("Problem Reading Worksheet '%1'.\r\r%2").arg(GlosName, e.message()));
    }
}

void TImportExcel::LoadLanguages() {
    sheet_.reset();
    try {
        // While the rows are awaited the run's progress is reported again, which lets its window be drawn.
        sheet_ = std::make_unique<TRowsAhead>(workbook_->openSheet(SheetIndex), kLanguageSlots, [this] {
            if (!KeepWaiting()) throw TStopped();
        });
    } catch (const office::WorkbookError& e) {
        throw EImportError(QStringLiteral("Problem Reading Worksheet '%1'.\r\r%2").arg(GlosName, e.message()));
    }
    ReadAhead();
    int c = 0;
    if (haveAhead_ && ahead_.index == 0) {
        while (c < kLanguageSlots && size_t(c) < ahead_.size() && !isBlank(ahead_.utf8(size_t(c)))) {
            Languages[c + 1] = ahead_.text(size_t(c));
            ++c;
        }
        ReadAhead();
    }
    LangCount = c;
    EndOfRows = false;
    RowIndex = 1;
}

// The row's texts stay in the row read ahead, handed to the save as they are (ExpressionText).
bool TImportExcel::LoadExpressions() {
    bool any = false;
    rowLoaded_ = haveAhead_ && ahead_.index == RowIndex;
    if (rowLoaded_)
        for (int c = 0; c < LangCount && !any; ++c) any = !isBlank(ahead_.utf8(size_t(c)));
    // A row the file leaves out is a blank one.
    EndOfRows = !any;
    return any;
}

std::string_view TImportExcel::ExpressionText(int Entry) {
    return rowLoaded_ && Entry <= LangCount ? ahead_.utf8(size_t(Entry - 1)) : std::string_view();
}

// The row after one that was saved is read only now, so a failure to read it
// comes after that row is in; past the last row there is nothing.
void TImportExcel::NextExpression() {
    ++RowIndex;
    rowLoaded_ = false;
    if (EndOfRows) return;
    ReadAhead();
    EndOfRows = !haveAhead_;
}

void TImportExcel::NextGlossary() {
    sheet_.reset();
    haveAhead_ = false;
    ++SheetIndex;
}

void TImportExcel::LoadAllGlosNames(QStringList& List) {
    sheet_.reset();
    List.clear();
    try {
        for (int i = 0; i < workbook_->sheetCount(); ++i)
            if (!isBlank(workbook_->firstCell(i))) List << workbook_->sheetTitle(i);
    } catch (const office::WorkbookError& e) {
        throw EImportError(Problem(e.message()));
    }
}
