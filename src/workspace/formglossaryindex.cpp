/*
 * Shows the glossary index grid over a `TGlosTable`, with the current glossary's expression count,
 * sorting by name, copy/cut/paste marks and font-code pickers. `FormCreate` publishes the window
 * in the global `frmGlossaryIndex`, and `FormDestroy` clears that only when it still points here.
 * The count labels are refreshed after each scroll, post and show. Copy and Cut store a mode and a
 * glossary number that enable Paste. While a paste runs, the enabled Cancel button is the shared
 * flag: Escape presses it and closing is refused. Font-code columns open the style picker on a
 * double click, or on entering the column while a row is being changed.
 */
#include "workspace/formglossaryindex.h"

#include "workspace/formexpressions.h"
#include "workspace/formmain.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include "database/configrec.h"
#include "database/dbroutines.h"
#include "database/regprefs.h"
#include "database/tglostable.h"
#include "platform/prompts/prompts.h"
#include "workspace/formexpressions.h"
#include "workspace/formfontstyles.h"
#include "workspace/glossarypaste.h"
#include "workspace/longoperation.h"
#include "workspace/formmain.h"

// Set in `FormCreate` and cleared in `FormDestroy` only when it still points at the window being
// destroyed.
TfrmGlossaryIndex* frmGlossaryIndex = nullptr;
// Default handler; it does nothing while there is no main window. Being a static `std::function`,
// it can be replaced.
std::function<void(qint64 GlosNum)> TfrmGlossaryIndex::OpenExpressions = [](qint64 GlosNum) {
    if (frmMain) ShowExpressionsWindow(*frmMain, GlosNum);
};

namespace {

// Minimum top-level size, enforced in `resizeEvent`.
constexpr int kMinWidth = 600;
constexpr int kMinHeight = 250;
// Height of the top panel while pasting; the count panel is 4 pixels shorter so it fits inside.
constexpr int kPastingPanelHeight = 78;
// What follows this prefix in a field name names its slot, which `PickFontCode` matches to `cLang`
// plus the same suffix.
const QString kFontCodePrefix = QStringLiteral("cFontCode");

bool Changing(const sql::Dataset& ds) {
    return ds.changing();
}

}  // namespace

