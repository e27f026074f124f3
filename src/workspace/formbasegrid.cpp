/*
 * Holds the shared grid window: a tool bar with Close and Print, a child menu bar, a navigator
 * panel and a data grid bound to the dataset of the table that each descendant makes in
 * CreateTheTable. FormCreate builds the table, saves the dataset's own handlers and chains the
 * window's Custom* handlers in front of them, then sets up fonts, row heights and shortcuts.
 * Teardown undoes this in reverse, from FormDestroy or the destructor, whichever comes first. Each
 * column's font lives twice: columnFonts_ (by lowercased field name) feeds the header menu, and
 * FontAttributes (by exact name) feeds cell painting. SetFontAttributesForSelectedCol writes both.
 */
#include "workspace/formbasegrid.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "database/configrec.h"
#include "database/regprefs.h"
#include "platform/prompts/prompts.h"
#include "workspace/atexit.h"
#include "workspace/formfind.h"
#include "workspace/formmain.h"
#include "workspace/gridfind.h"
#include "workspace/longoperation.h"

namespace {

// Bounds for a column's font size in points; a step of 2 from 19 gives 21, clamped to 20.
constexpr int kMinFontSize = 7;
constexpr int kMaxFontSize = 20;
// Pixels added to or taken from every shown column by one width command.
constexpr int kWidthStep = 5;

// A null dataset counts as not changing, so callers need not test for it first.
bool Changing(const sql::Dataset* ds) {
    return ds && ds->changing();
}

// Drops the keypad flag, so Ctrl with a keypad arrow matches the plain Ctrl+arrow cases.
Qt::KeyboardModifiers Mods(const QKeyEvent* e) { return e->modifiers() & ~Qt::KeypadModifier; }

}  // namespace

// Low byte is red, next green, next blue: 0x0000FF gives (255, 0, 0) and 0xFF0000 gives (0, 0,
// 255). Zero and clDefault give an invalid QColor, which leaves the grid's own colour.
QColor ColorOfValue(qint32 Value) {
    if (Value == 0 || Value == clDefault) return QColor();
    return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}

// Everything is built here, but nothing touches the table: that waits for FormCreate, when the
// descendant is complete.
TfrmBaseGrid::TfrmBaseGrid(QWidget* parent, const QString& name, TPosition position)
    : TfrmBase(parent, name, position) {
    setWindowTitle(QStringLiteral("frmGridBase"));
    // With key preview on, FormKeyDown sees the Ctrl+arrow keys before the grid or an editor does.
    SetKeyPreview(true);
    SetCloseOnEscapeRelease(true);
    // Nothing of the grid windows writes to it: docked as a tab, the main
    // window's status bar is the only one.
    StatusBar1->HideUntilUsed();
    // Components before menus: BuildMenus adds its menu to TheChildMenu, which BuildComponents
    // makes.
    BuildComponents();
    BuildMenus();
    // The size the window keeps when no geometry is stored, since RestoreGeometry falls back to
    // the current size.
    resize(800, 600);
}

// Reached only when FormDestroy has not already run Teardown; the tornDown_ flag makes the second
// call do nothing.
TfrmBaseGrid::~TfrmBaseGrid() { Teardown(); }

// Runs the member command under prompts::guard, as every handler of this window does, so a failing
// command goes no further than the guard.
void TfrmBaseGrid::Bind(QAction* Item, void (TfrmBaseGrid::*Command)()) {
    connect(Item, &QAction::triggered, this, [this, Command] { prompts::guard([&] { (this->*Command)(); }); });
}

