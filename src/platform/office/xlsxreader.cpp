/*
 * Reads XLSX workbooks from a zip archive. The constructor follows the package relationships to
 * the workbook part, finds its shared-strings and styles parts, and lists the worksheets' names
 * with their parts. openSheet loads shared strings and cell styles once, on first use, and returns
 * a ZipSheetReader that streams one worksheet's rows through XlsxSheetParser. Shared strings live
 * in a SharedStrings pool of growing blocks under a byte limit, and styles reduce to a NumberKind
 * per style index so that serial numbers show as dates or times. firstCell lists every sheet's
 * first cell lazily: each distinct part is read for one row, and the shared strings only up to the
 * highest index needed.
 */
#include "platform/office/xlsxreader.h"

#include <unistd.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QXmlStreamReader>
#include <cstring>
#include <map>

namespace office {

namespace {

// Stops at a DTD (entity declarations are never needed by a workbook and are
// the way to blow up a parser), and turns a parse error into WorkbookError.
bool advance(QXmlStreamReader& xml, const QString& part) {
    // A DTD token throws at once, so no part that declares a document type is read any further.
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::DTD)
        throw WorkbookError(QStringLiteral("The part \"%1\" holds a document type declaration.").arg(part));
    if (token == QXmlStreamReader::Invalid) {
        throw WorkbookError(QStringLiteral("The part \"%1\" is not well-formed XML (line %2): %3")
                                .arg(part)
                                .arg(xml.lineNumber())
                                .arg(xml.errorString()));
    }
    // Callers loop while this is true; every token except the document's end continues.
    return token != QXmlStreamReader::EndDocument;
}

// Characters the XML cannot hold are written as _xHHHH_.
void decodeEscapes(QString& text) {
    if (!text.contains(QLatin1String("_x"))) return;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    text = out;
}

// Characters the XML cannot hold, written as _xHHHH_, in a UTF-8 text.
void decodeEscapes(std::string& text) {
    if (text.find("_x") == std::string::npos) return;
    // The UTF-8 form is decoded by way of QString and converted back.
    QString t = QString::fromUtf8(text.data(), qsizetype(text.size()));
    decodeEscapes(t);
    const QByteArray utf8 = t.toUtf8();
    text.assign(utf8.constData(), size_t(utf8.size()));
}

// The text of a string item (<si> or <is>) into `text`: its own <t>, or the <t>
// of each of its runs; phonetic runs (<rPh>) are not part of the text. Reads to
// the end of the item.
void readStringItem(XmlScanner& xml, std::string& text) {
    text.clear();
    // depth is 1 for the item itself, rises for each start tag other than <t> and <rPh> (those are
    // read or skipped whole) and falls for any other token XmlScanner returns, so the loop ends at
    // the item's end.
    int depth = 1;
    while (depth > 0) {
        if (xml.next() == XmlScanner::StartElement) {
            if (xml.name() == "t")
                xml.readText(text, true);
            else if (xml.name() == "rPh")
                xml.skipElement();
            else
                ++depth;
        } else {
            --depth;
        }
    }
    decodeEscapes(text);
}

// "BC12" -> 54 (from 0); -1 when the reference has no column letters or too many.
int columnOfReference(std::string_view ref) {
    // "BC12": B gives 2, then C gives 2 * 26 + 3 = 55, '1' stops the loop, and the result is 54.
    // "12" gives -1, and "AAAA1" gives -1 at its fourth letter.
    int col = 0, letters = 0;
    for (char u : ref) {
        if (u >= 'A' && u <= 'Z') {
            col = col * 26 + (u - 'A' + 1);
        } else if (u >= 'a' && u <= 'z') {
            col = col * 26 + (u - 'a' + 1);
        } else {
            break;
        }
        if (++letters > 3) return -1;
    }
    return letters == 0 ? -1 : col - 1;
}

struct Relationship {
    QString type, target;
};

// Relationships of a part, by id; targets resolved against `baseFolder`.
std::map<QString, Relationship> readRelationships(const archive::ZipReader& zip, const QString& part,
                                                  const QString& baseFolder) {
    std::map<QString, Relationship> out;
    // A part without a relationships file has none; this is not an error.
    if (!zip.find(part)) return out;
    const QByteArray bytes = zip.read(part);
    QXmlStreamReader xml(bytes);
    while (advance(xml, part)) {
        if (!xml.isStartElement() || xml.name() != u"Relationship") continue;
        const QXmlStreamAttributes a = xml.attributes();
        // External targets are not entries of the archive, so they are left out.
        if (a.value(QLatin1String("TargetMode")) == u"External") continue;
        QString target = a.value(QLatin1String("Target")).toString();
        // With baseFolder "xl/", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml" and
        // "../x.xml" becomes "x.xml"; a leading slash is relative to the archive's root. A later
        // duplicate Id replaces an earlier one.
        target = target.startsWith(u'/') ? target.mid(1) : QDir::cleanPath(baseFolder + target);
        out[a.value(QLatin1String("Id")).toString()] = {a.value(QLatin1String("Type")).toString(), target};
    }
    return out;
}

// A whole number written in plain digits, as most numbers in a sheet's markup are.
std::optional<qint64> plainNumber(std::string_view text) {
    // Eighteen digits always fit a qint64, so n * 10 cannot overflow. Signs, spaces and the empty
    // text fall through to nullopt.
    if (text.empty() || text.size() > 18) return std::nullopt;
    qint64 n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// A number as the text of an attribute or of a <v>: plain digits, or whatever Qt reads as one.
std::optional<qint64> wholeNumber(std::string_view text) {
    if (const auto n = plainNumber(text)) return n;
    bool ok = false;
    // The fallback accepts what QString::toLongLong does after trimming, such as a sign or
    // surrounding spaces; out-of-range text fails.
    const qint64 n = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// A cell that holds its date as ISO text ("2024-02-29T13:45:30"), in the form a
// date's serial number gives under a format of `kind` (without one: a date and
// time, or a date at midnight).
QString isoDateText(const QString& text, NumberKind kind) {
    // A time alone, such as "13:45:30", is shown as a fraction of a day in Time form, whatever
    // `kind` is.
    if (const QTime time = QTime::fromString(text, Qt::ISODateWithMs); time.isValid())
        return SerialDateText(time.msecsSinceStartOfDay() / 86400000.0, NumberKind::Time, false);
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A plain date such as "2024-02-29" is used at midnight, and only when the date-time parse
    // failed.
    if (const QDate day = QDate::fromString(text, Qt::ISODate); !when.isValid() && day.isValid())
        when = QDateTime(day, QTime(0, 0));
    if (!when.isValid()) return text;
    const QDate day = when.date();  // as written, whatever zone it names
    // Days before 1900-03-01 count from 1899-12-31 and later days from 1899-12-30, as the 1900
    // date system's serials do: 1900-01-01 gives 1, and 2024-02-29 gives 45351.
    const QDate epoch(1899, 12, day < QDate(1900, 3, 1) ? 31 : 30);
    const double serial = double(epoch.daysTo(day)) + when.time().msecsSinceStartOfDay() / 86400000.0;
    // Without a date format, midnight shows as a date and any other time as a date and time. The
    // serial is always in the 1900 system, so false is passed for 1904.
    if (kind == NumberKind::Number) kind = when.time() == QTime(0, 0) ? NumberKind::Date : NumberKind::DateTime;
    return SerialDateText(serial, kind, false);
}

}  // namespace

// ---------------------------------------------------------------- shared strings

qint64 SharedStrings::DefaultLimit() {
    // A quarter of physical memory, capped at 1,000,000,000 bytes: 2,000,000,000 bytes of RAM
    // gives 500,000,000. If sysconf fails, the cap itself is used.
    const qint64 oneGb = 1000LL * 1000 * 1000;
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return oneGb;
    return std::min(oneGb, qint64(pages) * pageSize / 4);
}

QString SharedStrings::LimitText(qint64 limit) {
    // Decimal units, truncated: 1,500,000 gives "1 MB".
    if (limit >= 1000 * 1000) return QStringLiteral("%1 MB").arg(limit / (1000 * 1000));
    if (limit >= 1000) return QStringLiteral("%1 KB").arg(limit / 1000);
    return QStringLiteral("%1 bytes").arg(limit);
}

void SharedStrings::add(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    addUtf8(std::string_view(utf8.constData(), size_t(utf8.size())));
}

void SharedStrings::addUtf8(std::string_view utf8) {
    // Each text counts its bytes plus the 8 of its starts_ entry, and is counted before it is
    // stored.
    held_ += qint64(utf8.size() + sizeof(quint64));
    if (held_ > limit_)
        throw WorkbookError(QStringLiteral("The workbook's shared strings take more than %1, more than this program "
                                           "reads from a workbook.")
                                .arg(LimitText(limit_)));
    if (blocks_.empty() || capacity_.back() - used_.back() < utf8.size()) {
        // Blocks double from 64 KB to 64 MB; a text longer than that has a block of its own size.
        const size_t size = std::max(
            utf8.size(), blocks_.empty() ? size_t(64) << 10 : std::min(capacity_.back() * 2, size_t(64) << 20));
        // The bytes are left uninitialized; only the first used_ bytes of a block are ever read.
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        used_.push_back(0);
        capacity_.push_back(size);
    }
    std::memcpy(blocks_.back().get() + used_.back(), utf8.data(), utf8.size());
    // Packs the block's index above kOffsetBits and the text's offset within the block below them.
    starts_.push_back(quint64(blocks_.size() - 1) << kOffsetBits | used_.back());
    used_.back() += utf8.size();
}

std::string_view SharedStrings::utf8(qint64 index) const {
    // An index out of range gives an empty view. With "ab" then "cde" in block 0 (starts 0 and 2),
    // index 0 ends at 2 and index 1 ends at used_ = 5.
    if (index < 0 || index >= size()) return {};
    const quint64 start = starts_[size_t(index)];
    const size_t block = size_t(start >> kOffsetBits), offset = size_t(start & ((quint64(1) << kOffsetBits) - 1));
    // A text ends where the next one in its block begins, or where the block's texts end.
    const size_t end = size_t(index) + 1 < starts_.size() && (starts_[size_t(index) + 1] >> kOffsetBits) == block
                           ? size_t(starts_[size_t(index) + 1] & ((quint64(1) << kOffsetBits) - 1))
                           : used_[block];
    return std::string_view(blocks_[block].get() + offset, end - offset);
}

QString SharedStrings::at(qint64 index) const {
    const std::string_view text = utf8(index);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void ScanSharedStrings(QIODevice& device, const QString& part,
                       const std::function<bool(qint64 index, std::string_view utf8)>& take) {
    XmlScanner xml(&device, part);
    std::string text;
    qint64 index = 0;
    for (XmlScanner::Token t; (t = xml.next()) != XmlScanner::EndDocument;) {
        // <si> items are numbered from 0 in document order, which is the index that cells of type
        // "s" carry.
        if (t == XmlScanner::StartElement && xml.name() == "si") {
            readStringItem(xml, text);
            // When `take` returns false the rest of the part is not read.
            if (!take(index++, text)) return;
        }
    }
}

SharedStrings ReadSharedStrings(QIODevice& device, const QString& part, qint64 limit) {
    SharedStrings strings(limit);
    ScanSharedStrings(device, part, [&](qint64, std::string_view text) {
        strings.addUtf8(text);
        return true;
    });
    return strings;
}

// ---------------------------------------------------------------- sheets

NumberKind CellStyles::kind(std::string_view styleIndex) const {
    // The style index must be plain digits within `kinds`; otherwise the cell is a plain number.
    const auto index = plainNumber(styleIndex);
    return index && *index < qint64(kinds.size()) ? kinds[size_t(*index)] : NumberKind::Number;
}

CellStyles ReadCellStyles(const QByteArray& bytes, const QString& part) {
    CellStyles styles;
    // Only custom formats appear here; a built-in numFmtId reaches KindOfNumberFormat with an
    // empty code. A missing numFmtId reads as 0.
    std::map<int, QString> codes;  // the workbook's own number formats
    QXmlStreamReader xml(bytes);
    bool inCellFormats = false;
    while (advance(xml, part)) {
        // inCellFormats keeps out <xf> elements outside <cellXfs>, such as those of cellStyleXfs,
        // so that a cell's "s" attribute indexes `kinds` in order.
        if (xml.isEndElement() && xml.name() == u"cellXfs") inCellFormats = false;
        if (!xml.isStartElement()) continue;
        const QXmlStreamAttributes a = xml.attributes();
        const int id = a.value(QLatin1String("numFmtId")).toInt();
        if (xml.name() == u"numFmt") {
            codes[id] = a.value(QLatin1String("formatCode")).toString();
        } else if (xml.name() == u"cellXfs") {
            inCellFormats = true;
        } else if (inCellFormats && xml.name() == u"xf") {
            const auto code = codes.find(id);
            const QByteArray utf8 = code == codes.end() ? QByteArray() : code->second.toUtf8();
            styles.kinds.push_back(KindOfNumberFormat(id, std::string_view(utf8.constData(), size_t(utf8.size()))));
        }
    }
    return styles;
}

XlsxSheetParser::XlsxSheetParser(QIODevice* device, const SharedStrings* strings, const QString& part,
                                 const CellStyles* styles)
    : xml_(device, part), strings_(strings), styles_(styles), part_(part) {}

// The cell just read (its type in type_, its <v> in value_, its <is> in inline_) into the row.
void XlsxSheetParser::setCell(SheetRow& row, size_t column) {
    const std::string_view type = type_;
    if (type == "inlineStr") {
        row.set(column, std::string_view(inline_));
    } else if (type == "s") {
        const auto index = wholeNumber(value_);
        // With a pool the text is looked up now, and an index out of range gives an empty cell.
        row.set(column, index && strings_ ? strings_->utf8(*index) : std::string_view());
        // Without a pool the cell stays empty and its index goes to shared_ (-1 for columns
        // without one), from which sharedIndex answers.
        if (index && !strings_) {
            if (shared_.size() <= column) shared_.resize(column + 1, -1);
            shared_[column] = *index;
        }
    } else if (type == "b") {
        // "1" is TRUE, "0" is FALSE, and any other value is TRUE only if it trims to "1".
        const bool yes =
            value_ == "1" ||
            (value_ != "0" && QString::fromUtf8(value_.data(), qsizetype(value_.size())).trimmed() == u"1");
        row.set(column, std::string_view(yes ? "TRUE" : "FALSE"));
    } else if (type.empty() || type == "n") {
        const QString value = QString::fromUtf8(value_.data(), qsizetype(value_.size()));
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        const NumberKind kind = styles_ && !style_.empty() ? styles_->kind(style_) : NumberKind::Number;
        // Values that do not parse as a number are kept as written. kind differs from Number only
        // when styles_ is set, so styles_ is never null where it is dereferenced.
        if (!ok)
            row.set(column, value);
        else if (kind != NumberKind::Number)
            row.set(column, SerialDateText(number, kind, styles_->from1904));
        else
            row.set(column, NumberText(number));
    } else if (type == "d") {
        // Type "d" holds ISO text, rendered as the style's kind would render the equivalent
        // serial.
        row.set(column, isoDateText(QString::fromUtf8(value_.data(), qsizetype(value_.size())).trimmed(),
                                    styles_ && !style_.empty() ? styles_->kind(style_) : NumberKind::Number));
    } else {
        // str (a formula's text), e (an error such as #N/A)
        decodeEscapes(value_);
        // Types "str" and "e", and any type not handled above, are kept as text after decoding
        // escapes.
        row.set(column, std::string_view(value_));
    }
}

void XlsxSheetParser::damaged(const QString& where) const {
    throw WorkbookError(QStringLiteral("The worksheet \"%1\" is damaged: it has a cell in %2, past the last row (%3) "
                                       "or column (%4) a worksheet can have.")
                            .arg(part_, where)
                            .arg(kMaxRows)
                            .arg(kMaxColumns));
}

bool XlsxSheetParser::next(SheetRow& row, int maxColumns) {
    while (!done_) {
        const XmlScanner::Token token = xml_.next();
        // The end of the document or of <sheetData> ends the sheet; done_ then makes every later
        // call return false at once.
        if (token == XmlScanner::EndDocument) break;
        if (token == XmlScanner::EndElement) {
            if (xml_.name() == "sheetData") break;
            continue;
        }
        // Start tags other than <row> are passed over, and their contents are scanned like the
        // rest.
        if (xml_.name() != "row") continue;
        const auto r = xml_.attribute("r", attr_) ? wholeNumber(attr_) : std::nullopt;
        // Past the format's last row the sheet is damaged, whatever the number says (and a
        // number near the largest integer would overflow the next row's).
        if (r && *r > kMaxRows) damaged(QStringLiteral("row %1").arg(*r));
        // Row numbers are 1-based and indices 0-based. After index 4, r="9" gives 8, while a
        // missing r or r="3" gives 5, so indices always increase.
        row.index = r && *r > lastRow_ + 1 ? *r - 1 : lastRow_ + 1;
        // A row numbered from lastRow_ + 1 can still reach kMaxRows without any r.
        if (row.index >= kMaxRows) damaged(QStringLiteral("row %1").arg(row.index + 1));
        lastRow_ = row.index;
        row.clear();
        // shared_ belongs to the row just read, so it starts empty for each row.
        shared_.clear();
        int lastCol = -1;
        // The row's cells, to the end of the row.
        while (xml_.next() == XmlScanner::StartElement) {
            if (xml_.name() != "c") {
                xml_.skipElement();
                continue;
            }
            const int refCol = xml_.attribute("r", attr_) ? columnOfReference(attr_) : -1;
            // Cells without a reference follow the previous one: "A1", a cell with no r, then "D1"
            // give columns 0, 1 and 3.
            const int col = refCol >= 0 ? refCol : lastCol + 1;
            if (col >= kMaxColumns) damaged(QStringLiteral("column %1").arg(col + 1));
            lastCol = col;
            if (!xml_.attribute("t", type_)) type_.clear();
            // Without styles the "s" attribute is not read, so numbers stay plain.
            if (!styles_ || !xml_.attribute("s", style_)) style_.clear();
            value_.clear();
            inline_.clear();
            while (xml_.next() == XmlScanner::StartElement) {
                if (xml_.name() == "v") {
                    // Cleared before each <v>, so a cell with several keeps only the last one.
                    value_.clear();
                    xml_.readText(value_, false);
                } else if (xml_.name() == "is") {
                    readStringItem(xml_, inline_);
                } else {
                    xml_.skipElement();
                }
            }
            // Cells from maxColumns onward are still parsed to keep the scanner in step, but they
            // are not stored; listFirstCells passes 1 and keeps only column 0.
            if (col < maxColumns) setCell(row, size_t(col));
        }
        // A row without cells is still returned, with its index.
        return true;
    }
    done_ = true;
    return false;
}

// ---------------------------------------------------------------- the workbook

namespace {

// Runs `read` over an entry's bytes: a read failure of the entry (a cap, a broken
// stream) says more than the parser's "premature end".
template <class Read>
auto readingEntry(const archive::ZipEntryDevice& device, Read read) {
    // Only when the device itself failed does its error replace the parser's message; any other
    // WorkbookError is rethrown as it is.
    try {
        return read();
    } catch (const WorkbookError&) {
        if (device.failed()) throw WorkbookError(device.errorString());
        throw;
    }
}

class ZipSheetReader : public SheetReader {
public:
    ZipSheetReader(std::unique_ptr<archive::ZipEntryDevice> device, const SharedStrings* strings, const QString& part,
                   const CellStyles* styles)
        : device_(std::move(device)), parser_(device_.get(), strings, part, styles) {}
    bool next(SheetRow& row, int maxColumns) override {
        return readingEntry(*device_, [&] { return parser_.next(row, maxColumns); });
    }

private:
    // Declared before parser_, so it is built first and parser_ receives a live device; it is also
    // destroyed after parser_.
    std::unique_ptr<archive::ZipEntryDevice> device_;
    XlsxSheetParser parser_;
};

}  // namespace

// The function-try-block also catches a ZipError from opening the archive in zip_'s initializer.
XlsxReader::XlsxReader(const QString& path) try : zip_(path) {
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    // The root relationship of type officeDocument names the workbook part; without one,
    // "xl/workbook.xml" is assumed.
    for (const auto& [id, rel] : readRelationships(zip_, QStringLiteral("_rels/.rels"), QString()))
        if (rel.type.endsWith(QLatin1String("/officeDocument"))) workbookPart = rel.target;
    if (!zip_.find(workbookPart)) throw WorkbookError(QStringLiteral("The archive holds no workbook."));
    const int slash = int(workbookPart.lastIndexOf(u'/'));
    // For "xl/workbook.xml" the folder is "xl/" and the relationships part is
    // "xl/_rels/workbook.xml.rels"; without a slash it is "_rels/workbook.xml.rels".
    const QString folder = slash < 0 ? QString() : workbookPart.left(slash + 1);
    const QString relsPart = folder + QStringLiteral("_rels/") + workbookPart.mid(slash + 1) + QStringLiteral(".rels");
    const auto rels = readRelationships(zip_, relsPart, folder);
    // If several relationships match, the last in the map's order of ids wins.
    for (const auto& [id, rel] : rels)
        if (rel.type.endsWith(QLatin1String("/sharedStrings")))
            sharedStringsPart_ = rel.target;
        else if (rel.type.endsWith(QLatin1String("/styles")))
            stylesPart_ = rel.target;

    const QByteArray bytes = zip_.read(workbookPart);
    QXmlStreamReader xml(bytes);
    while (advance(xml, workbookPart)) {
        if (xml.isStartElement() && xml.name() == u"workbookPr") {
            const QStringView v = xml.attributes().value(QLatin1String("date1904"));
            from1904_ = v == u"1" || v == u"true";
        }
        if (!xml.isStartElement() || xml.name() != u"sheet") continue;
        QString id;
        for (const QXmlStreamAttribute& a : xml.attributes())
            if (a.name() == u"id" && !a.namespaceUri().isEmpty()) id = a.value().toString();
        const auto rel = rels.find(id);
        if (rel == rels.end()) continue;  // a chart sheet or a dangling reference: not a worksheet we can read
        // Sheets keep the workbook's order, and their positions are the indices used by openSheet
        // and firstCell.
        sheets_.push_back({xml.attributes().value(QLatin1String("name")).toString(), rel->second.target});
    }
} catch (const archive::ZipError& e) {
    throw WorkbookError(e.message());
}

std::unique_ptr<SheetReader> XlsxReader::openSheet(int index) {
    try {
        // The pool is read once. On failure it is reset so that a later call reads it again; a
        // workbook without a shared-strings part gets an empty pool.
        if (!strings_) {
            strings_.emplace();
            if (!sharedStringsPart_.isEmpty() && zip_.find(sharedStringsPart_)) {
                std::unique_ptr<archive::ZipEntryDevice> device = zip_.open(sharedStringsPart_);
                try {
                    *strings_ = readingEntry(*device, [&] { return ReadSharedStrings(*device, sharedStringsPart_); });
                } catch (...) {
                    strings_.reset();
                    throw;
                }
            }
        }
        if (!styles_) {
            // Read once as well. Without a styles part every style is a plain number, and the
            // workbook's date1904 flag is copied in either way.
            styles_ = stylesPart_.isEmpty() || !zip_.find(stylesPart_)
                          ? CellStyles()
                          : ReadCellStyles(zip_.read(stylesPart_), stylesPart_);
            styles_->from1904 = from1904_;
        }
        // The index is checked only by at(), which throws std::out_of_range, not WorkbookError.
        const QString& part = sheets_.at(size_t(index)).part;
        // The sheet reader keeps pointers to strings_ and styles_, so it must not outlive this
        // XlsxReader.
        return std::make_unique<ZipSheetReader>(zip_.open(part), &*strings_, part, &*styles_);
    } catch (const archive::ZipError& e) {
        throw WorkbookError(e.message());
    }
}

std::string XlsxReader::firstCell(int index) {
    // The first call lists every sheet's first cell at once.
    if (!firstCells_) listFirstCells();
    return firstCells_->at(size_t(index));
}

void XlsxReader::listFirstCells() {
    std::vector<std::string> cells(sheets_.size());
    std::map<QString, size_t> firstWithPart;       // part -> the first sheet that reads it
    std::map<qint64, std::vector<size_t>> wanted;  // shared string -> the sheets whose first cell it is
    try {
        for (size_t i = 0; i < sheets_.size(); ++i) {
            const QString& part = sheets_[i].part;
            if (firstWithPart.count(part)) continue;
            firstWithPart[part] = i;
            std::unique_ptr<archive::ZipEntryDevice> device = zip_.open(part);
            // A pool is used only if openSheet already loaded one. Otherwise a shared-string cell
            // records its index, so that the whole pool is not loaded just for first cells.
            XlsxSheetParser parser(device.get(), strings_ ? &*strings_ : nullptr, part);
            SheetRow row;
            // Only a first row with index 0 counts, and only its column 0, so a sheet whose data
            // starts lower has an empty first cell.
            if (!readingEntry(*device, [&] { return parser.next(row, 1); }) || row.index != 0) continue;
            if (parser.sharedIndex(0) >= 0)
                wanted[parser.sharedIndex(0)].push_back(i);
            else
                cells[i] = std::string(row.utf8(0));
        }
        if (!wanted.empty() && !sharedStringsPart_.isEmpty() && zip_.find(sharedStringsPart_)) {
            std::unique_ptr<archive::ZipEntryDevice> device = zip_.open(sharedStringsPart_);
            // The largest index wanted. With wanted {3: [0], 7: [1, 2]}, the scan stops after item
            // 7.
            const qint64 last = wanted.rbegin()->first;
            readingEntry(*device, [&] {
                ScanSharedStrings(*device, sharedStringsPart_, [&](qint64 index, std::string_view text) {
                    if (const auto w = wanted.find(index); w != wanted.end())
                        for (size_t sheet : w->second) cells[sheet] = std::string(text);
                    return index < last;
                });
            });
        }
    } catch (const archive::ZipError& e) {
        throw WorkbookError(e.message());
    }
    // Sheets that share a part copy the first such sheet's cell, once the shared strings have been
    // filled in.
    for (size_t i = 0; i < sheets_.size(); ++i) {
        const size_t first = firstWithPart.at(sheets_[i].part);
        if (first != i) cells[i] = cells[first];
    }
    // Cached only on success, so after an exception a later firstCell lists again.
    firstCells_ = std::move(cells);
}

}  // namespace office
