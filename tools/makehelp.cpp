// Sets the help text (HTML) as a paged PDF document, numbered, headings kept
// with their text.
//
//   glossavan_makehelp <help.html> <output.pdf>
//
// Runs without a display: Qt's offscreen platform is used unless another is chosen.
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <cstdio>

#include "helplayout.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: glossavan_makehelp <help.html> <output.pdf>\n");
        return 2;
    }

    QFile source(args[0]);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "glossavan_makehelp: %s: %s\n", qPrintable(args[0]), qPrintable(source.errorString()));
        return 1;
    }
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(args[0]).absoluteFilePath()));
    document.setHtml(QString::fromUtf8(source.readAll()));

    // Written beside the target and renamed: a failed run leaves no half document.
    QSaveFile target(args[1]);
    if (!target.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "glossavan_makehelp: %s: %s\n", qPrintable(args[1]), qPrintable(target.errorString()));
        return 1;
    }
    {
        QPdfWriter writer(&target);
        writer.setTitle(QStringLiteral("glossavan Help"));
        writer.setCreator(QStringLiteral("glossavan"));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                                         QPageLayout::Millimeter));
        // The document is laid out at 96 dots an inch and drawn scaled; the foot
        // of each page keeps room for its number.
        const QRectF paper = writer.pageLayout().paintRectPixels(writer.resolution());
        const qreal scale = writer.resolution() / 96.0;
        const qreal footer = 28;
        const QSizeF page(paper.width() / scale, paper.height() / scale - footer);
        PaginateKeepingHeadings(document, page);

        QPainter painter(&writer);
        for (int i = 0; i < document.pageCount(); ++i) {
            if (i > 0) writer.newPage();
            painter.save();
            painter.scale(scale, scale);
            painter.translate(0, -i * page.height());
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(QPointF(0, i * page.height()), page);
            painter.setClipRect(context.clip);
            document.documentLayout()->draw(&painter, context);
            painter.restore();
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
            painter.drawText(QRectF(0, paper.height() - footer * scale, paper.width(), footer * scale),
                             Qt::AlignRight | Qt::AlignBottom, QString::number(i + 1));
        }
    }
    if (!target.commit()) {
        std::fprintf(stderr, "glossavan_makehelp: %s: %s\n", qPrintable(args[1]), qPrintable(target.errorString()));
        return 1;
    }
    return 0;
}
