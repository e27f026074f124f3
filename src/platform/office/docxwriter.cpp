/*
 * Builds a DOCX package that holds one table. The document body is streamed as WordprocessingML
 * into a temporary file, through a string buffer that is written out once it passes kFlushAt. The
 * other parts (content types, relationships, styles, page header and properties) are built in
 * memory only when the writer finishes. The constructor opens the temporary file and starts the
 * body. addHeaderRow must come once, before any addRow, and finishAsNew closes the table and the
 * section, then hands every part to a ZipWriter. Any failure throws OfficeError, archive errors
 * included.
 */
#include "platform/office/docxwriter.h"

#include <QDir>
#include <QTemporaryFile>
#include <cmath>

#include "platform/archive/zipwriter.h"

namespace office {

namespace {

// 1 MiB. row() writes the buffer out once it holds at least this much, so memory stays near this
// size however long the table is.
constexpr qsizetype kFlushAt = 1 << 20;

// The page (A4) and its side margins, in twentieths of a point.
constexpr int kPageWidth = 11906;
// 1134 twips is 20 mm and the page width 11906 is 210 mm, which leaves a text width of 11906 − 2 ×
// 1134 = 9638.
constexpr int kSideMargin = 1134;

// Twentieths of a point in a millimetre.
int twips(double mm) {
    // For example, 50 mm gives 50 × 1440 / 25.4 = 2834.6, rounded to 2835.
    return int(std::lround(mm * 1440.0 / 25.4));
}

// Appends `text` as XML character data: markup characters escaped, characters
// that XML cannot hold (C0 controls, U+FFFE, U+FFFF) as blanks. Tabs and line
// breaks are kept as they are; runText() turns them into their elements.
void appendEscaped(std::string& out, std::string_view text) {
    // `plain` is where the bytes not yet copied begin. take() copies text[plain, i) followed by
    // the replacement, and the caller then moves `plain` past the replaced byte.
    size_t plain = 0;
    const auto take = [&](size_t i, const char* with) {
        out.append(text.data() + plain, i - plain);
        out.append(with);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '&':
                take(i, "&amp;");
                break;
            case '<':
                take(i, "&lt;");
                break;
            case '>':
                take(i, "&gt;");
                break;
            case '"':
                take(i, "&quot;");
                break;
            // EF BF BE and EF BF BF are the UTF-8 forms of U+FFFE and U+FFFF; the mask 0xFE
            // matches both third bytes. All three bytes become one blank. The continue skips the
            // shared `plain = i + 1`, because `plain` was set past the whole sequence here. Any
            // other 0xEF sequence is copied unchanged.
            case 0xEF:
                if (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                    (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
                    take(i, " ");
                    i += 2;
                    plain = i + 1;
                }
                continue;
            default:
                // Every byte of a multi-byte UTF-8 character is 0x80 or above, so such characters
                // pass through untouched. Only C0 controls other than tab, LF and CR become
                // blanks.
                if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') continue;
                take(i, " ");
                break;
        }
        plain = i + 1;
    }
    out.append(text.data() + plain, text.size() - plain);
}

// A run of `text`, in the character style `style` (none when empty): tabs become
// tab elements and each line break (LF, CR or CRLF) a break element.
void runText(std::string& out, std::string_view text, std::string_view style = {}) {
    out += "<w:r>";
    if (!style.empty()) {
        out += "<w:rPr><w:rStyle w:val=\"";
        out += style;
        out += "\"/></w:rPr>";
    }
    size_t from = 0;
    // The loop runs one step past the end so that the last stretch of text is written. At that
    // step c is '\0', which adds no element.
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const char c = end ? '\0' : text[i];
        if (!end && c != '\t' && c != '\n' && c != '\r') continue;
        if (i > from) {
            out += "<w:t xml:space=\"preserve\">";
            appendEscaped(out, text.substr(from, i - from));
            out += "</w:t>";
        }
        if (c == '\t') out += "<w:tab/>";
        if (c == '\n' || c == '\r') {
            out += "<w:br/>";
            // CRLF makes one break, not two. For example, "a\r\nb" gives a text "a", one break and
            // a text "b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
        // This comes after the CRLF skip, so the next stretch starts after the LF.
        from = i + 1;
    }
    out += "</w:r>";
}

// Used for the title in the core properties, where no run elements may appear.
std::string escaped(const QString& text) {
    std::string out;
    appendEscaped(out, text.toUtf8().toStdString());
    return out;
}

const char* const kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const kNsW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* const kNsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

QByteArray contentTypes() {
    return QByteArray(kXmlDecl) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/word/document.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
           "<Override PartName=\"/word/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
           "<Override PartName=\"/word/header1.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
           "<Override PartName=\"/docProps/core.xml\" "
           "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
           "<Override PartName=\"/docProps/app.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
           "</Types>";
}

QByteArray packageRels() {
    return QByteArray(kXmlDecl) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
           "Target=\"word/document.xml\"/>"
           "<Relationship Id=\"rId2\" "
           "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
           "Target=\"docProps/core.xml\"/>"
           "<Relationship Id=\"rId3\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
           "Target=\"docProps/app.xml\"/>"
           "</Relationships>";
}

QByteArray documentRels() {
    return QByteArray(kXmlDecl) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
           "Target=\"styles.xml\"/>"
           "<Relationship Id=\"rId2\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
           "Target=\"header1.xml\"/>"
           "</Relationships>";
}

QByteArray styles() {
    return QByteArray(kXmlDecl) + "<w:styles xmlns:w=\"" + kNsW +
           "\">"
           "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
           "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
           "<w:name w:val=\"Default Paragraph Font\"/></w:style>"
           "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
           "<w:tblPr><w:tblCellMar><w:left w:w=\"108\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
           "</w:tblCellMar></w:tblPr></w:style>"
           "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"TextBodyCentered\">"
           "<w:name w:val=\"Text Body Centered\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
           "</w:style>"
           "<w:style w:type=\"character\" w:customStyle=\"1\" w:styleId=\"Bold\"><w:name w:val=\"Bold\"/>"
           "<w:rPr><w:b/><w:bCs/></w:rPr></w:style>"
           "</w:styles>";
}

// A field whose result shows `shown` until the word processor updates it.
void field(std::string& out, std::string_view instruction, std::string_view shown) {
    // The instruction is padded with blanks on both sides. The shown result is in the "Bold"
    // character style, like the rest of the header.
    out += "<w:fldSimple w:instr=\" ";
    out += instruction;
    out += " \">";
    runText(out, shown, "Bold");
    out += "</w:fldSimple>";
}

QByteArray header(const QString& title, const QDateTime& created) {
    std::string out = std::string(kXmlDecl) + "<w:hdr xmlns:w=\"" + kNsW + "\" xmlns:r=\"" + kNsR + "\">";
    // The title at the left margin, the page count in the middle and the date at the right margin: a centre tab
    // stop and a right one, on a line that runs from the left (a centred line would move the stops with its text).
    const int textWidth = kPageWidth - 2 * kSideMargin;
    // The stops fall at 4819 (the middle) and 9638 (the right margin). The explicit left
    // justification overrides the centring of "Text Body Centered".
    out += "<w:p><w:pPr><w:pStyle w:val=\"TextBodyCentered\"/><w:tabs><w:tab w:val=\"center\" w:pos=\"" +
           std::to_string(textWidth / 2) + "\"/><w:tab w:val=\"right\" w:pos=\"" + std::to_string(textWidth) +
           "\"/></w:tabs><w:jc w:val=\"left\"/></w:pPr>";
    runText(out, title.toUtf8().toStdString(), "Bold");
    out += "<w:r><w:tab/></w:r>";
    runText(out, "Page ", "Bold");
    // Both counts show "1" until the word processor updates the fields.
    field(out, "PAGE", "1");
    runText(out, " of ", "Bold");
    field(out, "NUMPAGES", "1");
    out += "<w:r><w:tab/></w:r>";
    // The header shows the creation date in local time, while the core properties below hold the
    // instant in UTC.
    field(out, "CREATEDATE", created.toLocalTime().date().toString(Qt::ISODate).toStdString());
    out += "</w:p></w:hdr>";
    return QByteArray::fromStdString(out);
}

QByteArray coreProperties(const QString& title, const QDateTime& created) {
    // The same instant is written as both the created and the modified time.
    const std::string when = created.toUTC().toString(Qt::ISODate).toStdString();
    return QByteArray::fromStdString(
        std::string(kXmlDecl) +
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<dc:title>" +
        escaped(title) + "</dc:title><dcterms:created xsi:type=\"dcterms:W3CDTF\">" + when +
        "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + when +
        "</dcterms:modified></cp:coreProperties>");
}

QByteArray appProperties() {
    return QByteArray(kXmlDecl) +
           "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
           "<Application>glossavan</Application></Properties>";
}

}  // namespace

DocxWriter::DocxWriter(const QString& title, const QDateTime& created, const QString& tempFolder)
    : title_(title), created_(created) {
    // QTemporaryFile replaces the XXXXXX with a unique part of the name.
    body_ = std::make_unique<QTemporaryFile>(QDir(tempFolder).filePath(QStringLiteral("document-XXXXXX.xml")));
    // fail() throws, so no writer exists without an open body file.
    if (!body_->open()) fail(body_->errorString());
    out_.reserve(size_t(kFlushAt) + 4096);
    // The body begins with an empty paragraph, so the table does not start the document.
    out_ = std::string(kXmlDecl) + "<w:document xmlns:w=\"" + kNsW + "\" xmlns:r=\"" + kNsR + "\"><w:body><w:p/>";
}

DocxWriter::~DocxWriter() = default;

void DocxWriter::fail(const QString& why) const {
    throw OfficeError(QStringLiteral("The document '") + title_ + QStringLiteral("' cannot be written: ") + why);
}

void DocxWriter::flush(bool all) {
    // Only flush(true) writes a buffer smaller than kFlushAt.
    if (!all && qsizetype(out_.size()) < kFlushAt) return;
    // A short write counts as a failure. The buffer is cleared only after a complete write.
    if (body_->write(out_.data(), qint64(out_.size())) != qint64(out_.size())) fail(body_->errorString());
    out_.clear();
}

void DocxWriter::addHeaderRow(const std::vector<std::string_view>& cells) {
    // columns_ is -1 until this call, so a second header row, or one after finishing, is refused.
    if (columns_ >= 0 || done_) fail(QStringLiteral("the table has its header row already"));
    columns_ = int(cells.size());
    const std::string width = std::to_string(twips(kColumnWidthMm));
    // A width of 5000 in "pct" units, which are fiftieths of a percent, is the full text width.
    // Each border is sized 4, in eighths of a point.
    out_ += "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblBorders>";
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        out_ += "<w:";
        out_ += side;
        out_ += " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
    }
    out_ += "</w:tblBorders><w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>";
    // Each grid column is kColumnWidthMm wide, which is 2835 twips.
    for (int c = 0; c < columns_; ++c) out_ += "<w:gridCol w:w=\"" + width + "\"/>";
    out_ += "</w:tblGrid>";
    row(cells, true);
}

