/*
 * A pull parser for the XML parts of a workbook, reading a QIODevice in 1 MiB chunks into a buffer
 * that keeps only what is not yet consumed. Bytes are checked as UTF-8 and as XML characters as
 * they arrive (good_ marks how far), and every other method reads only up to that mark. next()
 * skips text, comments and instructions, refuses a DTD, and reports start and end tags;
 * attribute() and readText() then look into the start tag just returned, which is copied to tag_
 * so its offsets survive buffer moves. Open elements are kept as qualified names concatenated in
 * stack_, with their starts in openAt_ and the prefixes they declare in prefixes_, so end tags and
 * prefixes are checked against them. Every fault throws WorkbookError naming the part and a line.
 */
#include "platform/office/xmlscanner.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/office/workbookreader.h"

namespace office {

namespace {

// Each read asks the device for this many bytes.
constexpr size_t kChunk = size_t(1) << 20;
// A tag whose closing '>' is not found within this many bytes is refused, which bounds the buffer
// while a tag is gathered.
constexpr size_t kMaxTag = size_t(1) << 20;  // no tag of a workbook part comes near it

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(unsigned char c) {
    // Any byte from 0x80 up counts, so non-ASCII names pass without checking which characters they
    // hold; ':' is handled by readName, not here.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Whether `cp` is a character an XML document may hold.
bool isXmlChar(char32_t cp) {
    // Leaves out the controls below 0x20 other than tab, LF and CR, the surrogates D800 to DFFF,
    // and FFFE and FFFF.
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Only given code points that passed isXmlChar, so four bytes at most; for example 0x20AC gives E2
// 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The length of the UTF-8 sequence at [p, e) when it is a character XML allows;
// 0 when it is not; -1 when it is cut short by e.
int sequenceLength(const unsigned char* p, const unsigned char* e) {
    const unsigned char c = p[0];
    // ASCII controls other than tab, LF and CR are refused; 0x7F passes.
    if (c < 0x80) return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    int n;
    char32_t cp;
    // C0 and C1 could only begin overlong two-byte forms, so two-byte leads start at C2; F4 is the
    // last lead that can reach 10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    for (int k = 1; k < n; ++k) {
        // Cut short by the end of what was read: check() stops here and waits for the next read.
        if (p + k >= e) return -1;
        if ((p[k] & 0xC0) != 0x80) return 0;
        // For example C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return 0;  // overlong
    // Surrogates (ED A0 and up) and values above 10FFFF after an F4 lead are refused by isXmlChar.
    return isXmlChar(cp) ? n : 0;
}

// Appends [b, e) with its line ends (CR LF, CR) made LF.
void appendLines(const char* b, const char* e, std::string& out) {
    // For example "a\r\nb\rc" becomes "a\nb\nc"; a CR as the last byte becomes LF alone, which is
    // why scanTo holds such a CR back.
    for (const char* p = b; p < e;) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(e - p)));
        if (!cr) {
            out.append(p, size_t(e - p));
            return;
        }
        out.append(p, size_t(cr - p));
        out += '\n';
        p = cr + 1 < e && cr[1] == '\n' ? cr + 2 : cr + 1;
    }
}

constexpr size_t kMaxDepth = 4096;             // far deeper than any workbook part nests
constexpr size_t kMaxText = size_t(32) << 20;  // a cell holds at most 32,767 characters

}  // namespace

XmlScanner::XmlScanner(QIODevice* device, QString part) : device_(device), part_(std::move(part)) {}

void XmlScanner::fail(const QString& reason) const {
    throw WorkbookError(
        QStringLiteral("The part \"%1\" is not well-formed XML (line %2): %3").arg(part_).arg(lineAtPos()).arg(reason));
}

size_t XmlScanner::lineAtPos() const {
    // Counts only LFs; lines_ holds those of the bytes more() has already dropped.
    return lines_ + size_t(std::count(buf_.begin(), buf_.begin() + qsizetype(pos_), '\n'));
}

