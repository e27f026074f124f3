#pragma once
// A small pull scanner for the XML parts of a workbook that can be large (the
// worksheets and the shared strings), working on the bytes as they are read,
// a chunk at a time. It knows what those parts use: elements and attributes
// (names taken by their local part; a prefix must be declared), text with the
// five predefined entities and character references, CDATA sections,
// comments and processing instructions (passed over). It checks what it reads
// as it goes: the bytes must be UTF-8 holding only characters XML allows, tags
// must nest, and a document type declaration is refused, as is any other
// entity. Texts come out as UTF-8 with line ends made LF, as XML says.
// Anything else is a WorkbookError naming the part and the line.

#include <QIODevice>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace office {

class XmlScanner {
public:
    enum Token { StartElement, EndElement, EndDocument };

    // `device` is open for reading and outlives the scanner; `part` names it in messages.
    XmlScanner(QIODevice* device, QString part);

    // The next start or end of an element; the text between is checked and passed over.
    // An empty element (<x/>) gives its start, then its end.
    Token next();
    // The local name of the element just started or ended.
    std::string_view name() const { return name_; }
    // The value of the just started element's attribute `qualifiedName`, decoded, into `value`;
    // false when the element has no such attribute.
    bool attribute(std::string_view qualifiedName, std::string& value);
    // Right after a start: reads to the element's end, appending its text to `out`; the text of
    // the elements inside it too when `children`, otherwise they are passed over.
    void readText(std::string& out, bool children);
    // Right after a start: passes over everything to the element's end.
    void skipElement() { readTextTo(nullptr, true); }

    [[noreturn]] void fail(const QString& reason) const;

private:
    struct Attr {
        size_t name, nameEnd, value, valueEnd;  // offsets in tag_
    };
    enum class Markup { Start, End, Other };
    bool more();
    bool fill(size_t n);  // at least n checked bytes from pos_, when the part has them
    void check();
    size_t lineAtPos() const;
    // The text from pos_ to the next '<' (or the end), appended to `out` when given.
    void scanText(std::string* out);
    void decode(const char* b, const char* e, std::string* out, bool attribute);
    // Passes over (appending to `out` when given) everything to `terminator`, and over it.
    void scanTo(std::string_view terminator, std::string* out);
    // What starts at pos_ (a '<'); the text of a CDATA section goes to `text` when given.
    Markup markup(std::string* text);
    void startTag();
    void endTag();
    void popElement();
    void readTextTo(std::string* out, bool children);
    bool prefixDeclared(std::string_view prefix) const;

    QIODevice* device_;
    QString part_;
    std::string buf_;
    size_t pos_ = 0;    // where scanning is
    size_t good_ = 0;   // bytes before this are checked
    size_t lines_ = 1;  // line of buf_'s first byte
    bool eof_ = false;  // the device has no more
    bool bad_ = false;  // the byte at good_ cannot be in the part
    bool started_ = false;
    bool firstRead_ = true;
    bool rootDone_ = false;
    bool pendingEnd_ = false;  // the element just started was empty

    std::string stack_;                                     // qualified names of the open elements
    std::vector<size_t> openAt_;                            // where each begins in stack_
    std::vector<std::pair<std::string, size_t>> prefixes_;  // declared prefix, depth declared at
    std::string tag_;                                       // the start tag just read
    std::vector<Attr> attrs_;
    std::string name_;
    std::string scratch_;
};

}  // namespace office
