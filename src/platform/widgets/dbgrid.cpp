#include "platform/widgets/dbgrid.h"

#include <QApplication>
#include <QGlyphRun>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "platform/prompts/prompts.h"
#include "platform/widgets/keypreview.h"

namespace widgets {

namespace {

bool changingState(const sql::Dataset* ds) {
    return ds && ds->changing();
}

// The style's fill of a scroll bar's groove (a gradient the height of the grid) costs more
// than the rest of the bar; over a long list every jump repaints the bar. The groove is
// drawn once for each size, state and palette and kept; the slider and arrows are drawn
// over it as the style draws them.
class GrooveKeeper : public QObject {
public:
    explicit GrooveKeeper(QScrollBar* bar) : QObject(bar), bar_(bar) { bar->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != bar_ || event->type() != QEvent::Paint) return false;
        // The bar's own options, as its paint event makes them.
        struct Options : QScrollBar {
            using QScrollBar::initStyleOption;
        };
        void (QScrollBar::*init)(QStyleOptionSlider*) const = &Options::initStyleOption;
        QStyleOptionSlider opt;
        (bar_->*init)(&opt);
        opt.subControls = QStyle::SC_ScrollBarGroove;
        const qreal ratio = bar_->devicePixelRatioF();
        const Key key{opt.rect.size(),        opt.state, opt.activeSubControls, opt.orientation,
                      opt.palette.cacheKey(), ratio};
        if (!(key == key_)) {
            groove_ = QPixmap(opt.rect.size() * ratio);
            groove_.setDevicePixelRatio(ratio);
            groove_.fill(Qt::transparent);
            QPainter gp(&groove_);
            bar_->style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &gp, bar_);
            gp.end();
            key_ = key;
            // A groove that covers the whole bar with opaque pixels hides what lies under the
            // bar: the widgets under it are not painted there any more.
            const QImage look = groove_.toImage().convertToFormat(QImage::Format_ARGB32);
            bool opaque = opt.rect == bar_->rect();
            for (int y = 0; opaque && y < look.height(); ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(look.constScanLine(y));
                opaque = std::all_of(line, line + look.width(), [](QRgb p) { return qAlpha(p) == 255; });
            }
            bar_->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        }
        QPainter p(bar_);
        p.drawPixmap(opt.rect.topLeft(), groove_);
        opt.subControls = QStyle::SubControls(QStyle::SC_All) & ~QStyle::SubControls(QStyle::SC_ScrollBarGroove);
        bar_->style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, bar_);
        return true;
    }

private:
    struct Key {
        QSize size;
        QStyle::State state;
        QStyle::SubControls active;
        Qt::Orientation orientation = Qt::Vertical;
        qint64 palette = -1;
        qreal ratio = 0;
        bool operator==(const Key&) const = default;
    };
    QScrollBar* bar_;
    Key key_;
    QPixmap groove_;
};

// The row titles show one indicator among many blank titles, and a jump repaints all of
// them: each look of a blank title (size, state, palette) is drawn by the style once and kept.
class RowTitles : public QHeaderView {
public:
    // Clickable and highlighting the current row's title, as the view's own row titles are.
    explicit RowTitles(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (!rect.isValid()) return;
        QStyleOptionHeaderV2 opt;
        initStyleOption(&opt);
        const QBrush button = opt.palette.brush(QPalette::Button), window = opt.palette.brush(QPalette::Window);
        initStyleOptionForIndex(&opt, logicalIndex);
        // A title with an icon or brushes of its own is drawn as the view draws it.
        if (!opt.icon.isNull() || opt.palette.brush(QPalette::Button) != button ||
            opt.palette.brush(QPalette::Window) != window)
            return QHeaderView::paintSection(painter, rect, logicalIndex);
        // A title with a text (the current row's mark) is kept only as drawn on an opaque
        // image of the window's own kind: glyphs blended onto a transparent pixmap come
        // out otherwise than on the window.
        QImage::Format format = QImage::Format_Invalid;
        if (!opt.text.isEmpty()) {
            const QPaintDevice* device = painter->paintEngine() ? painter->paintEngine()->paintDevice() : nullptr;
            const QTransform m = painter->deviceTransform();
            if (!device || device->devType() != QInternal::Image || m.type() > QTransform::TxTranslate ||
                m.dx() != std::floor(m.dx()) || m.dy() != std::floor(m.dy()))
                return QHeaderView::paintSection(painter, rect, logicalIndex);
            format = static_cast<const QImage*>(device)->format();
            if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
                return QHeaderView::paintSection(painter, rect, logicalIndex);
        }
        const qreal ratio = painter->device()->devicePixelRatioF();
        const Look look{rect.size(),       opt.state,
                        opt.position,      opt.selectedPosition,
                        opt.sortIndicator, opt.textAlignment,
                        opt.textElideMode, opt.isSectionDragTarget,
                        opt.direction,     opt.palette.cacheKey(),
                        painter->font(),   ratio,
                        opt.text,          format};
        auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const auto& k) { return k.first == look; });
        if (kept == kept_.end()) {
            if (kept_.size() >= 16) kept_.clear();
            opt.rect = QRect(QPoint(0, 0), rect.size());
            if (opt.text.isEmpty()) {
                QPixmap title(rect.size() * ratio);
                title.setDevicePixelRatio(ratio);
                title.fill(Qt::transparent);
                QPainter p(&title);
                p.setFont(painter->font());
                style()->drawControl(QStyle::CE_Header, &opt, &p, this);
                p.end();
                kept_.emplace_back(look, title);
            } else {
                // On the view's own background, which the title's panel covers as on the window.
                QImage title(rect.size() * ratio, format);
                title.setDevicePixelRatio(ratio);
                title.fill(viewport()->palette().color(viewport()->backgroundRole()));
                QPainter p(&title);
                p.setFont(painter->font());
                style()->drawControl(QStyle::CE_Header, &opt, &p, this);
                p.end();
                kept_.emplace_back(look, QPixmap::fromImage(std::move(title)));
            }
            kept = kept_.end() - 1;
        }
        painter->drawPixmap(rect.topLeft(), kept->second);
    }

