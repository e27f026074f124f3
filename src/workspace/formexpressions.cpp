/*
 * Shows the expressions of one glossary in a grid, with a glossary list, a search panel, column
 * sorting and hiding, per-language fonts, a copy mode and long-text editing through the memo
 * window. A choice in cmbGlos maps through the parallel GlosNums list to a glossary number.
 * NewTable builds the new TExpTable before ReplaceTable swaps it in, and the old table stays if
 * building fails. Searches and re-sorts save the column layout into ColDetails and restore it
 * after the rows are read again. Steps that must wait until the current event is over go through
 * QueueOnce, whose flags keep each one queued at most once. A glossary deleted elsewhere is caught
 * when the window is shown or a row is edited or inserted, and is left by the queued
 * LeaveDeletedGlossary.
 */
#include "workspace/formexpressions.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <memory>

#include "database/configrec.h"
#include "database/global.h"
#include "database/langslots.h"
#include "database/regprefs.h"
#include "database/texptable.h"
#include "database/tfontstylestable.h"
#include "database/tglostable.h"
#include "database/tsortconftable.h"
#include "platform/prompts/prompts.h"
#include "workspace/atexit.h"
#include "workspace/expressionpaste.h"
#include "workspace/formeditmemo.h"
#include "workspace/formmain.h"

namespace {

// Height of the top panel without a search; SetupSearchPanel picks the taller one below while a
// search is in force, so the message line fits.
constexpr int kPanelHeight = 80;
constexpr int kSearchPanelHeight = 95;
// Shown or refused whenever the chosen glossary has no active language slot.
const char* const kNoLanguages = "No Langauges Defined In The Selected Glossary.";

// Drops the keypad flag, so keypad keys compare like the main ones: Ctrl with keypad 3 gives
// Control only and matches the Ctrl+digit check.
Qt::KeyboardModifiers Mods(const QKeyEvent* e) {
    return e->modifiers() & ~Qt::KeypadModifier;
}

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

TfrmExpressions::TfrmExpressions(QWidget* parent, qint64 GlosNo)
    : TfrmBaseGrid(parent, QStringLiteral("frmExpressions")), startGlosNo_(GlosNo) {
    setWindowTitle(QStringLiteral("Expressions"));
    setMinimumSize(800, 250);
    BuildPanel();
    BuildMenus();

    // Single-shot with zero interval: several starts before it fires give one timeout once pending
    // events are handled. It fires through btnSearch->click, the same path as the button.
    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(0);
    connect(searchTimer_, &QTimer::timeout, this, [this] { prompts::guard([this] { btnSearch->click(); }); });

    connect(TheGrid, &widgets::DBGrid::columnMoved, this,
            [this](int from, int to) { prompts::guard([&] { TheGridColumnMoved(from, to); }); });
    // Reacts only when the current column changes, not when the row changes within the same
    // column.
    connect(TheGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (current.isValid() && current.column() != previous.column())
                    prompts::guard([this] { TheGridColEnter(); });
            });
    // Needed so eventFilter sees the grid's tooltip events.
    TheGrid->viewport()->installEventFilter(this);
    // One Tab from the search text reaches the rows (the grid's own Tab then moves between cells).
    setTabOrder(edtSearchText, TheGrid);
}

void TfrmExpressions::BuildPanel() {
    // The panel is laid out anew: glossary list on the left, search on the right, the
    // navigator in the top right corner, the search message on the bottom line.
    delete PanelGridBase->layout();
    auto* grid = new QGridLayout(PanelGridBase);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);

    lblGlossary = new QLabel(QStringLiteral("Glossary"), PanelGridBase);
    lblGlossary->setObjectName(QStringLiteral("lblGlossary"));
    cmbGlos = new QComboBox(PanelGridBase);
    cmbGlos->setObjectName(QStringLiteral("cmbGlos"));
    cmbGlos->setToolTip(QStringLiteral("Choose The Glossary That You Want To See Expressions For"));
    cmbGlos->setEditable(false);
    lblSearchText = new QLabel(QStringLiteral("Search Text"), PanelGridBase);
    lblSearchText->setObjectName(QStringLiteral("lblSearchText"));
    edtSearchText = new QLineEdit(PanelGridBase);
    edtSearchText->setObjectName(QStringLiteral("edtSearchText"));
    edtSearchText->setToolTip(QStringLiteral("Enter The Text That You Want To Searh For Here"));
    edtSearchText->setMinimumWidth(160);
    edtSearchText->installEventFilter(this);
    chbFullWordSearch = new QCheckBox(QStringLiteral("Full Word Search Only"), PanelGridBase);
    chbFullWordSearch->setObjectName(QStringLiteral("chbFullWordSearch"));
    chbFullWordSearch->setToolTip(QStringLiteral("Check This If You Do Not Want Partial Word Matches"));
    chbFullWordSearch->setCursor(Qt::PointingHandCursor);
    lblSearchLanguage = new QLabel(QStringLiteral("Language To Search On"), PanelGridBase);
    lblSearchLanguage->setObjectName(QStringLiteral("lblSearchLanguage"));
    lblSearchLanguage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblSearchLanguage->setWordWrap(true);
    // A choice list: a language is always one of those listed.
    cmbSearchLanguage = new QComboBox(PanelGridBase);
    cmbSearchLanguage->setObjectName(QStringLiteral("cmbSearchLanguage"));
    cmbSearchLanguage->setToolTip(QStringLiteral("Choose Your Language To Search On"));
    cmbSearchLanguage->setEditable(false);
    cmbSearchLanguage->setMinimumWidth(120);
    btnSearch = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("Search"),
                                PanelGridBase);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setToolTip(QStringLiteral("Perform The Search"));
    btnSearch->setAutoDefault(false);
    btnStopSearch =
        new QPushButton(style()->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("Stop"), PanelGridBase);
    btnStopSearch->setObjectName(QStringLiteral("btnStopSearch"));
    btnStopSearch->setToolTip(QStringLiteral("Stop The Search"));
    btnStopSearch->setAutoDefault(false);
    lblSearchMessage = new QLabel(PanelGridBase);
    lblSearchMessage->setObjectName(QStringLiteral("lblSearchMessage"));

    grid->addWidget(lblGlossary, 0, 0);
    grid->addWidget(cmbGlos, 0, 1);
    grid->setColumnStretch(1, 1);
    grid->addWidget(lblSearchText, 0, 2, Qt::AlignRight);
    grid->addWidget(edtSearchText, 0, 3);
    grid->addWidget(btnSearch, 0, 4);
    // The navigator spans rows 0 and 1 of the last column.
    grid->addWidget(TheDBNavigator, 0, 5, 2, 1, Qt::AlignTop);
    grid->addWidget(lblSearchLanguage, 1, 2);
    grid->addWidget(cmbSearchLanguage, 1, 3);
    grid->addWidget(btnStopSearch, 1, 4);
    grid->addWidget(chbFullWordSearch, 2, 3);
    // The message line spans all six columns; row 4 takes any extra height, so the rows above keep
    // their size.
    grid->addWidget(lblSearchMessage, 3, 0, 1, 6);
    grid->setRowStretch(4, 1);

    connect(cmbGlos, &QComboBox::currentIndexChanged, this, [this] { prompts::guard([this] { cmbGlosChange(); }); });
    connect(edtSearchText, &QLineEdit::textChanged, this,
            [this] { prompts::guard([this] { edtSearchTextChange(); }); });
    connect(btnSearch, &QPushButton::clicked, this, [this] { prompts::guard([this] { btnSearchClick(); }); });
    connect(btnStopSearch, &QPushButton::clicked, this, [this] { prompts::guard([this] { btnStopSearchClick(); }); });
}

