/*
 * Runs one text search across many glossaries and gathers every matching expression into a single
 * read-only grid, one column per language name. FormCreate fills the glossary check list and
 * `GlosNums` in the same order, so item i and number i always belong together. btnSearchClick
 * clears the result table and its language columns, then calls SearchGlossary for each checked
 * glossary. SearchGlossary adds each hit through AddLanguageColumn and calls Pump, which throttles
 * view refreshes and status-bar updates. Stop, Escape and the search loops all go through
 * InSearchMode(), and a double click or the Expressions button opens the current hit in the
 * expressions window.
 */
#include "workspace/formmultiglossarysearch.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>

#include "database/configrec.h"
#include "database/global.h"
#include "database/langslots.h"
#include "database/regprefs.h"
#include "database/tconfigtable.h"
#include "database/texptable.h"
#include "database/tglostable.h"
#include "database/tmultiglossarysearchtable.h"
#include "platform/prompts/prompts.h"
#include "workspace/atexit.h"
#include "workspace/formexpressions.h"
#include "workspace/formmain.h"
#include "workspace/longoperation.h"

// Set by the constructor and cleared by the destructor only when it still points at that window;
// ShowMultiGlossarySearch uses it to reuse the open window.
TfrmMultiGlossarySearch* frmMultiGlossarySearch = nullptr;

namespace {

// Prefix of the result table's language fields, numbered from 1 (cMgsExp1, cMgsExp2, ...), up to
// TMultiGlossarySearchTable::kLanguageColumns.
const QString kLanguageField = QStringLiteral("cMgsExp");

// Every glossary in the order of the preference, as (number, name).
std::vector<std::pair<qint64, QString>> AllGlossaries(TGlosTable& glos) {
    // Reads every selected record of `glos` into a list, so the caller can run other lookups on
    // the same table while walking the list.
    glos.SelectAll();
    sql::Dataset& ds = *glos.DataSet;
    const int number = ds.fieldByName(QStringLiteral("iGlosNum")).index();
    const int name = ds.fieldByName(QStringLiteral("cGlosName")).index();
    std::vector<std::pair<qint64, QString>> list;
    for (int i = 0; i < ds.recordCount(); ++i)
        list.emplace_back(ds.cell(i, number).toLongLong(), ds.cell(i, name).toString());
    return list;
}

}  // namespace

