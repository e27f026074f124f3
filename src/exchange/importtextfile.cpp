#include "exchange/importtextfile.h"

#include <unistd.h>

#include <algorithm>

#include "platform/os/regularfile.h"

namespace {

// What to do with a text in another encoding.
const QString kSaveAsUtf8 =
    QStringLiteral("\r\rSave it as UTF-8 (in a text editor: Save As, encoding UTF-8) and import it again.");

QString problemOpening(const QString& fileName, const QString& reason) {
    return QStringLiteral("Problem Opening Text File '%1'.\r\r%2").arg(fileName, reason);
}

// The encoding of a text that starts with `head`, when it is one of the wide
// encodings the reader refuses: by its byte-order mark, or, without one, by
// zero bytes in the places that text in UTF-16 or UTF-32 has them (the upper
// bytes of Latin characters). Empty for anything else.
QString wideEncoding(QByteArrayView head) {
    if (head.startsWith(QByteArrayView("\xFF\xFE\0\0", 4))) return QStringLiteral("UTF-32 (little-endian)");
    if (head.startsWith(QByteArrayView("\0\0\xFE\xFF", 4))) return QStringLiteral("UTF-32 (big-endian)");
    if (head.startsWith("\xFF\xFE")) return QStringLiteral("UTF-16 (little-endian)");
    if (head.startsWith("\xFE\xFF")) return QStringLiteral("UTF-16 (big-endian)");
    const qsizetype n = std::min<qsizetype>(head.size(), 4096) & ~qsizetype(3);
    if (n < 4) return QString();
    int zeros[4] = {};
    for (qsizetype i = 0; i < n; ++i)
        if (head[i] == 0) ++zeros[i % 4];
    const int units = int(n / 4);
    const auto most = [units](int z) { return z * 4 >= units * 3; };
    const auto few = [units](int z) { return z * 8 <= units; };
    const QString noMark = QStringLiteral(" without a byte-order mark");
    if (few(zeros[0]) && most(zeros[1]) && most(zeros[2]) && most(zeros[3]))
        return QStringLiteral("UTF-32 (little-endian)") + noMark;
    if (most(zeros[0]) && most(zeros[1]) && most(zeros[2]) && few(zeros[3]))
        return QStringLiteral("UTF-32 (big-endian)") + noMark;
    if (few(zeros[0]) && few(zeros[2]) && most(zeros[1]) && most(zeros[3]))
        return QStringLiteral("UTF-16 (little-endian)") + noMark;
    if (most(zeros[0]) && most(zeros[2]) && few(zeros[1]) && few(zeros[3]))
        return QStringLiteral("UTF-16 (big-endian)") + noMark;
    return QString();
}

}  // namespace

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
    while (buffer_.size() < 4096 && Fill()) {
    }
    const QString wide = wideEncoding(buffer_);
    if (!wide.isEmpty())
        throw EImportError(
            QStringLiteral("The text file '%1' is in %2, which cannot be imported.").arg(fileName_, wide) +
            kSaveAsUtf8);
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
        if (p - begin > kMaxLineBytes)
            throw EImportError(
                QStringLiteral("Line %1 of the text file '%2' is longer than %3 MB, which cannot be imported.")
                    .arg(lineNumber_ + 1)
                    .arg(fileName_)
                    .arg(kMaxLineBytes >> 20));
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
    // Control characters (a NUL among them) are blanks, as no text of a glossary holds them; the tab separates values.
    char* const first = buffer_.data() + pos_;
    std::replace_if(
        first, first + (end - pos_), [](char c) { return uchar(c) < 0x20 && c != '\t'; }, ' ');
    const QByteArrayView bytes(buffer_.constData() + pos_, end - pos_);
    decoder_.resetState();
    QString line = decoder_.decode(bytes);
    if (decoder_.hasError())
        throw EImportError(
            QStringLiteral("Line %1 of the text file '%2' is not valid UTF-8.").arg(lineNumber_).arg(fileName_) +
            kSaveAsUtf8);
    pos_ = end;
    if (pos_ < buffer_.size()) {
        const char c = buffer_[pos_++];
        if (c == '\r' && pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
    }
    return line;
}