// Lays out ClientArea top to bottom: child menu bar, a 50-pixel panel with the navigator pushed
// right by a stretch, then the grid taking all remaining height.
void TfrmBaseGrid::BuildComponents() {
    btnCloseWindow = ToolBarBase->addAction(ImageListIcon(iiCloseWindow), QStringLiteral("Close"));
    btnCloseWindow->setObjectName(QStringLiteral("btnCloseWindow"));
    btnCloseWindow->setToolTip(QStringLiteral("Close This Window"));
    Bind(btnCloseWindow, &TfrmBaseGrid::miGridCloseClick);
    btnPrintGrid = ToolBarBase->addAction(ImageListIcon(iiPrint), QStringLiteral("Print"));
    btnPrintGrid->setObjectName(QStringLiteral("btnPrintGrid"));
    btnPrintGrid->setToolTip(QStringLiteral("Print The Grid"));
    Bind(btnPrintGrid, &TfrmBaseGrid::btnPrintGridClick);

    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TheChildMenu = new QMenuBar(ClientArea);
    TheChildMenu->setObjectName(QStringLiteral("TheChildMenu"));
    TheChildMenu->setNativeMenuBar(false);
    layout->addWidget(TheChildMenu);

    PanelGridBase = new QWidget(ClientArea);
    PanelGridBase->setObjectName(QStringLiteral("PanelGridBase"));
    PanelGridBase->setFixedHeight(50);
    auto* panel = new QHBoxLayout(PanelGridBase);
    panel->setContentsMargins(4, 4, 4, 4);
    panel->addStretch(1);
    // The navigator's model is set only in LinkDataSources, once the table exists.
    TheDBNavigator = new widgets::DBNavigator(PanelGridBase);
    TheDBNavigator->setObjectName(QStringLiteral("TheDBNavigator"));
    TheDBNavigator->setFixedSize(241, 30);
    panel->addWidget(TheDBNavigator, 0, Qt::AlignTop);
    layout->addWidget(PanelGridBase);

    TheGrid = new widgets::DBGrid(ClientArea);
    TheGrid->setObjectName(QStringLiteral("TheGrid"));
    layout->addWidget(TheGrid, 1);
    TheGrid->AutoEdit = false;
    // TheGrid asks the window about a key before acting on it itself; true keeps the key from the
    // grid.
    TheGrid->onKeyDown = [this](QKeyEvent* e) { return TheGridKeyDown(e); };
    TheGrid->onEditorCreated = [this](QWidget* editor) {
        // Installed after the delegate's own filter, so it sees the keys first.
        if (GridEditorKeysHandled()) editor->installEventFilter(this);
    };
    // Asked for each painted cell; the font comes from FontAttributes via GetCellFontAttributes,
    // so a column with no record paints in the default size and colour.
    TheGrid->setCellFontProvider([this](const QModelIndex& cell, widgets::CellFont& font) {
        const TFontAttributeRec a = GetCellFontAttributes(cell);
        font.pointSize = a.Size;
        font.color = ColorOfValue(a.Color);
        font.bold = a.Bold;
        font.italic = a.Italic;
        font.underline = a.Underline;
        font.strikeOut = a.StrikeOut;
        return true;
    });
    connect(TheGrid, &widgets::DBGrid::qelMouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers m, const QPoint& p) {
                prompts::guard([&] { TheGridMouseDown(b, m, p); });
            });
    connect(TheGrid, &widgets::DBGrid::escapeUsed, this, [this] { EscapeUsed(); });
    connect(TheGrid, &widgets::DBGrid::titleMouseDown, this, [this](Qt::MouseButton b, int column, const QPoint& p) {
        prompts::guard([&] { TheGridTitleMouseDown(b, column, p); });
    });
    // The model calls RefuseWhileBusy before a change, so no edit starts while a long operation
    // runs.
    TheGrid->datasetModel()->setChangeGate(&TfrmBaseGrid::RefuseWhileBusy);
    // Commits an open cell editor first, so a post or refresh from the navigator includes the text
    // being typed.
    TheDBNavigator->beforeAction = [this] { TheGrid->commitEditor(); };
    // After the navigator's own command (connected first): a new row is typed into from
    // its first cell, an edited row where the grid stands; either way the keys go to the grid.
    for (const widgets::DBNavigator::Button b : {widgets::DBNavigator::nbInsert, widgets::DBNavigator::nbEdit})
        connect(TheDBNavigator->button(b), &QToolButton::clicked, this, [this, b] {
            if (!TheTable || !Changing(TheTable->DataSet) || !TheGrid->isEnabled()) return;
            if (b == widgets::DBNavigator::nbInsert) TheGrid->setSelectedIndex(0);
            TheGrid->setFocus(Qt::OtherFocusReason);
        });
    // The navigator's change buttons follow the application-wide busy state, not only this
    // window's.
    connect(&TBusyNotifier::instance(), &TBusyNotifier::busyChanged, this,
            [this](bool busy) { TheDBNavigator->setChangesAllowed(!busy); });

    // Single-shot: FormShow starts it once per showing, and tempTimerTimer stops it again.
    tempTimer = new QTimer(this);
    tempTimer->setObjectName(QStringLiteral("tempTimer"));
    tempTimer->setSingleShot(true);
    connect(tempTimer, &QTimer::timeout, this, [this] { prompts::guard([this] { tempTimerTimer(); }); });
}

