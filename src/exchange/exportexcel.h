#pragma once
// The workbook writer: one worksheet per glossary, titled after it; row 1 holds
// the language names in bold, each following row an expression's texts, every
// cell a text. The workbook is saved, and put in place of the target, by Finish().

#include <QStringList>
#include <cstdint>
#include <memory>

#include "exchange/exportbase.h"

namespace office {
class WorkbookWriter;
}

class TExportExcel : public TBaseExport {
public:
    static constexpr int kTitleBytes = 30;

    // Throws EExportError "Problem Creating Excel File '<file>'.\r\r<reason>".
    explicit TExportExcel(const QString& FileName);
    ~TExportExcel() override;

    // The worksheet title of a glossary: the characters a workbook refuses in a
    // title (`[ ] : * ? / \`) and control characters become blanks, apostrophes
    // at either end go, it is cut between characters to 30 bytes of UTF-8, and
    // made unique among `taken` (ignoring letter case) by " (2)", " (3)"...
    // within those 30 bytes.
    static QString SheetTitle(const QString& GlosName, const QStringList& taken);

protected:
    void WriteGlossary() override;
    void WriteLanguages() override;
    void WriteExpressions() override;
    // Saves the workbook when a glossary was written completely; otherwise no
    // file is written and an existing one stays as it was.
    void FinishOutput() override;

private:
    std::unique_ptr<office::WorkbookWriter> book_;
    QStringList titles_;
    std::uint32_t row_ = 0;
};