TfrmMultiGlossarySearch::TfrmMultiGlossarySearch(QWidget* parent)
    : TfrmBaseGrid(parent, QStringLiteral("frmMultiGlossarySearch")) {
    // Assigned before anything else, so the global already points here while the base and
    // FormCreate run.
    frmMultiGlossarySearch = this;
    setWindowTitle(QStringLiteral("Multi Glossary Search"));
    setMinimumSize(650, 400);

    // Opens the current hit the same way as a double click on the grid.
    btnExpressions = ToolBarBase->addAction(ImageListIcon(iiExpressions), QStringLiteral("Expressions"));
    btnExpressions->setObjectName(QStringLiteral("btnExpressions"));
    btnExpressions->setToolTip(QStringLiteral("Open Up The Expression For The Selected Record"));
    connect(btnExpressions, &QAction::triggered, this, [this] { prompts::guard([this] { btnExpressionsClick(); }); });

    // The panel starts at the short height; chbLimitSearchToCertainGlossariesClick switches it to
    // kLimitedPanelHeight so the glossary list and its two buttons show.
    PanelGridBase->setFixedHeight(kPanelHeight);
    auto* left = new QWidget(PanelGridBase);
    left->setObjectName(QStringLiteral("PanelSearch"));
    left->setFixedSize(560, kLimitedPanelHeight - 8);
    const auto place = [](QWidget* w, const char* name, int x, int y, int width, int height) {
        w->setObjectName(QLatin1String(name));
        w->setGeometry(x, y, width, height);
    };
    lblSearchText = new QLabel(QStringLiteral("Search Text"), left);
    place(lblSearchText, "lblSearchText", 4, 2, 200, 20);
    edtSearchText = new QLineEdit(left);
    place(edtSearchText, "edtSearchText", 4, 22, 300, 26);
    btnSearch = new QPushButton(QStringLiteral("&Search"), left);
    place(btnSearch, "btnSearch", 312, 20, 90, 30);
    btnSearch->setToolTip(QStringLiteral("Perform The Multi Glossary Search"));
    btnStopSearch = new QPushButton(QStringLiteral("S&top"), left);
    // Stop has exactly the same geometry as Search; ToggleControlsEnabled shows only one of the
    // two at a time, so they take turns in one spot.
    place(btnStopSearch, "btnStopSearch", 312, 20, 90, 30);
    chbMakeSearchFaster = new QCheckBox(QStringLiteral("Make Search Faster By Not Refreshing As Often"), left);
    place(chbMakeSearchFaster, "chbMakeSearchFaster", 4, 54, 360, 22);
    chbFullWordSearch = new QCheckBox(QStringLiteral("Full Word Search Only"), left);
    place(chbFullWordSearch, "chbFullWordSearch", 4, 78, 200, 22);
    chbLimitSearchToCertainGlossaries = new QCheckBox(QStringLiteral("Limit Search To Certain Glossaries"), left);
    place(chbLimitSearchToCertainGlossaries, "chbLimitSearchToCertainGlossaries", 212, 78, 300, 22);
    clbGlossariesToSearch = new QListWidget(left);
    place(clbGlossariesToSearch, "clbGlossariesToSearch", 4, 106, 400, 80);
    btnSelectAll = new QPushButton(QStringLiteral("Select All"), left);
    place(btnSelectAll, "btnSelectAll", 412, 106, 110, 28);
    btnSelectAll->setToolTip(QStringLiteral("Select All Glossaries To Search"));
    btnUnselectAll = new QPushButton(QStringLiteral("Unselect All"), left);
    place(btnUnselectAll, "btnUnselectAll", 412, 140, 110, 28);
    btnUnselectAll->setToolTip(QStringLiteral("Unselect All Glossaries"));
    static_cast<QBoxLayout*>(PanelGridBase->layout())->insertWidget(0, left, 0, Qt::AlignTop | Qt::AlignLeft);

    // Every bound command runs inside prompts::guard, as the tool bar and double-click handlers
    // do.
    const auto bind = [this](auto* sender, auto signal, void (TfrmMultiGlossarySearch::*command)()) {
        connect(sender, signal, this, [this, command] { prompts::guard([&] { (this->*command)(); }); });
    };
    bind(btnSearch, &QPushButton::clicked, &TfrmMultiGlossarySearch::btnSearchClick);
    bind(edtSearchText, &QLineEdit::returnPressed, &TfrmMultiGlossarySearch::btnSearchClick);
    bind(btnStopSearch, &QPushButton::clicked, &TfrmMultiGlossarySearch::btnStopSearchClick);
    bind(btnSelectAll, &QPushButton::clicked, &TfrmMultiGlossarySearch::btnSelectAllClick);
    bind(btnUnselectAll, &QPushButton::clicked, &TfrmMultiGlossarySearch::btnUnselectAllClick);
    bind(chbLimitSearchToCertainGlossaries, &QCheckBox::clicked,
         &TfrmMultiGlossarySearch::chbLimitSearchToCertainGlossariesClick);
    bind(chbMakeSearchFaster, &QCheckBox::clicked, &TfrmMultiGlossarySearch::chbMakeSearchFasterClick);
    connect(TheGrid, &QAbstractItemView::doubleClicked, this,
            [this] { prompts::guard([this] { btnExpressionsClick(); }); });
    // The filter on the viewport is what eventFilter uses to give each cell its own tool tip.
    TheGrid->viewport()->installEventFilter(this);
    // One Tab from the search text reaches the hits.
    setTabOrder(edtSearchText, TheGrid);
}

QString TfrmMultiGlossarySearch::TheGridGetCellHint(const QPoint& Pos) const {
    const QModelIndex cell = TheGrid->indexAt(Pos);
    // Returns empty when no cell is under the point; eventFilter then hides any shown tip.
    return cell.isValid() ? cell.data(Qt::DisplayRole).toString() : QString();
}

bool TfrmMultiGlossarySearch::eventFilter(QObject* watched, QEvent* event) {
    // Each cell's whole text is its hint.
    if (watched == TheGrid->viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString hint = TheGridGetCellHint(help->pos());
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, TheGrid->viewport());
        // The tool-tip event is consumed here in both cases, so the base class never shows a tip
        // of its own.
        return true;
    }
    return TfrmBaseGrid::eventFilter(watched, event);
}

TfrmMultiGlossarySearch::~TfrmMultiGlossarySearch() {
    if (frmMultiGlossarySearch == this) frmMultiGlossarySearch = nullptr;
}

TMultiGlossarySearchTable& TfrmMultiGlossarySearch::ResultTable() const {
    // The cast is valid only because CreateTheTable always makes a TMultiGlossarySearchTable.
    return static_cast<TMultiGlossarySearchTable&>(*TheTable);
}

void TfrmMultiGlossarySearch::CreateTheTable() {
    TheTable = std::make_unique<TMultiGlossarySearchTable>();
}