void TfrmExpressions::BuildMenus() {
    // Adds a named action to the menu and runs the given member function through prompts::guard
    // when it is triggered.
    const auto item = [this](QMenu* menu, const char* name, const QString& caption, void (TfrmExpressions::*fn)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, fn] { prompts::guard([&] { (this->*fn)(); }); });
        return a;
    };
    N2 = menuGridHeaderPopup->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    miColSort = menuGridHeaderPopup->addMenu(QStringLiteral("&Sort"));
    miColSort->setObjectName(QStringLiteral("miColSort"));
    miColSortAscending = item(miColSort, "miColSortAscending", QStringLiteral("Column &Ascending"),
                              &TfrmExpressions::miColSortAscendingClick);
    miColSortDescending = item(miColSort, "miColSortDescending", QStringLiteral("Column &Descending"),
                               &TfrmExpressions::miColSortDescendingClick);
    miColSortChronological = miColSort->addMenu(QStringLiteral("&Chronologically"));
    miColSortChronological->setObjectName(QStringLiteral("miColSortChronological"));
    miColSortChronologicalAscending =
        item(miColSortChronological, "miColSortChronologicalAscending", QStringLiteral("&Ascending"),
             &TfrmExpressions::miColSortChronologicalAscendingClick);
    miColSortChronologicalDescending =
        item(miColSortChronological, "miColSortChronologicalDescending", QStringLiteral("&Descending"),
             &TfrmExpressions::miColSortChronologicalDescendingClick);
    miColHide = item(menuGridHeaderPopup, "miColHide", QStringLiteral("&Hide"), &TfrmExpressions::miColHideClick);
    miColShowAll =
        item(menuGridHeaderPopup, "miColShowAll", QStringLiteral("Sho&w All"), &TfrmExpressions::miColShowAllClick);

    // Copy and paste, before the Grid menu's separator and Close.
    QAction* separator = nullptr;
    // The last separator in the Grid menu wins; when there is none, insertAction with a null
    // action appends at the end.
    for (QAction* a : miGrid->actions())
        if (a->isSeparator()) separator = a;
    const auto gridItem = [&](const char* name, const QString& caption, void (TfrmExpressions::*fn)()) {
        auto* a = new QAction(caption, miGrid);
        a->setObjectName(QLatin1String(name));
        miGrid->insertAction(separator, a);
        connect(a, &QAction::triggered, this, [this, fn] { prompts::guard([&] { (this->*fn)(); }); });
        return a;
    };
    miGridToggleCopyMode = gridItem("miGridToggleCopyMode", QStringLiteral("Toggle Copy Mode"),
                                    &TfrmExpressions::miGridToggleCopyModeClick);
    miGridToggleCopyMode->setCheckable(true);
    miGridToggleCopyMode->setToolTip(QStringLiteral("Turn Copy Mode On / Off - When In Copy Mode You Cannot Edit"));
    miGridCopyExpressions = gridItem("miGridCopyExpressions", QStringLiteral("Copy Expressions"),
                                     &TfrmExpressions::miGridCopyExpressionsClick);
    miGridCutExpressions = gridItem("miGridCutExpressions", QStringLiteral("Cut Expressions"),
                                    &TfrmExpressions::miGridCutExpressionsClick);
    miGridPasteExpressions = gridItem("miGridPasteExpressions", QStringLiteral("Paste Expressions"),
                                      &TfrmExpressions::miGridPasteExpressionsClick);
    // Copy, cut and paste are enabled anew each time the menu opens.
    connect(miGrid, &QMenu::aboutToShow, this, [this] { prompts::guard([this] { miGridClick(); }); });
    // The grid's edit-mode selection and edit triggers are kept here, so that leaving copy mode
    // can put them back.
    editBehavior_ = TheGrid->selectionBehavior();
    editSelection_ = TheGrid->selectionMode();
    editTriggers_ = TheGrid->editTriggers();
}

TExpTable* TfrmExpressions::ExpTable() const {
    // The tables this window makes all come from NewTable, so the cast matches them.
    return static_cast<TExpTable*>(TheTable.get());
}

qint64 TfrmExpressions::GlosNum() const {
    return TheTable ? ExpTable()->GlosNum : 0;
}

bool TfrmExpressions::TableActive() const {
    return TheTable && TheTable->DataSet->active();
}

bool TfrmExpressions::Changing() const {
    return TableActive() && TheTable->DataSet->changing();
}

// ---- Creation

void TfrmExpressions::ReadGlossaryList(qint64 Select) {
    TGlosTable glos;
    glos.SelectAll();
    QStringList names, numbers;
    const sql::Field& name = glos.DataSet->fieldByName(QStringLiteral("cGlosName"));
    const sql::Field& number = glos.DataSet->fieldByName(QStringLiteral("iGlosNum"));
    // Names and numbers are gathered in the same order, so cmbGlos entry i stands for glossary
    // GlosNums[i].
    for (glos.DataSet->first(); !glos.DataSet->eof(); glos.DataSet->next()) {
        names << name.asString();
        numbers << QString::number(number.asInteger());
    }
    // Filling the list must not fire cmbGlosChange.
    const QSignalBlocker block(cmbGlos);
    cmbGlos->clear();
    cmbGlos->addItems(names);
    GlosNums = numbers;
    // Example: Select 7 with GlosNums ["3","7"] gives entry 1. A Select of 0, or a number not
    // listed, gives the first entry, and an empty list gives no entry (-1).
    const int at = Select > 0 ? int(GlosNums.indexOf(QString::number(Select))) : -1;
    cmbGlos->setCurrentIndex(at >= 0 ? at : (GlosNums.isEmpty() ? -1 : 0));
}

