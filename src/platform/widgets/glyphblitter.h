#pragma once
// Draws runs of glyphs of one font straight into the image a painter paints on, as the
// painter itself would draw them, without its work for each glyph. Each glyph's coverage
// is taken once for each of the 64 positions within a pixel it can begin at (as the
// painter draws it onto an empty image), and blended into the image by the painter's own
// arithmetic. The first run drawn on each kind of image is drawn by the painter and
// compared with what the blitter makes of it: when they differ in any pixel (another
// glyph format, gamma, rounding), the blitter declines every run after, and the painter
// draws them.

#include <QImage>
#include <QRawFont>
#include <array>
#include <memory>
#include <vector>

class QPainter;

namespace widgets {

class GlyphBlitter {
public:
    // `keptLimit`: the bytes of glyph coverage kept before all are let go.
    explicit GlyphBlitter(const QRawFont& font, size_t keptLimit = size_t(8) << 20);

    // Draws the glyphs (positions relative to `origin`, logical coordinates) in the
    // painter's pen colour, clipped to `clip` (logical; the painter's own clip is not
    // looked at) and to its system clip.
    // False when it cannot: the caller draws them itself then.
    bool draw(QPainter* painter, const QPointF& origin, const quint32* glyphs, const QPointF* positions, int count,
              const QRect& clip);

    // Whether runs on images of this format are drawn by the blitter (after the first
    // one showed it draws them as the painter does).
    bool trusts(QImage::Format format) const;

private:
    // A glyph's coverage at one position within a pixel: `width` x `height` bytes, its
    // top left corner (`dx`, `dy`) from the pixel the glyph begins in, on its baseline.
    struct Sprite {
        int dx = 0, dy = 0, width = 0, height = 0;
        bool valid = false;
        std::vector<uchar> coverage;
    };
    // A glyph's sprites by the 64ths of a pixel it begins at, each made when first met.
    struct Glyph {
        std::array<const Sprite*, 64> at{};
        std::vector<std::unique_ptr<Sprite>> distinct;
    };
    // The glyphs of a run, placed in device pixels.
    struct Placed {
        const Sprite* sprite;
        int x, y;
    };
    enum class Trust { Unknown, Yes, No };

    const Sprite& sprite(quint32 glyph, int sixtyFourths);
    void makeSprite(quint32 glyph, int sixtyFourths, Sprite& sprite);
    bool place(const QTransform& device, const QPointF& origin, const quint32* glyphs, const QPointF* positions,
               int count, std::vector<Placed>& placed);
    static void blend(QImage& image, const std::vector<Placed>& placed, const QRegion& clip, QRgb color);
    Trust& trust(QImage::Format format);

    QRawFont font_;
    std::vector<std::unique_ptr<Glyph>> glyphs_;  // by glyph index
    size_t keptBytes_ = 0;
    size_t keptLimit_;
    Trust rgb32_ = Trust::Unknown, argb32_ = Trust::Unknown;
    std::vector<Placed> placed_;
};

}  // namespace widgets