private:
    struct Look {
        QSize size;
        QStyle::State state;
        QStyleOptionHeader::SectionPosition position;
        QStyleOptionHeader::SelectedPosition selected;
        QStyleOptionHeader::SortIndicator sort;
        Qt::Alignment alignment;
        Qt::TextElideMode elide;
        bool dragTarget;
        Qt::LayoutDirection direction;
        qint64 palette;
        QFont font;
        qreal ratio;
        QString text;
        QImage::Format format;  // of the image a title with a text was drawn on
        bool operator==(const Look&) const = default;
    };
    mutable std::vector<std::pair<Look, QPixmap>> kept_;
};

// The column titles do not show the selection unless they highlight it: a new current cell
// repaints none of them then.
class ColumnTitles : public QHeaderView {
public:
    explicit ColumnTitles(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    QRegion visualRegionForSelection(const QItemSelection& selection) const override {
        return highlightSections() ? QHeaderView::visualRegionForSelection(selection) : QRegion();
    }
};

}  // namespace

// ---------------------------------------------------------------- DatasetModel

DatasetModel::DatasetModel(QObject* parent) : QAbstractTableModel(parent) {}

DatasetModel::~DatasetModel() {
    if (ds_) ds_->removeObserver(this);
}

void DatasetModel::setDataset(sql::Dataset* ds) {
    if (ds == ds_) return;
    beginResetModel();
    if (ds_) ds_->removeObserver(this);
    ds_ = ds;
    if (ds_) ds_->addObserver(this);
    rows_ = ds_ ? ds_->recordCount() : 0;
    cols_ = ds_ ? ds_->fieldCount() : 0;
    indicatorRow_ = ds_ ? ds_->recNo() : -1;
    endResetModel();
    emit wasReset();
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!ds_ || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    const QVariant v = ds_->cell(index.row(), index.column());
    if (!v.isValid() || v.isNull()) return QString();
    return v.toString();
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!ds_ || role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < ds_->fieldCount() ? ds_->field(section).displayLabel() : QString();
    // The indicator: where the current row is, and whether it is being edited or inserted.
    if (section != ds_->recNo()) return QString();
    switch (ds_->state()) {
        case sql::DsState::Edit:
            return QStringLiteral("I");
        case sql::DsState::Insert:
            return QStringLiteral("*");
        default:
            return QString(QChar(0x25B6));
    }
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    if (!ds_ || !index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() < ds_->fieldCount() && !ds_->field(index.column()).readOnly) f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!ds_ || role != Qt::EditRole || !index.isValid() || index.column() >= ds_->fieldCount()) return false;
    return prompts::guard([&] {
        sql::Field& f = ds_->field(index.column());
        if (f.readOnly) return;
        const QString text = value.toString();
        const auto same = [&](const QVariant& v) {
            return (v.isNull() || !v.isValid()) ? text.isEmpty() : v.toString() == text;
        };
        if (!changingState(ds_) && same(ds_->cell(index.row(), index.column()))) return;
        if (ds_->recNo() != index.row()) {
            checkChange();
            ds_->moveTo(index.row());
        }
        if (!changingState(ds_)) {
            checkChange();
            ds_->edit();
        }
        // Unchanged text leaves the row unmodified (an untouched new row is still dropped when left).
        if (same(f.value())) return;
        f.setValue(text.isEmpty() ? QVariant() : QVariant(text));
    });
}

void DatasetModel::indicatorChanged(int row) {
    // Not told as changed header data: a view lays out all its items again on that,
    // which is far too much for every move of the current row.
    const int before = indicatorRow_;
    indicatorRow_ = row;
    if (before >= 0 && before < rows_) emit indicatorMoved(before);
    if (row >= 0 && row < rows_ && row != before) emit indicatorMoved(row);
}

void DatasetModel::datasetReset() {
    beginResetModel();
    rows_ = ds_ ? ds_->recordCount() : 0;
    cols_ = ds_ ? ds_->fieldCount() : 0;
    indicatorRow_ = ds_ ? ds_->recNo() : -1;
    endResetModel();
    emit wasReset();
}

void DatasetModel::rowInserted(int row) {
    if (row < 0 || row > rows_) return datasetReset();
    beginInsertRows(QModelIndex(), row, row);
    ++rows_;
    endInsertRows();
}

void DatasetModel::rowRemoved(int row) {
    if (row < 0 || row >= rows_) return datasetReset();
    beginRemoveRows(QModelIndex(), row, row);
    --rows_;
    if (indicatorRow_ >= rows_) indicatorRow_ = -1;
    endRemoveRows();
}

void DatasetModel::rowChanged(int row) {
    if (row < 0 || row >= rows_ || cols_ == 0) return;
    emit dataChanged(index(row, 0), index(row, cols_ - 1), {Qt::DisplayRole, Qt::EditRole});
    emit headerDataChanged(Qt::Vertical, row, row);
}

void DatasetModel::rowMoved(int from, int to) {
    // The rows between shift by one: their cells are read anew, only the visible ones.
    const int lo = std::max(0, std::min(from, to));
    const int hi = std::min(rows_ - 1, std::max(from, to));
    if (lo > hi || cols_ == 0) return;
    emit dataChanged(index(lo, 0), index(hi, cols_ - 1), {Qt::DisplayRole, Qt::EditRole});
    emit headerDataChanged(Qt::Vertical, lo, hi);
}