// ---------------------------------------------------------------- the reader

TImportTextFile::TImportTextFile(const QString& FileName) : TBaseImport(FileName) {
    // A named pipe, a device or a folder is refused without waiting on it.
    QString problem;
    const int fd = os::openRegularFile(FileName, problem);
    if (fd < 0) throw EImportError(problemOpening(FileName, problem));
    if (!InFile.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EImportError(problemOpening(FileName, InFile.errorString()));
    }
    lines_ = std::make_unique<TTextLineReader>(InFile, FileName);
    lines_->Rewind();  // refuses a file in UTF-16 or UTF-32 at once
}

TImportTextFile::~TImportTextFile() = default;

void TImportTextFile::LoadArrayFromText(const QString& Text, TLangOrExpArray& Array) {
    // As QelStrToList cuts the line at its tabs: each piece before a tab is a value, and so is the last
    // piece when the line is not blank (nothing but blanks and control characters).
    Array.Clear();
    const QStringView line(Text);
    qsizetype from = 0;
    for (int k = 1; k <= kLanguageSlots; ++k) {
        const qsizetype at = line.indexOf(QLatin1Char('\t'), from);
        if (at < 0) {
            const QStringView last = line.mid(from);
            if (!last.isEmpty() && !std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() <= 32; }))
                Array[k] = last.toString();
            return;
        }
        Array[k] = line.mid(from, at - from).toString();
        from = at + 1;
    }
}

void TImportTextFile::ReadTextIn() {
    InText = lines_->ReadLine();
}

QString TImportTextFile::Place() const {
    return QStringLiteral("on line %1 of the text file '%2'").arg(lines_->LineNumber()).arg(FileName);
}

bool TImportTextFile::SeekNextGlossary() {
    if (haveGlossary_ && !languagesRead_) ReadLanguageLine();  // of a glossary not imported
    // The lines after the language line are expressions up to the next marker (the line read last may be it).
    while (InText != kMarker) {
        if (lines_->AtEnd()) return false;
        ReadTextIn();
    }
    if (lines_->AtEnd()) return false;  // a marker on the last line begins no glossary
    ReadTextIn();
    CurGlosName = InText;
    InText.clear();  // a name line is never a marker
    languagesRead_ = false;
    return true;
}

QString TImportTextFile::ReadLanguageLine() {
    ReadTextIn();
    const QString line = InText;
    InText.clear();  // a language line is never a marker
    languagesRead_ = true;
    return line;
}

void TImportTextFile::BeforeImport() {
    lines_->Rewind();
    CurGlosName.clear();
    InText.clear();
    haveGlossary_ = false;
    haveGlossary_ = SeekNextGlossary();
}

void TImportTextFile::NextGlossary() {
    haveGlossary_ = SeekNextGlossary();
}

bool TImportTextFile::GetEofExpressions() {
    return InText == kMarker || lines_->AtEnd();
}

void TImportTextFile::LoadLanguages() {
    LoadArrayFromText(ReadLanguageLine(), Languages);
}

bool TImportTextFile::LoadExpressions() {
    ReadTextIn();
    if (InText == kMarker) return false;
    LoadArrayFromText(InText, Expressions);
    return true;
}

void TImportTextFile::LoadAllGlosNames(QStringList& List) {
    // The file walked as an import walks it, skipping every glossary.
    List.clear();
    for (BeforeImport(); !GetEofGlossaries(); NextGlossary()) List << CurGlosName;
    if (List.isEmpty())
        throw EImportError(QStringLiteral("The text file '%1' holds no glossary.\r\rEach glossary in a text file "
                                          "begins with a line that reads exactly \"%2\", followed by a line with "
                                          "the glossary's name, a line with its languages separated by tabs, and one "
                                          "line per expression with its texts separated by tabs.")
                               .arg(FileName, kMarker));
}