void TfrmMultiGlossarySearch::FormCreate() {
    TfrmBaseGrid::FormCreate();
    // The results are read-only: the navigator keeps only its moving buttons, and the grid cannot
    // edit or delete.
    for (auto b : {widgets::DBNavigator::nbInsert, widgets::DBNavigator::nbDelete, widgets::DBNavigator::nbEdit,
                   widgets::DBNavigator::nbPost, widgets::DBNavigator::nbCancel, widgets::DBNavigator::nbRefresh})
        TheDBNavigator->button(b)->hide();
    TheGrid->Editing = false;
    DeleteDisabled = true;
    btnStopSearch->hide();
    LangNames.clear();
    LastSearchText.clear();
    TGlosTable glos;
    // Each glossary starts checked, and its number is appended to `GlosNums` at the same index as
    // its list item; the save and load of the checks rely on that pairing.
    for (const auto& [number, name] : AllGlossaries(glos)) {
        auto* item = new QListWidgetItem(name, clbGlossariesToSearch);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        GlosNums << QString::number(number);
    }
    // The "faster" choice is read here and written back on each click, so it carries over to the
    // next session.
    chbMakeSearchFaster->setChecked(REG_ReadSpeedUpMGSSearching());
}

bool TfrmMultiGlossarySearch::FormKeyDown(QKeyEvent* event) {
    // Escape during a search stops it instead of doing the base class's Escape action.
    if (event->key() == Qt::Key_Escape && InSearchMode()) {
        btnStopSearchClick();
        return true;
    }
    return TfrmBaseGrid::FormKeyDown(event);
}

void TfrmMultiGlossarySearch::btnSelectAllClick() {
    for (int i = 0; i < clbGlossariesToSearch->count(); ++i) clbGlossariesToSearch->item(i)->setCheckState(Qt::Checked);
}

void TfrmMultiGlossarySearch::btnUnselectAllClick() {
    for (int i = 0; i < clbGlossariesToSearch->count(); ++i)
        clbGlossariesToSearch->item(i)->setCheckState(Qt::Unchecked);
}

void TfrmMultiGlossarySearch::chbLimitSearchToCertainGlossariesClick() {
    if (chbLimitSearchToCertainGlossaries->isChecked()) {
        PanelGridBase->setFixedHeight(kLimitedPanelHeight);
        // Turning the limit on restores the checks last saved; turning it off checks every
        // glossary again, so an unlimited search covers them all.
        LoadCheckedGlossaryList();
    } else {
        PanelGridBase->setFixedHeight(kPanelHeight);
        btnSelectAllClick();
    }
}

void TfrmMultiGlossarySearch::chbMakeSearchFasterClick() {
    REG_WriteSpeedUpMGSSearching(chbMakeSearchFaster->isChecked());
}

void TfrmMultiGlossarySearch::SaveCheckedGlossaryList() {
    QString checked;
    for (int i = 0; i < clbGlossariesToSearch->count(); ++i)
        if (clbGlossariesToSearch->item(i)->checkState() == Qt::Checked)
            checked += QLatin1Char(';') + GlosNums.value(i) + QLatin1Char(';');
    TConfigTable table;
    table.SaveMultiGlossarySearchGlosNums(checked);
}

void TfrmMultiGlossarySearch::LoadCheckedGlossaryList() {
    const QString saved = Configuration.MultiGlossarySearchGlosNums;
    for (int i = 0; i < clbGlossariesToSearch->count(); ++i)
        clbGlossariesToSearch->item(i)->setCheckState(
            saved.contains(QLatin1Char(';') + GlosNums.value(i) + QLatin1Char(';')) ? Qt::Checked : Qt::Unchecked);
}

void TfrmMultiGlossarySearch::ToggleControlsEnabled(bool Enable) {
    TfrmBaseGrid::ToggleControlsEnabled(Enable);
    // Stop stays usable.
    PanelGridBase->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{edtSearchText, chbMakeSearchFaster, chbFullWordSearch,
                                                      chbLimitSearchToCertainGlossaries, btnSelectAll, btnUnselectAll,
                                                      clbGlossariesToSearch, TheGrid, TheDBNavigator})
        w->setEnabled(Enable);
    btnSearch->setVisible(Enable);
    btnStopSearch->setVisible(!Enable);
    btnCloseWindow->setEnabled(Enable);
    btnExpressions->setEnabled(Enable);
    // While the search runs the keyboard is on Stop, so Escape (or Space) reaches this window.
    if (!Enable && isVisible()) btnStopSearch->setFocus(Qt::OtherFocusReason);
}