void DatasetModel::currentRowChanged(int row) {
    indicatorChanged(row);
    emit currentMoved(row);
}

void DatasetModel::stateChanged(sql::DsState state) {
    indicatorChanged(ds_ ? ds_->recNo() : -1);
    emit stateMoved(state);
}

void DatasetModel::fieldChanged(int field) {
    if (field < 0 || field >= cols_) return;
    emit headerDataChanged(Qt::Horizontal, field, field);
    emit fieldShown(field, ds_->field(field).visible);
}

void DatasetModel::fieldMoved(int from, int to) {
    if (from < 0 || from >= cols_ || to < 0 || to >= cols_ || from == to) return;
    if (!beginMoveColumns(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to)) return datasetReset();
    endMoveColumns();
}

// ---------------------------------------------------------------- DBGridDelegate

void CellFont::applyTo(QFont& font) const {
    if (pointSize > 0) font.setPointSize(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strikeOut);
}

namespace {

// Whether a text holds nothing that orders it otherwise than from left to right (right-to-left
// letters and digits, embeddings, overrides, isolates) and no choice among variants (U+009C):
// then each of its beginnings is laid out from the left as it is within the whole text.
bool leftToRightOnly(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (c == 0x9C) return false;
        switch (QChar::direction(c)) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirAN:
            case QChar::DirLRE:
            case QChar::DirLRO:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirPDF:
            case QChar::DirLRI:
            case QChar::DirRLI:
            case QChar::DirFSI:
            case QChar::DirPDI:
                return false;
            default:
                break;
        }
    }
    return true;
}

// Whether a character makes a one-line text drawn otherwise than its glyphs laid out on one line:
// it ends a line, is drawn as a blank (returns, tabs) or chooses among variants (U+009C).
bool drawnOtherwise(QChar c) {
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\t' || c.unicode() == 0x85 ||
           c.unicode() == 0x9C || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// A one-line text cut to a width as Qt measures it in a font on a device: unchanged when it fits;
// otherwise, at the first number of whole characters whose beginning and "..." are wider, the
// beginning three characters shorter and "..." (only "..." when none is left).
QString cutToWidth(const QString& text, const QFont& font, QPaintDevice* device, int width) {
    static const QString dots = QStringLiteral("...");
    const QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
    if (metrics.horizontalAdvance(text) <= width) return text;
    // The ends of its whole characters, in order.
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) ends.push_back(at);
    // The first length whose beginning and "..." are wider than the cell. From left to right, a
    // beginning is as wide as where it ends in the text laid out on one line, give or take what
    // shaping changes at its end (less than a line's height): only the beginnings that come
    // near the edge are measured.
    size_t first = 0;
    if (leftToRightOnly(text)) {
        QTextLayout layout(text, font, device);
        // Its shaping kept past the layout, for what is asked of it after.
        layout.setCacheEnabled(true);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        const bool oneLine = line.isValid() && !layout.createLine().isValid();
        layout.endLayout();
        if (oneLine) {
            const qreal reach = width - metrics.height() - metrics.horizontalAdvance(dots);
            first = size_t(std::partition_point(ends.begin(), ends.end(),
                                                [&](qsizetype end) { return line.cursorToX(int(end)) < reach; }) -
                           ends.begin());
        }
    }
    for (; first < ends.size(); ++first)
        if (metrics.horizontalAdvance(text.left(ends[first]) + dots) > width) break;
    if (first == ends.size()) return text;
    return first >= 3 ? text.left(ends[first - 3]) + dots : dots;
}

}  // namespace

// A font cells are drawn in: the grid's font with a column's size and styles, on the device
// drawn to.
class DBGridDelegate::Face {
public:
    Face(const QFont& base, const CellFont* style, const QPaintDevice* device)
        : base_(base), font_(base), dpi_(device ? device->logicalDpiY() : 0), metrics_(font_) {
        if (style) {
            style_ = *style;
            styled_ = true;
            style->applyTo(font_);
        }
        metrics_ = device ? QFontMetrics(font_, device) : QFontMetrics(font_);
    }

    bool matches(const QFont& base, const CellFont* style, const QPaintDevice* device) const {
        if (styled_ != (style != nullptr) || (device ? device->logicalDpiY() : 0) != dpi_) return false;
        if (style &&
            (style->pointSize != style_.pointSize || style->bold != style_.bold || style->italic != style_.italic ||
             style->underline != style_.underline || style->strikeOut != style_.strikeOut))
            return false;
        return base.isCopyOf(base_) || base == base_;
    }
    const QFont& font() const { return font_; }

    const QFontMetrics& metrics() const { return metrics_; }

