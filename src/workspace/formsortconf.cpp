/*
 * Builds the search and sort rules window on the grid base window and runs the re-sort of every
 * glossary from it. The constructor adds a Re-Sort toolbar button and a grid menu item, both
 * routed through prompts::guard to miGridResortAllGlossariesClick, and puts a Cancel button and
 * two progress bars on the grid panel. Whether a re-sort runs is read from Cancel's visibility
 * alone: the click shows it, btnCancelClick and the clean-up hide it, and the loop, the close
 * query and Escape all test it through Resorting(). FormDestroy rebuilds the rule array in force
 * from the stored rules.
 */
#include "workspace/formsortconf.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QKeyEvent>

#include "database/configrec.h"
#include "database/global.h"
#include "database/texptable.h"
#include "database/tglostable.h"
#include "database/tsortconftable.h"
#include "platform/prompts/prompts.h"
#include "workspace/atexit.h"
#include "workspace/longoperation.h"
#include "workspace/modalform.h"

namespace {

constexpr int kWindowWidth = 394;
constexpr int kWindowHeight = 405;
constexpr int kPanelHeight = 62;
// The expressions' bar is set and events are pumped only when the count of re-sorted expressions
// is a multiple of this, e.g. at 10, 20 and 30; the cancel test still runs after every expression.
constexpr int kPumpEvery = 10;  // expressions
constexpr int kProgressWidth = 185;
constexpr int kProgressHeight = 16;

}  // namespace

TfrmSortConf::TfrmSortConf(QWidget* parent) : TfrmBaseGrid(parent, QStringLiteral("frmSortConf")) {
    setWindowTitle(QStringLiteral("Search And Sort Configurations"));
    SetSingleBorder(kWindowWidth, kWindowHeight);

    btnResortAllGlossaries = ToolBarBase->addAction(ImageListIcon(iiResort), QStringLiteral("Re-Sort"));
    btnResortAllGlossaries->setObjectName(QStringLiteral("btnResortAllGlossaries"));
    btnResortAllGlossaries->setToolTip(QStringLiteral("Re-Sort All Glossaries"));

    // The new item goes before the last separator found in the grid menu; with no separator this
    // stays null and insertAction appends the item at the end.
    QAction* separator = nullptr;
    for (QAction* a : miGrid->actions())
        if (a->isSeparator()) separator = a;
    miGridResortAllGlossaries = new QAction(ImageListIcon(iiResort), QStringLiteral("Resort All Glossaries"), miGrid);
    miGridResortAllGlossaries->setObjectName(QStringLiteral("miGridResortAllGlossaries"));
    miGrid->insertAction(separator, miGridResortAllGlossaries);
    for (QAction* a : {btnResortAllGlossaries, miGridResortAllGlossaries})
        connect(a, &QAction::triggered, this, [this] { prompts::guard([this] { miGridResortAllGlossariesClick(); }); });

    PanelGridBase->setFixedHeight(kPanelHeight);
    // The cast requires the base class to give the grid panel a box layout, which the insertWidget
    // call below also needs.
    auto* panel = static_cast<QBoxLayout*>(PanelGridBase->layout());
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), PanelGridBase);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Cancel The Re-Sort Process"));
    btnCancel->setFixedSize(92, 37);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    ProgressBar1 = new QProgressBar(PanelGridBase);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar2 = new QProgressBar(PanelGridBase);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    for (QProgressBar* bar : {ProgressBar1, ProgressBar2}) {
        bar->setFixedSize(kProgressWidth, kProgressHeight);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    // Cancel at the left beside the navigator; below them the glossaries' bar at
    // the left and the expressions' at the right (placed as the panel is sized).
    panel->insertWidget(0, btnCancel, 0, Qt::AlignTop);
    // The progress bars are not in the layout; eventFilter moves them on each resize of the panel.
    PanelGridBase->installEventFilter(this);
}

void TfrmSortConf::CreateTheTable() {
    TheTable = std::make_unique<TSortConfTable>();
}

void TfrmSortConf::FormCreate() {
    TfrmBaseGrid::FormCreate();
    // Hidden from the start, so Resorting() is false until the user confirms a re-sort.
    btnCancel->hide();
}

void TfrmSortConf::FormDestroy() {
    // New keys follow the rules as they are stored now.
    if (!QCoreApplication::closingDown() && g_DBConn)
        prompts::guard([] {
            TSortConfTable rules;
            rules.BuildSortConfArray();
        });
    TfrmBaseGrid::FormDestroy();
}

void TfrmSortConf::FormCloseQuery(bool& CanClose) {
    if (Resorting()) {
        // A close request during a re-sort is refused without a question; Cancel or Escape must
        // end the re-sort first.
        CanClose = false;
        return;
    }
    TfrmBaseGrid::FormCloseQuery(CanClose);
}