// Checks the bytes read but not yet checked, up to a character cut short by the
// end of what was read, or to the first that cannot be in the part.
void XmlScanner::check() {
    const auto* const base = reinterpret_cast<const unsigned char*>(buf_.data());
    const unsigned char* p = base + good_;
    const unsigned char* const e = base + buf_.size();
    constexpr uint64_t high = 0x8080808080808080ULL, lift = 0x6060606060606060ULL;
    while (p < e) {
        if (e - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            // Eight bytes of ASCII, none below a blank.
            if ((w & high) == 0 && ((w + lift) & high) == high) {
                p += 8;
                continue;
            }
        }
        const int n = sequenceLength(p, e);
        // A sequence cut short stays past good_ until a later read finishes it.
        if (n < 0) break;
        if (n == 0) {
            // bad_ is reported by the next more(), so the bytes before the fault can still be
            // scanned.
            bad_ = true;
            break;
        }
        p += n;
    }
    good_ = size_t(p - base);
}

// Reads more of the part; false at its end. The offsets kept move by what went
// before pos_ (dropped here): callers keep theirs from pos_.
bool XmlScanner::more() {
    // Loops because a read may add bytes that finish no character (say only the first byte of a
    // three-byte one), leaving good_ where it was.
    for (;;) {
        if (bad_) fail(QStringLiteral("a byte that is not UTF-8 or a character that XML does not allow"));
        if (eof_) {
            // At the end, bytes past good_ can only be a sequence cut short.
            if (good_ < buf_.size()) fail(QStringLiteral("the part ends inside a UTF-8 character"));
            return false;
        }
        // LFs are counted before the consumed bytes are erased so lineAtPos keeps counting from
        // the part's start.
        if (pos_ > 0) {
            lines_ += size_t(std::count(buf_.begin(), buf_.begin() + qsizetype(pos_), '\n'));
            buf_.erase(0, pos_);
            good_ -= pos_;
            pos_ = 0;
        }
        const size_t before = good_, size = buf_.size();
        buf_.resize(size + kChunk);
        const qint64 n = device_->read(buf_.data() + size, qint64(kChunk));
        buf_.resize(size + size_t(std::max<qint64>(n, 0)));
        // A read of nothing, or an error (-1), ends the part.
        if (n <= 0) eof_ = true;
        // A UTF-16 byte-order mark in either order, looked for only on the first read.
        if (std::exchange(firstRead_, false) && buf_.size() >= 2 &&
            ((uchar(buf_[0]) == 0xFF && uchar(buf_[1]) == 0xFE) || (uchar(buf_[0]) == 0xFE && uchar(buf_[1]) == 0xFF)))
            fail(QStringLiteral("the part is in UTF-16; only UTF-8 is read"));
        check();
        // True even when this read reached the end, if it checked new bytes; the next call then
        // returns false.
        if (good_ > before) return true;
    }
}

// Decodes [b, e) as text or an attribute value, appending to out when given; with out null it only
// checks the references. In attribute values tab, LF and CR (CR LF as one) become spaces.
void XmlScanner::decode(const char* b, const char* e, std::string* out, bool attribute) {
    const char* p = b;
    while (p < e) {
        const char* q = p;
        while (q < e && *q != '&' && *q != '\r' && *q != '<' && !(attribute && (*q == '\n' || *q == '\t'))) ++q;
        if (out) out->append(p, size_t(q - p));
        if (q == e) break;
        p = q + 1;
        // '<' is met only in attribute values: scanText stops before each '<'.
        switch (*q) {
            case '<':
                fail(QStringLiteral("'<' in an attribute value"));
            case '\r':
                // CR LF and a lone CR are one line end.
                if (p < e && *p == '\n') ++p;
                if (out) *out += attribute ? ' ' : '\n';
                break;
            case '\n':
            case '\t':
                if (out) *out += ' ';
                break;
            default: {
                // The 12-byte window holds the longest reference allowed, "#x" with eight digits
                // and ';'; a ';' further on is not looked for.
                const char* semi =
                    static_cast<const char*>(std::memchr(p, ';', size_t(std::min<ptrdiff_t>(e - p, 12))));
                if (!semi) fail(QStringLiteral("an '&' that begins no reference"));
                const std::string_view ref(p, size_t(semi - p));
                p = semi + 1;
                char32_t cp = 0;
                if (ref == "lt") {
                    cp = '<';
                } else if (ref == "gt") {
                    cp = '>';
                } else if (ref == "amp") {
                    cp = '&';
                } else if (ref == "quot") {
                    cp = '"';
                } else if (ref == "apos") {
                    cp = '\'';
                } else if (ref.size() >= 2 && ref[0] == '#') {
                    const bool hex = ref[1] == 'x';
                    const std::string_view digits = ref.substr(hex ? 2 : 1);
                    if (digits.empty() || digits.size() > 8) fail(QStringLiteral("a bad character reference"));
                    for (char d : digits) {
                        int v;
                        if (d >= '0' && d <= '9')
                            v = d - '0';
                        else if (hex && d >= 'a' && d <= 'f')
                            v = d - 'a' + 10;
                        else if (hex && d >= 'A' && d <= 'F')
                            v = d - 'A' + 10;
                        else
                            fail(QStringLiteral("a bad character reference"));
                        cp = cp * (hex ? 16 : 10) + char32_t(v);
                    }
                    if (!isXmlChar(cp)) fail(QStringLiteral("a reference to a character that XML does not allow"));
                } else {
                    // Only the five predefined entities are known, as no DTD is ever read.
                    fail(QStringLiteral("the entity '%1' is not declared")
                             .arg(QString::fromUtf8(ref.data(), qsizetype(ref.size()))));
                }
                if (out) appendUtf8(*out, cp);
            }
        }
    }
}

