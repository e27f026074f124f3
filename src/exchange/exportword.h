#pragma once
// The document writer: each glossary becomes a DOCX document of its own in the
// chosen folder, named after the glossary, written as soon as the glossary is
// complete. The page header shows the glossary's name, the page numbers and the
// creation date; one table holds a column per language and a row per expression.

#include <memory>

#include "exchange/exportbase.h"

namespace office {
class DocxWriter;
}

class TExportWord : public TBaseExport {
public:
    explicit TExportWord(const QString& Folder);
    ~TExportWord() override;

    // The file name of attempt n (0, 1, 2...) for a glossary: its name, " - n"
    // from the second attempt on, and ".docx", with the characters a file name
    // should not hold (control characters among them) as blanks; the glossary's
    // name is cut between characters so that the whole name takes at most
    // `maxBytes` bytes.
    static QString DocumentName(const QString& GlosName, int attempt, int maxBytes);

protected:
    void WriteGlossary() override;
    void WriteLanguages() override;
    void WriteExpressions() override;
    // Writes the glossary's document under the first free name of its series.
    void AfterAllExpressionsWritten() override;
    void FinishOutput() override {}  // every document is complete as soon as its glossary is

private:
    std::unique_ptr<office::DocxWriter> document_;
    std::vector<std::string_view> cells_;
};
