#include "platform/widgets/dbgrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <set>

#include "platform/prompts/prompts.h"

namespace widgets {

namespace {

bool changingState(const sql::Dataset* ds) {
    return ds && (ds->state() == sql::DsState::Edit || ds->state() == sql::DsState::Insert);
}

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

int DatasetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int DatasetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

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
        case sql::DsState::Edit: return QStringLiteral("I");
        case sql::DsState::Insert: return QStringLiteral("*");
        default: return QString(QChar(0x25B6));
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
        const auto same = [&](const QVariant& v) { return (v.isNull() || !v.isValid()) ? text.isEmpty() : v.toString() == text; };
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
    const int before = indicatorRow_;
    indicatorRow_ = row;
    if (before >= 0 && before < rows_) emit headerDataChanged(Qt::Vertical, before, before);
    if (row >= 0 && row < rows_ && row != before) emit headerDataChanged(Qt::Vertical, row, row);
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

DBGridDelegate::DBGridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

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

QString DBGridDelegate::cutToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    static const QString dots = QStringLiteral("...");
    // The first length whose beginning and "..." no longer fit (widths grow with the length).
    int lo = 1, hi = int(text.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (metrics.horizontalAdvance(text.left(mid) + dots) > width)
            hi = mid;
        else
            lo = mid + 1;
    }
    int keep = lo - 3;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
    return keep >= 1 ? text.left(keep) + dots : dots;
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

    const QPalette::ColorGroup group = (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    QColor color = option.palette.color(group, focused ? QPalette::HighlightedText : QPalette::Text);
    QFont font = option.font;
    CellFont cf;
    if (grid_->fontProvider_ && grid_->fontProvider_(index, cf)) {
        cf.applyTo(font);
        // The focused cell keeps the colour the grid chose for it.
        if (!focused && cf.color.isValid()) color = cf.color;
    }
    const QRect area = option.rect.adjusted(3, 1, -1, -1);
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(font);
    painter->setPen(color);
    if (grid_->textLines() <= 1) {
        // One line: cut to the cell's width unless a row is being changed (then clipped).
        const QFontMetrics metrics(font, painter->device());
        const QString shown =
            changingState(grid_->dataset()) ? text : cutToWidth(text, metrics, option.rect.width());
        painter->drawText(QPoint(area.left(), area.top() + metrics.ascent()), shown);
    } else {
        painter->drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    }
    painter->restore();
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

    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(20);
    rows->setFixedWidth(18);
    rows->setDefaultAlignment(Qt::AlignCenter);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionsClickable(false);
    titles->setHighlightSections(false);
    titles->setMinimumSectionSize(1);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->viewport()->installEventFilter(this);

    connect(model_, &DatasetModel::currentMoved, this, [this] {
        if (!moving_) followDataset();
    });
    connect(model_, &DatasetModel::stateMoved, this, [this] { viewport()->update(); });
    connect(model_, &DatasetModel::wasReset, this, [this] {
        applyHiddenFields();
        if (!moving_) followDataset();
    });
    connect(model_, &DatasetModel::fieldShown, this, &DBGrid::fieldShown);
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

void DBGrid::setDefaultRowHeight(int pixels) { verticalHeader()->setDefaultSectionSize(std::max(1, pixels)); }

int DBGrid::defaultRowHeight() const { return verticalHeader()->defaultSectionSize(); }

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

bool DBGrid::changing() const { return changingState(dataset()); }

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

void DBGrid::keyPressEvent(QKeyEvent* event) {
    if (onKeyDown) {
        bool used = false;
        const bool completed = prompts::guard([&] { used = onKeyDown(event); });
        if (used || !completed) {
            event->accept();
            return;
        }
    }
    sql::Dataset* ds = dataset();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (ds && ds->active() && mods == Qt::NoModifier) {
        if (event->key() == Qt::Key_Escape && changing()) {
            discardEditor();
            runMove([&] { ds->cancel(); });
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
    if (onEditorCreated) onEditorCreated(editor);
}

void DBGrid::keyboardSearch(const QString&) {
    // Typing never searches: over a large table it would read every row.
}

void DBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (editor == editor_) editor_ = nullptr;
    QTableView::closeEditor(editor, hint);
    // Escape in an editor that keeps its own keys: the edit of the row is cancelled too.
    if (hint == QAbstractItemDelegate::RevertModelCache && changing())
        runMove([this] { dataset()->cancel(); });
}

bool DBGrid::eventFilter(QObject* watched, QEvent* event) {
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
