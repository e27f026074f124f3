#pragma once
// Reading the tab-separated text exchange file: for each glossary the marker
// line "New GLOSSARY", the name line, the language line and one line per
// expression. The file is read by that structure, both when the names are
// offered and when the file is walked: only the line after a marker names a
// glossary, and the name line and the language line are never taken for a
// marker, whatever they hold, so the lines of a glossary that is not imported
// are never taken for names and a glossary or language named like the marker
// reads back as it was written.

#include <QFile>
#include <QStringDecoder>
#include <memory>

#include "exchange/importbase.h"

// The lines of a UTF-8 text: a line ends at LF, CR or CR LF; a byte-order mark at
// the start is skipped; control characters other than the tab read as blanks. A
// file in UTF-16 or UTF-32 (with a byte-order mark or without) is refused naming
// its encoding, and so is a line that is not valid UTF-8 or longer than
// kMaxLineBytes (naming the file and the line).
class TTextLineReader {
public:
    // `device` is open for reading and outlives the reader; `fileName` names it in messages.
    TTextLineReader(QIODevice& device, const QString& fileName);
    // The longest line read: a text as long as the longest cell text of a workbook, in UTF-8, with room to spare.
    static constexpr qsizetype kMaxLineBytes = qsizetype(32) << 20;
    // Back to the first line; throws EImportError for a text in UTF-16 or UTF-32.
    void Rewind();
    bool AtEnd();
    // The next line (empty at the end); throws EImportError for a line that is not UTF-8 or too long.
    QString ReadLine();
    qint64 LineNumber() const { return lineNumber_; }

private:
    bool Fill();  // reads more of the device; false when nothing more came
    QIODevice& device_;
    QString fileName_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qint64 lineNumber_ = 0;
    QStringDecoder decoder_{QStringDecoder::Utf8, QStringConverter::Flag::Stateless};
};

class TImportTextFile : public TBaseImport {
public:
    static inline const QString kMarker = QStringLiteral("New GLOSSARY");

    // Opens the file; throws EImportError "Problem Opening Text File '<file>'." with the reason
    // (anything but a regular file, a named pipe for one, is refused without waiting on it).
    explicit TImportTextFile(const QString& FileName);
    ~TImportTextFile() override;

    void BeforeImport() override;
    QString GetGlosName() override { return CurGlosName; }
    bool GetEofGlossaries() override { return !haveGlossary_; }
    bool GetEofExpressions() override;
    void LoadLanguages() override;
    bool LoadExpressions() override;
    void NextGlossary() override;
    void NextExpression() override {}
    // Throws EImportError when the file holds no marker line at all.
    void LoadAllGlosNames(QStringList& List) override;
    QString Place() const override;

    // Fills `Array` from a line split at its tabs; values past the twelfth are neither kept nor cut out.
    static void LoadArrayFromText(const QString& Text, TLangOrExpArray& Array);

    QString CurGlosName;
    QString InText;  // the line read last

private:
    void ReadTextIn();
    // The one reader of the file's structure, for the import and the list of names alike: reads on
    // past the current glossary's language line (when the import has not read it) and its
    // expression lines to the next marker, and the name line after it; false at the end.
    bool SeekNextGlossary();
    // The current glossary's language line, the line after its name.
    QString ReadLanguageLine();
    QFile InFile;
    std::unique_ptr<TTextLineReader> lines_;
    bool haveGlossary_ = false;
    bool languagesRead_ = false;  // the current glossary's language line has been read
};