void TfrmMultiGlossarySearch::btnStopSearchClick() {
    // Hiding Stop is all this does; the row and glossary loops check InSearchMode() and end the
    // search at their next check.
    btnStopSearch->hide();
}

int TfrmMultiGlossarySearch::AddLanguageColumn(const QString& Name) {
    // indexOf gives -1 for a new name, so n is 0 for a new name and the name's 1-based slot
    // otherwise. With LangNames {English, French}, "French" gives n = 2 and field cMgsExp2, while
    // "German" is appended, giving n = 3, and cMgsExp3 is titled German and shown.
    int n = int(LangNames.indexOf(Name)) + 1;
    if (n == 0) {
        LangNames << Name;
        n = int(LangNames.size());
        // A 51st name has no column: the dataset's own error for the missing field.
        sql::Field& field = TheTable->DataSet->fieldByName(kLanguageField + QString::number(n));
        field.setLabel(Name);
        field.setVisible(true);
    }
    // A name met before beyond the fiftieth fails the same way each time.
    return TheTable->DataSet->fieldByName(kLanguageField + QString::number(n)).column();
}

void TfrmMultiGlossarySearch::SetStatus(int Panel, const QString& Text) {
    // The text is only stored here; it reaches the status bar at the next Pump that gets past the
    // interval check.
    status_[Panel] = Text;
}

void TfrmMultiGlossarySearch::Pump(TLongOperation& Operation, bool Now) {
    const int interval = chbMakeSearchFaster->isChecked() ? kFasterBatchInterval : kBatchInterval;
    // Between batches a call returns at once, so most hits cost no redraw; `Now` forces the
    // update, as after each glossary.
    if (!Now && sinceBatch_.elapsed() < interval) return;
    sinceBatch_.restart();
    // The batch: the views, silent while the search runs, read the rows again once.
    sql::Dataset& ds = *TheTable->DataSet;
    int levels = 0;
    // Each nested disable level is lifted so the views refresh, and then the same number of levels
    // is put back, leaving the caller's nesting as it was.
    for (; ds.controlsDisabled(); ++levels) ds.enableControls();
    for (int i = 0; i < levels; ++i) ds.disableControls();
    status_[0] = QString::number(hitCount_);
    // A window docked as a tab writes to the main window's status bar, and a free window writes to
    // its own; panel 0 gets the hit count and panel 1 the glossary being searched.
    TStatusBar* bar = frmMain && !isWindow() ? frmMain->StatusBar1 : StatusBar1;
    for (int p = 0; p < 2 && p < bar->PanelCount(); ++p) bar->SetPanelText(p, status_[p]);
    Operation.PumpNow();
}

void TfrmMultiGlossarySearch::SearchGlossary(qint64 GlosNo, const QString& GlosName, TLongOperation& Operation) {
    TExpTable expressions(GlosNo);
    // The -1 and the two search settings are passed on to TExpTable::SelectAndSearch unchanged;
    // only the rows it leaves selected become hits.
    expressions.SelectAndSearch(-1, edtSearchText->text(), chbFullWordSearch->isChecked());
    sql::Dataset& found = *expressions.DataSet;
    // The glossary's languages in their shown order, and the name of each.
    std::vector<int> fields;
    QStringList names;
    for (int i = 0; i < found.fieldCount(); ++i) {
        const sql::Field& f = found.field(i);
        if (!f.visible || !f.name.startsWith(QLatin1String("cExp"))) continue;
        fields.push_back(i);
        // The language name comes from the glossary's cLang field with the same suffix, so cExp2
        // is named by cLang2.
        names << expressions.GlosTable->GetValue(QStringLiteral("cLang") + f.name.mid(4)).toString();
    }
    const int expNum = found.fieldByName(QStringLiteral("iExpNum")).index();
    // iExpNum is placed last, so its text is at index names.size(), after all the languages.
    fields.push_back(expNum);
    std::unique_ptr<sql::CellTexts> texts = found.cellTexts(fields);
    std::vector<int> columns;  // the result column of each language, known from the first hit
    THitDataset& hits = *ResultTable().MemTable;
    const int rows = found.recordCount();
    for (int row = 0; row < rows && InSearchMode(); ++row) {
        texts->read(row);
        const auto number = texts->text(names.size());
        hits.beginHit(GlosNo, GlosName,
                      number ? QByteArray(number->data(), qsizetype(number->size())).toLongLong() : 0);
        try {
            for (int k = 0; k < int(names.size()); ++k) {
                // The language columns are resolved on the first row only, in language order, and
                // reused for every later row.
                if (k == int(columns.size())) columns.push_back(AddLanguageColumn(names[k]));
                const auto text = texts->text(size_t(k));
                // A missing or empty cell is stored as a single space.
                hits.setHitText(columns[size_t(k)], text && !text->empty() ? *text : std::string_view(" "));
            }
        } catch (...) {
            // A row that could not be filled is no hit.
            hits.dropHit();
            // The partial row is dropped before the error goes on, so the result table never keeps
            // a half-filled hit.
            throw;
        }
        hits.endHit();
        ++hitCount_;
        Pump(Operation, false);
    }
}

