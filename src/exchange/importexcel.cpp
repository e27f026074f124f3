#include "exchange/importexcel.h"

#include "database/tglostable.h"

namespace {

bool isBlank(const QString& text) {
    return !TGlosTable::IsLanguageInUse(text);
}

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
    try {
        sheet_ = workbook_->openSheet(SheetIndex);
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
        if (any) ReadAhead();
    }
    // A row the file leaves out is a blank one; past the last row there is nothing.
    EndOfRows = !any || !ahead_;
    return any;
}

void TImportExcel::LoadAllGlosNames(QStringList& List) {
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