TfrmGlossaryIndex::TfrmGlossaryIndex(QWidget* parent) : TfrmBaseGrid(parent, QStringLiteral("frmGlossaryIndex")) {
    setWindowTitle(QStringLiteral("Glossary Index"));

    // Adds a toolbar action with its icon, object name and tooltip, and returns it for binding.
    const auto tool = [this](const char* name, const QString& caption, const QString& hint, int icon) {
        QAction* a = ToolBarBase->addAction(ImageListIcon(icon), caption);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        return a;
    };
    btnExpressions = tool("btnExpressions", QStringLiteral("Expressions"),
                          QStringLiteral("Open Up The Expressions For The Selected Glossary"), iiExpressions);
    btnCopyGlossary = tool("btnCopyGlossary", QStringLiteral("Copy Glossary"),
                           QStringLiteral("Copy The Current Glossary"), iiCopyGlossary);
    btnCutGlossary = tool("btnCutGlossary", QStringLiteral("Cut Glossary"), QStringLiteral("Cut The Current Glossary"),
                          iiCutGlossary);
    btnPasteGlossary =
        tool("btnPasteGlossary", QStringLiteral("Paste Glossary"),
             QStringLiteral("Paste The Copied Or Cut Glossary Into The Current Glossary"), iiPasteGlossary);
    BindCommand(btnExpressions, &TfrmGlossaryIndex::btnExpressionsClick);
    BindCommand(btnCopyGlossary, &TfrmGlossaryIndex::miGridCopyGlossaryClick);
    BindCommand(btnCutGlossary, &TfrmGlossaryIndex::miGridCutGlossaryClick);
    BindCommand(btnPasteGlossary, &TfrmGlossaryIndex::miGridPasteGlossaryClick);

    // The count at the left of the top panel; below it the paste's progress and
    // Cancel, outside the panel until a paste opens it.
    auto* left = new QWidget(PanelGridBase);
    left->setObjectName(QStringLiteral("PanelExpressionCount"));
    left->setFixedSize(360, kPastingPanelHeight - 4);
    lblExpressionCountLabel = new QLabel(QStringLiteral("Number Of Expressions:"), left);
    lblExpressionCountLabel->setObjectName(QStringLiteral("lblExpressionCountLabel"));
    lblExpressionCountLabel->move(4, 8);
    lblExpressionCountLabel->adjustSize();
    lblExpressionCount = new QLabel(QStringLiteral("0"), left);
    lblExpressionCount->setObjectName(QStringLiteral("lblExpressionCount"));
    // The count starts 8 pixels to the right of its caption and runs to 4 pixels short of the
    // panel's right edge.
    const int countLeft = lblExpressionCountLabel->geometry().right() + 8;
    lblExpressionCount->setGeometry(countLeft, 8, left->width() - countLeft - 4, lblExpressionCountLabel->height());
    ProgressBar1 = new QProgressBar(left);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(4, 40, 250, 22);
    ProgressBar1->setValue(0);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), left);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(262, 38, 80, 26);
    // The enabled state is the paste-in-progress flag: `FormKeyDown` and `FormCloseQuery` read it,
    // and clicking it disables it again.
    btnCancel->setEnabled(false);
    connect(btnCancel, &QPushButton::clicked, this, [this] { prompts::guard([this] { btnCancelClick(); }); });
    // Index 0 puts the count panel before the navigator, at the panel's left.
    static_cast<QBoxLayout*>(PanelGridBase->layout())->insertWidget(0, left, 0, Qt::AlignTop | Qt::AlignLeft);

    // The glossary commands of the Grid menu, before its separator and Close.
    QAction* separator = nullptr;
    // The last separator found is kept; if there is none it stays null and `insertAction` appends
    // the items at the end.
    for (QAction* a : miGrid->actions())
        if (a->isSeparator()) separator = a;
    const auto item = [this, separator](const char* name, const QString& caption) {
        auto* a = new QAction(caption, miGrid);
        a->setObjectName(QLatin1String(name));
        miGrid->insertAction(separator, a);
        return a;
    };
    miGridCopyGlossary = item("miGridCopyGlossary", QStringLiteral("Copy Glossary"));
    miGridCutGlossary = item("miGridCutGlossary", QStringLiteral("Cut Glossary"));
    miGridPasteGlossary = item("miGridPasteGlossary", QStringLiteral("Paste Glossary"));
    BindCommand(miGridCopyGlossary, &TfrmGlossaryIndex::miGridCopyGlossaryClick);
    BindCommand(miGridCutGlossary, &TfrmGlossaryIndex::miGridCutGlossaryClick);
    BindCommand(miGridPasteGlossary, &TfrmGlossaryIndex::miGridPasteGlossaryClick);

    // Whichever title was clicked, the list is sorted by the glossary name.
    miGlosColSort = menuGridHeaderPopup->addMenu(QStringLiteral("&Sort"));
    miGlosColSort->setObjectName(QStringLiteral("miGlosColSort"));
    miGlosColSortAscending = miGlosColSort->addAction(QStringLiteral("&Ascending"));
    miGlosColSortAscending->setObjectName(QStringLiteral("miGlosColSortAscending"));
    miGlosColSortDescending = miGlosColSort->addAction(QStringLiteral("&Descending"));
    miGlosColSortDescending->setObjectName(QStringLiteral("miGlosColSortDescending"));
    BindCommand(miGlosColSortAscending, &TfrmGlossaryIndex::miGlosColSortAscendingClick);
    BindCommand(miGlosColSortDescending, &TfrmGlossaryIndex::miGlosColSortDescendingClick);

    connect(TheGrid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& cell) { prompts::guard([&] { TheGridDblClick(cell); }); });
    // Only a change to a different, valid column calls `TheGridColEnter`; a move between rows
    // within one column does not.
    connect(TheGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                const int previous = currentColumn_;
                currentColumn_ = current.isValid() ? current.column() : -1;
                if (currentColumn_ != previous && currentColumn_ >= 0) TheGridColEnter(previous);
            });
}

void TfrmGlossaryIndex::BindCommand(QAction* Item, void (TfrmGlossaryIndex::*Command)()) {
    // Each command runs inside `prompts::guard`, like the other handlers of this window.
    connect(Item, &QAction::triggered, this, [this, Command] { prompts::guard([&] { (this->*Command)(); }); });
}

TGlosTable& TfrmGlossaryIndex::GlosTable() const {
    return static_cast<TGlosTable&>(*TheTable);
}

void TfrmGlossaryIndex::CreateTheTable() {
    TheTable = std::make_unique<TGlosTable>();
}