void TfrmExpressions::FormCreate() {
    ReadGlossaryList(startGlosNo_);
    // A database without glossaries is refused before any table is made.
    if (GlosNums.isEmpty()) prompts::Refuse(QStringLiteral("There Are No Glossaries In This Database."));
    LastSearchText.clear();
    // The search controls stay hidden until text is typed; edtSearchTextChange shows them.
    for (QWidget* w : {static_cast<QWidget*>(btnStopSearch), static_cast<QWidget*>(chbFullWordSearch),
                       static_cast<QWidget*>(cmbSearchLanguage), static_cast<QWidget*>(btnSearch),
                       static_cast<QWidget*>(lblSearchLanguage)})
        w->hide();
    SetupSearchPanel();
    // The glossary list is read first, so the list has its current entry when the base class's
    // creation runs.
    TfrmBaseGrid::FormCreate();
    // Find Again is offered only with the non-legacy find.
    miGridFindAgain->setVisible(!Configuration.UseLegacyFind);
    miGridFindAgain->setEnabled(!Configuration.UseLegacyFind);
    // Opened on a glossary of its caller: as the list's own choice of it would show it.
    const bool onTarget = startGlosNo_ > 0 && GlosNum() == startGlosNo_;
    // A target glossary without languages is shown closed, with the error, instead of being
    // refused.
    if (onTarget && ExpTable()->ActiveSlots().isEmpty()) {
        TheTable->DataSet->close();
        prompts::ShowError(QLatin1String(kNoLanguages));
    } else if (onTarget) {
        ApplyDefaultColumnWidth();
    }
    if (Configuration.HasCursorOnExpressionsOpen != 0)
        edtSearchText->setFocus();
    else
        TheGrid->setFocus();
}

void TfrmExpressions::CreateTheTable() {
    // An index outside the list leaves TheTable unset. selectedGlos_ records the entry that
    // cmbGlosChange goes back to when a switch fails.
    const int entry = cmbGlos->currentIndex();
    if (entry < 0 || entry >= GlosNums.size()) return;
    TheTable = NewTable(GlosNums[entry].toLongLong());
    selectedGlos_ = entry;
}

std::unique_ptr<TExpTable> TfrmExpressions::NewTable(qint64 GlosNo) {
    auto table = std::make_unique<TExpTable>(GlosNo);
    FillSearchLanguages(*table);
    return table;
}

// Rebuilds the language list with signals blocked; SearchLangNums runs parallel to its entries.
void TfrmExpressions::FillSearchLanguages(const TExpTable& Table) {
    const QSignalBlocker block(cmbSearchLanguage);
    cmbSearchLanguage->clear();
    SearchLangNums.clear();
    // Entry 0 is All, whose number is -1. Example: slots 1 and 3 in use give the entries All,
    // lang1, lang3 with the numbers -1, 1, 3. A slot whose field is missing or not in use is
    // skipped.
    cmbSearchLanguage->addItem(QStringLiteral("All"));
    SearchLangNums << QStringLiteral("-1");
    for (int slot = 1; slot <= kLanguageSlots; ++slot) {
        const sql::Field* f = Table.GlosTable->DataSet->findField(SlotColumn("cLang", slot));
        if (!f || !TGlosTable::IsLanguageInUse(f->value())) continue;
        cmbSearchLanguage->addItem(f->asString());
        SearchLangNums << QString::number(slot);
    }
    cmbSearchLanguage->setCurrentIndex(0);
}

void TfrmExpressions::PostCreateTheTable() {
    TfrmBaseGrid::PostCreateTheTable();
    // SortLanguage is the tag of the first shown column, or -1 when no column is shown; 0 is kept
    // for the chronological order.
    SortLanguage = -1;
    if (const sql::Field* first = ShownField(0)) SortLanguage = first->tag;
}

void TfrmExpressions::FormShow() {
    if (Configuration.HasCursorOnExpressionsOpen != 0)
        edtSearchText->setFocus();
    else
        TheGrid->setFocus();
    TfrmBaseGrid::FormShow();
    // A closed table has nothing for the timer to refresh.
    if (!TableActive()) tempTimer->stop();
    // Shown again (its tab chosen) after the index deleted its glossary: nothing to read again.
    if (TheTable && !ExpTable()->GlossaryExists()) {
        tempTimer->stop();
        QueueLeaveDeletedGlossary();
    } else if (TheTable) {
        // Checks for languages changed in another window once this showing's events are done, and
        // at most once while a check is pending.
        QueueOnce(languagesQueued_, &TfrmExpressions::FollowStoredLanguages);
    }
}

// Compares the glossary row as stored now with the one read for the table: the language order and
// each language slot. Any difference counts as a change; otherwise the table's own slot check
// decides.
bool TfrmExpressions::LanguagesChangedSinceRead() const {
    const TExpTable& table = *ExpTable();
    TGlosTable now;
    // Gone meanwhile: the step that leaves a deleted glossary takes it from here.
    if (!now.SelectOneGlos(table.GlosNum)) return false;
    QStringList fields{QStringLiteral("cLangOrder")};
    for (int slot = 1; slot <= kLanguageSlots; ++slot) fields << SlotColumn("cLang", slot);
    for (const QString& name : fields)
        if (now.GetValue(name) != table.GlosTable->GetValue(name)) return true;
    return table.SlotsChangedSinceSelect();
}

void TfrmExpressions::FollowStoredLanguages() {
    // A row begun keeps the columns it was begun in; the languages are followed at the next showing.
    if (!TheTable || RowBegun() || !LanguagesChangedSinceRead()) return;
    // The current expression's number, or -1 when there are no rows, so that the same row can be
    // found again after the rebuild.
    const qint64 current = TableActive() && !TheTable->DataSet->isEmpty()
                               ? TheTable->DataSet->fieldByName(QStringLiteral("iExpNum")).asInteger()
                               : -1;
    // Made again as a choice of the glossary in the list makes it, on the same expression.
    if (FindGlosNo(GlosNum()) && current >= 0 && TableActive()) FindExpNo(current);
}

// ---- Switching glossary

bool TfrmExpressions::FindGlosNo(qint64 GlosNo) {
    // Selecting without signals and then calling cmbGlosChange directly rebuilds even when the
    // entry is already current, where a signal would not fire.
    const int at = int(GlosNums.indexOf(QString::number(GlosNo)));
    if (at < 0) return false;
    {
        const QSignalBlocker block(cmbGlos);
        cmbGlos->setCurrentIndex(at);
    }
    cmbGlosChange();
    return true;
}