    // A text as a one-line cell of a given size shows it: cut to the cell's width and, when it is
    // plain (no line breaks, tabs or returns, no variants, a font without lines), the glyphs
    // Qt's layout of it places, as QPainter::drawText lays a text out into a rectangle.
    struct OneLine {
        QString shown;
        std::vector<QGlyphRun> runs;  // none: drawn by QPainter::drawText
        QSizeF size;                  // of the line laid out
    };
    // `kept`: what the layouts kept now take in bytes, raised by any kept here.
    const OneLine& oneLine(const QString& text, const QSize& cell, QPaintDevice* device, qsizetype& kept) const {
        const OneLineKey key{text, cell};
        if (auto found = oneLines_.constFind(key); found != oneLines_.cend()) return *found;
        OneLine line;
        line.shown = cutToWidth(text, font_, device, cell.width());
        const bool plain = !font_.underline() && !font_.strikeOut() && !font_.overline() &&
                           std::none_of(line.shown.cbegin(), line.shown.cend(), drawnOtherwise);
        if (plain) {
            QTextLayout layout(line.shown, font_, device);
            // Its shaping kept past the layout, for what is asked of it after.
            layout.setCacheEnabled(true);
            QTextOption option;
            option.setTextDirection(Qt::LeftToRight);
            option.setFlags(QTextOption::IncludeTrailingSpaces);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine laid = layout.createLine();
            laid.setLineWidth(0x01000000);
            laid.setPosition(QPointF(0, 0));
            layout.endLayout();
            line.size = QSizeF(laid.naturalTextWidth(), laid.ascent() + laid.descent());
            const QList<QGlyphRun> runs = layout.glyphRuns();
            line.runs.assign(runs.cbegin(), runs.cend());
        }
        qsizetype glyphs = 0;
        for (const QGlyphRun& run : line.runs) glyphs += run.glyphIndexes().size();
        kept += 2 * (key.text.size() + line.shown.size()) + 20 * glyphs + 200;
        return *oneLines_.insert(key, std::move(line));
    }

private:
    struct OneLineKey {
        QString text;
        QSize cell;
        bool operator==(const OneLineKey&) const = default;
        friend size_t qHash(const OneLineKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.text, key.cell.width(), key.cell.height());
        }
    };
    // The one-line texts laid out: scrolling back and repainting lay out nothing again.
    mutable QHash<OneLineKey, OneLine> oneLines_;

    QFont base_;
    CellFont style_;
    bool styled_ = false;
    QFont font_;
    int dpi_;
    QFontMetrics metrics_;
};

namespace {

// The bytes the one-line texts laid out by all grids take, and how many they may take: past
// that, the grid that lays out one more lets go of all it keeps.
qsizetype g_keptBytes = 0;
constexpr qsizetype kKeptBytesLimit = qsizetype(64) << 20;

}  // namespace

DBGridDelegate::DBGridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

DBGridDelegate::~DBGridDelegate() {
    g_keptBytes -= keptBytes_;
}

void DBGridDelegate::dropFaces() const {
    g_keptBytes -= keptBytes_;
    keptBytes_ = 0;
    faces_.clear();
}

const DBGridDelegate::Face& DBGridDelegate::faceFor(const QFont& base, const CellFont* style,
                                                    const QPaintDevice* device) const {
    if (g_keptBytes > kKeptBytesLimit) dropFaces();
    for (const auto& face : faces_)
        if (face->matches(base, style, device)) return *face;
    // A grid shows a few fonts at a time; a long-gone one is not worth keeping.
    if (faces_.size() >= 32) dropFaces();
    faces_.push_back(std::make_unique<Face>(base, style, device));
    return *faces_.back();
}

QWidget* DBGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    CellFont cf;
    if (grid_->fontProvider_ && grid_->fontProvider_(index, cf)) {
        QFont font = grid_->font();
        cf.applyTo(font);
        editor->setFont(font);
    }
    return editor;
}

void DBGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return;
    // The view refreshes an open editor whenever its row changes; what the user typed
    // stays unless the cell's own value changed since the editor was filled.
    static const char* const kGiven = "glossavanGivenText";
    const QString value = index.data(Qt::EditRole).toString();
    const QVariant given = line->property(kGiven);
    if (given.isValid() && given.toString() == value) return;
    line->setProperty(kGiven, value);
    line->setText(value);
}

void DBGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) model->setData(index, line->text(), Qt::EditRole);
}

QSize DBGridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Never measured from the text: every row has the grid's one height.
    return QSize(64, grid_->defaultRowHeight());
}

void DBGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool focused = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    // The selection's background and focus frame as the style draws them; other cells
    // lie on the view's own background (painted once for the whole view).
    if (focused) {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }
    // The text is made only now, for a cell that is painted.
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return;
    painter->save();
    // The selection's text colour on the selection's background only: a cell that has
    // the focus without being selected is framed on the plain background.
    paintText(painter, option, index, text, option.state & QStyle::State_Selected);
    painter->restore();
}