void TfrmBaseGrid::BuildMenus() {
    // The header pop-up: one colour submenu with a checkable item per colour (its data holds the
    // colour value), a disabled line showing the current size, size commands, and four checkable
    // styles.
    menuGridHeaderPopup = new QMenu(this);
    menuGridHeaderPopup->setObjectName(QStringLiteral("menuGridHeaderPopup"));
    miColColor = menuGridHeaderPopup->addMenu(QStringLiteral("Color"));
    miColColor->setObjectName(QStringLiteral("miColColor"));
    const struct {
        QAction** item;
        const char* name;
        const char* caption;
        qint32 color;
    } colors[] = {
        {&miColColorDefault, "miColColorDefault", "Default", clDefault},
        {&miColColorRed, "miColColorRed", "Red", clRed},
        {&miColColorBlue, "miColColorBlue", "Blue", clBlue},
        {&miColColorGreen, "miColColorGreen", "Green", clGreen},
        {&miColColorYellow, "miColColorYellow", "Yellow", clYellow},
        {&miColColorPurple, "miColColorPurple", "Purple", clPurple},
        {&miColColorAqua, "miColColorAqua", "Aqua", clAqua},
        {&miColColorFuchsia, "miColColorFuchsia", "Fuchsia", clFuchsia},
    };
    // Each lambda captures the colour by value; the loop's reference dies when BuildMenus returns.
    for (const auto& c : colors) {
        QAction* a = miColColor->addAction(QLatin1String(c.caption));
        a->setObjectName(QLatin1String(c.name));
        a->setCheckable(true);
        a->setData(c.color);
        const qint32 color = c.color;
        connect(a, &QAction::triggered, this, [this, color] { prompts::guard([&] { miColColorClick(color); }); });
        *c.item = a;
    }
    // Caption filled by PopupFontMenu each time the menu opens; disabled so it only shows the
    // size.
    miColFontSize = menuGridHeaderPopup->addAction(QString());
    miColFontSize->setObjectName(QStringLiteral("miColFontSize"));
    miColFontSize->setEnabled(false);
    miColResetSizeToDefault = menuGridHeaderPopup->addAction(QStringLiteral("Reset Size To Default"));
    miColResetSizeToDefault->setObjectName(QStringLiteral("miColResetSizeToDefault"));
    Bind(miColResetSizeToDefault, &TfrmBaseGrid::miColResetSizeToDefaultClick);
    miColSizeIncrease = menuGridHeaderPopup->addAction(QStringLiteral("Size &Increase"));
    miColSizeIncrease->setObjectName(QStringLiteral("miColSizeIncrease"));
    Bind(miColSizeIncrease, &TfrmBaseGrid::miColSizeIncreaseClick);
    miColSizeDecrease = menuGridHeaderPopup->addAction(QStringLiteral("Size &Decrease"));
    miColSizeDecrease->setObjectName(QStringLiteral("miColSizeDecrease"));
    Bind(miColSizeDecrease, &TfrmBaseGrid::miColSizeDecreaseClick);
    const struct {
        QAction** item;
        const char* name;
        const char* caption;
        TFontAttribute attribute;
    } styles[] = {
        {&miColItalics, "miColItalics", "I&talics", faItalic},
        {&miColBold, "miColBold", "&Bold", faBold},
        {&miColUnderline, "miColUnderline", "&Underline", faUnderLine},
        {&miColStrikeout, "miColStrikeout", "Stri&keout", faStrikeOut},
    };
    // The style is captured by value; the item pointer is captured so miColStyleClick can read its
    // new check mark.
    for (const auto& s : styles) {
        QAction* a = menuGridHeaderPopup->addAction(QLatin1String(s.caption));
        a->setObjectName(QLatin1String(s.name));
        a->setCheckable(true);
        const TFontAttribute attribute = s.attribute;
        connect(a, &QAction::triggered, this,
                [this, attribute, a] { prompts::guard([&] { miColStyleClick(attribute, a); }); });
        *s.item = a;
    }

    // The title is replaced in FormCreate, once the window title is known.
    miGrid = TheChildMenu->addMenu(QStringLiteral("&Grid"));
    miGrid->setObjectName(QStringLiteral("miGrid"));
    miGrid->setToolTipsVisible(true);  // the items that have a hint show it
    const struct {
        QAction** item;
        const char* name;
        const char* caption;
        int icon;
        void (TfrmBaseGrid::*command)();
    } items[] = {
        {&miGridIncreaseColumnWidth, "miGridIncreaseColumnWidth", "Increase Column Width", iiColumnWider, &TfrmBaseGrid::miGridIncreaseColumnWidthClick},
        {&miGridDecreaseColumnWidth, "miGridDecreaseColumnWidth", "Decrease Column Width", iiColumnNarrower, &TfrmBaseGrid::miGridDecreaseColumnWidthClick},
        {&miGridIncreaseRowHeight, "miGridIncreaseRowHeight", "Increase Row Height", iiRowTaller, &TfrmBaseGrid::miGridIncreaseRowHeightClick},
        {&miGridDecreaseRowHeight, "miGridDecreaseRowHeight", "Decrease Row Height", iiRowLower, &TfrmBaseGrid::miGridDecreaseRowHeightClick},
        {&miGridFind, "miGridFind", "&Find", iiFind, &TfrmBaseGrid::miGridFindClick},
        {&miGridFindAgain, "miGridFindAgain", "Find &Again", iiFindAgain,
         &TfrmBaseGrid::miGridFindAgainClick},
        {&miGridRefresh, "miGridRefresh", "&Refresh", iiRefresh,
         &TfrmBaseGrid::miGridRefreshClick},
        {&miGridPrint, "miGridPrint", "&Print", iiPrint,
         &TfrmBaseGrid::miGridPrintClick},
        {&miGridClose, "miGridClose", "&Close", iiCloseWindow, &TfrmBaseGrid::miGridCloseClick},
    };
    // A separator is added before Close, which is the last item.
    for (const auto& it : items) {
        if (it.item == &miGridClose) miGrid->addSeparator();
        QAction* a = miGrid->addAction(ImageListIcon(it.icon), QLatin1String(it.caption));
        a->setObjectName(QLatin1String(it.name));
        // The keys act wherever the focus is inside this window, docked or not.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Added to the window as well as the menu, so the shortcuts work while the child menu bar
        // is hidden (docked in a tab).
        addAction(a);
        Bind(a, it.command);
        *it.item = a;
    }
    // The shortcuts are set at creation (FormCreate), with the menu's caption.
}

// ---- Creation and teardown

void TfrmBaseGrid::FormCreate() {
    // Adds the two status panels, restores geometry and reads the help context before the table
    // exists.
    TfrmBase::FormCreate();
    CreateTheTable();
    // Thrown out of DoCreate: CreateForm then deletes the window and passes the exception on.
    if (!TheTable) throw std::logic_error("CreateTheTable made no table");
    // Must come before PostCreateTheTable, which overwrites these hooks with the window's own
    // chaining ones.
    SaveTableHooks();
    TheTable->SelectAll();
    // The grid's font first: the columns are made as wide as their fields in it.
    ApplyGridFont();
    LinkDataSources();
    miGrid->setTitle(windowTitle() + QStringLiteral(" Menu"));
    miGridIncreaseColumnWidth->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right));
    miGridDecreaseColumnWidth->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left));
    miGridIncreaseRowHeight->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    miGridDecreaseRowHeight->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    miGridFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    miGridFindAgain->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    miGridRefresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    miGridPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // Zero names no column (HeaderColumn counts from 1), so header commands do nothing until a
    // header or Alt+arrow picks one.
    HeaderColumn = 0;
    PostCreateTheTable();
    // The stored setting decides whether typing in a cell starts editing; CustomTableAfterScroll
    // switches it off again after each scroll when it is not set.
    quickEditing_ = REG_ReadGridQuickEditing();
    TheGrid->AutoEdit = quickEditing_;
    // Every column starts in the default colour and size.
    columnFonts_.clear();
    // Builds FontAttributes, then the row height step from the largest size found.
    InitializeFontAttributes();
    SetDefaultGridRowHeightBasedOnColumnFonts();
    // The two steps cancel, width w going to w+5 and back to w (the floor of 1 never applies, as w
    // is at least 1), leaving each shown column as it was but redrawn.
    miGridIncreaseColumnWidth->trigger();
    miGridDecreaseColumnWidth->trigger();
}