void TfrmExpressions::cmbGlosChange() {
    const int entry = cmbGlos->currentIndex();
    if (entry < 0 || entry >= GlosNums.size()) return;
    // Puts the list back on the glossary still shown, without firing another change.
    const auto keepShown = [this] {
        const QSignalBlocker block(cmbGlos);
        cmbGlos->setCurrentIndex(selectedGlos_);
    };
    // A row being changed is posted first; when that is refused the glossary stays.
    try {
        // If the pending cell edit or the row's post throws, the list returns to the shown
        // glossary and the error goes on to the caller.
        TheGrid->commitEditor();
        if (Changing()) TheTable->DataSet->checkBrowseMode();
    } catch (...) {
        keepShown();
        throw;
    }
    // The new table first: a glossary removed since the list was read leaves the one shown.
    std::unique_ptr<TExpTable> table;
    {
        // The grid is disabled while the new table is built, and re-enabled on every way out.
        TheGrid->setEnabled(false);
        TAtExit enable([this] { TheGrid->setEnabled(true); });
        try {
            table = NewTable(GlosNums[entry].toLongLong());
        } catch (...) {
            // On failure the glossary list is read again, keeping the shown glossary selected. The
            // search languages are refilled from the table still in use, because NewTable may have
            // cleared or partly filled them.
            const qint64 shown = GlosNum();
            prompts::guard([&] { ReadGlossaryList(shown); });
            selectedGlos_ = cmbGlos->currentIndex();
            if (TheTable) FillSearchLanguages(*ExpTable());
            throw;
        }
        ReplaceTable(std::move(table));
        selectedGlos_ = entry;
    }
    // A search in force ends with the glossary it searched.
    if (InSearchMode()) {
        searchTimer_->stop();
        const QSignalBlocker block(edtSearchText);
        edtSearchText->clear();
        btnStopSearch->hide();
        SetupSearchPanel();
        LastSearchText.clear();
    }
    // The new table is already in place when RequireLanguages refuses, so a glossary without
    // languages stays selected but is not read. The steps after it read the rows, bind the grid,
    // set fonts and row height, and then pick the sort language and widths.
    ColDetails.clear();
    RequireLanguages();
    ExpTable()->SelectAll();
    LinkDataSources();
    InitializeFontAttributes();
    SetDefaultGridRowHeightBasedOnColumnFonts();
    PostCreateTheTable();
    ApplyDefaultColumnWidth();
    if (isVisible()) {
        if (Configuration.HasCursorOnExpressionsOpen != 0)
            edtSearchText->setFocus();
        else
            TheGrid->setFocus();
    }
}

void TfrmExpressions::ReplaceTable(std::unique_ptr<TExpTable> Table) {
    // Off during the swap, so rebinding the grid does not count as entering a column and queue a
    // long-text edit.
    colEnterAttached_ = false;
    TheGrid->discardEditor();
    // Nothing may show or call back into the old table while it goes.
    TheGrid->setDataset(nullptr);
    TheDBNavigator->setModel(TheGrid->datasetModel());
    if (TheTable) {
        sql::Dataset& old = *TheTable->DataSet;
        // The old dataset's hooks are cleared, so nothing calls back into this window while the
        // move below destroys that table.
        old.afterScroll = old.beforePost = old.afterPost = old.beforeEdit = old.beforeInsert = nullptr;
    }
    TheTable = std::move(Table);
    // Widths remembered for hidden columns belong to the old table's fields.
    shownWidths_.clear();
    SaveTableHooks();
    SortLanguage = -1;
    // Bound to the new table, rows or none, so that the grid never shows a freed one.
    LinkDataSources();
    PostCreateTheTable();
    colEnterAttached_ = true;
}

void TfrmExpressions::QueueOnce(bool& Queued, void (TfrmExpressions::*Step)()) {
    // A step already queued is not queued again. The flag is cleared before the step runs, so the
    // step itself may queue once more.
    if (Queued) return;
    Queued = true;
    QMetaObject::invokeMethod(
        this,
        [this, &Queued, Step] {
            Queued = false;
            prompts::guard([this, Step] { (this->*Step)(); });
        },
        Qt::QueuedConnection);
}

void TfrmExpressions::QueueLeaveDeletedGlossary() {
    QueueOnce(leaveQueued_, &TfrmExpressions::LeaveDeletedGlossary);
}

void TfrmExpressions::LeaveDeletedGlossary() {
    // Checked again when the step runs: the glossary may be back, or the table may already be
    // replaced.
    if (!TheTable || ExpTable()->GlossaryExists()) return;
    tempTimer->stop();
    // A row being typed into has no glossary to go to any more.
    TheGrid->discardEditor();
    if (Changing()) TheTable->DataSet->cancel();
    prompts::ShowError(GlossaryNotFoundMessage(GlosNum()));
    // Read with no number to select, so the first glossary left is chosen; when none is left, the
    // table is closed and no entry counts as shown.
    ReadGlossaryList(0);
    if (GlosNums.isEmpty()) {
        TheTable->DataSet->close();
        selectedGlos_ = -1;
        return;
    }
    cmbGlosChange();
}

void TfrmExpressions::RefuseOnDeletedGlossary() {
    if (ExpTable()->GlossaryExists()) return;
    QueueLeaveDeletedGlossary();
    // Aborts the edit or insert under way without a message; the queued step reports it.
    throw prompts::SilentAbort();
}

void TfrmExpressions::RequireLanguages() {
    if (!TheTable || ExpTable()->ActiveSlots().isEmpty()) prompts::Refuse(QLatin1String(kNoLanguages));
}

void TfrmExpressions::ApplyDefaultColumnWidth() {
    if (!TableActive()) return;
    // No wider than the settings allow, whatever the record was given (no width overflows).
    const int chars = std::min(Configuration.DefaultExpressionColWidth, kExpressionColWidthBounds.High);
    const int charWidth = TheGrid->fontMetrics().averageCharWidth();
    sql::Dataset& ds = *TheTable->DataSet;
    for (int c = 0; c < ds.fieldCount(); ++c) {
        sql::Field& f = ds.field(c);
        if (!f.visible || chars <= 0) continue;
        f.displayWidth = chars;
        TheGrid->setColumnWidth(c, chars * charWidth + 8);
    }
    TheGrid->viewport()->update();
    miGridIncreaseColumnWidth->trigger();
    miGridDecreaseColumnWidth->trigger();
}

// ---- Search

void TfrmExpressions::SetupSearchPanel() {
    const bool searching = InSearchMode();
    // The message names the search text and the chosen language, for example Searching for "tree"
    // on language All.
    if (searching)
        lblSearchMessage->setText(QStringLiteral("Searching for \"") + edtSearchText->text() +
                                  QStringLiteral("\" on language ") + cmbSearchLanguage->currentText());
    lblSearchMessage->setVisible(searching);
    PanelGridBase->setFixedHeight(searching ? kSearchPanelHeight : kPanelHeight);
}

void TfrmExpressions::edtSearchTextChange() {
    // Spaces alone count as no text.
    const bool any = !edtSearchText->text().trimmed().isEmpty();
    for (QWidget* w : {static_cast<QWidget*>(chbFullWordSearch), static_cast<QWidget*>(cmbSearchLanguage),
                       static_cast<QWidget*>(btnSearch), static_cast<QWidget*>(lblSearchLanguage)})
        w->setVisible(any);
    // Emptying the box while searching ends the search; otherwise, with search-as-you-type on, the
    // timer runs a search.
    if (!any && InSearchMode()) {
        btnStopSearch->click();
    } else if (Configuration.SearchAsYouTypeInExp) {
        // One search once the keys typed so far are handled, not one per key.
        searchTimer_->start();
    }
}

