#include "platform/widgets/glyphblitter.h"

#include <emmintrin.h>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>
#include <cstring>

namespace widgets {

namespace {

// A coordinate that is a whole number of 64ths of a pixel, in 64ths.
bool sixtyFourths(qreal x, qint64& out) {
    const qreal scaled = x * 64;
    if (!(std::abs(scaled) < 1e15) || std::floor(scaled) != scaled) return false;
    out = qint64(scaled);
    return true;
}

}  // namespace

GlyphBlitter::GlyphBlitter(const QRawFont& font, size_t keptLimit) : font_(font), keptLimit_(keptLimit) {}

GlyphBlitter::Trust& GlyphBlitter::trust(QImage::Format format) {
    static thread_local Trust never;
    never = Trust::No;
    if (format == QImage::Format_RGB32) return rgb32_;
    if (format == QImage::Format_ARGB32_Premultiplied) return argb32_;
    return never;
}

bool GlyphBlitter::trusts(QImage::Format format) const {
    return (format == QImage::Format_RGB32                  ? rgb32_
            : format == QImage::Format_ARGB32_Premultiplied ? argb32_
                                                            : Trust::No) == Trust::Yes;
}

const GlyphBlitter::Sprite& GlyphBlitter::sprite(quint32 glyph, int frac) {
    if (glyph < glyphs_.size() && glyphs_[glyph] && glyphs_[glyph]->at[size_t(frac)])
        return *glyphs_[glyph]->at[size_t(frac)];
    if (glyph >= glyphs_.size()) glyphs_.resize(size_t(glyph) + 1);
    if (!glyphs_[glyph]) glyphs_[glyph] = std::make_unique<Glyph>();
    Glyph& g = *glyphs_[glyph];
    auto made = std::make_unique<Sprite>();
    makeSprite(glyph, frac, *made);
    // Nearby positions mostly come out alike: one sprite serves them all.
    for (const auto& other : g.distinct)
        if (other->valid == made->valid && other->dx == made->dx && other->dy == made->dy &&
            other->width == made->width && other->height == made->height && other->coverage == made->coverage)
            return *(g.at[size_t(frac)] = other.get());
    keptBytes_ += sizeof(Sprite) + made->coverage.size();
    g.distinct.push_back(std::move(made));
    return *(g.at[size_t(frac)] = g.distinct.back().get());
}

void GlyphBlitter::makeSprite(quint32 glyph, int frac, Sprite& s) {
    // The glyph drawn in white on an empty image: the alpha of each pixel is its coverage.
    const QRectF bounds = font_.boundingRect(glyph);
    const int ox = 8 + std::max(0, int(std::ceil(-bounds.left())));
    const int oy = 8 + std::max(0, int(std::ceil(-bounds.top())));
    const int width = ox + std::max(0, int(std::ceil(bounds.right()))) + 8;
    const int height = oy + std::max(0, int(std::ceil(bounds.bottom()))) + 8;
    if (width > 1024 || height > 1024) return;
    QImage scratch(width, height, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(0);
    {
        QPainter p(&scratch);
        p.setPen(Qt::white);
        QGlyphRun run;
        run.setRawFont(font_);
        const QPointF at(0, 0);
        run.setRawData(&glyph, &at, 1);
        p.drawGlyphRun(QPointF(ox + frac / 64.0, oy), run);
    }
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (qAlpha(line[x])) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0) {
        s.valid = true;  // nothing to draw
        return;
    }
    // Ink at the edge may go on past it: such a glyph is left to the painter.
    if (left == 0 || top == 0 || right == width - 1 || bottom == height - 1) return;
    s.dx = left - ox;
    s.dy = top - oy;
    // Rows of whole groups of four pixels, the last ones with no coverage (blended as four
    // they leave the image as it is).
    const int inked = right - left + 1;
    s.width = (inked + 3) & ~3;
    s.height = bottom - top + 1;
    s.coverage.assign(size_t(s.width) * size_t(s.height), 0);
    for (int y = 0; y < s.height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(top + y)) + left;
        for (int x = 0; x < inked; ++x) s.coverage[size_t(y) * size_t(s.width) + size_t(x)] = uchar(qAlpha(line[x]));
    }
    s.valid = true;
}

