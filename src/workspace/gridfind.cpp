#include "workspace/gridfind.h"

#include <vector>

#include "platform/prompts/prompts.h"
#include "workspace/gridwalk.h"

namespace {

bool isChanging(const sql::Dataset& ds) {
    return ds.state() == sql::DsState::Edit || ds.state() == sql::DsState::Insert;
}

bool isNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

}  // namespace

int FindTextInGridWalk(sql::Dataset& ds, const QString& text, int startColumn,
                       const std::function<sql::Field&(sql::Field&)>& compareField) {
    TGridWalk walk(ds, QStringLiteral("Finding Text ") + text);
    if (text.trimmed().isEmpty() || !ds.active()) return -1;

    // Per column: whether it is searched, and where the value it is compared by stands.
    struct Column {
        bool shown;
        int compared;
    };
    std::vector<Column> columns;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        sql::Field& f = ds.field(i);
        columns.push_back({f.visible, f.visible ? compareField(f).index() : i});
    }
    const int last = int(columns.size()) - 1;
    // The fold of QelPosCaseInsensitive: both texts in capitals.
    const QString wanted = text.toUpper();
    const auto holdsText = [&](int row, const Column& c, int i) {
        if (!c.shown) return false;
        const QVariant own = ds.cell(row, i);
        if (isNull(own)) return false;
        return (c.compared == i ? own : ds.cell(row, c.compared)).toString().toUpper().contains(wanted);
    };

    // The rows are walked by position; the dataset moves once, to where the walk ends.
    const int start = ds.recNo();
    int row = start;
    int hit = -1;
    bool firstPass = true;
    bool done = false;
    while (!done && !walk.Cancelled()) {
        walk.CountRow();
        for (int i = firstPass && row == start ? startColumn : 0; i <= last; ++i) {
            if (row >= 0 && holdsText(row, columns[size_t(i)], i)) {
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