void TfrmExpressions::btnSearchClick() {
    searchTimer_->stop();
    // Copy mode is left before the rows are read again.
    if (CopyMode()) miGridToggleCopyModeClick();
    LastSearchText = edtSearchText->text();
    TheGrid->commitEditor();
    if (Changing()) TheTable->DataSet->checkBrowseMode();
    // Column visibility and widths are saved before the reselect and restored by the TAtExit
    // below, also when the search throws.
    SaveColumnDetails();
    btnStopSearch->show();
    SetupSearchPanel();
    if (!TheTable || ExpTable()->ActiveSlots().isEmpty()) {
        ColDetails.clear();
        prompts::Refuse(QLatin1String(kNoLanguages));
    }
    const int entry = cmbSearchLanguage->currentIndex();
    // An index outside the list falls back to -1, All. The language and the whole-word choice are
    // kept, so Reselect can sort the found rows again.
    searchLang_ = entry >= 0 && entry < SearchLangNums.size() ? SearchLangNums[entry].toInt() : -1;
    searchWholeWord_ = chbFullWordSearch->isChecked();
    {
        TAtExit restore([this] { RestoreColumnDetails(); });
        ExpTable()->SelectAndSearch(searchLang_, LastSearchText, searchWholeWord_);
    }
    // Without search-as-you-type, the box keeps focus with its text selected, ready for the next
    // search.
    if (!Configuration.SearchAsYouTypeInExp) {
        edtSearchText->setFocus();
        edtSearchText->selectAll();
    }
}

void TfrmExpressions::btnStopSearchClick() {
    searchTimer_->stop();
    TheGrid->commitEditor();
    if (Changing()) TheTable->DataSet->checkBrowseMode();
    SaveColumnDetails();
    {
        // Blocked so clearing the text does not call edtSearchTextChange, which would click Stop
        // again.
        const QSignalBlocker block(edtSearchText);
        edtSearchText->clear();
    }
    edtSearchText->setFocus();
    btnStopSearch->hide();
    SetupSearchPanel();
    LastSearchText.clear();
    if (!TheTable || ExpTable()->ActiveSlots().isEmpty()) {
        ColDetails.clear();
        prompts::Refuse(QLatin1String(kNoLanguages));
    }
    TAtExit restore([this] { RestoreColumnDetails(); });
    ExpTable()->SelectAll();
    TheGrid->viewport()->update();
}

bool TfrmExpressions::FormKeyUp(QKeyEvent* event) {
    // Escape is handled on release: the search box passes its key press on, so this release ends a
    // search.
    if (event->key() == Qt::Key_Escape && InSearchMode()) {
        btnStopSearch->click();
        return true;
    }
    return TfrmBaseGrid::FormKeyUp(event);
}

// ---- Sorting

void TfrmExpressions::Reselect(int SortLang, bool Ascending) {
    sql::Dataset& ds = *TheTable->DataSet;
    TheGrid->commitEditor();
    if (Changing()) ds.checkBrowseMode();
    // The current expression is found again after the rows are read in the new order.
    const qint64 current = ds.isEmpty() ? -1 : ds.fieldByName(QStringLiteral("iExpNum")).asInteger();
    SaveColumnDetails();
    TAtExit restore([this] { RestoreColumnDetails(); });
    // In search mode the rows found are sorted anew.
    if (InSearchMode())
        ExpTable()->SelectAndSearch(searchLang_, LastSearchText, searchWholeWord_, SortLang, Ascending);
    else
        ExpTable()->PerformSelect(SortLang, Ascending);
    if (current >= 0) FindExpNo(current);
}

void TfrmExpressions::SortSelectedColumn(bool Ascending, int VisibleIndex) {
    if (!TableActive()) return;
    // -1 means the header column that was clicked; HeaderColumn counts from 1, so it is turned
    // into a 0-based shown index and then reset.
    if (VisibleIndex == -1) VisibleIndex = HeaderColumn - 1;
    const sql::Field* field = ShownField(VisibleIndex);
    if (!field) return;
    SortLanguage = field->tag;
    Reselect(SortLanguage, Ascending);
    HeaderColumn = 0;
}

void TfrmExpressions::SortChronological(bool Ascending) {
    if (!TableActive() || VisibleGridColumns() == 0) return;
    // 0 stands for the chronological order, in which legacy find is refused.
    SortLanguage = 0;
    Reselect(0, Ascending);
    HeaderColumn = 0;
}

bool TfrmExpressions::FindExpNo(qint64 ExpNo) {
    return TableActive() && ExpTable()->FindExpNo(ExpNo);
}

// ---- Find

void TfrmExpressions::FindTextInGrid(const QString& Text) {
    // The text becomes a sort key before either kind of find uses it.
    const QString key = TSortConfTable::StringToSortString(Text);
    if (!Configuration.UseLegacyFind) {
        TfrmBaseGrid::FindTextInGrid(key);
        return;
    }
    if (SortLanguage == 0) prompts::Refuse(QStringLiteral("Cannot Use Legacy Find When Sorting Chronologically!"));
    // A negative SortLanguage means no column is sorted; legacy find then searches on nothing.
    // Otherwise it searches the cExp field of the sorted language.
    if (!TableActive() || SortLanguage < 0) return;
    LocatePrefix(SlotColumn("cExp", SortLanguage), key);
}

bool TfrmExpressions::LocatePrefix(const QString& FieldName, const QString& Prefix) {
    sql::Dataset& ds = *TheTable->DataSet;
    if (!ds.findField(FieldName)) return false;
    // One pass through the keys in the table's order, not a read of every row.
    bool found = false;
    TheGrid->runMove([&] { found = ds.locatePrefix(FieldName, Prefix); });
    return found;
}

sql::Field& TfrmExpressions::FindTextInGridField(sql::Field& Field) {
    // Example: cExp3 is searched through cSort3. A field that is not a language column, or whose
    // cSort field is missing, is searched as it is.
    if (SlotOfField(Field.name) == 0) return Field;
    sql::Field* key = Field.dataset().findField(QStringLiteral("cSort") + Field.name.mid(4));
    return key ? *key : Field;
}

int TfrmExpressions::SlotOfField(const QString& FieldName) {
    // Example: cExp2 gives 2, while cExpX, a number outside 1..kLanguageSlots, or iExpNum give 0.
    if (!FieldName.startsWith(QLatin1String("cExp"), Qt::CaseInsensitive)) return 0;
    bool ok = false;
    const int slot = FieldName.mid(4).toInt(&ok);
    return ok && slot >= 1 && slot <= kLanguageSlots ? slot : 0;
}

// ---- Dataset hooks

void TfrmExpressions::CustomTableBeforeInsert(sql::Dataset& DataSet) {
    // Without a shown column a new row could not be typed into.
    if (VisibleGridColumns() == 0) throw prompts::SilentAbort();
    // Checked before the base class's insert step, so nothing of a new row is begun on a deleted
    // glossary.
    RefuseOnDeletedGlossary();
    TfrmBaseGrid::CustomTableBeforeInsert(DataSet);
    // A new row is typed into from its first shown column.
    SelectFirstShownColumn();
}