// Runs at most once, from FormDestroy or from the destructor, so it must leave every pointer safe
// to test again.
void TfrmBaseGrid::Teardown() noexcept {
    if (tornDown_) return;
    tornDown_ = true;
    // An open editor must not write into the table, nor the table call back into a
    // window that is going away: editors first, then the model, then the handlers.
    if (tempTimer) tempTimer->stop();
    // Discarding, not committing: nothing of an open edit is written during teardown.
    if (TheGrid) {
        TheGrid->discardEditor();
        TheGrid->setDataset(nullptr);
    }
    if (TheDBNavigator) TheDBNavigator->setModel(nullptr);
    // Clears every hook the window set, and the cancel and delete hooks too, so a dataset
    // outliving the window calls nothing of it.
    if (TheTable && TheTable->DataSet) {
        sql::Dataset& ds = *TheTable->DataSet;
        ds.afterScroll = ds.beforePost = ds.afterPost = ds.beforeEdit = ds.beforeInsert = nullptr;
        ds.afterCancel = ds.beforeDelete = ds.afterDelete = nullptr;
    }
    // The saved hooks are dropped as well; the Custom* handlers would otherwise still call them.
    SavedAfterScroll = SavedBeforePost = SavedAfterPost = SavedBeforeEdit = SavedBeforeInsert = nullptr;
    TheTable.reset();
}

void TfrmBaseGrid::FormDestroy() {
    Teardown();
    TfrmBase::FormDestroy();
}

// Replaces the dataset's five hooks with ones that first run the hook saved by SaveTableHooks and
// then the window's own work.
void TfrmBaseGrid::PostCreateTheTable() {
    sql::Dataset& ds = *TheTable->DataSet;
    ds.afterScroll = [this](sql::Dataset& d) { CustomTableAfterScroll(d); };
    ds.beforePost = [this](sql::Dataset& d) { CustomTableBeforePost(d); };
    ds.afterPost = [this](sql::Dataset& d) { CustomTableAfterPost(d); };
    ds.beforeEdit = [this](sql::Dataset& d) { CustomTableBeforeEdit(d); };
    ds.beforeInsert = [this](sql::Dataset& d) { CustomTableBeforeInsert(d); };
}

// Captures whatever handlers the table installed when it was made; an empty one stays empty and
// the Custom* handler skips it.
void TfrmBaseGrid::SaveTableHooks() {
    sql::Dataset& ds = *TheTable->DataSet;
    SavedAfterScroll = ds.afterScroll;
    SavedBeforePost = ds.beforePost;
    SavedAfterPost = ds.afterPost;
    SavedBeforeEdit = ds.beforeEdit;
    SavedBeforeInsert = ds.beforeInsert;
}

// With no table the grid gets no dataset, and the navigator follows the grid's model either way.
void TfrmBaseGrid::LinkDataSources() {
    TheGrid->setDataset(TheTable ? TheTable->DataSet : nullptr);
    TheDBNavigator->setModel(TheGrid->datasetModel());
}

// Without quick editing, moving to another row ends the AutoEdit that a right click or F2 turned
// on, so typing no longer edits.
void TfrmBaseGrid::CustomTableAfterScroll(sql::Dataset& DataSet) {
    if (SavedAfterScroll) SavedAfterScroll(DataSet);
    if (!quickEditing_) TheGrid->AutoEdit = false;
}

void TfrmBaseGrid::CustomTableBeforePost(sql::Dataset& DataSet) {
    if (SavedBeforePost) SavedBeforePost(DataSet);
}

void TfrmBaseGrid::CustomTableAfterPost(sql::Dataset& DataSet) {
    if (SavedAfterPost) SavedAfterPost(DataSet);
}

void TfrmBaseGrid::CustomTableBeforeEdit(sql::Dataset& DataSet) {
    if (SavedBeforeEdit) SavedBeforeEdit(DataSet);
}

void TfrmBaseGrid::CustomTableBeforeInsert(sql::Dataset& DataSet) {
    if (SavedBeforeInsert) SavedBeforeInsert(DataSet);
}

// Used as the model's change gate and before each change this window makes itself; it acts only
// while TLongOperation reports busy.
void TfrmBaseGrid::RefuseWhileBusy() {
    if (TLongOperation::IsBusy())
        prompts::Refuse(
            QStringLiteral("Records Cannot Be Changed While Another Operation Is Running.\r\r"
                           "Please Wait Until It Has Finished."));
}

// Remembers the control with the keyboard on disabling (the grid when focus is outside the
// window), so enabling can give it back.
void TfrmBaseGrid::ToggleControlsEnabled(bool Enable) {
    if (!Enable) {
        QWidget* focus = QApplication::focusWidget();
        // Refreshed only on disabling; enabling reuses the control found then.
        focusBeforeBusy_ = focus && isAncestorOf(focus) ? focus : TheGrid;
    }
    TfrmBase::ToggleControlsEnabled(Enable);
    TheGrid->setEnabled(Enable);
    // Disabling the dataset's controls stops the grid from following each record move during the
    // operation.
    if (TheTable && TheTable->DataSet) {
        if (Enable)
            TheTable->DataSet->enableControls();
        else
            TheTable->DataSet->disableControls();
    }
    PanelGridBase->setEnabled(Enable);
    // The items themselves, so that the main menu bar's copy of the menu follows.
    miGrid->menuAction()->setEnabled(Enable);
    for (QAction* a : miGrid->actions()) a->setEnabled(Enable);
    // Disabling took the keyboard away: give it back where it was, so the
    // arrows and Ctrl+Z work again at once after a long operation.
    if (Enable && focusBeforeBusy_ && focusBeforeBusy_->isEnabled() && isVisible()) focusBeforeBusy_->setFocus();
}