void DocxWriter::addRow(const std::vector<std::string_view>& cells) {
    if (columns_ < 0 || done_) fail(QStringLiteral("a row comes before the header row"));
    if (int(cells.size()) != columns_) fail(QStringLiteral("a row does not have a cell for each column"));
    row(cells, false);
}

void DocxWriter::row(const std::vector<std::string_view>& cells, bool header) {
    // tblHeader makes the row repeat at the top of every page the table spans.
    out_ += header ? "<w:tr><w:trPr><w:tblHeader/></w:trPr>" : "<w:tr>";
    for (std::string_view cell : cells) {
        out_ += header ? "<w:tc><w:tcPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"C0C0C0\"/></w:tcPr><w:p>"
                       : "<w:tc><w:p>";
        runText(out_, cell);
        out_ += "</w:p></w:tc>";
    }
    out_ += "</w:tr>";
    // The buffer is checked after every row, so it never grows past kFlushAt by more than one row.
    flush(false);
}

QString DocxWriter::finishAsNew(const QString& folder, const std::function<QString(int attempt)>& name,
                                const std::function<void()>& waiting) {
    if (done_) fail(QStringLiteral("it is already complete"));
    // done_ is set before anything can throw, so a second call fails even when this one threw.
    done_ = true;
    // Without a header row no table was opened, so there is no table to close.
    if (columns_ >= 0) out_ += "</w:tbl>";
    // The height 16838 is 297 mm (A4). rId2 is header1.xml in documentRels(). The top margin of
    // 1417 is 25 mm and the bottom margin of 1134 is 20 mm.
    out_ += "<w:p/><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/><w:pgSz w:w=\"" +
            std::to_string(kPageWidth) + "\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"" +
            std::to_string(kSideMargin) + "\" w:bottom=\"1134\" w:left=\"" + std::to_string(kSideMargin) +
            "\" w:header=\"709\" w:footer=\"709\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    flush(true);
    // Qt's own buffer is written to the system before the archive reads the file through its
    // handle.
    if (!body_->flush()) fail(body_->errorString());
    try {
        archive::ZipWriter zip(QDir(folder).filePath(name(0)));
        zip.whileWriting(waiting);
        zip.addBytes(QStringLiteral("[Content_Types].xml"), contentTypes());
        zip.addBytes(QStringLiteral("_rels/.rels"), packageRels());
        // The body is read through its open handle rather than by its path.
        zip.addFile(QStringLiteral("word/document.xml"), body_->handle());  // the body keeps no name
        zip.addBytes(QStringLiteral("word/_rels/document.xml.rels"), documentRels());
        zip.addBytes(QStringLiteral("word/styles.xml"), styles());
        zip.addBytes(QStringLiteral("word/header1.xml"), header(title_, created_));
        zip.addBytes(QStringLiteral("docProps/core.xml"), coreProperties(title_, created_));
        zip.addBytes(QStringLiteral("docProps/app.xml"), appProperties());
        const QString path = zip.finishAsNew(name);
        // Deleting the temporary file is left until the archive is complete. On an exception, the
        // destructor removes it instead.
        body_.reset();
        return path;
    } catch (const archive::ArchiveError& e) {
        throw OfficeError(e.message());
    }
}

}  // namespace office