// Consumes text up to the next '<' or the part's end, leaving pos_ at the '<'; with out given, the
// decoded text is appended to it.
void XmlScanner::scanText(std::string* out) {
    for (;;) {
        const char* const b = buf_.data() + pos_;
        const char* const e = buf_.data() + good_;
        const char* lt = static_cast<const char*>(std::memchr(b, '<', size_t(e - b)));
        const char* stop = lt ? lt : e;
        // Only when the text runs to the end of what was checked: an '&' in the last 12 bytes with
        // no ';' after it, or a final CR, is left for the next read so the reference or CR LF is
        // decoded whole; "x&am" stops before the '&'.
        if (!lt && !eof_) {
            // Keep a reference or a CR that the next bytes may finish.
            const char* tail = std::max(b, e - 12);
            const char* amp = nullptr;
            for (const char* p = tail; p < e; ++p) {
                if (*p == '&') amp = p;
                if (*p == ';') amp = nullptr;
            }
            if (amp) stop = amp;
            if (stop > b && stop[-1] == '\r') --stop;
        }
        if (stop > b) {
            // Outside the document's element only whitespace may stand.
            if (openAt_.empty()) {
                if (!std::all_of(b, stop, isSpace))
                    fail(rootDone_ ? QStringLiteral("text after the document's element")
                                   : QStringLiteral("text before the document's element"));
            } else {
                decode(b, stop, out, false);
                // Checked as it grows: a text past any cell's is refused before more of it is read.
                if (out && out->size() > kMaxText) fail(QStringLiteral("a text longer than %1 bytes").arg(kMaxText));
            }
            pos_ += size_t(stop - b);
        }
        if (lt) return;
        // After more(), pos_ is 0 and b and e are recomputed from the moved buffer; decoding the
        // held-back bytes below raises the error for a reference left unfinished.
        if (!more()) {
            if (pos_ < good_) decode(buf_.data() + pos_, buf_.data() + good_, nullptr, false);  // reports it
            return;
        }
    }
}

// Skips past terminator, appending what stands before it to out with line ends made LF; references
// are not decoded, as in comments, CDATA and instructions.
void XmlScanner::scanTo(std::string_view terminator, std::string* out) {
    for (;;) {
        const std::string_view rest(buf_.data() + pos_, good_ - pos_);
        const size_t at = rest.find(terminator);
        // With "-->" and 10 bytes lacking it, 8 are taken and 2 kept, since they may begin a
        // terminator split by the read.
        size_t take = at != std::string_view::npos       ? at
                      : rest.size() >= terminator.size() ? rest.size() - terminator.size() + 1
                                                         : 0;
        // A CR is held back so a CR LF split by a read still becomes one LF.
        if (at == std::string_view::npos && take > 0 && rest[take - 1] == '\r') --take;
        if (out) {
            appendLines(rest.data(), rest.data() + take, *out);
            if (out->size() > kMaxText) fail(QStringLiteral("a text longer than %1 bytes").arg(kMaxText));
        }
        pos_ += take;
        if (at != std::string_view::npos) {
            pos_ += terminator.size();
            return;
        }
        if (!more()) fail(QStringLiteral("the part ends inside a comment, section or instruction"));
    }
}

