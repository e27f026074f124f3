#include "platform/office/xlsxreader.h"

#include <QBuffer>
#include <QDir>
#include <map>

namespace office {

namespace {

// Stops at a DTD (entity declarations are never needed by a workbook and are
// the way to blow up a parser), and turns a parse error into WorkbookError.
bool advance(QXmlStreamReader& xml, const QString& part) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::DTD)
        throw WorkbookError(QStringLiteral("The part \"%1\" holds a document type declaration.").arg(part));
    if (token == QXmlStreamReader::Invalid) {
        throw WorkbookError(QStringLiteral("The part \"%1\" is not well-formed XML (line %2): %3")
                                .arg(part)
                                .arg(xml.lineNumber())
                                .arg(xml.errorString()));
    }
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

// The text of a string item (<si> or <is>): its own <t>, or the <t> of each of
// its runs; phonetic runs (<rPh>) are not part of the text. Reads to the end of the item.
QString readStringItem(QXmlStreamReader& xml, const QString& part) {
    QString text;
    int depth = 1;
    while (depth > 0 && advance(xml, part)) {
        if (xml.isStartElement()) {
            if (xml.name() == u"t") {
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (xml.hasError()) advance(xml, part);  // reports it
            } else if (xml.name() == u"rPh") {
                xml.skipCurrentElement();
            } else {
                ++depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    decodeEscapes(text);
    return text;
}

// "BC12" -> 54 (from 0); -1 when the reference has no column letters or too many.
int columnOfReference(QStringView ref) {
    int col = 0, letters = 0;
    for (QChar c : ref) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') {
            col = col * 26 + (u - u'A' + 1);
        } else if (u >= u'a' && u <= u'z') {
            col = col * 26 + (u - u'a' + 1);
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
    if (!zip.find(part)) return out;
    const QByteArray bytes = zip.read(part);
    QXmlStreamReader xml(bytes);
    while (advance(xml, part)) {
        if (!xml.isStartElement() || xml.name() != u"Relationship") continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (a.value(QLatin1String("TargetMode")) == u"External") continue;
        QString target = a.value(QLatin1String("Target")).toString();
        target = target.startsWith(u'/') ? target.mid(1) : QDir::cleanPath(baseFolder + target);
        out[a.value(QLatin1String("Id")).toString()] = {a.value(QLatin1String("Type")).toString(), target};
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- shared strings

void SharedStrings::add(const QString& text) {
    arena_ += text.toStdString();
    ends_.push_back(arena_.size());
}

QString SharedStrings::at(qint64 index) const {
    if (index < 0 || index >= size()) return QString();
    const size_t begin = index == 0 ? 0 : ends_[size_t(index) - 1];
    return QString::fromUtf8(arena_.data() + begin, qsizetype(ends_[size_t(index)] - begin));
}

SharedStrings ReadSharedStrings(QIODevice& device) {
    static const QString part = QStringLiteral("shared strings");
    SharedStrings strings;
    QXmlStreamReader xml(&device);
    while (advance(xml, part))
        if (xml.isStartElement() && xml.name() == u"si") strings.add(readStringItem(xml, part));
    return strings;
}

// ---------------------------------------------------------------- sheets

XlsxSheetParser::XlsxSheetParser(QIODevice* device, const SharedStrings* strings) : xml_(device), strings_(strings) {}

QString XlsxSheetParser::cellText(const QStringView type, const QString& value, const QString& inlineText) const {
    if (type == u"inlineStr") return inlineText;
    if (type == u"s") {
        bool ok = false;
        const qint64 index = value.trimmed().toLongLong(&ok);
        return ok && strings_ ? strings_->at(index) : QString();
    }
    if (type == u"b") return value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (type.isEmpty() || type == u"n") {
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        return ok ? NumberText(number) : value;
    }
    QString text = value;  // str (a formula's text), e (an error such as #N/A), d (an ISO date)
    decodeEscapes(text);
    return text;
}

bool XlsxSheetParser::next(SheetRow& row, int maxColumns) {
    static const QString part = QStringLiteral("worksheet");
    while (!done_ && advance(xml_, part)) {
        if (xml_.isEndElement() && xml_.name() == u"sheetData") {
            done_ = true;
            break;
        }
        if (!xml_.isStartElement() || xml_.name() != u"row") continue;
        bool ok = false;
        const qint64 r = xml_.attributes().value(QLatin1String("r")).toLongLong(&ok);
        row.index = ok && r > lastRow_ + 1 ? r - 1 : lastRow_ + 1;
        lastRow_ = row.index;
        row.cells.clear();
        int lastCol = -1;
        // The row's cells, to the end of the row.
        while (advance(xml_, part)) {
            if (xml_.isEndElement() && xml_.name() == u"row") break;
            if (!xml_.isStartElement()) continue;
            if (xml_.name() != u"c") {
                xml_.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes a = xml_.attributes();
            const int refCol = columnOfReference(a.value(QLatin1String("r")));
            const int col = refCol >= 0 ? refCol : lastCol + 1;
            lastCol = col;
            const QString type = a.value(QLatin1String("t")).toString();
            QString value, inlineText;
            while (advance(xml_, part)) {
                if (xml_.isEndElement() && xml_.name() == u"c") break;
                if (!xml_.isStartElement()) continue;
                if (xml_.name() == u"v")
                    value = xml_.readElementText(QXmlStreamReader::SkipChildElements);
                else if (xml_.name() == u"is")
                    inlineText = readStringItem(xml_, part);
                else
                    xml_.skipCurrentElement();
                if (xml_.hasError()) advance(xml_, part);  // reports it
            }
            if (col >= maxColumns) continue;
            if (size_t(col) >= row.cells.size()) row.cells.resize(size_t(col) + 1);
            row.cells[size_t(col)] = cellText(type, value, inlineText);
        }
        if (xml_.atEnd() && xml_.hasError()) advance(xml_, part);
        return true;
    }
    done_ = true;
    return false;
}

// ---------------------------------------------------------------- the workbook

namespace {

class ZipSheetReader : public SheetReader {
public:
    ZipSheetReader(std::unique_ptr<archive::ZipEntryDevice> device, const SharedStrings* strings)
        : device_(std::move(device)), parser_(device_.get(), strings) {}
    bool next(SheetRow& row, int maxColumns) override {
        try {
            return parser_.next(row, maxColumns);
        } catch (const WorkbookError&) {
            // A read failure of the entry (a cap, a broken stream) says more than the parser's "premature end".
            if (device_->failed()) throw WorkbookError(device_->errorString());
            throw;
        }
    }

private:
    std::unique_ptr<archive::ZipEntryDevice> device_;
    XlsxSheetParser parser_;
};

}  // namespace

XlsxReader::XlsxReader(const QString& path) try : zip_(path) {
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    for (const auto& [id, rel] : readRelationships(zip_, QStringLiteral("_rels/.rels"), QString()))
        if (rel.type.endsWith(QLatin1String("/officeDocument"))) workbookPart = rel.target;
    if (!zip_.find(workbookPart)) throw WorkbookError(QStringLiteral("The archive holds no workbook."));
    const int slash = int(workbookPart.lastIndexOf(u'/'));
    const QString folder = slash < 0 ? QString() : workbookPart.left(slash + 1);
    const QString relsPart = folder + QStringLiteral("_rels/") + workbookPart.mid(slash + 1) + QStringLiteral(".rels");
    const auto rels = readRelationships(zip_, relsPart, folder);
    for (const auto& [id, rel] : rels)
        if (rel.type.endsWith(QLatin1String("/sharedStrings"))) sharedStringsPart_ = rel.target;

    const QByteArray bytes = zip_.read(workbookPart);
    QXmlStreamReader xml(bytes);
    while (advance(xml, workbookPart)) {
        if (!xml.isStartElement() || xml.name() != u"sheet") continue;
        QString id;
        for (const QXmlStreamAttribute& a : xml.attributes())
            if (a.name() == u"id" && !a.namespaceUri().isEmpty()) id = a.value().toString();
        const auto rel = rels.find(id);
        if (rel == rels.end()) continue;  // a chart sheet or a dangling reference: not a worksheet we can read
        sheets_.push_back({xml.attributes().value(QLatin1String("name")).toString(), rel->second.target});
    }
} catch (const archive::ZipError& e) {
    throw WorkbookError(e.message());
}

std::unique_ptr<SheetReader> XlsxReader::openSheet(int index) {
    try {
        if (!strings_) {
            strings_.emplace();
            if (!sharedStringsPart_.isEmpty() && zip_.find(sharedStringsPart_)) {
                std::unique_ptr<archive::ZipEntryDevice> device = zip_.open(sharedStringsPart_);
                try {
                    *strings_ = ReadSharedStrings(*device);
                } catch (const WorkbookError&) {
                    strings_.reset();
                    if (device->failed()) throw WorkbookError(device->errorString());
                    throw;
                }
            }
        }
        return std::make_unique<ZipSheetReader>(zip_.open(sheets_.at(size_t(index)).part), &*strings_);
    } catch (const archive::ZipError& e) {
        throw WorkbookError(e.message());
    }
}

}  // namespace office