void TfrmGlossaryIndex::FormCreate() {
    TfrmBaseGrid::FormCreate();
    lblExpressionCount->setText(QStringLiteral("0"));
    // Deleting a glossary asks only the glossaries table's own question.
    TheDBNavigator->ConfirmDelete = false;
    // Start on the first glossary, so a count can be shown for it.
    TheTable->DataSet->first();
    // The panel starts at its smaller, non-pasting height.
    SetPanelHeight(false);
    // Under the legacy find, Find Again is both hidden and disabled.
    miGridFindAgain->setVisible(!Configuration.UseLegacyFind);
    miGridFindAgain->setEnabled(!Configuration.UseLegacyFind);
    // Nothing is marked at first, so Paste starts disabled.
    SetCutOrCopy(0);
    frmGlossaryIndex = this;
}

void TfrmGlossaryIndex::FormShow() {
    TfrmBaseGrid::FormShow();
    // Nothing is counted before the table exists and is open.
    if (TheTable && TheTable->DataSet->active()) ShowExpressionCount(*TheTable->DataSet);
}

void TfrmGlossaryIndex::FormDestroy() {
    // Cleared only when it points here, so a different index window's entry is left alone.
    if (frmGlossaryIndex == this) frmGlossaryIndex = nullptr;
    TfrmBaseGrid::FormDestroy();
}

void TfrmGlossaryIndex::resizeEvent(QResizeEvent* event) {
    TfrmBaseGrid::resizeEvent(event);
    // Only as a separate top-level window; when docked, the size is left to the dock. Example:
    // 500×300 is enlarged to 600×300.
    if (!isWindow()) return;
    const QSize s = event->size();
    if (s.width() < kMinWidth || s.height() < kMinHeight)
        resize(std::max(s.width(), kMinWidth), std::max(s.height(), kMinHeight));
}

bool TfrmGlossaryIndex::FormKeyDown(QKeyEvent* event) {
    // While a paste runs (its Cancel enabled), Escape is its Cancel.
    return TKeysOnCancel::EscapePressesCancel(event, btnCancel, btnCancel->isEnabled()) ||
           TfrmBaseGrid::FormKeyDown(event);
}

void TfrmGlossaryIndex::FormCloseQuery(bool& CanClose) {
    // A paste runs while its Cancel button is enabled.
    if (btnCancel->isEnabled()) {
        CanClose = false;
        return;
    }
    TfrmBaseGrid::FormCloseQuery(CanClose);
}

void TfrmGlossaryIndex::SetCutOrCopy(int Mode) {
    cutOrCopy_ = Mode;
    // Mode 0 disables Paste in both the menu and the toolbar; 1 and 2 enable it.
    miGridPasteGlossary->setEnabled(Mode != 0);
    btnPasteGlossary->setEnabled(Mode != 0);
}

bool TfrmGlossaryIndex::FindGlosNo(qint64 GlosNo) {
    sql::Dataset& ds = *TheTable->DataSet;
    // False both when the table is closed and when no row has that number.
    return ds.active() && ds.locate(QStringLiteral("iGlosNum"), QVariant(GlosNo));
}

void TfrmGlossaryIndex::SetPanelHeight(bool Pasting) {
    int height = kPastingPanelHeight;
    if (!Pasting) {
        // The count's panel and the navigator both stand at the top margin; the navigator stays whole.
        const int margin = PanelGridBase->layout()->contentsMargins().top();
        const int labelBottom = margin + lblExpressionCountLabel->y() + lblExpressionCountLabel->height();
        // Example: margin 4 with the label at y 8, height 16, gives 33; a 25-pixel navigator gives
        // 4 + 25 + 4 = 33, and the larger value wins.
        height = std::max(labelBottom + 5, margin + TheDBNavigator->height() + margin);
    }
    PanelGridBase->setFixedHeight(height);
    // Lets the new height take effect before the caller goes on.
    QApplication::processEvents();
}

// ---- Expression count and find

void TfrmGlossaryIndex::CustomTableAfterScroll(sql::Dataset& DataSet) {
    TfrmBaseGrid::CustomTableAfterScroll(DataSet);
    ShowExpressionCount(DataSet);
}

void TfrmGlossaryIndex::CustomTableAfterPost(sql::Dataset& DataSet) {
    TfrmBaseGrid::CustomTableAfterPost(DataSet);
    ShowExpressionCount(DataSet);
}