void DBGridDelegate::paintText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                               const QString& text, bool selected) const {
    const QPalette::ColorGroup group = (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    QColor color = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    CellFont cf;
    const bool styled = grid_->fontProvider_ && grid_->fontProvider_(index, cf);
    // The selected (focused) cell keeps the colour the grid chose for it.
    if (styled && !selected && cf.color.isValid()) color = cf.color;
    QPaintDevice* device = painter->device();
    const Face& face = faceFor(option.font, styled ? &cf : nullptr, device);
    if (painter->pen().color() != color || painter->pen().style() != Qt::SolidLine) painter->setPen(color);
    // Nothing of it reaches out of the cell, not even marks stacked high above a letter.
    painter->setClipRect(option.rect);
    // Into the cell from 3 pixels right of its left edge and 1 below its top, clipped to that.
    // Rows of more than one line wrap their texts at words; one-line rows cut theirs to the
    // cell's width, unless a row is being changed.
    const QRect area = option.rect.adjusted(3, 1, 0, 0);
    // Of a long text only the beginning that can show in the cell is measured, laid out and drawn.
    const QString shown = shownBeginning(text, face.metrics(), area.size());
    longestShown_ = std::max(longestShown_, shown.size());
    const bool wrap = grid_->textLines() > 1;
    if (!wrap && !changingState(grid_->dataset())) {
        const qsizetype kept = keptBytes_;
        const Face::OneLine& line = face.oneLine(shown, option.rect.size(), device, keptBytes_);
        g_keptBytes += keptBytes_ - kept;
        if (line.runs.empty() || painter->layoutDirection() != Qt::LeftToRight) {
            painter->setFont(face.font());
            return painter->drawText(area, Qt::AlignLeft | Qt::AlignTop, line.shown);
        }
        // Its glyphs where drawText puts them (they carry their font), clipped to the rectangle
        // as drawText clips a text that does not fit in it.
        const bool clip = !QRectF(area).contains(QRectF(area.topLeft(), line.size));
        if (clip) {
            painter->save();
            painter->setClipRect(area, Qt::IntersectClip);
        }
        for (const QGlyphRun& run : line.runs) painter->drawGlyphRun(area.topLeft(), run);
        if (clip) painter->restore();
        return;
    }
    painter->setFont(face.font());
    painter->drawText(area, Qt::AlignLeft | Qt::AlignTop | (wrap ? Qt::TextWordWrap : 0), shown);
}

QString DBGridDelegate::shownBeginning(const QString& text, const QFontMetrics& metrics, const QSize& area) {
    // As many characters as the lines reaching into the rectangle hold at a pixel each (a
    // character that moves the pen on moves it a pixel at least), and never fewer than 256.
    const qsizetype lines = std::max(0, area.height()) / std::max(1, metrics.lineSpacing()) + 1;
    qsizetype length = std::max<qsizetype>(256, lines * std::max(1, area.width()));
    // Cut between characters as they are stored, whatever they make up (a run of combining marks
    // is cut too), never inside a surrogate pair.
    if (text.size() > length && text.at(length - 1).isHighSurrogate()) --length;
    const QStringView shown = QStringView(text).left(length);
    // What is written as one character keeps its first 32 code units: marks stacked on a letter
    // past those lie far above its line (texts safe for Unicode's streams put no more than 30 on
    // one), and Qt's cost for one character grows with the square of its length.
    constexpr qsizetype kLongestCharacter = 32;
    // No code unit below U+0300 extends a character: only a longer run of none such can be one.
    qsizetype run = 0;
    const bool longRun = std::any_of(shown.begin(), shown.end(), [&](QChar c) {
        run = c.unicode() >= 0x300 ? run + 1 : 0;
        return run > kLongestCharacter;
    });
    QString kept;
    qsizetype copied = 0;
    if (longRun) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, shown);
        for (qsizetype start = 0, end = finder.toNextBoundary(); end > 0; start = end, end = finder.toNextBoundary()) {
            if (end - start <= kLongestCharacter) continue;
            qsizetype cut = start + kLongestCharacter;
            if (shown.at(cut - 1).isHighSurrogate()) --cut;
            kept += shown.mid(copied, cut - copied);
            copied = end;
        }
    }
    if (copied == 0) return shown.size() == text.size() ? text : shown.toString();
    kept += shown.mid(copied);
    return kept;
}

qsizetype DBGridDelegate::takeLongestShown() {
    return std::exchange(longestShown_, 0);
}

// ---------------------------------------------------------------- DBGrid

DBGrid::DBGrid(QWidget* parent) : QTableView(parent) {
    model_ = new DatasetModel(this);
    delegate_ = new DBGridDelegate(this);
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(true);

    setVerticalHeader(new RowTitles(this));
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(20);
    rows->setFixedWidth(18);
    rows->setDefaultAlignment(Qt::AlignCenter);

    setHorizontalHeader(new ColumnTitles(this));
    QHeaderView* titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionsClickable(false);
    titles->setHighlightSections(false);
    titles->setMinimumSectionSize(1);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->viewport()->installEventFilter(this);
    new GrooveKeeper(verticalScrollBar());
    fillOwnBackground();

    connect(model_, &DatasetModel::currentMoved, this, [this] {
        if (!moving_) followDataset();
    });
    connect(model_, &DatasetModel::stateMoved, this, [this] { viewport()->update(); });
    connect(model_, &DatasetModel::wasReset, this, [this] {
        applyHiddenFields();
        if (!moving_) followDataset();
    });
    connect(model_, &DatasetModel::fieldShown, this, &DBGrid::fieldShown);
    connect(model_, &DatasetModel::indicatorMoved, this, [this](int row) {
        QHeaderView* header = verticalHeader();
        const int y = header->sectionViewportPosition(row);
        if (y + header->sectionSize(row) >= 0 && y < header->viewport()->height())
            header->viewport()->update(0, y, header->viewport()->width(), header->sectionSize(row));
    });
    connect(titles, &QHeaderView::sectionMoved, this, &DBGrid::headerSectionMoved);
}

DBGrid::~DBGrid() {
    // The editor must not write into a dataset that is going away.
    discardEditor();
    model_->setDataset(nullptr);
}

void DBGrid::setDataset(sql::Dataset* ds) {
    discardEditor();
    model_->setDataset(ds);
    // Columns as wide as their fields say, or the default width.
    const int charWidth = fontMetrics().averageCharWidth();
    for (int c = 0; c < model_->columnCount(); ++c) {
        const int w = ds->field(c).displayWidth;
        setColumnWidth(c, w > 0 ? w * charWidth + 8 : horizontalHeader()->defaultSectionSize());
    }
}

void DBGrid::setDefaultRowHeight(int pixels) {
    verticalHeader()->setDefaultSectionSize(std::max(1, pixels));
}

int DBGrid::defaultRowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

QList<int> DBGrid::shownColumns() const {
    QList<int> out;
    const QHeaderView* h = horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical)) out << logical;
    }
    return out;
}

int DBGrid::selectedIndex() const {
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? int(shownColumns().indexOf(cur.column())) : -1;
}

void DBGrid::setSelectedIndex(int shownPosition) {
    const QList<int> shown = shownColumns();
    if (shownPosition < 0 || shownPosition >= shown.size()) return;
    const int row = currentIndex().isValid() ? currentIndex().row() : (dataset() ? dataset()->recNo() : -1);
    if (row < 0) return;
    setCurrentIndex(model_->index(row, shown[shownPosition]));
}