void TfrmMultiGlossarySearch::btnSearchClick() {
    // The search works from the checked names: a glossary is searched when its name is in this
    // set.
    LastSearchText = edtSearchText->text();
    const bool limited = chbLimitSearchToCertainGlossaries->isChecked();
    if (limited) SaveCheckedGlossaryList();
    QSet<QString> checked;
    for (int i = 0; i < clbGlossariesToSearch->count(); ++i)
        if (clbGlossariesToSearch->item(i)->checkState() == Qt::Checked)
            checked << clbGlossariesToSearch->item(i)->text();
    if (limited && checked.isEmpty())
        prompts::Refuse(
            QStringLiteral("When Limiting Search To Certain Glossaries, You Must Have At Least One Glossary Checked!"));

    ResultTable().EmptyTable();
    LangNames.clear();
    // No column of an earlier search stays with its old title.
    for (int n = 1; n <= TMultiGlossarySearchTable::kLanguageColumns; ++n) {
        sql::Field& f = TheTable->DataSet->fieldByName(kLanguageField + QString::number(n));
        f.setVisible(false);
        f.setLabel(QString());
    }
    hitCount_ = 0;
    status_[0].clear();
    status_[1].clear();
    TLongOperation::Options options;
    options.showProgress = false;
    TLongOperation operation(options);
    ToggleControlsEnabled(false);
    // Runs when this method leaves, by error as well, so the controls, the focus and the status
    // bar are always restored.
    TAtExit done([this] {
        ToggleControlsEnabled(true);
        TheTable->DataSet->first();
        edtSearchText->setFocus();
        edtSearchText->selectAll();
        TStatusBar* bar = frmMain && !isWindow() ? frmMain->StatusBar1 : StatusBar1;
        for (int p = 0; p < 2 && p < bar->PanelCount(); ++p) bar->SetPanelText(p, QString());
    });
    sinceBatch_.start();

    TGlosTable glos;
    const auto glossaries = AllGlossaries(glos);
    for (const auto& [number, name] : glossaries) {
        if (!InSearchMode()) break;
        if (!checked.contains(name)) continue;
        // A glossary that cannot be found or has no languages is skipped without a message.
        if (!glos.FindGlosNo(number) || glos.GetNumberOfLanguages() == 0) continue;
        SetStatus(1, QStringLiteral("Searching Glossary ") + name);
        try {
            SearchGlossary(number, name, operation);
        } catch (const sql::DatabaseError& e) {
            // In full-word mode a database error is reported and the next glossary is searched;
            // any other error, or a database used by another program, ends the whole search.
            if (!chbFullWordSearch->isChecked() || sql::inUseByAnotherProgram(e)) throw;
            prompts::ShowError(QStringLiteral("Too Many Languages In '") + name +
                               QStringLiteral("' To Do Full Word Search Only."));
        }
        Pump(operation, true);
    }
}

void TfrmMultiGlossarySearch::btnExpressionsClick() {
    sql::Dataset& ds = *TheTable->DataSet;
    // Does nothing with no hits or when there is no main window to host the expressions window.
    if (ds.isEmpty() || !frmMain) return;
    const qint64 glosNum = ds.fieldByName(QStringLiteral("iGlosNum")).asInteger();
    const qint64 expNum = ds.fieldByName(QStringLiteral("iExpNum")).asInteger();
    TfrmExpressions* window = ShowExpressionsWindow(*frmMain, glosNum);
    // Lets the newly shown window run its pending events before it is moved to the hit's glossary
    // and expression.
    QCoreApplication::processEvents();
    if (window->FindGlosNo(glosNum)) window->FindExpNo(expNum);
}

// Keeps one search window at a time: an open tab is brought forward, and only otherwise is a new
// window made and docked.
void ShowMultiGlossarySearch(TfrmMain& Main) {
    for (TfrmBase* form : Main.TabForms())
        if (form == frmMultiGlossarySearch) {
            Main.ShowForm(form);
            return;
        }
    Main.ShowFormAsTab(CreateForm<TfrmMultiGlossarySearch>(&Main));
}
