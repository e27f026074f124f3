#pragma once
// The text exchange file's writer: per glossary the line "New GLOSSARY", the
// name, the language names and one line per expression, values separated by
// tabs, lines ended by a line feed, in UTF-8.
//
// Nothing in the file is quoted, so a text's own tab, carriage return or line
// feed is written as a blank, and an expression line that would read as the
// marker, or as no value (blanks alone), gets a tab after it (an empty value
// more, which reading drops): the file reads back as it was written.
//
// The file is written under a temporary name beside the target and put in its
// place at Finish() (archive::ReplacingFile). Appending writes the glossaries
// after the existing file's last byte (with a line end first after a last line
// without one), into the file itself (archive::AppendingFile). A run that fails
// or is killed leaves the target as it was (a killed append once the program
// has started again).

#include <memory>
#include <string>
#include <string_view>

#include "exchange/exportbase.h"

namespace archive {
class AppendingFile;
class ReplacingFile;
}  // namespace archive

class TExportTextFile : public TBaseExport {
public:
    static constexpr std::string_view kMarker = "New GLOSSARY";

    // Throws EExportError "Problem Creating Text File '<file>'.\r\r<reason>".
    TExportTextFile(const QString& FileName, bool Append);
    ~TExportTextFile() override;

protected:
    void WriteGlossary() override;
    void WriteLanguages() override;
    void WriteExpressions() override;
    // The new file is put in place (the append is kept) when a glossary was
    // written completely (else an existing file stays as it was).
    void FinishOutput() override;

private:
    void AddText(std::string_view text);
    void EndLine();
    void Flush();
    void Write(std::string_view bytes, const QString& problem);
    [[noreturn]] void Fail(const QString& problem, const QString& reason) const;

    std::unique_ptr<archive::ReplacingFile> replacing_;
    std::unique_ptr<archive::AppendingFile> appending_;
    int fd_ = -1;  // of the new file
    std::string out_;
    size_t lineStart_ = 0;
};
