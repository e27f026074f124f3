#pragma once
// Paging of the help document: headings stay with the text they head.

#include <QSizeF>

class QTextDocument;

// Lays `document` out on pages of `pageSize` and starts a new page before every
// heading that would otherwise stand below the last line of its page, apart
// from the first line of what it heads.
void PaginateKeepingHeadings(QTextDocument& document, const QSizeF& pageSize);

// The page (from 0) on which the first line of each heading and of the block
// after it stand, for every heading of the document.
struct HeadingPages {
    int heading;
    int text;
};
QList<HeadingPages> PagesOfHeadings(const QTextDocument& document);
