#pragma once
// Reading glossaries from a workbook (XLSX or XLS): one worksheet per glossary,
// titled with its name; row 1 holds the languages, up to the first blank cell or
// twelve; each further row an expression, up to the first row that is blank in
// the language columns or the sheet's last row. Rows are read as the sheet is
// streamed; a worksheet whose first cell is blank is not offered.

#include <memory>

#include "exchange/importbase.h"
#include "platform/office/workbookreader.h"

class TImportExcel : public TBaseImport {
public:
    // Opens the workbook; throws EImportError "Problem Opening Excel File '<file>'." with the reason.
    explicit TImportExcel(const QString& FileName);
    ~TImportExcel() override;

    void BeforeImport() override;
    QString GetGlosName() override;
    bool GetEofGlossaries() override;
    bool GetEofExpressions() override { return EndOfRows; }
    void LoadLanguages() override;
    bool LoadExpressions() override;
    void NextGlossary() override;
    void NextExpression() override;
    void LoadAllGlosNames(QStringList& List) override;

    int SheetIndex = 0;
    qint64 RowIndex = 0;
    int LangCount = 0;
    bool EndOfRows = false;

protected:
    std::string_view ExpressionText(int Entry) override;

private:
    // The next row of the current sheet that the file holds, read ahead.
    void ReadAhead();
    QString Problem(const QString& reason) const;
    std::unique_ptr<office::WorkbookReader> workbook_;
    std::unique_ptr<office::SheetReader> sheet_;  // read on a thread of its own; ended before another is opened
    office::SheetRow ahead_;
    bool haveAhead_ = false;
    bool rowLoaded_ = false;  // ahead_ is the row loaded by LoadExpressions
};