void TfrmExpressions::CustomTableBeforeEdit(sql::Dataset& DataSet) {
    RefuseOnDeletedGlossary();
    TfrmBaseGrid::CustomTableBeforeEdit(DataSet);
}

void TfrmExpressions::CustomTableBeforePost(sql::Dataset& DataSet) {
    // No post while the long-text window is open; its text is written only after the window
    // closes, when MemoEditing is false again.
    if (MemoEditing) throw prompts::SilentAbort();
    TfrmBaseGrid::CustomTableBeforePost(DataSet);
}

void TfrmExpressions::CustomTableAfterPost(sql::Dataset& DataSet) {
    TfrmBaseGrid::CustomTableAfterPost(DataSet);
    // The row written is the current one, inserted or edited, its number filled in by
    // the write; the list already holds it in its sorted place.
    const qint64 posted = DataSet.fieldByName(QStringLiteral("iExpNum")).asInteger();
    // The bookmark is the current row's key, so the cursor moves only when it is not already on
    // the posted row.
    if (DataSet.bookmark() != QVariantList{QVariant(posted)}) FindExpNo(posted);
    SelectFirstShownColumn();
}

void TfrmExpressions::CustomTableAfterScroll(sql::Dataset& DataSet) {
    TfrmBaseGrid::CustomTableAfterScroll(DataSet);
    // An undo puts rows back by itself: it never opens an editor.
    if (!Changing() || TheTable->InUndo || !REG_ReadEditExpressionsInSeparateWindow()) return;
    // The first column of a new row is selected with column-enter handling off, so this step
    // queues the single long-text edit itself.
    if (DataSet.state() == sql::DsState::Insert) {
        colEnterAttached_ = false;
        SelectFirstShownColumn();
        colEnterAttached_ = true;
    }
    QueueEditSelectedMemo();
}

// ---- Keys

bool TfrmExpressions::FormKeyDown(QKeyEvent* event) {
    if (Mods(event) == Qt::ControlModifier) {
        const int key = event->key();
        // Ctrl+1 to Ctrl+8 hide the nth shown column: Ctrl+3 gives n = 3. The key is used up even
        // when fewer columns are shown.
        if (key >= Qt::Key_1 && key <= Qt::Key_8) {
            const int n = key - Qt::Key_0;
            if (VisibleGridColumns() >= n) HideGridColumn(n);
            return true;
        }
        // In a text box or cell editor Ctrl+A selects its text.
        if (key == Qt::Key_A && !TextEditorHasFocus()) {
            ShowAllGridColumns();
            return true;
        }
    }
    return TfrmBaseGrid::FormKeyDown(event);
}

bool TfrmExpressions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtSearchText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter in the search box runs the search instead of reaching the window's default button.
        if (IsEnter(key)) {
            btnSearch->click();
            return true;
        }
        if (key == Qt::Key_Escape) return false;  // the window's: its release stops a search
    }
    if (TheGrid && watched == TheGrid->viewport() && event->type() == QEvent::ToolTip) {
        // A cell's hint is its whole text.
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex cell = TheGrid->indexAt(help->pos());
        const QString text = cell.isValid() ? cell.data(Qt::DisplayRole).toString() : QString();
        // A cell of blanks or no cell hides any tooltip; the event is used up in both cases.
        if (text.trimmed().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, TheGrid->viewport());
        return true;
    }
    return TfrmBaseGrid::eventFilter(watched, event);
}

// Acts only on a new row, with no modifier. Enter or Tab on any column but the last moves on as
// usual, and keys other than Enter, Tab, Up and Down are left alone.
bool TfrmExpressions::InsertStateKey(QKeyEvent* event) {
    if (!TableActive() || TheTable->DataSet->state() != sql::DsState::Insert || Mods(event) != Qt::NoModifier)
        return false;
    sql::Dataset& ds = *TheTable->DataSet;
    const int key = event->key();
    if ((IsEnter(key) || key == Qt::Key_Tab) && !OnLastShownColumn()) return false;
    if (!IsEnter(key) && key != Qt::Key_Tab && key != Qt::Key_Up && key != Qt::Key_Down) return false;
    RefuseWhileBusy();
    TheGrid->commitEditor();
    // A new row never typed into is dropped rather than stored blank.
    TheGrid->runMove([&] { ds.checkBrowseMode(); });
    // After Tab the row was posted or dropped, so another new row is begun at its first column; a
    // post that fails leaves the row in insert state.
    if (key == Qt::Key_Tab && ds.state() == sql::DsState::Browse) {
        TheGrid->runMove([&] { ds.insert(); });
        SelectFirstShownColumn();
    }
    return true;
}

bool TfrmExpressions::TheGridKeyDown(QKeyEvent* event) {
    // A glossary without languages has no rows: the record keys do nothing.
    if (!TableActive()) {
        // Ctrl with Backspace, I, Z, C or V is used up doing nothing.
        const bool record = Mods(event) == Qt::ControlModifier &&
                            (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_I ||
                             event->key() == Qt::Key_Z || event->key() == Qt::Key_C || event->key() == Qt::Key_V);
        return record || TfrmBaseGrid::TheGridKeyDown(event);
    }
    if (InsertStateKey(event)) return true;
    return TfrmBaseGrid::TheGridKeyDown(event);
}

bool TfrmExpressions::CustomGridEditorKeyDown(QKeyEvent* event) {
    if (InsertStateKey(event)) return true;
    return TfrmBaseGrid::CustomGridEditorKeyDown(event);
}

// ---- Long-text editing

void TfrmExpressions::EnterEditMode() {
    // Only with the separate-window setting, an open table and a shown column; the row is put in
    // edit state before the long-text window is queued.
    if (!REG_ReadEditExpressionsInSeparateWindow() || !TableActive() || VisibleGridColumns() == 0) return;
    RefuseWhileBusy();
    TheTable->DataSet->edit();
    QueueEditSelectedMemo();
}

void TfrmExpressions::TheGridColEnter() {
    if (!colEnterAttached_ || !Changing() || !REG_ReadEditExpressionsInSeparateWindow()) return;
    QueueEditSelectedMemo();
}

void TfrmExpressions::QueueEditSelectedMemo() {
    // Started once the event under way is done: a long-text edit never opens inside
    // another one's column step.
    QueueOnce(memoQueued_, &TfrmExpressions::EditSelectedMemo);
}