QList<QVariantList> DBGrid::selectedKeys() const {
    sql::Dataset* ds = dataset();
    QList<QVariantList> keys;
    if (!ds) return keys;
    std::set<int> rows;
    if (selectionModel())
        for (const QModelIndex& i : selectionModel()->selectedIndexes()) rows.insert(i.row());
    if (rows.empty() && ds->recNo() >= 0) rows.insert(ds->recNo());
    for (int r : rows) {
        QVariantList key = ds->bookmarkAt(r);
        if (!key.isEmpty()) keys << key;
    }
    return keys;
}

void DBGrid::commitEditor() {
    if (!editor_) return;
    QWidget* editor = editor_;
    commitData(editor);
    if (editor_ == editor) closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DBGrid::discardEditor() {
    if (!editor_) return;
    QWidget* editor = editor_;
    editor_ = nullptr;
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DBGrid::showEditor() {
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && !editor_) QAbstractItemView::edit(cur);
}

bool DBGrid::changing() const {
    return changingState(dataset());
}

bool DBGrid::runMove(const std::function<void()>& move) {
    moving_ = true;
    const bool ok = prompts::guard(move);
    moving_ = false;
    followDataset();
    return ok;
}

void DBGrid::followDataset() {
    sql::Dataset* ds = dataset();
    if (!ds || !selectionModel()) return;
    const int row = ds->recNo();
    if (row < 0 || row >= model_->rowCount()) return;
    int col = currentIndex().isValid() ? currentIndex().column() : -1;
    if (col < 0 || isColumnHidden(col)) {
        const QList<int> shown = shownColumns();
        if (shown.isEmpty()) return;
        col = shown.first();
    }
    const QModelIndex target = model_->index(row, col);
    if (currentIndex() != target) {
        syncing_ = true;
        const auto rows = selectionBehavior() == SelectRows ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate;
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | rows);
        syncing_ = false;
    }
    scrollTo(target);
}

void DBGrid::applyHiddenFields() {
    sql::Dataset* ds = dataset();
    for (int c = 0; c < model_->columnCount(); ++c) setColumnHidden(c, !ds || !ds->field(c).visible);
}

void DBGrid::fieldShown(int column, bool visible) {
    setColumnHidden(column, !visible);
    if (!visible && currentIndex().column() == column) followDataset();
}

void DBGrid::headerSectionMoved(int, int oldVisual, int newVisual) {
    if (movingSection_) return;
    // The header stays in field order: dragging a title moves the field itself.
    movingSection_ = true;
    horizontalHeader()->moveSection(newVisual, oldVisual);
    movingSection_ = false;
    sql::Dataset* ds = dataset();
    if (ds && prompts::guard([&] { ds->moveField(oldVisual, newVisual); })) emit columnMoved(oldVisual, newVisual);
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Commits an open editor of the row being left first.
    QTableView::currentChanged(current, previous);
    if (syncing_ || moving_ || !current.isValid()) return;
    sql::Dataset* ds = dataset();
    if (!ds || !ds->active() || current.row() == ds->recNo()) return;
    const int row = current.row();
    runMove([&] {
        if (changingState(ds) && ds->modified()) model_->checkChange();
        ds->moveTo(row);
    });
}

void DBGrid::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const QModelIndex cur = currentIndex();
    const QModelIndex at = indexAt(rect.topLeft());
    if (!syncing_ && cur.isValid() && at.isValid() && at != cur && at == indexAt(rect.bottomRight())) {
        const QRect own = visualRect(cur);
        return QTableView::setSelection(QRect(own.center(), QSize(1, 1)), command);
    }
    QTableView::setSelection(rect, command);
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    if (onKeyDown) {
        bool used = false;
        const bool completed = prompts::guard([&] { used = onKeyDown(event); });
        if (used || !completed) {
            event->accept();
            return;
        }
    }
    // The title menu when the keyboard is in the grid itself; an open editor has its own menu.
    if (const auto mods = event->modifiers() & ~Qt::KeypadModifier;
        hasFocus() && ((event->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
                       (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier))) {
        titleMenuByKey();
        event->accept();
        return;
    }
    if (leaveByKey(event)) {
        event->accept();
        return;
    }
    sql::Dataset* ds = dataset();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (ds && ds->active() && mods == Qt::NoModifier) {
        if (event->key() == Qt::Key_Escape && changing()) {
            // A held Escape cancels once, as it is first pressed; its repeats cancel nothing.
            if (!isKeyRepeat(event)) {
                discardEditor();
                runMove([&] { ds->cancel(); });
                emit escapeUsed();
            }
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Down && Editing &&
            (model_->rowCount() == 0 || currentIndex().row() >= model_->rowCount() - 1)) {
            // Down on the last row appends one, unless that row is a new one not yet touched.
            commitEditor();
            runMove([&] {
                if (ds->state() == sql::DsState::Insert && !ds->modified()) return;
                model_->checkChange();
                ds->append();
            });
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

bool DBGrid::leaveByKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (!(mods & Qt::ControlModifier) || (mods & ~(Qt::ControlModifier | Qt::ShiftModifier)) ||
        (key != Qt::Key_Tab && key != Qt::Key_Backtab))
        return false;
    // An open editor keeps its text, as when the keyboard leaves it by the mouse.
    commitEditor();
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    QWidget::focusNextPrevChild(key == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
    return true;
}

void DBGrid::contextMenuEvent(QContextMenuEvent* event) {
    // The platform's own menu-key event, when it sends one; the mouse's right
    // button acts on its press.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        QTableView::contextMenuEvent(event);
        return;
    }
    event->accept();
    titleMenuByKey();
}

void DBGrid::titleMenuByKey() {
    // While the menu is open it has the keyboard, so a second request (the key and
    // the platform's event for it) finds it there.
    if (QApplication::activePopupWidget()) return;
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column < 0 || isColumnHidden(column)) {
        const QList<int> shown = shownColumns();
        if (shown.isEmpty()) return;
        column = shown.first();
    }
    scrollTo(model_->index(std::max(0, currentIndex().row()), column));
    QHeaderView* titles = horizontalHeader();
    const int left =
        std::clamp(titles->sectionViewportPosition(column), 0, std::max(0, titles->viewport()->width() - 1));
    emit titleMouseDown(Qt::RightButton, column, titles->viewport()->mapToGlobal(QPoint(left, titles->height())));
}

QItemSelectionModel::SelectionFlags DBGrid::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    // Qt moves without selecting whenever Ctrl is held; with Shift too, Ctrl+Home and
    // Ctrl+End extend the selection to the first and last row as Shift+Up/Down do.
    if (event && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == (Qt::ControlModifier | Qt::ShiftModifier) &&
            (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
            const QKeyEvent shifted(QEvent::KeyPress, key->key(), Qt::ShiftModifier);
            return QTableView::selectionCommand(index, &shifted);
        }
    }
    return QTableView::selectionCommand(index, event);
}