// ---- Window events

void TfrmBaseGrid::FormShow() {
    // The delayed refresh runs 100 ms after showing, once the window is on screen.
    tempTimer->start(100);
    TfrmBase::FormShow();
    // The keyboard is in the grid unless the window has put it in another of its controls.
    QWidget* keys = focusWidget();
    if (!keys || !isAncestorOf(keys) || !keys->isEnabled()) TheGrid->setFocus();
    // Docked in a tab, the main menu bar carries the menu.
    TheChildMenu->setVisible(isWindow());
}

// Runs the navigator's Refresh button rather than refreshing directly, so the navigator's
// beforeAction commits an editor first.
void TfrmBaseGrid::tempTimerTimer() {
    tempTimer->stop();
    // A window whose table holds no rows (none selected) has nothing to read again. Reading
    // again under a row begun would post it or drop it (from inside a long-text window too,
    // whose text would then go to another row).
    if (!TheTable || !TheTable->DataSet->active() || RowBegun()) return;
    TheDBNavigator->click(widgets::DBNavigator::nbRefresh);
}

// Asks about a row being inserted or edited; after Yes or No the base query still refuses when the
// window is busy.
void TfrmBaseGrid::FormCloseQuery(bool& CanClose) {
    // An open editor's text goes into the row first, so Changing sees it and Yes saves it.
    TheGrid->commitEditor();
    sql::Dataset* ds = TheTable ? TheTable->DataSet : nullptr;
    if (Changing(ds)) {
        // Yes is the default; Cancel, or closing the box, refuses the close and leaves the row as
        // it is.
        switch (prompts::MessageDlg(QStringLiteral("Save Changes Prior To Closing?"), prompts::MsgType::Confirmation,
                                    prompts::Yes | prompts::No | prompts::Cancel, prompts::Yes)) {
            case prompts::Yes:
                RefuseWhileBusy();
                ds->post();
                break;
            case prompts::No: ds->cancel(); break;
            default: CanClose = false; return;
        }
    }
    TfrmBase::FormCloseQuery(CanClose);
}

// Called from both close paths of the base window after the close query has passed.
void TfrmBaseGrid::FormClose(TCloseAction& Action) {
    // Docked in a tab, the main window's copy of this window's menu is hidden as the page goes.
    if (!isWindow() && frmMain && frmMain->miChildFormMenu) frmMain->miChildFormMenu->menuAction()->setVisible(false);
    // caFree: the base window calls deleteLater after closing, so each closed grid window is
    // destroyed, not hidden.
    Action = TCloseAction::caFree;
}

// True only for a text-taking control inside this window; spin boxes count because Ctrl+Left/Right
// move within their text.
bool TfrmBaseGrid::TextEditorHasFocus() const {
    QWidget* w = QApplication::focusWidget();
    if (!w || !isAncestorOf(w)) return false;
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w);
}

// Only exact Ctrl (keypad flag ignored): Ctrl+Shift+arrows pass on. Ctrl+Down and Ctrl+Up act even
// in a text editor.
bool TfrmBaseGrid::FormKeyDown(QKeyEvent* event) {
    if (Mods(event) != Qt::ControlModifier) return false;
    switch (event->key()) {
        case Qt::Key_Down: miGridIncreaseRowHeight->trigger(); return true;
        case Qt::Key_Up: miGridDecreaseRowHeight->trigger(); return true;
        case Qt::Key_Right:
        case Qt::Key_Left:
            // Word moves in a text editor.
            if (TextEditorHasFocus()) return false;
            (event->key() == Qt::Key_Right ? miGridIncreaseColumnWidth : miGridDecreaseColumnWidth)->trigger();
            return true;
        default: return false;
    }
}

// Installed only on cell editors, and only when GridEditorKeysHandled; key presses of any other
// watched object pass to the base filter.
bool TfrmBaseGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == TheGrid->openEditor()) {
        bool used = false;
        const bool completed = prompts::guard([&] { used = CustomGridEditorKeyDown(static_cast<QKeyEvent*>(event)); });
        // A handler that threw counts as having used the key, so the editor does not act on it
        // half-handled.
        if (used || !completed) return true;
    }
    return TfrmBase::eventFilter(watched, event);
}

// ---- Grid events