// prefixes_ holds the prefixes of all open elements, innermost last; only whether one is there
// matters.
bool XmlScanner::prefixDeclared(std::string_view prefix) const {
    for (const auto& [declared, depth] : prefixes_)
        if (declared == prefix) return true;
    return false;
}

// The whole tag is in tag_; a start tag: its name, attributes and namespaces.
void XmlScanner::startTag() {
    if (rootDone_) fail(QStringLiteral("a second element after the document's element"));
    const char* const t = tag_.data();
    const size_t n = tag_.size();  // ends with '>'
    size_t i = 1;
    // Leaves i past the name and colon at its ':' or 0: at most one ':', and not last, so "a:b"
    // passes and "a:" or "a:b:c" fail.
    const auto readName = [&](size_t& colon) {
        const size_t begin = i;
        colon = 0;
        if (i >= n || !isNameStart(uchar(t[i]))) fail(QStringLiteral("a name expected"));
        while (i < n && (isNameChar(uchar(t[i])) || t[i] == ':')) {
            if (t[i] == ':') {
                if (colon || i == begin) fail(QStringLiteral("a bad qualified name"));
                colon = i;
            }
            ++i;
        }
        if (colon && colon + 1 == i) fail(QStringLiteral("a bad qualified name"));
        return begin;
    };
    size_t colon;
    const size_t nameBegin = readName(colon);
    const size_t nameEnd = i;
    const std::string_view qname(t + nameBegin, nameEnd - nameBegin);
    const std::string_view prefix = colon ? std::string_view(t + nameBegin, colon - nameBegin) : std::string_view();
    // name_ gets the local part: "x:row" gives "row".
    name_.assign(colon ? t + colon + 1 : t + nameBegin, colon ? nameEnd - colon - 1 : nameEnd - nameBegin);
    attrs_.clear();
    bool empty = false;
    for (;;) {
        // Each attribute must follow whitespace, so <a x='1'y='2'> fails.
        const size_t spaceAt = i;
        while (i < n && isSpace(t[i])) ++i;
        if (t[i] == '>') break;
        if (t[i] == '/') {
            if (i + 1 >= n || t[i + 1] != '>') fail(QStringLiteral("'/' not followed by '>'"));
            empty = true;
            break;
        }
        if (i == spaceAt) fail(QStringLiteral("attributes must be apart"));
        size_t attrColon;
        Attr a;
        a.name = readName(attrColon);
        a.nameEnd = i;
        while (i < n && isSpace(t[i])) ++i;
        if (t[i] != '=') fail(QStringLiteral("'=' expected after an attribute's name"));
        ++i;
        while (i < n && isSpace(t[i])) ++i;
        const char quote = t[i];
        if (quote != '"' && quote != '\'') fail(QStringLiteral("an attribute value must be quoted"));
        // Attributes are kept as offsets into tag_ and decoded only when attribute() asks.
        a.value = ++i;
        while (i < n && t[i] != quote) ++i;
        if (i >= n) fail(QStringLiteral("an attribute value is not closed"));
        a.valueEnd = i++;
        const std::string_view aname(t + a.name, a.nameEnd - a.name);
        for (const Attr& b : attrs_)
            if (aname == std::string_view(t + b.name, b.nameEnd - b.name))
                fail(QStringLiteral("an attribute given twice"));
        // Decoding with no output checks the value's references now, so a bad one fails at the tag
        // whether or not it is ever read.
        decode(t + a.value, t + a.valueEnd, nullptr, true);
        attrs_.push_back(a);
    }
    // The depth the element will have once pushed; prefixes declared here are popped with it.
    const size_t depth = openAt_.size() + 1;
    for (const Attr& a : attrs_) {
        const std::string_view aname(t + a.name, a.nameEnd - a.name);
        // Only prefixed declarations are kept; a default "xmlns" is not tracked, and unprefixed
        // names need none.
        if (aname.substr(0, 6) == "xmlns:") {
            scratch_.clear();
            decode(t + a.value, t + a.valueEnd, &scratch_, true);
            if (scratch_.empty()) fail(QStringLiteral("a namespace prefix declared empty"));
            prefixes_.emplace_back(std::string(aname.substr(6)), depth);
        }
    }
    // The element's own declarations count, so <x:a xmlns:x="u"> passes.
    if (!prefix.empty() && !prefixDeclared(prefix))
        fail(QStringLiteral("the namespace prefix '%1' is not declared")
                 .arg(QString::fromUtf8(prefix.data(), qsizetype(prefix.size()))));
    for (const Attr& a : attrs_) {
        const std::string_view aname(t + a.name, a.nameEnd - a.name);
        const size_t c = aname.find(':');
        if (c == std::string_view::npos) continue;
        const std::string_view p = aname.substr(0, c);
        // "xml" is bound by XML itself and "xmlns" marks declarations.
        if (p != "xmlns" && p != "xml" && !prefixDeclared(p))
            fail(QStringLiteral("the namespace prefix '%1' is not declared")
                     .arg(QString::fromUtf8(p.data(), qsizetype(p.size()))));
    }
    if (openAt_.size() >= kMaxDepth) fail(QStringLiteral("elements nested too deep"));
    // With <a> and <x:b> open, stack_ is "ax:b" and openAt_ is {0, 1}.
    openAt_.push_back(stack_.size());
    stack_.append(qname);
    // An empty-element tag is closed by the next call to next() or readText().
    pendingEnd_ = empty;
}

