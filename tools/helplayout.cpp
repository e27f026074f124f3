#include "helplayout.h"

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

int pageOf(const QTextDocument& document, const QTextBlock& block) {
    // The block's box starts at its first line, also when pagination pushed that line onto the next page.
    const QRectF box = document.documentLayout()->blockBoundingRect(block);
    return int((box.top() + 1) / document.pageSize().height());
}

}  // namespace

QList<HeadingPages> PagesOfHeadings(const QTextDocument& document) {
    QList<HeadingPages> pages;
    for (QTextBlock block = document.begin(); block.isValid() && block.next().isValid(); block = block.next())
        if (block.blockFormat().headingLevel() > 0)
            pages.append({pageOf(document, block), pageOf(document, block.next())});
    return pages;
}

void PaginateKeepingHeadings(QTextDocument& document, const QSizeF& pageSize) {
    document.setPageSize(pageSize);
    // One heading at a time, from the top: each move shifts the pages after it.
    for (bool moved = true; moved;) {
        moved = false;
        for (QTextBlock block = document.begin(); block.isValid() && block.next().isValid(); block = block.next()) {
            QTextBlockFormat format = block.blockFormat();
            if (format.headingLevel() == 0 || format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) continue;
            if (pageOf(document, block.next()) == pageOf(document, block)) continue;
            format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(block).setBlockFormat(format);
            moved = true;
            break;
        }
    }
}