bool TfrmBaseGrid::TheGridKeyDown(QKeyEvent* event) {
    // Returns true to keep the key from the grid; false lets the grid handle it as usual.
    if (!TheTable) return false;
    sql::Dataset& ds = *TheTable->DataSet;
    const Qt::KeyboardModifiers mods = Mods(event);
    const int key = event->key();
    // As in the cell editor, Escape keeps a row being edited (one whose editor Return
    // closed too): the window asks about the row when Escape is released.
    if (key == Qt::Key_Escape && Changing(&ds) && GridEditorKeysHandled()) return true;
    if (mods == Qt::ControlModifier) {
        if (key == Qt::Key_Backspace) {
            if (!DeleteDisabled) {
                RefuseWhileBusy();
                widgets::deleteRecord(ds, TheDBNavigator->ConfirmDelete);
            }
            return true;
        }
        if (key == Qt::Key_I) {
            RefuseWhileBusy();
            ds.insert();
            return true;
        }
        // Cancelling a row needs no busy check; undo changes stored data, so it does.
        if (key == Qt::Key_Z) {
            if (Changing(&ds)) {
                ds.cancel();
            } else {
                RefuseWhileBusy();
                TheTable->PerformUndo();
            }
            return true;
        }
    }
    // F2 is used only if the row is now being changed; otherwise the grid gets it too.
    if (mods == Qt::NoModifier && key == Qt::Key_F2) {
        // As a right click on the row: editing starts, in a cell editor unless the
        // window has opened its own.
        if (!TheGrid->Editing || Changing(&ds)) return false;
        StartEditing();
        return Changing(&ds);
    }
    // Points HeaderColumn at the selected column; with no selection it becomes 0 and the size
    // command changes nothing. Alt+Down makes the font smaller, Alt+Up larger.
    if (mods == Qt::AltModifier && (key == Qt::Key_Down || key == Qt::Key_Up)) {
        HeaderColumn = SelectedIndex() + 1;
        (key == Qt::Key_Down ? miColSizeDecrease : miColSizeIncrease)->trigger();
        return true;
    }
    // Only while no cell editor is open: inside one, Ctrl+C and Ctrl+V are the editor's.
    if (mods == Qt::ControlModifier && (key == Qt::Key_C || key == Qt::Key_V) && !TheGrid->editorShown()) {
        sql::Field* field = ShownField(SelectedIndex());
        if (!field) return true;
        if (key == Qt::Key_V && (field->readOnly || !TheGrid->Editing)) return true;  // a read-only cell or grid
        if (key == Qt::Key_C) {
            QGuiApplication::clipboard()->setText(field->asString());
        } else {
            RefuseWhileBusy();
            if (!Changing(&ds)) ds.edit();
            const QString text = QGuiApplication::clipboard()->text();
            // An empty clipboard writes a null value rather than an empty string.
            field->setValue(text.isEmpty() ? QVariant() : QVariant(text));
            TheGrid->showEditor();
        }
        return true;
    }
    return false;
}

// Escape is kept from the editor here; the window's own Escape rule then closes on its release,
// asking about the row.
bool TfrmBaseGrid::CustomGridEditorKeyDown(QKeyEvent* event) {
    // Escape stays in the editor: neither the edit nor the row is cancelled (the
    // release closes the window, asking about the row). Every other key, Ctrl+Backspace
    // (delete the word before) included, is the editor's own.
    return event->key() == Qt::Key_Escape;
}

// Only a right click on a row, and only when no row is being changed, starts editing.
void TfrmBaseGrid::TheGridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, const QPoint&) {
    if (Button != Qt::RightButton || !TheTable) return;
    if (!Changing(TheTable->DataSet)) StartEditing();
}

// An open cell editor counts even before its text has made the row change.
bool TfrmBaseGrid::RowBegun() const {
    return (TheTable && Changing(TheTable->DataSet)) || TheGrid->editorShown();
}

void TfrmBaseGrid::StartEditing() {
    TheGrid->AutoEdit = true;
    EnterEditMode();
}

// Column is the model column; its position among shown columns picks the font. A hidden column
// opens no menu.
void TfrmBaseGrid::TheGridTitleMouseDown(Qt::MouseButton Button, int Column, const QPoint& GlobalPos) {
    if (Button != Qt::RightButton) return;
    const int shown = int(TheGrid->shownColumns().indexOf(Column));
    if (shown < 0) return;
    HeaderColumn = shown + 1;
    TFontAttributeRec f = ColumnFont(shown);
    // Zero is stored for the default colour too, so the Default item gets its check mark.
    if (f.Color == 0) f.Color = clDefault;
    PopupFontMenu(f, GlobalPos);
}

// Sets each check mark from the font before showing: exactly the colour item whose data equals
// Font.Color is checked.
void TfrmBaseGrid::PopupFontMenu(const TFontAttributeRec& Font, const QPoint& GlobalPos) {
    miColFontSize->setText(QStringLiteral("Current Font Size: ") + QString::number(Font.Size));
    // Compared through toInt, matching the qint32 stored by setData in BuildMenus.
    for (QAction* a : miColColor->actions()) a->setChecked(a->data().toInt() == Font.Color);
    miColItalics->setChecked(Font.Italic);
    miColBold->setChecked(Font.Bold);
    miColUnderline->setChecked(Font.Underline);
    miColStrikeout->setChecked(Font.StrikeOut);
    menuGridHeaderPopup->popup(GlobalPos);
}

// ---- Commands

void TfrmBaseGrid::miGridCloseClick() { close(); }

// Commits an open editor before refreshing, so the typed text is not lost by reading the rows
// again.
void TfrmBaseGrid::miGridRefreshClick() {
    if (!TheTable || !TheTable->DataSet->active()) return;
    TheGrid->commitEditor();
    TheTable->DataSet->refresh();
}

// Searches from the current row and the column after the selected one; the found position is a
// dataset field index, mapped back to a shown position for the selection.
void TfrmBaseGrid::FindTextInGrid(const QString& Text) {
    sql::Dataset* ds = TheGrid->dataset();
    if (!TheTable || !ds || !ds->active()) return;
    // The walk counts the dataset's fields in display order, hidden ones included;
    // the grid's selection counts shown columns only.
    const QList<int> shown = TheGrid->shownColumns();
    const int selected = SelectedIndex();
    const int selectedColumn = selected >= 0 && selected < shown.size() ? shown[selected] : 0;
    const bool rowSelect = TheGrid->selectionBehavior() == QAbstractItemView::SelectRows;
    // With no selection the start column is based on field 0.
    const int startColumn = selectedColumn + (rowSelect ? 99 : 1);

    int hit = -1;
    {
        ToggleControlsEnabled(false);
        TAtExit restore([this] {
            ToggleControlsEnabled(true);
            TheGrid->setFocus();
        });
        // The window stays disabled during the walk; restore re-enables it and gives the grid the
        // keyboard when the block ends, even if the walk throws.
        hit = FindTextInGridWalk(*ds, Text, startColumn,
                                 [this](sql::Field& f) -> sql::Field& { return FindTextInGridField(f); });
    }
    // Once the grid follows the dataset again: the found cell becomes the selected one.
    if (hit >= 0) TheGrid->setSelectedIndex(int(shown.indexOf(hit)));
}