bool GlyphBlitter::place(const QTransform& device, const QPointF& origin, const quint32* glyphs,
                         const QPointF* positions, int count, std::vector<Placed>& placed) {
    placed.clear();
    // A long-running grid meets only so many glyphs: past the limit all are let go, before
    // a run takes any (its glyphs point at them).
    if (keptBytes_ > keptLimit_) {
        glyphs_.clear();
        keptBytes_ = 0;
    }
    for (int i = 0; i < count; ++i) {
        qint64 x, y;
        if (!sixtyFourths(device.dx() + origin.x() + positions[i].x(), x) ||
            !sixtyFourths(device.dy() + origin.y() + positions[i].y(), y) || (y & 63))
            return false;
        const Sprite& s = sprite(glyphs[i], int(x & 63));
        if (!s.valid) return false;
        if (s.width > 0) placed.push_back({&s, int(x >> 6) + s.dx, int(y >> 6) + s.dy});
    }
    return true;
}

void GlyphBlitter::blend(QImage& image, const std::vector<Placed>& placed, const QRegion& clip, QRgb color) {
    // The painter's blend of an opaque colour c at coverage a: c a / 255 + d (255 - a) / 255
    // in each byte, each share rounded on its own (no coverage and full coverage come out
    // as d and c). Four pixels at a time, in 16-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(0x80);
    const __m128i colors = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), zero);
    const auto div255 = [&](__m128i t) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    const auto mix = [&](__m128i d, __m128i a) {
        return _mm_add_epi16(div255(_mm_mullo_epi16(colors, a)), div255(_mm_mullo_epi16(d, _mm_sub_epi16(full, a))));
    };
    const qsizetype stride = image.bytesPerLine();
    // The image's own memory, where the painter draws (a non-const access would copy it when shared).
    uchar* const bits = const_cast<uchar*>(image.constBits());
    for (const QRect& r : clip) {
        for (const Placed& p : placed) {
            const Sprite& s = *p.sprite;
            const QRect area = QRect(p.x, p.y, s.width, s.height) & r;
            if (area.isEmpty()) continue;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                quint32* d = reinterpret_cast<quint32*>(bits + stride * y) + area.left();
                const uchar* c = s.coverage.data() + size_t(y - p.y) * size_t(s.width) + size_t(area.left() - p.x);
                int n = area.width();
                for (; n >= 4; n -= 4, d += 4, c += 4) {
                    quint32 four;
                    std::memcpy(&four, c, 4);
                    if (!four) continue;
                    __m128i a = _mm_cvtsi32_si128(int(four));
                    a = _mm_unpacklo_epi8(a, a);
                    a = _mm_unpacklo_epi16(a, a);  // each coverage in the four bytes of its pixel
                    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
                    const __m128i low = mix(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(a, zero));
                    const __m128i high = mix(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(a, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(low, high));
                }
                for (; n > 0; --n, ++d, ++c)
                    if (*c) {
                        const __m128i one =
                            mix(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(*d)), zero), _mm_set1_epi16(*c));
                        *d = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(one, one)));
                    }
            }
        }
    }
}

bool GlyphBlitter::draw(QPainter* painter, const QPointF& origin, const quint32* glyphs, const QPointF* positions,
                        int count, const QRect& clip) {
    QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    QImage& image = *static_cast<QImage*>(device);
    Trust& trusted = trust(image.format());
    if (trusted == Trust::No) return false;
    const QPen pen = painter->pen();
    const QColor color = pen.color();
    if (pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern || color.alpha() != 255 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0 ||
        !(painter->renderHints() & QPainter::TextAntialiasing))
        return false;
    const QTransform m = painter->deviceTransform();
    if (m.type() > QTransform::TxTranslate || std::floor(m.dx()) != m.dx() || std::floor(m.dy()) != m.dy())
        return false;
    if (!place(m, origin, glyphs, positions, count, placed_)) return false;
    QRegion region = QRegion(clip.translated(int(m.dx()), int(m.dy()))) & image.rect();
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) region &= system;
    if (trusted == Trust::Unknown) {
        // The first run on this kind of image: the painter draws it, and the blitter is
        // trusted from here on only when it makes the same of it in every pixel.
        const QRect box = region.boundingRect();
        if (box.isEmpty()) return false;
        const QImage before = image.copy(box);
        QImage ours = before.copy();
        QGlyphRun run;
        run.setRawFont(font_);
        run.setRawData(glyphs, positions, count);
        painter->save();
        painter->setClipRect(clip);
        painter->drawGlyphRun(origin, run);
        painter->restore();
        std::vector<Placed> shifted = placed_;
        for (Placed& p : shifted) p.x -= box.left(), p.y -= box.top();
        blend(ours, shifted, region.translated(-box.topLeft()), color.rgba());
        const QImage drawn = image.copy(box);
        // A run that left no mark shows nothing either way.
        if (drawn != before) trusted = ours == drawn ? Trust::Yes : Trust::No;
        return true;
    }
    blend(image, placed_, region, color.rgba());
    return true;
}

}  // namespace widgets