bool TfrmSortConf::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PanelGridBase && event->type() == QEvent::Resize) {
        // Example: a 62-pixel panel puts the bars' tops at 62 - 16 - 4 = 42, the glossaries' bar 4
        // pixels from the left edge and the expressions' bar 4 pixels from the right edge.
        const int y = PanelGridBase->height() - kProgressHeight - 4;
        ProgressBar1->move(4, y);
        ProgressBar2->move(PanelGridBase->width() - kProgressWidth - 4, y);
    }
    return TfrmBaseGrid::eventFilter(watched, event);
}

bool TfrmSortConf::FormKeyDown(QKeyEvent* event) {
    // While the re-sort runs, Escape is its Cancel.
    return TKeysOnCancel::EscapePressesCancel(event, btnCancel, Resorting()) || TfrmBaseGrid::FormKeyDown(event);
}

void TfrmSortConf::btnCancelClick() {
    // Hiding the button is the whole cancel: Resorting() turns false, the expressions' callback
    // returns false and the glossary loop breaks at its next test.
    btnCancel->hide();
}

void TfrmSortConf::SetResortControlsEnabled(bool Enable) {
    miGridResortAllGlossaries->setEnabled(Enable);
    ToolBarBase->setEnabled(Enable);
    TheDBNavigator->setEnabled(Enable);
    TheGrid->setEnabled(Enable);
}

void TfrmSortConf::miGridResortAllGlossariesClick() {
    // Re-posting never runs the duplicate check; it is back however the re-sort ends.
    const bool checkDuplicates = Configuration.CheckForDuplicateExpressions;
    Configuration.CheckForDuplicateExpressions = false;
    TKeysOnCancel keys(this, TheGrid);
    // Declared before the question, so this clean-up also runs when the user answers No and
    // nothing has started.
    TAtExit restore([this, checkDuplicates] {
        ProgressBar1->setValue(0);
        ProgressBar2->setValue(0);
        Configuration.CheckForDuplicateExpressions = checkDuplicates;
        SetResortControlsEnabled(true);
        btnCancel->hide();
    });
    if (!prompts::AskYesNo(
            QStringLiteral("This May Take Several Minutes.  Are You Sure You Want To Resort All Of The Glossaries?")))
        return;
    TheGrid->commitEditor();
    // Showing Cancel is what makes Resorting() true for the loop below.
    btnCancel->show();
    SetResortControlsEnabled(false);
    keys.Start(btnCancel);
    TLongOperation::Options options;
    // The window's own two bars show the progress, so the long operation is told to show none.
    options.showProgress = false;
    TLongOperation operation(options);

    // The rules as stored now: a rule still being typed is not among them.
    {
        TSortConfTable rules;
        rules.BuildSortConfArray();
    }
    // The glossaries as listed now: a re-posted name moves in that list.
    std::vector<qint64> glossaries;
    {
        TGlosTable glos;
        glos.SelectAll();
        const int number = glos.DataSet->fieldByName(QStringLiteral("iGlosNum")).index();
        for (int i = 0; i < glos.DataSet->recordCount(); ++i)
            glossaries.push_back(glos.DataSet->cell(i, number).toLongLong());
    }
    // The maximum is at least 1, because a 0..0 range makes QProgressBar show a busy indicator;
    // e.g. 3 glossaries give 0..3, one step per finished glossary.
    ProgressBar1->setRange(0, std::max<int>(1, int(glossaries.size())));
    ProgressBar1->setValue(0);
    for (qint64 glosNum : glossaries) {
        // Tested before each glossary, so a Cancel during one glossary's expressions still lets
        // that glossary's row be re-posted before the loop stops.
        if (!Resorting()) break;
        TExpTable expressions(glosNum);
        qint64 count = 0;
        {
            // The count comes from SQL, so the expressions' bar has its maximum before the walk
            // starts; an empty table gives a maximum of 1.
            sql::StatementLease st =
                g_DBConn->prepare(QStringLiteral("select count(*) from ") + expressions.GetTableName());
            if (st->step()) count = st->columnInt(0);
        }
        ProgressBar2->setRange(0, int(std::max<qint64>(1, count)));
        ProgressBar2->setValue(0);
        ResortExpressions(expressions, [&](qint64 done) {
            if (done > 0 && done % kPumpEvery == 0) {
                ProgressBar2->setValue(int(done));
                operation.Pump();
            }
            return Resorting();
        });
        // The glossary's own row, its name's key made again by its hooks.
        sql::Dataset& row = *expressions.GlosTable->DataSet;
        row.edit();
        row.post();
        // A glossary counts on the bar only after its own row has been posted.
        ProgressBar1->setValue(ProgressBar1->value() + 1);
        operation.Pump();
    }
}

void ShowSortConf(QWidget* owner) {
    ShowModalForm<TfrmSortConf>(owner);
}
