// Renders a square SVG icon as PNG files of fixed sizes, for the icon theme's
// folders of fixed-size icons:
//
//   glossavan_rendericon <icon.svg> <output folder> <size>...
//
// writes <output folder>/<size>x<size>.png for each size, drawn from the vector
// image at that size (not scaled from another bitmap), on a transparent ground.
// Runs without a display: Qt's offscreen platform is used unless another is chosen.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: glossavan_rendericon <icon.svg> <output folder> <size>...\n");
        return 2;
    }
    QSvgRenderer svg(args[0]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "glossavan_rendericon: %s: not a readable SVG image\n", qPrintable(args[0]));
        return 1;
    }
    svg.setAspectRatioMode(Qt::KeepAspectRatio);  // a picture that is not square stays centred, undistorted
    if (!QDir().mkpath(args[1])) {
        std::fprintf(stderr, "glossavan_rendericon: %s: cannot make the folder\n", qPrintable(args[1]));
        return 1;
    }
    for (const QString& arg : args.mid(2)) {
        bool ok = false;
        const int size = arg.toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "glossavan_rendericon: %s: not a size from 1 to 1024\n", qPrintable(arg));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            svg.render(&painter, QRectF(0, 0, size, size));
        }
        // Written beside the target and renamed: a failed run leaves no half image.
        const QString path = QStringLiteral("%1/%2x%2.png").arg(args[1]).arg(size);
        QSaveFile target(path);
        if (!target.open(QIODevice::WriteOnly) || !image.save(&target, "PNG") || !target.commit()) {
            std::fprintf(stderr, "glossavan_rendericon: %s: %s\n", qPrintable(path), qPrintable(target.errorString()));
            return 1;
        }
    }
    return 0;
}