// A prefix declared on the root has depth 1 and goes when the root closes and openAt_ is left
// empty.
void XmlScanner::popElement() {
    stack_.resize(openAt_.back());
    openAt_.pop_back();
    while (!prefixes_.empty() && prefixes_.back().second > openAt_.size()) prefixes_.pop_back();
    if (openAt_.empty()) rootDone_ = true;
}

// At "</": the end of the open element.
void XmlScanner::endTag() {
    const char* const b = buf_.data() + pos_ + 2;
    const char* const e = buf_.data() + good_;
    const char* gt = static_cast<const char*>(std::memchr(b, '>', size_t(e - b)));
    // The '>' is there: markup() made sure of it.
    const char* nameEnd = b;
    while (nameEnd < gt && !isSpace(*nameEnd)) ++nameEnd;
    // Only whitespace may follow the name: "</a >" passes, "</a b>" fails.
    if (!std::all_of(nameEnd, gt, isSpace)) fail(QStringLiteral("a bad end tag"));
    const std::string_view qname(b, size_t(nameEnd - b));
    // Compared with the full qualified name, so </x:a> closes only <x:a>.
    if (openAt_.empty() || qname != std::string_view(stack_).substr(openAt_.back()))
        fail(QStringLiteral("an end tag that does not match the start tag"));
    const size_t colon = qname.find(':');
    if (colon == std::string_view::npos)
        name_.assign(qname);
    else
        name_.assign(qname.substr(colon + 1));
    popElement();
    pos_ = size_t(gt + 1 - buf_.data());
}

XmlScanner::Markup XmlScanner::markup(std::string* text) {
    // Enough bytes to tell what it is.
    fill(9);
    // Fewer than 9 bytes only near the part's end; the prefix tests below then fail on the shorter
    // head.
    const std::string_view head(buf_.data() + pos_, std::min<size_t>(good_ - pos_, 9));
    // Only the first markup of the part may be the XML declaration.
    const bool atStart = !started_;
    started_ = true;
    if (head.substr(0, 4) == "<!--") {
        pos_ += 4;
        scanTo("-->", nullptr);
        return Markup::Other;
    }
    if (head.substr(0, 9) == "<![CDATA[") {
        if (openAt_.empty()) fail(QStringLiteral("a CDATA section outside the document's element"));
        pos_ += 9;
        scanTo("]]>", text);
        return Markup::Other;
    }
    if (head.substr(0, 9) == "<!DOCTYPE")
        throw WorkbookError(QStringLiteral("The part \"%1\" holds a document type declaration.").arg(part_));
    if (head.substr(0, 2) == "<!") fail(QStringLiteral("a declaration that is not allowed here"));
    if (head.substr(0, 2) == "<?") {
        // A later "<?xml " is skipped as an ordinary instruction.
        if (head.substr(0, 6) == "<?xml " && atStart) {
            std::string declaration;
            pos_ += 6;
            scanTo("?>", &declaration);
            // Only UTF-8 (the default) is read.
            const size_t at = declaration.find("encoding");
            if (at != std::string::npos) {
                const size_t q = declaration.find_first_of("\"'", at);
                const size_t end = q == std::string::npos ? q : declaration.find(declaration[q], q + 1);
                if (end == std::string::npos) fail(QStringLiteral("a bad XML declaration"));
                QString encoding = QString::fromUtf8(declaration.data() + q + 1, qsizetype(end - q - 1));
                if (encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0 &&
                    encoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) != 0)
                    fail(QStringLiteral("the part is in %1; only UTF-8 is read").arg(encoding));
            }
        } else {
            pos_ += 2;
            scanTo("?>", nullptr);
        }
        return Markup::Other;
    }
    // A start or end tag: all of it in the buffer. A '>' may stand in a quoted value.
    size_t off = 1;
    char quote = 0;
    for (;;) {
        const char* const b = buf_.data() + pos_;
        const size_t avail = good_ - pos_;
        while (off < avail) {
            const char c = b[off];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            } else if (c == '<') {
                fail(QStringLiteral("'<' inside a tag"));
            }
            ++off;
        }
        if (off < avail) break;
        if (off > kMaxTag) fail(QStringLiteral("a tag too long"));
        if (!more()) fail(QStringLiteral("the part ends inside a tag"));
    }
    // An end tag is read in place; a start tag is copied to tag_ so its attribute offsets stay
    // valid after later reads move buf_.
    if (buf_[pos_ + 1] == '/') {
        endTag();
        return Markup::End;
    }
    tag_.assign(buf_.data() + pos_, off + 1);
    pos_ += off + 1;
    startTag();
    return Markup::Start;
}

