#pragma once
// The data-aware grid: a table model over a sql::Dataset, the view that keeps
// its current row and the dataset's together, and the delegate that edits a
// cell and draws it in its column's font.
//
// The view moves the dataset by position as the user saw the list (the dataset
// resolves the target's key before a pending post may re-sort), so a click
// lands on the clicked row. Leaving a changed row posts it; a refused post keeps
// the row and what was typed. Rows have one fixed height, and a cell's text is
// read from the dataset only when the cell is painted: the view paints the rows
// shown in one pass (as the delegate draws a cell), after asking the dataset for
// all of them at once.

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

#include "platform/sql/dataset.h"

namespace widgets {

// The model: one column per field in the dataset's display order (hidden fields
// are hidden sections), one row per record. It tells the view what the dataset
// tells it, and nothing while the dataset's controls are disabled.
class DatasetModel : public QAbstractTableModel, public sql::DatasetObserver {
    Q_OBJECT
public:
    explicit DatasetModel(QObject* parent = nullptr);
    ~DatasetModel() override;

    // Null detaches the model (it then shows nothing).
    void setDataset(sql::Dataset* ds);
    sql::Dataset* dataset() const { return ds_; }

    // Called before every change the user starts (edit, insert, delete, a post by
    // leaving a row); it throws to refuse. Empty: every change is allowed.
    void setChangeGate(std::function<void()> gate) { gate_ = std::move(gate); }
    void checkChange() const {
        if (gate_) gate_();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Puts the current row into edit state when it is not and sets the field;
    // an empty text stores NULL. Runs inside the guard.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // sql::DatasetObserver
    void datasetReset() override;
    void rowInserted(int row) override;
    void rowRemoved(int row) override;
    void rowChanged(int row) override;
    void rowMoved(int from, int to) override;
    void currentRowChanged(int row) override;
    void stateChanged(sql::DsState state) override;
    void fieldChanged(int field) override;
    void fieldMoved(int from, int to) override;

Q_SIGNALS:
    void currentMoved(int row);
    void stateMoved(sql::DsState state);
    // A field's visibility may have changed (column), or all of them (after a reset).
    void fieldShown(int column, bool visible);
    void wasReset();
    // The indicator (current row and its state) is drawn differently in this row now.
    void indicatorMoved(int row);

private:
    void indicatorChanged(int row);
    sql::Dataset* ds_ = nullptr;
    int rows_ = 0;
    int cols_ = 0;
    int indicatorRow_ = -1;
    std::function<void()> gate_;
};

// How one cell is drawn: its font and colour (an invalid colour: the grid's own).
struct CellFont {
    int pointSize = 0;  // 0: the grid's font size
    QColor color;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    // The size and styles put on a font.
    void applyTo(QFont& font) const;
};

class DBGrid;

class DBGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DBGridDelegate(DBGrid* grid);
    ~DBGridDelegate() override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A cell's text in its font and colour, clipped to the cell (the painter keeps the pen it
    // leaves, may keep the font, and is left clipped to the cell, whatever clip it had). `selected`:
    // drawn over the selection's background.
    void paintText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, const QString& text,
                   bool selected) const;

    // The beginning of a text that is all a rectangle of this size can show of it in a font: a long
    // text is measured, laid out and drawn no further, and what shows of it is what shows of that
    // beginning (a cell never shows what comes after it).
    static QString shownBeginning(const QString& text, const QFontMetrics& metrics, const QSize& area);
    // The most characters of one text that the cells painted since the last call handed to Qt to
    // measure, lay out and draw (of a long text, only what its cell can show).
    qsizetype takeLongestShown();

private:
    // A font cells are drawn in.
    class Face;
    const Face& faceFor(const QFont& base, const CellFont* style, const QPaintDevice* device) const;
    // Lets go of the fonts and of the texts laid out in them.
    void dropFaces() const;
    DBGrid* grid_;
    mutable std::vector<std::unique_ptr<Face>> faces_;
    mutable qsizetype keptBytes_ = 0;  // what the texts laid out in them take
    mutable qsizetype longestShown_ = 0;
};