// Does nothing without the shared find window; a cancelled find window leaves the current row
// alone.
void TfrmBaseGrid::miGridFindClick() {
    if (!frmFind || !TheTable) return;
    if (prompts::prompter().showModal(frmFind) != mrOk) return;
    // A new search starts at the first row; Find Again continues from wherever the last hit left
    // the dataset.
    TheTable->DataSet->first();
    FindTextInGrid(frmFind->edtTextToFind->text());
}

void TfrmBaseGrid::miGridFindAgainClick() {
    if (!frmFind) return;
    FindTextInGrid(frmFind->edtTextToFind->text());
}

// The title is built before the window is disabled; as with find, restore runs when the method
// returns or throws.
void TfrmBaseGrid::miGridPrintClick() {
    sql::Dataset* ds = TheGrid->dataset();
    if (!TheTable || !ds || !ds->active()) return;
    const QString extra = ExtraPrintTitle();
    const QString title = extra.isEmpty() ? windowTitle() : windowTitle() + QStringLiteral(" - ") + extra;
    const std::vector<TGridPrintColumn> columns = GridPrintColumns();
    ToggleControlsEnabled(false);
    TAtExit restore([this] {
        ToggleControlsEnabled(true);
        TheGrid->setFocus();
    });
    PrintGridContents(*ds, title, columns);
}

void TfrmBaseGrid::btnPrintGridClick() { miGridPrint->trigger(); }

// One entry per shown column in display order, with its field, label and current pixel width.
std::vector<TGridPrintColumn> TfrmBaseGrid::GridPrintColumns() const {
    std::vector<TGridPrintColumn> out;
    sql::Dataset* ds = TheGrid->dataset();
    if (!ds) return out;
    for (int column : TheGrid->shownColumns()) {
        sql::Field& f = ds->field(column);
        out.push_back({&f, f.displayLabel(), TheGrid->columnWidth(column)});
    }
    return out;
}

int TfrmBaseGrid::SelectedIndex() const { return TheGrid->selectedIndex(); }

// Null for a position outside the shown columns (including -1 for no selection) or when the grid
// has no dataset.
sql::Field* TfrmBaseGrid::ShownField(int ShownPosition) const {
    sql::Dataset* ds = TheGrid->dataset();
    const QList<int> shown = TheGrid->shownColumns();
    if (!ds || ShownPosition < 0 || ShownPosition >= shown.size()) return nullptr;
    return &ds->field(shown[ShownPosition]);
}

// Repaints cells and row headers and keeps the current cell in view after a size change.
void TfrmBaseGrid::Redraw() {
    TheGrid->viewport()->update();
    TheGrid->verticalHeader()->viewport()->update();
    if (TheGrid->currentIndex().isValid()) TheGrid->scrollTo(TheGrid->currentIndex());
}

// Hidden columns keep their width; a shown column never goes below 1 pixel.
void TfrmBaseGrid::ChangeColumnWidths(int Delta) {
    for (int c = 0; c < TheGrid->model()->columnCount(); ++c)
        if (!TheGrid->isColumnHidden(c)) TheGrid->setColumnWidth(c, std::max(1, TheGrid->columnWidth(c) + Delta));
    Redraw();
}

// The row height is kept as given; the line count follows from it.
void TfrmBaseGrid::ChangeRowHeight(int Height) {
    TheGrid->setDefaultRowHeight(Height);
    CurrentRowHeight = Height;
    // Lines per row are whole steps of the height: step 18 and height 36 give 2 lines, 50 gives 2.
    TheGrid->setTextLines(RowHeightStep > 0 ? CurrentRowHeight / RowHeightStep : 1);
    Redraw();
}

void TfrmBaseGrid::miGridIncreaseColumnWidthClick() { ChangeColumnWidths(kWidthStep); }

void TfrmBaseGrid::miGridDecreaseColumnWidthClick() { ChangeColumnWidths(-kWidthStep); }

void TfrmBaseGrid::miGridIncreaseRowHeightClick() { ChangeRowHeight(TheGrid->defaultRowHeight() + RowHeightStep); }

// Never below one step, so a row always holds at least one line of text.
void TfrmBaseGrid::miGridDecreaseRowHeightClick() {
    ChangeRowHeight(std::max(RowHeightStep, TheGrid->defaultRowHeight() - RowHeightStep));
}

// ---- Column fonts

int TfrmBaseGrid::GetRowHeightBaseOnFontSize(int Size) {
    // One height per size from 7 to 20: size 7 gives 15, size 12 gives 23, size 20 gives 37. Any
    // other size gives 24.
    static const int heights[] = {15, 17, 18, 20, 22, 23, 25, 27, 28, 29, 32, 33, 34, 37};
    return Size >= 7 && Size <= 20 ? heights[Size - 7] : 24;
}

// The configured grid font size in the default colour, with no styles.
TFontAttributeRec TfrmBaseGrid::DefaultColumnFont(const QString& FieldName) const {
    TFontAttributeRec r;
    r.FieldName = FieldName;
    r.Color = clDefault;
    r.Size = Configuration.DefaultGridFontSize;
    return r;
}

// Looks up columnFonts_ by lowercased field name, so case differences in names still match;
// without an entry the default is returned.
TFontAttributeRec TfrmBaseGrid::ColumnFont(int ShownPosition) const {
    const sql::Field* f = ShownField(ShownPosition);
    if (!f) return {};
    const auto it = columnFonts_.find(f->name.toLower());
    return it != columnFonts_.end() ? it->second : DefaultColumnFont(f->name);
}