void TfrmExpressions::EditSelectedMemo() {
    if (!TableActive() || MemoEditing) return;
    TheGrid->commitEditor();
    sql::Field* field = ShownField(SelectedIndex());
    if (!field) return;
    std::unique_ptr<TfrmEditMemo> own;
    TfrmEditMemo* memo = EditMemoWindow(own);
    memo->ViewerMode = false;
    // The window is titled with the column's display label.
    memo->MemoCaption = field->displayLabel();
    // An empty text is stored as one blank (and a new row's cell is NULL): both are
    // shown empty, and an empty text is stored as that blank again when the row is posted.
    const QString stored = field->isNull() ? QString() : field->asString();
    memo->TheMemo->setPlainText(stored == QLatin1String(" ") ? QString() : stored);
    int result = mrCancel;
    {
        // MemoEditing stays set while the window is open and is reset on every way out of the
        // modal run.
        MemoEditing = true;
        TAtExit done([this] { MemoEditing = false; });
        result = prompts::prompter().showModal(memo);
    }
    // The shared window is emptied, so the text does not stay in it for its next use.
    const QString text = memo->TheMemo->toPlainText();
    memo->TheMemo->clear();
    // Cancel, or a table closed meanwhile, writes nothing.
    if (result != mrOk || !TableActive()) return;
    sql::Dataset& ds = *TheTable->DataSet;
    // The row may have left edit state while the window was open.
    if (!Changing()) ds.edit();
    field->setValue(text);
    TheGrid->viewport()->update();
    if (!OnLastShownColumn()) {
        // The next column's entry opens the long-text window again.
        TheGrid->setSelectedIndex(SelectedIndex() + 1);
    } else if (ds.state() == sql::DsState::Insert) {
        // On the last column of a new row, OK posts it and begins another, whose first column then
        // queues the next long-text edit.
        TheGrid->runMove([&] {
            ds.post();
            ds.insert();
        });
        SelectFirstShownColumn();
    } else {
        TheGrid->runMove([&] { ds.post(); });
    }
}

void TfrmExpressions::SelectFirstShownColumn() {
    TheGrid->setSelectedIndex(0);
}

bool TfrmExpressions::OnLastShownColumn() const {
    const int shown = VisibleGridColumns();
    // Example: with 3 columns shown, selected index 2 is the last; with none shown, no column is
    // last.
    return shown > 0 && SelectedIndex() == shown - 1;
}

// ---- Columns

int TfrmExpressions::VisibleGridColumns() const {
    return TheGrid->dataset() ? int(TheGrid->shownColumns().size()) : 0;
}

void TfrmExpressions::HideGridColumn(int N) {
    // N counts shown columns from 1.
    sql::Field* field = ShownField(N - 1);
    if (!field) return;
    // Shown again (Show All) at the width it has now, whatever is selected meanwhile.
    shownWidths_[field->name] = TheGrid->columnWidth(field->index());
    field->setVisible(false);
}

void TfrmExpressions::ShowAllGridColumns() {
    sql::Dataset* ds = TheGrid->dataset();
    if (!ds) return;
    for (int c = 0; c < ds->fieldCount(); ++c) {
        sql::Field& f = ds->field(c);
        // Language columns are every field but iExpNum and the cSort keys: cExp2 is shown again,
        // while cSort2 stays hidden.
        const bool language = f.name.compare(QLatin1String("iExpNum"), Qt::CaseInsensitive) != 0 &&
                              !f.name.startsWith(QLatin1String("cSort"), Qt::CaseInsensitive);
        if (language && !f.visible) f.setVisible(true);
    }
}

void TfrmExpressions::miColHideClick() {
    HideGridColumn(HeaderColumn);
}

void TfrmExpressions::SaveColumnDetails() {
    ColDetails.clear();
    sql::Dataset* ds = TheGrid->dataset();
    if (!ds) return;
    for (int c = 0; c < ds->fieldCount(); ++c) {
        const QString& name = ds->field(c).name;
        // A hidden column has no width on screen: it keeps the one it was last shown at.
        const bool shown = !TheGrid->isColumnHidden(c);
        // shownWidths_.value gives 0 for a column hidden before any width was recorded;
        // RestoreColumnDetails then leaves its width alone.
        ColDetails.push_back({name, shown ? TheGrid->columnWidth(c) : shownWidths_.value(name), shown});
    }
}

void TfrmExpressions::RestoreColumnDetails() {
    sql::Dataset* ds = TheGrid->dataset();
    if (ds) {
        for (int c = 0; c < ds->fieldCount(); ++c) {
            sql::Field& f = ds->field(c);
            const auto saved = std::find_if(ColDetails.begin(), ColDetails.end(),
                                            [&](const TColDetailsRec& d) { return d.FieldName == f.name; });
            // A field with no saved entry, for example one the reselect added, is hidden.
            if (saved == ColDetails.end()) {
                if (f.visible) f.setVisible(false);
                continue;
            }
            if (f.visible != saved->Visible) f.setVisible(saved->Visible);
            // A hidden column is given the width it will be shown at (none known: the default).
            if (saved->Width > 0) TheGrid->setColumnWidth(c, saved->Width);
        }
    }
    // Cleared after use, so a later restore without a save changes nothing but hides every field.
    ColDetails.clear();
}

void TfrmExpressions::TheGridColumnMoved(int From, int To) {
    sql::Dataset* ds = TheGrid->dataset();
    if (!ds) return;
    // MovedFromPos and MovedToPos are positions among shown columns, counted from 1. Example:
    // column 0 hidden and columns 1 and 2 shown give From = 2 the position 2.
    int count = 0;
    for (int c = 0; c < ds->fieldCount(); ++c) {
        if (!TheGrid->isColumnHidden(c)) ++count;
        if (c == From) MovedFromPos = count;
        if (c == To) MovedToPos = count;
    }
    // Queued, so the grid finishes its own move before the order is saved.
    QMetaObject::invokeMethod(
        this, [this] { prompts::guard([this] { CustomAfterColumnMoved(); }); }, Qt::QueuedConnection);
}

void TfrmExpressions::CustomAfterColumnMoved() {
    TAtExit reset([this] { MovedFromPos = MovedToPos = -1; });
    sql::Dataset* ds = TheGrid->dataset();
    if (!TableActive() || !ds) return;
    QList<int> order;
    // The language order saved is the tags of the cExp fields, in the dataset's field order.
    for (int c = 0; c < ds->fieldCount(); ++c)
        if (ds->field(c).name.startsWith(QLatin1String("cExp"), Qt::CaseInsensitive)) order << ds->field(c).tag;
    ExpTable()->SaveLangOrder(order);
    // The first shown column changed: the rows follow it.
    if (MovedToPos == 1 || MovedFromPos == 1) SortSelectedColumn(true, 0);
}

// ---- Fonts