void TfrmGlossaryIndex::ShowExpressionCount(sql::Dataset& DataSet) {
    // While a row is being changed, or when the list is empty, the labels keep their previous
    // text.
    if (DataSet.isEmpty() || Changing(DataSet)) return;
    // With counting turned off in the configuration, both the caption and the number are blanked.
    if (!Configuration.DoExpCountInGlosIndex) {
        lblExpressionCountLabel->clear();
        lblExpressionCount->clear();
        return;
    }
    lblExpressionCountLabel->setText(QStringLiteral("Number Of Expressions:"));
    lblExpressionCountLabel->adjustSize();
    // Reached from moves and painting: what fails is shown here, never thrown.
    QString why;
    try {
        const sql::Field& num = DataSet.fieldByName(QStringLiteral("iGlosNum"));
        // On success the tooltip is cleared, so an earlier failure reason does not linger.
        lblExpressionCount->setText(QString::number(CountExpressions(num.asInteger())));
        lblExpressionCount->setToolTip(QString());
        return;
    } catch (const sql::DatabaseError& e) {
        why = e.message();
    } catch (...) {
    }
    // Never a number: a glossary that could not be counted is not taken for an empty one.
    lblExpressionCount->setText(NotCountedText());
    lblExpressionCount->setToolTip(why);
}

void TfrmGlossaryIndex::FindTextInGrid(const QString& Text) {
    // Either way the dataset moves once, to the glossary found, and the count follows it.
    if (!Configuration.UseLegacyFind) {
        TfrmBaseGrid::FindTextInGrid(Text);
        return;
    }
    sql::Dataset& ds = *TheTable->DataSet;
    // The legacy find jumps to the first glossary whose name begins with the text.
    if (ds.active()) TheGrid->runMove([&] { ds.locatePrefix(QStringLiteral("cGlosName"), Text); });
}

// ---- Sorting

void TfrmGlossaryIndex::SortGlossaries(bool Ascending) {
    // Any pending edit is committed and the dataset brought to browse state before the query is
    // rerun.
    TheGrid->commitEditor();
    sql::Dataset& ds = *TheTable->DataSet;
    ds.checkBrowseMode();
    const bool any = ds.active() && !ds.isEmpty();
    // The current glossary's number is remembered, because rerunning the query changes the
    // position.
    const qint64 current = any ? ds.fieldByName(QStringLiteral("iGlosNum")).asInteger() : 0;
    // The sort is redone by the table's select, and the chosen direction is saved as a preference.
    GlosTable().PerformSelect(Ascending);
    if (any) FindGlosNo(current);
    REG_WriteGlossarySortAscending(Ascending);
}

void TfrmGlossaryIndex::miGlosColSortAscendingClick() {
    SortGlossaries(true);
}

void TfrmGlossaryIndex::miGlosColSortDescendingClick() {
    SortGlossaries(false);
}

// ---- Commands

void TfrmGlossaryIndex::btnExpressionsClick() {
    TheGrid->commitEditor();
    sql::Dataset& ds = *TheTable->DataSet;
    if (!ds.active()) return;
    // A row being changed is posted first, so the number handed on is that of a stored glossary.
    if (Changing(ds)) {
        RefuseWhileBusy();
        ds.post();
    }
    // Checked after the post, because the list may still have no row.
    if (ds.isEmpty()) return;
    const qint64 glosNum = ds.fieldByName(QStringLiteral("iGlosNum")).asInteger();
    // The handler may have been replaced by an empty function; nothing opens then.
    if (OpenExpressions) OpenExpressions(glosNum);
}

void TfrmGlossaryIndex::btnCancelClick() {
    btnCancel->setEnabled(false);
}

void TfrmGlossaryIndex::MarkGlossary(int Mode) {
    sql::Dataset& ds = *TheTable->DataSet;
    // Only a glossary the file holds can be marked: not a new row, nor an empty list.
    if (!ds.active() || ds.isEmpty() || ds.state() == sql::DsState::Insert) return;
    const sql::Field& num = ds.fieldByName(QStringLiteral("iGlosNum"));
    if (num.isNull()) return;
    // Mode and number are stored together, so Paste is never enabled without a number.
    SetCutOrCopy(Mode);
    copyCutGlosNo_ = num.asInteger();
}

void TfrmGlossaryIndex::miGridCopyGlossaryClick() {
    MarkGlossary(1);
}

void TfrmGlossaryIndex::miGridCutGlossaryClick() {
    MarkGlossary(2);
}