void DBGrid::wheelEvent(QWheelEvent* event) {
    event->accept();
    sql::Dataset* ds = dataset();
    if (!ds || !ds->active()) return;
    // A notch is 120 units; a touchpad's small steps add up to it.
    wheelRest_ += event->angleDelta().y();
    while (wheelRest_ >= 120 || wheelRest_ <= -120) {
        const bool up = wheelRest_ > 0;
        wheelRest_ += up ? -120 : 120;
        commitEditor();
        if (!runMove([&] {
                if (changingState(ds) && ds->modified()) model_->checkChange();
                if (up)
                    ds->prior();
                else
                    ds->next();
            })) {
            wheelRest_ = 0;
            break;
        }
    }
}

void DBGrid::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    // A refused move leaves the dataset where it was: so is the view.
    if (sql::Dataset* ds = dataset(); ds && currentIndex().isValid() && currentIndex().row() != ds->recNo())
        followDataset();
    emit qelMouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    sql::Dataset* ds = dataset();
    const bool opens = trigger == QAbstractItemView::AllEditTriggers || (editTriggers() & trigger);
    if (!ds || !index.isValid() || !opens || editor_) return QTableView::edit(index, trigger, event);
    if (!Editing || !ds->active() || !(model_->flags(index) & Qt::ItemIsEditable) || index.row() != ds->recNo())
        return false;
    if (!changing()) {
        if (!AutoEdit) return false;
        if (!prompts::guard([&] {
                model_->checkChange();
                ds->edit();
            }))
            return false;
    }
    if (!QTableView::edit(index, trigger, event)) return false;
    editorCreated(indexWidget(index));
    return true;
}

void DBGrid::editorCreated(QWidget* editor) {
    if (!editor || editor == editor_) return;
    editor_ = editor;
    // Ahead of the delegate's filter, which takes every Tab for a move to another cell.
    editor->installEventFilter(this);
    if (onEditorCreated) onEditorCreated(editor);
}

void DBGrid::keyboardSearch(const QString&) {
    // Typing never searches: over a large table it would read every row.
}

void DBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (editor == editor_) editor_ = nullptr;
    QTableView::closeEditor(editor, hint);
    // Escape in an editor that keeps its own keys: the edit of the row is cancelled too.
    if (hint == QAbstractItemDelegate::RevertModelCache && changing()) {
        runMove([this] { dataset()->cancel(); });
        emit escapeUsed();
    }
}

void DBGrid::scrollContentsBy(int dx, int dy) {
    QWidget* port = viewport();
    // An open editor moves with the cells, and the view repaints lines of its own when a
    // header is hidden: then the view scrolls as it does.
    if (!port->children().isEmpty() || horizontalHeader()->isHidden() || verticalHeader()->isHidden() ||
        isRightToLeft()) {
        scrolledUnpainted_ = true;
        return QTableView::scrollContentsBy(dx, dy);
    }
    // The view keeps its offsets; what its viewport shows is moved here. Up or down, only the
    // columns move: right of them there is nothing but the background.
    // (The deltas given count rows or columns when the view scrolls by them: the pixels
    // are what the headers moved.)
    const int left = horizontalHeader()->offset(), top = verticalHeader()->offset();
    port->setAttribute(Qt::WA_UpdatesDisabled, true);
    QTableView::scrollContentsBy(dx, dy);
    port->setAttribute(Qt::WA_UpdatesDisabled, false);
    dx = left - horizontalHeader()->offset();
    dy = top - verticalHeader()->offset();
    if (!dx && !dy) return;
    const int tableWidth = horizontalHeader()->length() - horizontalHeader()->offset();
    const QRect moved = dx ? port->rect() : QRect(0, 0, std::clamp(tableWidth, 0, port->width()), port->height());
    // The first scroll after a paint moves what is shown. Moves made before the next paint
    // would move pixels nobody saw (the view is painted anew from there): they mark it all,
    // as does a scroll by the whole height or width.
    if (scrolledUnpainted_ || std::abs(dy) >= moved.height() || std::abs(dx) >= moved.width())
        port->update(moved);
    else
        port->scroll(dx, dy, moved);
    scrolledUnpainted_ = true;
}