void TfrmExpressions::InitializeFontAttributes() {
    TfrmBaseGrid::InitializeFontAttributes();
    if (!TheTable) return;
    const TGlosTable& glos = *ExpTable()->GlosTable;
    const int defaultSize = Configuration.DefaultGridFontSize;
    const auto fill = [&](TFontAttributeRec& r, const TLangFontAttrRec& a) {
        // A stored colour of 0 means the default colour, and a stored size of -1 means the
        // configured grid size.
        r.Color = a.Color == 0 ? clDefault : a.Color;
        r.Size = a.Size == -1 ? defaultSize : a.Size;
        r.Italic = a.Italic;
        r.Bold = a.Bold;
        r.Underline = a.Underline;
        r.StrikeOut = a.StrikeOut;
    };
    if (Configuration.ChooseFontStylesByLanguage) {
        // With fonts by language the list is built anew: one entry per slot with both a language
        // and a font code, numbered in the order added.
        FontAttributes.clear();
        TFontStylesTable styles;
        for (int slot = 1; slot <= kLanguageSlots; ++slot) {
            const sql::Field* lang = glos.DataSet->findField(SlotColumn("cLang", slot));
            const sql::Field* code = glos.DataSet->findField(SlotColumn("cFontCode", slot));
            if (!lang || !code || lang->asString().trimmed().isEmpty() || code->asString().trimmed().isEmpty())
                continue;
            TFontAttributeRec r;
            r.Index = qint32(FontAttributes.size());
            r.FieldName = SlotColumn("cExp", slot);
            fill(r, styles.GetFontAttr(code->asString()));
            FontAttributes.push_back(r);
        }
    } else {
        // Otherwise the existing entries take the glossary's stored attributes for their slot;
        // entries for other fields are left as they are.
        const TLangFontAttrArray stored = glos.FontAttrFieldToArray();
        for (TFontAttributeRec& r : FontAttributes)
            if (const int slot = SlotOfField(r.FieldName)) fill(r, stored[size_t(slot - 1)]);
    }
    SetColumnFonts(FontAttributes);
}

void TfrmExpressions::SetFontAttributesForSelectedCol(TFontAttribute Attribute, const QVariant& Value, bool Relative) {
    TfrmBaseGrid::SetFontAttributesForSelectedCol(Attribute, Value, Relative);
    // With fonts by language a change lasts until the columns are made again.
    if (Configuration.ChooseFontStylesByLanguage || !TheTable) return;
    TExpTable& table = *ExpTable();
    // The glossary row as it is now: another window may have changed it.
    if (!table.GlosTable->SelectOneGlos(table.GlosNum))
        prompts::Refuse(QStringLiteral("Glossary Number ") + QString::number(table.GlosNum) +
                        QStringLiteral(" Not Found"));
    TLangFontAttrArray stored = table.GlosTable->FontAttrFieldToArray();
    const int defaultSize = Configuration.DefaultGridFontSize;
    for (const TFontAttributeRec& r : FontAttributes) {
        const int slot = SlotOfField(r.FieldName);
        if (!slot) continue;
        TLangFontAttrRec& a = stored[size_t(slot - 1)];
        a.Color = r.Color == 0 ? clDefault : r.Color;
        // The inverse of the mapping used when reading: a size equal to the default is stored as
        // -1. With a default of 10, size 10 is stored as -1 and 12 as 12.
        a.Size = r.Size == defaultSize ? -1 : r.Size;
        a.Italic = r.Italic;
        a.Bold = r.Bold;
        a.Underline = r.Underline;
        a.StrikeOut = r.StrikeOut;
    }
    table.GlosTable->FontAttrArrayToField(stored);
}

void TfrmExpressions::SetDefaultGridRowHeightBasedOnColumnFonts() {
    int largest = GridFontSize();
    // The largest of the grid size and every column's size decides the line height.
    for (const TFontAttributeRec& a : FontAttributes) largest = std::max(largest, int(a.Size));
    const int step = GetRowHeightBaseOnFontSize(largest);
    SetRowHeightStep(step);
    // The row height setting is held to 1..4 lines. Example: a step of 20 px and a setting of 6
    // give 4 lines and rows of 80 px.
    const int lines = std::clamp(int(Configuration.DefaultExpressionRowHeight), 1, 4);
    TheGrid->setDefaultRowHeight(step * lines);
    TheGrid->setTextLines(lines);
    CurrentRowHeight = step * lines;
    TheGrid->viewport()->update();
}

void TfrmExpressions::TheGridTitleMouseDown(Qt::MouseButton Button, int Column, const QPoint& GlobalPos) {
    // With fonts by language the pop-up offers sorting, hiding and showing only.
    const bool fonts = !Configuration.ChooseFontStylesByLanguage;
    for (QAction* a : {miColColor->menuAction(), miColFontSize, miColResetSizeToDefault, miColSizeIncrease,
                       miColSizeDecrease, miColItalics, miColBold, miColUnderline, miColStrikeout, N2})
        a->setVisible(fonts);
    TfrmBaseGrid::TheGridTitleMouseDown(Button, Column, GlobalPos);
}

// ---- Copy and paste

void TfrmExpressions::miGridClick() {
    // Paste needs held expressions. Copy and cut are enabled in copy mode, or as long as copy mode
    // has never been toggled in this window.
    miGridPasteExpressions->setEnabled(ACopyExp.HoldsExpressions());
    const bool copyCut = CopyMode() || !copyModeToggled_;
    miGridCopyExpressions->setEnabled(copyCut);
    miGridCutExpressions->setEnabled(copyCut);
}

void TfrmExpressions::miGridToggleCopyModeClick() {
    copyModeToggled_ = true;
    const bool on = !CopyMode();
    if (on) {
        // The row being changed is posted first: copy mode edits nothing.
        TheGrid->commitEditor();
        if (Changing()) TheTable->DataSet->checkBrowseMode();
        // Entering copy mode clears the expressions held and the glossary they came from.
        ACopyExp.Clear();
        CopyFromGlos.clear();
        TheGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        TheGrid->clearSelection();
        TheGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
        // In copy mode whole rows are selected, several at a time, and nothing can be edited.
        TheGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    } else {
        TheGrid->clearSelection();
        TheGrid->setSelectionMode(editSelection_);
        TheGrid->setSelectionBehavior(editBehavior_);
        TheGrid->setEditTriggers(editTriggers_);
        // The current cell is the selected one again, as before copy mode.
        if (TheGrid->currentIndex().isValid())
            TheGrid->selectionModel()->select(TheGrid->currentIndex(), QItemSelectionModel::ClearAndSelect);
    }
    // The grid's Editing flag is always the opposite of copy mode.
    TheGrid->Editing = !on;
    copyMode_ = on;
    miGridToggleCopyMode->setChecked(on);
    miGridCopyExpressions->setEnabled(on);
    miGridCutExpressions->setEnabled(on);
}

void TfrmExpressions::miGridCopyExpressionsClick() {
    CopyExpressions(*this);
}

void TfrmExpressions::miGridCutExpressionsClick() {
    CutExpressions(*this);
}

void TfrmExpressions::miGridPasteExpressionsClick() {
    PasteExpressions(*this);
}

// ---- Opening

TfrmExpressions* ShowExpressionsWindow(TfrmMain& Main, qint64 GlosNo) {
    TfrmExpressions* window = CreateForm<TfrmExpressions>(&Main, GlosNo);
    // The window is owned by the main window and shown as one of its tabs.
    Main.ShowFormAsTab(window);
    return window;
}