void TfrmGlossaryIndex::miGridPasteGlossaryClick() {
    PasteGlossary(*this);
}

// ---- Grid events

sql::Field* TfrmGlossaryIndex::CurrentField() const {
    return ShownField(SelectedIndex());
}

bool TfrmGlossaryIndex::CurrentColumnIs(const QString& FieldName) const {
    const sql::Field* f = CurrentField();
    // The field name is compared without regard to case.
    return f && f->name.compare(FieldName, Qt::CaseInsensitive) == 0;
}

bool TfrmGlossaryIndex::TheGridKeyDown(QKeyEvent* event) {
    // The base grid gets the key first; only keys it leaves unhandled reach this code.
    if (TfrmBaseGrid::TheGridKeyDown(event)) return true;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only a bare Enter counts; the keypad modifier is ignored, so the keypad's Enter works, but
    // Shift or Ctrl with Enter is passed on.
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    sql::Dataset& ds = *TheTable->DataSet;
    // Enter opens the expressions only from the name column of a row that is not being changed.
    if (!ds.active() || Changing(ds) || !CurrentColumnIs(QStringLiteral("cGlosName"))) return false;
    btnExpressionsClick();
    return true;
}

bool TfrmGlossaryIndex::CustomGridEditorKeyDown(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return TfrmBaseGrid::CustomGridEditorKeyDown(event);
    // An entry moves on to the cell at the right.
    TheGrid->commitEditor();
    const int next = SelectedIndex() + 1;
    if (next < TheGrid->shownColumns().size()) TheGrid->setSelectedIndex(next);
    return true;
}

void TfrmGlossaryIndex::TheGridDblClick(const QModelIndex& Cell) {
    sql::Dataset& ds = *TheTable->DataSet;
    // The view's column is used as the field index, so any column past the dataset's fields is
    // ignored.
    if (!ds.active() || !Cell.isValid() || Cell.column() >= ds.fieldCount()) return;
    sql::Field& field = ds.field(Cell.column());
    // While the row is being changed, a double click on the name does not open the expressions; it
    // falls through to the font-code test, which the name does not pass.
    if (!Changing(ds) && field.name.compare(QStringLiteral("cGlosName"), Qt::CaseInsensitive) == 0) {
        btnExpressionsClick();
        return;
    }
    if (field.name.startsWith(kFontCodePrefix, Qt::CaseInsensitive)) PickFontCode(field);
}

void TfrmGlossaryIndex::TheGridColEnter(int) {
    sql::Dataset& ds = *TheTable->DataSet;
    // Only entering a font-code column during an edit opens the picker automatically.
    if (!ds.active() || !Changing(ds)) return;
    const sql::Field* field = CurrentField();
    if (!field || !field->name.startsWith(kFontCodePrefix, Qt::CaseInsensitive)) return;
    // After the move into the column has ended: the picker is a modal window.
    QPointer<TfrmGlossaryIndex> self(this);
    const QString name = field->name;
    QTimer::singleShot(0, this, [self, name] {
        if (!self || !self->TheTable) return;
        prompts::guard([&] {
            sql::Dataset& d = *self->TheTable->DataSet;
            sql::Field* f = d.findField(name);
            if (f && d.active() && Changing(d) && self->CurrentColumnIs(name)) self->PickFontCode(*f);
        });
    });
}

void TfrmGlossaryIndex::PickFontCode(sql::Field& FontCodeField) {
    // The language of the code's own slot, wherever the columns have been moved.
    const QString slot = FontCodeField.name.mid(kFontCodePrefix.size());
    const sql::Field* lang = TheTable->DataSet->findField(QStringLiteral("cLang") + slot);
    // Without a matching language field, the picker opens with no language in its title.
    SelectFontForLanguage(FontCodeField, lang ? lang->asString() : QString());
}

void TfrmGlossaryIndex::SelectFontForLanguage(sql::Field& FontCodeField, const QString& Language) {
    // Cancel leaves the field and the row's state unchanged.
    const std::optional<QString> code = SelectFontStyle(nullptr, Language);
    if (!code) return;
    sql::Dataset& ds = *TheTable->DataSet;
    // The open editor would write its own text over the code.
    TheGrid->discardEditor();
    // The row is put into edit state only when it is not being changed already.
    if (!Changing(ds)) {
        RefuseWhileBusy();
        ds.edit();
    }
    FontCodeField.setValue(*code);
}
