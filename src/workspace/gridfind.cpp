#include "workspace/gridfind.h"

#include <algorithm>
#include <bitset>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/prompts/prompts.h"
#include "workspace/gridwalk.h"

namespace {

bool isChanging(const sql::Dataset& ds) {
    return ds.changing();
}

// Characters (of the Basic Multilingual Plane) beyond ASCII whose capitals hold an ASCII character.
const std::bitset<0x10000>& capitalsWithAscii() {
    static const std::bitset<0x10000> table = [] {
        std::bitset<0x10000> t;
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const QString upper = QString(QChar(char16_t(c))).toUpper();
            for (QChar u : upper)
                if (u.unicode() < 0x80) t.set(c);
        }
        return t;
    }();
    return table;
}

// The fold of QelPosCaseInsensitive, both texts in capitals (QString::toUpper),
// over the cells' UTF-8 texts. When the text looked for is ASCII, a cell whose
// other characters have no ASCII in their capitals holds it exactly where its
// bytes, ASCII letters in capitals, do: such cells are searched byte by byte.
class CapitalsSearch {
public:
    explicit CapitalsSearch(const QString& text) : wanted_(text.toUpper()) {
        const QByteArray b = wanted_.toUtf8();
        ascii_ = std::all_of(b.begin(), b.end(), [](char c) { return uchar(c) < 0x80; });
        bytes_.assign(b.constData(), size_t(b.size()));
        if (ascii_) capitalsWithAscii();
    }

    bool foundIn(std::string_view cell) const {
        if (ascii_ && bytewise(cell)) return holdsBytes(cell);
        return QString::fromUtf8(cell.data(), qsizetype(cell.size())).toUpper().contains(wanted_);
    }

private:
    static char capital(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

    // Whether the cell is UTF-8 without characters whose capitals hold ASCII.
    static bool bytewise(std::string_view cell) {
        const auto& table = capitalsWithAscii();
        const auto* p = reinterpret_cast<const uchar*>(cell.data());
        const auto* end = p + cell.size();
        while (p < end) {
            if (*p < 0x80) {
                ++p;
            } else if (*p >= 0xC2 && *p <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
                if (table.test(size_t((p[0] & 0x1F) << 6 | (p[1] & 0x3F)))) return false;
                p += 2;
            } else if (*p >= 0xE0 && *p <= 0xEF && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
                const size_t c = size_t((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
                if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) || table.test(c)) return false;
                p += 3;
            } else {
                return false;  // beyond the plane, or not UTF-8: as Qt reads it
            }
        }
        return true;
    }

    bool holdsBytes(std::string_view cell) const {
        const size_t n = bytes_.size();
        if (cell.size() < n) return false;
        for (size_t i = 0; i + n <= cell.size(); ++i) {
            size_t j = 0;
            while (j < n && capital(cell[i + j]) == bytes_[j]) ++j;
            if (j == n) return true;
        }
        return false;
    }

    QString wanted_;
    std::string bytes_;  // wanted_ in UTF-8
    bool ascii_ = false;
};

}  // namespace

int FindTextInGridWalk(sql::Dataset& ds, const QString& text, int startColumn,
                       const std::function<sql::Field&(sql::Field&)>& compareField) {
    TGridWalk walk(ds, QStringLiteral("Finding Text ") + text);
    if (text.trimmed().isEmpty() || !ds.active()) return -1;

    // Per column: whether it is searched, and which texts read tell whether its cell
    // is NULL and what it is compared by.
    struct Column {
        bool shown;
        size_t own;
        size_t compared;
    };
    std::vector<Column> columns;
    std::vector<int> read;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        sql::Field& f = ds.field(i);
        Column c{f.visible, read.size(), read.size()};
        if (f.visible) {
            read.push_back(i);
            const int compared = compareField(f).index();
            if (compared != i) {
                c.compared = read.size();
                read.push_back(compared);
            }
        }
        columns.push_back(c);
    }
    const int last = int(columns.size()) - 1;
    const CapitalsSearch search(text);
    const std::unique_ptr<sql::CellTexts> texts = ds.cellTexts(read);
    const auto holdsText = [&](const Column& c) {
        if (!c.shown || !texts->text(c.own)) return false;
        const auto compared = texts->text(c.compared);
        return compared && search.foundIn(*compared);
    };

    // The rows are walked by position; the dataset moves once, to where the walk ends.
    const int start = ds.recNo();
    int row = start;
    int hit = -1;
    bool firstPass = true;
    bool done = false;
    while (!done && !walk.Cancelled()) {
        walk.CountRow();
        if (row >= 0) texts->read(row);
        for (int i = firstPass && row == start ? startColumn : 0; i <= last; ++i) {
            if (row >= 0 && holdsText(columns[size_t(i)])) {
                hit = i;
                done = true;
                break;
            }
            if (!firstPass && row == start && i == startColumn) {
                walk.ShowCount();
                prompts::MessageDlg(text + QStringLiteral(" Not Found!"), prompts::MsgType::Warning, prompts::Ok);
                done = true;
                break;
            }
        }
        if (!done) {
            firstPass = false;
            bool atEnd;
            if (isChanging(ds)) {
                // Leaving a row being changed posts it: by the dataset's own move, which
                // lands on the row that stood below it.
                ds.next();
                atEnd = ds.eof();
                row = ds.recNo();
            } else {
                atEnd = row + 1 >= ds.recordCount();
                if (!atEnd) ++row;
            }
            if (atEnd) {
                walk.ShowCount();
                if (prompts::MessageDlg(QStringLiteral("Reached End Of File.  Continue At Top?"),
                                        prompts::MsgType::Confirmation, prompts::Yes | prompts::No,
                                        prompts::Yes) == prompts::Yes)
                    row = ds.recordCount() > 0 ? 0 : -1;
                else
                    done = true;
            }
        }
        walk.Pump();
    }
    if (row >= 0 && row != ds.recNo()) ds.moveTo(row);
    return hit;
}