void DBGrid::fillOwnBackground() {
    // A plain opaque colour is filled by the paint event itself; any other brush as the
    // widget fills it.
    QWidget* port = viewport();
    const QBrush brush = port->palette().brush(port->backgroundRole());
    const bool own = brush.style() == Qt::SolidPattern && brush.isOpaque();
    port->setAutoFillBackground(!own);
    port->setAttribute(Qt::WA_OpaquePaintEvent, own);
}

bool DBGrid::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
            fillOwnBackground();
            break;
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            hover_ = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
            break;
        case QEvent::HoverLeave:
            hover_ = QPersistentModelIndex();
            break;
        default:
            break;
    }
    return QTableView::viewportEvent(event);
}

void DBGrid::paintEvent(QPaintEvent* event) {
    scrolledUnpainted_ = false;
    sql::Dataset* ds = dataset();
    QHeaderView* rowHeader = verticalHeader();
    QHeaderView* titles = horizontalHeader();
    // The background is filled here, a row at a time just before its texts are drawn on it
    // (they are blended onto it while it is still in the cache).
    const QBrush background =
        viewport()->autoFillBackground() ? QBrush() : viewport()->palette().brush(viewport()->backgroundRole());
    const auto fill = [&](QPainter& painter, const QRegion& region) {
        if (background.style() == Qt::NoBrush) return;
        for (const QRect& r : region) painter.fillRect(r, background);
    };
    if (!ds || isRightToLeft() || titles->count() == 0 || rowHeader->count() == 0) {
        {
            QPainter painter(viewport());
            fill(painter, event->region());
        }
        return QTableView::paintEvent(event);
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int gridSize = showGrid() ? 1 : 0;
    const QColor lines = QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    // What the table covers: nothing is painted below its last row or right of its last column.
    const QRect table(0, 0, titles->length() - titles->offset(), rowHeader->length() - rowHeader->offset());
    QPainter painter(viewport());
    fill(painter, event->region() - table);
    const QRegion region = event->region() & table;
    const QRect bounds = region.boundingRect();
    if (bounds.isEmpty()) return;
    // The shown columns that reach into the part painted, in display order.
    struct Column {
        int logical, x, width;
    };
    std::vector<Column> columns;
    for (int v = std::max(0, titles->visualIndexAt(bounds.left())); v < titles->count(); ++v) {
        const int c = titles->logicalIndex(v);
        if (titles->isSectionHidden(c)) continue;
        const int x = columnViewportPosition(c);
        if (x > bounds.right()) break;
        columns.push_back({c, x, columnWidth(c)});
    }
    const auto rowsIn = [&](const QRect& r) {
        const int last = rowAt(r.bottom());
        return std::make_pair(std::max(0, rowAt(r.top())), last < 0 ? model_->rowCount() - 1 : last);
    };
    for (const QRect& part : region) {
        const auto [top, bottom] = rowsIn(part);
        ds->readAhead(top, bottom);
    }
    const auto [firstRow, lastRow] = rowsIn(bounds);

    const QModelIndex current = currentIndex();
    const bool focus = hasFocus() || viewport()->hasFocus();
    QItemSelectionModel* selection = selectionModel();
    const bool anySelected = selection && selection->hasSelection();
    for (int row = firstRow; row <= lastRow; ++row) {
        const int y = rowViewportPosition(row), height = QTableView::rowHeight(row);
        const QRegion band = region & QRect(bounds.left(), y, bounds.width(), height);
        if (band.isEmpty()) continue;
        painter.setClipping(false);
        fill(painter, band);
        for (const Column& col : columns) {
            option.rect.setRect(col.x, y, col.width - gridSize, height - gridSize);
            if (!band.intersects(QRect(col.x, y, col.width, height))) continue;
            const QModelIndex index = model_->index(row, col.logical);
            const bool selected = anySelected && selection->isSelected(index);
            const bool focused = focus && index == current;
            const bool hovered = index == hover_;
            if (selected || focused || hovered) {
                // As the view draws such a cell: the style's row panel, then the delegate.
                QStyleOptionViewItem opt(option);
                if (selected) opt.state |= QStyle::State_Selected;
                if (focused) opt.state |= QStyle::State_HasFocus;
                if (hovered) opt.state |= QStyle::State_MouseOver;
                if (opt.state & QStyle::State_Enabled) opt.palette.setCurrentColorGroup(QPalette::Normal);
                painter.setClipping(false);
                style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, &painter, this);
                delegate_->paint(&painter, opt, index);
                continue;
            }
            const QVariant v = ds->cell(row, col.logical);
            if (v.isNull() || !v.isValid()) continue;
            const QString text = v.toString();
            if (!text.isEmpty()) delegate_->paintText(&painter, option, index, text, false);
        }
    }
    if (!gridSize) return;
    // The grid lines: under each row and right of each column.
    painter.setClipping(false);
    for (const QRect& part : region) {
        const auto [top, bottom] = rowsIn(part);
        for (int row = top; row <= bottom; ++row)
            painter.fillRect(
                QRect(part.left(), rowViewportPosition(row) + QTableView::rowHeight(row) - 1, part.width(), 1), lines);
        for (const Column& col : columns)
            if (col.x + col.width - 1 >= part.left() && col.x + col.width - 1 <= part.right())
                painter.fillRect(QRect(col.x + col.width - 1, part.top(), 1, part.height()), lines);
    }
}

bool DBGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::KeyPress && leaveByKey(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        const int column = horizontalHeader()->logicalIndexAt(me->position().toPoint());
        if (column >= 0) emit titleMouseDown(me->button(), column, me->globalPosition().toPoint());
        // Only the left button drags a title.
        if (me->button() != Qt::LeftButton) return true;
    }
    return QTableView::eventFilter(watched, event);
}

}  // namespace widgets