class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    DatasetModel* datasetModel() const { return model_; }
    // Shows this dataset (null: none); the grid's columns follow its fields.
    void setDataset(sql::Dataset* ds);
    sql::Dataset* dataset() const { return model_->dataset(); }

    // Typing starts an edit of a row that is not being edited (otherwise only a
    // row already in edit or insert state takes typing).
    bool AutoEdit = false;
    // Whether cells can be edited at all, and whether Down on the last row appends.
    bool Editing = true;

    // Row height in pixels, the same for every row; lines of text a row shows.
    void setDefaultRowHeight(int pixels);
    int defaultRowHeight() const;
    void setTextLines(int lines) { lines_ = std::max(1, lines); }
    int textLines() const { return lines_; }

    // The font of a cell; return false to draw it in the grid's font.
    using CellFontProvider = std::function<bool(const QModelIndex&, CellFont&)>;
    void setCellFontProvider(CellFontProvider fn) { fontProvider_ = std::move(fn); }
    const CellFontProvider& cellFontProvider() const { return fontProvider_; }

    // Keys pressed while the grid itself has the focus, before its own handling;
    // return true when the key was used. Runs inside the guard.
    std::function<bool(QKeyEvent*)> onKeyDown;
    // Called for each cell editor as it is created (before it shows).
    std::function<void(QWidget*)> onEditorCreated;

    // The shown columns (sections not hidden) in display order, by model column.
    QList<int> shownColumns() const;
    // The shown position of the current column (-1 when none).
    int selectedIndex() const;
    void setSelectedIndex(int shownPosition);

    // The keys (bookmarks) of the selected rows in row order; the current row's when none is selected.
    QList<QVariantList> selectedKeys() const;

    // Whether a cell editor is open, and closing it with or without keeping its text.
    QWidget* openEditor() const { return editor_; }
    bool editorShown() const { return editor_ != nullptr; }
    void commitEditor();
    void discardEditor();
    // Opens the editor on the current cell (the dataset must be in edit or insert state).
    void showEditor();

    // Moves the dataset (runs `move` inside the guard), then brings the view to its current row.
    bool runMove(const std::function<void()>& move);

Q_SIGNALS:
    // After the grid's own mouse-down handling (the clicked row is current by then).
    void qelMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    // A mouse button pressed on a column title (model column); the Menu key and
    // Shift+F10 come as the right button on the current column's title.
    void titleMouseDown(Qt::MouseButton button, int column, const QPoint& globalPos);
    // The user dragged a column: the field moved from one model column to another.
    void columnMoved(int from, int to);
    // An Escape pressed here cancelled the edit of the row: the key is used up.
    void escapeUsed();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // The view selects the cell it moved to once the move is done; a move that posted its
    // row may have landed elsewhere (the post re-sorted the rows): the current cell is selected.
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyboardSearch(const QString& search) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    // The viewport: the visible rows painted in one pass, each row read once.
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    friend class DBGridDelegate;
    void followDataset();
    void applyHiddenFields();
    void fieldShown(int column, bool visible);
    void headerSectionMoved(int logical, int oldVisual, int newVisual);
    void editorCreated(QWidget* editor);
    // Ctrl+Tab and Ctrl+Shift+Tab, in the grid or its editor: the keyboard goes to
    // the next or previous control of the window (Tab and Shift+Tab move between
    // cells). True when the key was one of them.
    bool leaveByKey(QKeyEvent* event);
    // The title menu of the current column, opened from the keyboard under its title.
    void titleMenuByKey();
    bool changing() const;
    void fillOwnBackground();

    DatasetModel* model_;
    DBGridDelegate* delegate_;
    CellFontProvider fontProvider_;
    QPointer<QWidget> editor_;
    int lines_ = 1;
    int wheelRest_ = 0;
    bool syncing_ = false;
    bool moving_ = false;
    bool movingSection_ = false;
    // The viewport was scrolled since it was last painted.
    bool scrolledUnpainted_ = false;
    // The cell under the mouse, as the view follows it (drawn as the style draws a hovered cell).
    QPersistentModelIndex hover_;
};

}  // namespace widgets
