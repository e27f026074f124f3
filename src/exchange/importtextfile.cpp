#include "exchange/importtextfile.h"

#include "support/qelfunc.h"

// ---------------------------------------------------------------- lines

TTextLineReader::TTextLineReader(QIODevice& device, const QString& fileName) : device_(device), fileName_(fileName) {}

bool TTextLineReader::Fill() {
    if (pos_ > 0) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    const qsizetype had = buffer_.size();
    buffer_.resize(had + 65536);
    const qint64 n = device_.read(buffer_.data() + had, 65536);
    buffer_.resize(had + std::max<qint64>(n, 0));
    if (n < 0)
        throw EImportError(
            QStringLiteral("Problem Reading Text File '%1'.\r\r%2").arg(fileName_, device_.errorString()));
    return n > 0;
}

void TTextLineReader::Rewind() {
    if (!device_.seek(0))
        throw EImportError(
            QStringLiteral("Problem Reading Text File '%1'.\r\r%2").arg(fileName_, device_.errorString()));
    buffer_.clear();
    pos_ = 0;
    lineNumber_ = 0;
    while (buffer_.size() < 3 && Fill()) {
    }
    if (buffer_.startsWith("\xFF\xFE") || buffer_.startsWith("\xFE\xFF"))
        throw EImportError(
            QStringLiteral("The text file '%1' is in UTF-16. Save it as UTF-8 and import it again.").arg(fileName_));
    if (buffer_.startsWith("\xEF\xBB\xBF")) pos_ = 3;
}

bool TTextLineReader::AtEnd() {
    return pos_ >= buffer_.size() && !Fill();
}

QString TTextLineReader::ReadLine() {
    if (AtEnd()) return QString();
    qsizetype end;
    // How far past the line's start the search has come: a long line is searched
    // once, not again from its start after every read.
    qsizetype searched = 0;
    for (;;) {
        const char* begin = buffer_.constData() + pos_;
        const char* stop = buffer_.constData() + buffer_.size();
        const char* p = begin + searched;
        while (p != stop && *p != '\n' && *p != '\r') ++p;
        // A CR as the last byte read may be the first half of CR LF.
        if (p != stop && !(*p == '\r' && p + 1 == stop)) {
            end = p - buffer_.constData();
            break;
        }
        searched = p - begin;
        if (!Fill()) {  // the end of the file (Fill has moved the line to the buffer's start)
            end = buffer_.size();
            if (end > pos_ && buffer_[end - 1] == '\r') --end;
            break;
        }
    }
    ++lineNumber_;
    const QByteArrayView bytes(buffer_.constData() + pos_, end - pos_);
    decoder_.resetState();
    QString line = decoder_.decode(bytes);
    if (decoder_.hasError())
        throw EImportError(
            QStringLiteral("Line %1 of the text file '%2' is not valid UTF-8.").arg(lineNumber_).arg(fileName_));
    pos_ = end;
    if (pos_ < buffer_.size()) {
        const char c = buffer_[pos_++];
        if (c == '\r' && pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
    }
    return line;
}

// ---------------------------------------------------------------- the reader

TImportTextFile::TImportTextFile(const QString& FileName) : TBaseImport(FileName), InFile(FileName) {
    if (!InFile.open(QIODevice::ReadOnly))
        throw EImportError(QStringLiteral("Problem Opening Text File '%1'.\r\r%2").arg(FileName, InFile.errorString()));
    lines_ = std::make_unique<TTextLineReader>(InFile, FileName);
    lines_->Rewind();  // refuses a UTF-16 file at once
}

TImportTextFile::~TImportTextFile() = default;

void TImportTextFile::LoadArrayFromText(const QString& Text, TLangOrExpArray& Array) {
    QStringList values;
    QelStrToList(Text, values, QLatin1Char('\t'));
    Array.Assign(values);
}

void TImportTextFile::ReadTextIn() {
    InText = lines_->ReadLine();
}

bool TImportTextFile::SeekNextGlossary() {
    while (InText != kMarker) {
        if (lines_->AtEnd()) return false;
        ReadTextIn();
    }
    ReadTextIn();
    CurGlosName = InText;
    InText.clear();
    return true;
}

void TImportTextFile::BeforeImport() {
    lines_->Rewind();
    CurGlosName.clear();
    InText.clear();
    haveGlossary_ = SeekNextGlossary();
}

void TImportTextFile::NextGlossary() {
    haveGlossary_ = SeekNextGlossary();
}

bool TImportTextFile::GetEofExpressions() {
    return InText == kMarker || lines_->AtEnd();
}

void TImportTextFile::LoadLanguages() {
    ReadTextIn();
    LoadArrayFromText(InText, Languages);
}

bool TImportTextFile::LoadExpressions() {
    ReadTextIn();
    if (InText == kMarker) return false;
    LoadArrayFromText(InText, Expressions);
    return true;
}

void TImportTextFile::LoadAllGlosNames(QStringList& List) {
    List.clear();
    lines_->Rewind();
    while (!lines_->AtEnd())
        if (lines_->ReadLine() == kMarker) List << lines_->ReadLine();
}
