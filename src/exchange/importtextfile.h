#pragma once
// Reading the tab-separated text exchange file: for each glossary the marker
// line "New GLOSSARY", the name line, the language line and one line per
// expression. Only the line after a marker names a glossary, both when the
// names are offered and when the file is walked, so the lines of a glossary
// that is not imported are never taken for names.

#include <QFile>
#include <QStringDecoder>
#include <memory>

#include "exchange/importbase.h"

// The lines of a UTF-8 text: a line ends at LF, CR or CR LF; a byte-order mark at
// the start is skipped. A file in UTF-16 is refused, and so is a line that is not
// valid UTF-8 (naming the file and the line).
class TTextLineReader {
public:
    // `device` is open for reading and outlives the reader; `fileName` names it in messages.
    TTextLineReader(QIODevice& device, const QString& fileName);
    // Back to the first line; throws EImportError for a UTF-16 text.
    void Rewind();
    bool AtEnd();
    // The next line (empty at the end); throws EImportError for a line that is not UTF-8.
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

    // Opens the file; throws EImportError "Problem Opening Text File '<file>'." with the reason.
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
    void LoadAllGlosNames(QStringList& List) override;

    // Fills `Array` from a line split at its tabs (values past the twelfth are left out).
    static void LoadArrayFromText(const QString& Text, TLangOrExpArray& Array);

    QString CurGlosName;
    QString InText;  // the line read last

private:
    void ReadTextIn();
    // Reads on to the line after the next marker; false at the end of the file.
    bool SeekNextGlossary();
    QFile InFile;
    std::unique_ptr<TTextLineReader> lines_;
    bool haveGlossary_ = false;
};
