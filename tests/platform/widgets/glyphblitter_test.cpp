// The glyph blitter against the painter itself: the same runs, at every position within
// a pixel, in several colours and fonts, clipped, over what is already drawn, on both
// kinds of image it draws on, must come out the same in every pixel.
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

#include "platform/widgets/glyphblitter.h"

namespace {

struct PlacedRun {
    QList<quint32> glyphs;
    QList<QPointF> positions;
};

// A text's glyphs placed by the font's kerned advances, as the grid places them.
PlacedRun runOf(const QRawFont& font, const QString& text) {
    PlacedRun run;
    run.glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(run.glyphs, QRawFont::KernedAdvances);
    qreal x = 0;
    for (const QPointF& a : advances) {
        run.positions << QPointF(x, 0);
        x += a.x();
    }
    return run;
}

void paint(QImage& image, const QRawFont& font, const PlacedRun& run, const QPointF& origin, const QColor& color,
           const QRect& clip, widgets::GlyphBlitter* blitter) {
    QPainter p(&image);
    p.setPen(color);
    p.setClipRect(clip);
    if (blitter) {
        ASSERT_TRUE(
            blitter->draw(&p, origin, run.glyphs.constData(), run.positions.constData(), int(run.glyphs.size()), clip));
        return;
    }
    QGlyphRun glyphs;
    glyphs.setRawFont(font);
    glyphs.setGlyphIndexes(run.glyphs);
    glyphs.setPositions(run.positions);
    p.drawGlyphRun(origin, glyphs);
}

TEST(GlyphBlitter, DrawsRunsAsThePainterDoes) {
    QFont italic(QStringLiteral("DejaVu Serif"), 17);
    italic.setItalic(true);
    QFont bold(QStringLiteral("DejaVu Sans"), 12);
    bold.setBold(true);
    const QString text = QString::fromUtf8("AVAWAY To, fjord: Ünïcødé ffi ŁÇ γλώσσα Яблоко");
    for (const QFont& font : {QFont(QStringLiteral("DejaVu Sans"), 9), italic, bold}) {
        const QRawFont raw = QRawFont::fromFont(font);
        ASSERT_TRUE(raw.isValid());
        const PlacedRun run = runOf(raw, text);
        // The kept glyphs let go before every run, too.
        for (const auto& [format, keptLimit] : {std::pair{QImage::Format_RGB32, size_t(8) << 20},
                                                std::pair{QImage::Format_ARGB32_Premultiplied, size_t(8) << 20},
                                                std::pair{QImage::Format_RGB32, size_t(0)}}) {
            SCOPED_TRACE(font.toString().toStdString() + " format " + std::to_string(int(format)) + " limit " +
                         std::to_string(keptLimit));
            widgets::GlyphBlitter blitter(raw, keptLimit);
            QImage base(520, 64, format);
            base.fill(QColor(250, 250, 235));
            // Something already drawn under part of the text.
            QPainter(&base).fillRect(QRect(40, 10, 90, 30), QColor(30, 90, 200));
            // The first run is the painter's own, and shows the blitter may draw the rest.
            QImage first = base.copy();
            paint(first, raw, run, QPointF(3, 40), Qt::black, base.rect(), &blitter);
            ASSERT_TRUE(blitter.trusts(format));
            const QRect clips[] = {base.rect(), QRect(57, 18, 200, 15), QRect(0, 0, 93, 64)};
            const QColor colors[] = {Qt::black, QColor(200, 0, 30), QColor(255, 255, 255)};
            for (int sixtyFourths = 0; sixtyFourths < 64; sixtyFourths += 3) {
                const QPointF origin(2 + sixtyFourths / 64.0, 38);
                const QColor& color = colors[sixtyFourths % 3];
                const QRect& clip = clips[(sixtyFourths / 3) % 3];
                QImage expected = base.copy(), actual = base.copy();
                paint(expected, raw, run, origin, color, clip, nullptr);
                paint(actual, raw, run, origin, color, clip, &blitter);
                ASSERT_EQ(actual, expected) << "at " << sixtyFourths << "/64";
            }
        }
    }
}

TEST(GlyphBlitter, LeavesToThePainterWhatItCannotDrawAlike) {
    const QRawFont raw = QRawFont::fromFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    const PlacedRun run = runOf(raw, QStringLiteral("Scaled"));
    widgets::GlyphBlitter blitter(raw);
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    const auto draws = [&](const QPointF& origin) {
        return blitter.draw(&p, origin, run.glyphs.constData(), run.positions.constData(), int(run.glyphs.size()),
                            image.rect());
    };
    ASSERT_TRUE(draws(QPointF(2, 30)));  // the painter's own, which the blitter matched
    EXPECT_TRUE(blitter.trusts(QImage::Format_RGB32));
    EXPECT_FALSE(draws(QPointF(2, 30.5))) << "a baseline between pixels";
    p.setPen(QColor(0, 0, 0, 128));
    EXPECT_FALSE(draws(QPointF(2, 30))) << "a colour that is not opaque";
    p.setPen(Qt::black);
    p.scale(1.5, 1.5);
    EXPECT_FALSE(draws(QPointF(2, 20))) << "a scaled painter";
    p.resetTransform();
    p.setOpacity(0.5);
    EXPECT_FALSE(draws(QPointF(2, 30))) << "a painter drawing half transparent";
    p.end();
    // Not on an image of another format.
    QImage other(200, 40, QImage::Format_RGB888);
    other.fill(Qt::white);
    QPainter q(&other);
    EXPECT_FALSE(blitter.draw(&q, QPointF(2, 30), run.glyphs.constData(), run.positions.constData(),
                              int(run.glyphs.size()), other.rect()));
}

}  // namespace
