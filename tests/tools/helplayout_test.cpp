// Paging of the help document.
#include "helplayout.h"

#include <gtest/gtest.h>

#include <QTextDocument>

namespace {

QString filler(int lines) {
    QString html;
    for (int i = 0; i < lines; ++i) html += QStringLiteral("<p>Line %1 of the text before.</p>").arg(i);
    return html;
}

const QString kHeaded = QStringLiteral("<h2>Sort and search rules</h2><p>The key of a text.</p>"
                                       "<h3>Adding rules</h3><table border=1><tr><td>á</td><td>a</td></tr></table>");

// The filler length that leaves a heading alone at the foot of a page when
// nothing is done about it.
int strandingFiller(const QSizeF& page) {
    for (int lines = 1; lines < 60; ++lines) {
        QTextDocument document;
        document.setHtml(filler(lines) + kHeaded);
        document.setPageSize(page);
        for (const HeadingPages& p : PagesOfHeadings(document))
            if (p.heading != p.text) return lines;
    }
    return -1;
}

TEST(HelpLayout, AHeadingThatWouldStandAloneAtAPagesFootStartsTheNextPage) {
    const QSizeF page(400, 300);
    const int lines = strandingFiller(page);
    ASSERT_GT(lines, 0);

    QTextDocument document;
    document.setHtml(filler(lines) + kHeaded + filler(30) + kHeaded);
    PaginateKeepingHeadings(document, page);
    const QList<HeadingPages> pages = PagesOfHeadings(document);
    ASSERT_EQ(pages.size(), 4);
    for (const HeadingPages& p : pages) EXPECT_EQ(p.heading, p.text);
    EXPECT_GT(document.pageCount(), 1);

    // A document whose headings sit well is left as it is.
    QTextDocument plain;
    plain.setHtml(kHeaded + filler(3));
    PaginateKeepingHeadings(plain, page);
    EXPECT_EQ(plain.pageCount(), 1);
}

}  // namespace