// One record per visible field in dataset order; Index numbers them from 0, counting visible
// fields only.
void TfrmBaseGrid::InitializeFontAttributes() {
    FontAttributes.clear();
    if (sql::Dataset* ds = TheTable ? TheTable->DataSet : nullptr) {
        for (int i = 0; i < ds->fieldCount(); ++i) {
            const sql::Field& f = ds->field(i);
            if (!f.visible) continue;
            // With the list just cleared, each field gets the default font unless a field of the
            // same name came earlier in the loop.
            TFontAttributeRec r = GetFieldFontAttributes(f.name);
            r.Index = qint32(FontAttributes.size());
            FontAttributes.push_back(r);
        }
    }
    ApplyGridFont();
}

// A size of zero or less leaves the grid's font as it is; an unchanged size is not set again.
void TfrmBaseGrid::ApplyGridFont() {
    gridFontSize_ = Configuration.DefaultGridFontSize;
    if (gridFontSize_ > 0 && TheGrid->font().pointSize() != gridFontSize_) {
        QFont font = TheGrid->font();
        font.setPointSize(gridFontSize_);
        TheGrid->setFont(font);
    }
}

// Matches names exactly, unlike ColumnFont; the first record of that name wins.
TFontAttributeRec TfrmBaseGrid::GetFieldFontAttributes(const QString& FieldName) {
    TFontAttributeRec r = DefaultColumnFont(FieldName);
    for (const TFontAttributeRec& a : FontAttributes)
        if (a.FieldName == FieldName) return a;
    return r;
}

// The cell's model column indexes the dataset's fields directly; an out-of-range column gets the
// default font with no name.
TFontAttributeRec TfrmBaseGrid::GetCellFontAttributes(const QModelIndex& Cell) {
    sql::Dataset* ds = TheGrid->dataset();
    if (!ds || Cell.column() < 0 || Cell.column() >= ds->fieldCount()) return DefaultColumnFont(QString());
    return GetFieldFontAttributes(ds->field(Cell.column()).name);
}

// Relative only affects size, where Value is added to the current size; every other attribute
// takes Value as given.
void TfrmBaseGrid::SetFontAttributesForSelectedCol(TFontAttribute Attribute, const QVariant& Value, bool Relative) {
    // HeaderColumn counts shown columns from 1; anything else names no column.
    const sql::Field* field = ShownField(HeaderColumn - 1);
    if (!field) return;
    TFontAttributeRec f = ColumnFont(HeaderColumn - 1);
    switch (Attribute) {
        case faSize:
            // Both relative and absolute sizes are clamped: resetting to a default of 6 gives 7.
            f.Size = std::clamp(Relative ? f.Size + Value.toInt() : Value.toInt(), kMinFontSize, kMaxFontSize);
            break;
        // Zero stands for the default colour, as in ColorOfValue.
        case faColor: f.Color = Value.toInt() == 0 ? clDefault : qint32(Value.toInt()); break;
        case faBold: f.Bold = Value.toBool(); break;
        case faItalic: f.Italic = Value.toBool(); break;
        case faUnderLine: f.Underline = Value.toBool(); break;
        case faStrikeOut: f.StrikeOut = Value.toBool(); break;
    }
    // Both stores take the new font: the header menu reads columnFonts_, painting reads
    // FontAttributes. A field with no FontAttributes record (a hidden one) changes only the first.
    columnFonts_[field->name.toLower()] = f;
    for (TFontAttributeRec& a : FontAttributes) {
        if (a.FieldName != field->name) continue;
        a.Color = f.Color;
        a.Size = f.Size;
        a.Italic = f.Italic;
        a.Bold = f.Bold;
        a.Underline = f.Underline;
        a.StrikeOut = f.StrikeOut;
        break;
    }
    SetDefaultGridRowHeightBasedOnColumnFonts();
}

// The step follows the largest size among the grid font and every record: grid 9 and a column at
// 12 give a step of 23.
void TfrmBaseGrid::SetDefaultGridRowHeightBasedOnColumnFonts() {
    int largest = gridFontSize_;
    for (const TFontAttributeRec& a : FontAttributes) largest = std::max(largest, int(a.Size));
    SetRowHeightStep(GetRowHeightBaseOnFontSize(largest));
}

// Replaces all header-menu fonts; FontAttributes, used for painting, is left as it is.
void TfrmBaseGrid::SetColumnFonts(const std::vector<TFontAttributeRec>& Fonts) {
    columnFonts_.clear();
    for (const TFontAttributeRec& f : Fonts) columnFonts_[f.FieldName.toLower()] = f;
}

// Sets the one-line height and restarts at one line, so earlier row height commands are undone.
void TfrmBaseGrid::SetRowHeightStep(int Height) {
    TheGrid->setDefaultRowHeight(Height);
    RowHeightStep = CurrentRowHeight = Height;
    TheGrid->setTextLines(1);
    Redraw();
}

void TfrmBaseGrid::miColColorClick(qint32 Color) { SetFontAttributesForSelectedCol(faColor, Color, true); }

void TfrmBaseGrid::miColResetSizeToDefaultClick() {
    SetFontAttributesForSelectedCol(faSize, Configuration.DefaultGridFontSize, false);
}

void TfrmBaseGrid::miColSizeIncreaseClick() { SetFontAttributesForSelectedCol(faSize, 2, true); }

void TfrmBaseGrid::miColSizeDecreaseClick() { SetFontAttributesForSelectedCol(faSize, -2, true); }

// Called for the item's triggered signal, after it has switched.
void TfrmBaseGrid::miColStyleClick(TFontAttribute Attribute, QAction* Item) {
    // The item has switched its check mark already: the new mark is the style wanted.
    SetFontAttributesForSelectedCol(Attribute, Item->isChecked(), true);
}