bool XmlScanner::fill(size_t n) {
    // False at the end or after a bad byte, leaving the report to the next more().
    while (good_ - pos_ < n) {
        if (bad_ || eof_ || !more()) return false;
    }
    return true;
}

XmlScanner::Token XmlScanner::next() {
    // The end of an empty-element tag is reported without reading more input.
    if (pendingEnd_) {
        pendingEnd_ = false;
        popElement();
        return EndElement;
    }
    for (;;) {
        // A UTF-8 byte-order mark is skipped before the first markup.
        if (!started_ && fill(3) && std::string_view(buf_.data() + pos_, 3) == "\xEF\xBB\xBF") pos_ += 3;
        // Text between tags is checked and dropped; readText() is the way to get it.
        scanText(nullptr);
        if (pos_ >= good_ && !more()) {
            // EndDocument only once the root has closed; input ending before or inside it fails.
            if (!rootDone_) fail(QStringLiteral("premature end of the document"));
            return EndDocument;
        }
        switch (markup(nullptr)) {
            case Markup::Start:
                return StartElement;
            case Markup::End:
                return EndElement;
            // Comments, CDATA sections and instructions yield no token.
            case Markup::Other:
                break;
        }
    }
}

// Looks in the latest start tag's attributes, matching the qualified name exactly ("r:id" is not
// found as "id"), and decodes into value; on false, value is left as it was.
bool XmlScanner::attribute(std::string_view qualifiedName, std::string& value) {
    for (const Attr& a : attrs_) {
        if (std::string_view(tag_.data() + a.name, a.nameEnd - a.name) != qualifiedName) continue;
        value.clear();
        decode(tag_.data() + a.value, tag_.data() + a.valueEnd, &value, true);
        return true;
    }
    return false;
}

void XmlScanner::readText(std::string& out, bool children) {
    readTextTo(&out, children);
}

// Called just after StartElement: gathers the element's text through its end tag, which next()
// then does not report. With children false only text directly inside is kept: <a>x<b>y</b>z</a>
// gives "xz", with children "xyz"; CDATA counts as text.
void XmlScanner::readTextTo(std::string* out, bool children) {
    // A self-closing element has no text; it is only closed.
    if (pendingEnd_) {
        pendingEnd_ = false;
        popElement();
        return;
    }
    const size_t depth = openAt_.size();
    for (;;) {
        std::string* const target = children || openAt_.size() == depth ? out : nullptr;
        scanText(target);
        if (pos_ >= good_ && !more()) fail(QStringLiteral("premature end of the document"));
        const Markup m = markup(target);
        // depth counts the element itself, so falling below it means its own end tag was read.
        if (m == Markup::End && openAt_.size() < depth) return;
        // A nested empty-element tag is closed at once, since no token is handed out for it.
        if (m == Markup::Start && pendingEnd_) {
            pendingEnd_ = false;
            popElement();
        }
    }
}

}  // namespace office
