#include "workspace/expressionpaste.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <memory>
#include <utility>

#include "database/bulksession.h"
#include "database/dbroutines.h"
#include "database/global.h"
#include "database/langslots.h"
#include "database/texptable.h"
#include "database/tglostable.h"
#include "platform/prompts/prompts.h"
#include "platform/widgets/dbgrid.h"
#include "workspace/atexit.h"
#include "workspace/formexpressions.h"
#include "workspace/longoperation.h"

namespace {

// The copy buffer's rows.
class TBufferRows : public TPasteRows {
public:
    qint64 Count() const override { return ACopyExp.ExpressionCount(); }
    void Read(qint64 row) override { row_ = row + 1; }
    QString Text(int sourceSlot) const override { return ACopyExp.Text(row_, sourceSlot); }

private:
    qint64 row_ = 0;
};

// While rows are pasted or cut the window takes no command (no other glossary, no
// search) and does not close: the events that run meanwhile cannot free its table.
class TWindowBusy {
public:
    explicit TWindowBusy(TfrmExpressions& window) : window_(window) { window_.ToggleControlsEnabled(false); }
    ~TWindowBusy() {
        prompts::guard([this] { window_.ToggleControlsEnabled(true); });
    }
    TWindowBusy(const TWindowBusy&) = delete;
    TWindowBusy& operator=(const TWindowBusy&) = delete;

private:
    TfrmExpressions& window_;
};

QString GlossaryName(const TGlosTable& Glos) {
    return Glos.DataSet->fieldByName(QStringLiteral("cGlosName")).asString();
}

// Shows how many of the rows are done in the progress window's status bar, lets
// pending events run when it is time, and returns false once Cancel was pressed.
bool ShowRowsDone(TLongOperation& Operation, qint64 Done, qint64 Total) {
    // Drawn only when events run: set for each of the first rows, then every so many. In
    // the last panel, which is as wide as the bar.
    if (Done <= 1024 || (Done & 1023) == 0) Operation.SetStatusText(1, QStringLiteral("%1 Of %2").arg(Done).arg(Total));
    return Operation.Pump();
}

}  // namespace

// ---- Pasting rows

TPasteResult PasteRows(TExpTable& Dest, const std::vector<TLanguageMatch>& Matches, TPasteRows& Rows,
                       const std::function<bool(qint64 Done)>& GoOn) {
    sql::Dataset& ds = *Dest.DataSet;
    struct Target {
        sql::Field* field;
        int source;
    };
    std::vector<Target> targets;
    for (const TLanguageMatch& m : Matches)
        if (m.HasSource()) targets.push_back({&ds.fieldByName(SlotColumn("cExp", m.DestSlot)), m.SourceSlot});

    const bool raised = std::exchange(Dest.RaiseOnDuplicate, true);
    TAtExit lower([&] { Dest.RaiseOnDuplicate = raised; });
    TPasteResult result;
    TBulkSession session(Dest);
    try {
        const qint64 count = Rows.Count();
        for (qint64 r = 0; r < count; ++r) {
            if (!GoOn(r)) {
                result.Cancelled = true;
                break;
            }
            Rows.Read(r);
            ds.append();
            for (const Target& t : targets) t.field->setValue(Rows.Text(t.source));
            try {
                ds.post();
                ++result.Pasted;
            } catch (const EDuplicatesNotAllowed&) {
                ++result.Skipped;  // the table has cancelled the row
            }
        }
    } catch (...) {
        // The rows before the one that failed stay; that one is not written.
        if (ds.changing()) ds.cancel();
        session.commit();
        throw;
    }
    session.commit();
    return result;
}

bool AddNewLanguages(TGlosTable& Glos, const std::vector<TLanguageMatch>& Matches) {
    bool added = false;
    for (const TLanguageMatch& m : Matches) {
        if (!m.NewLanguage || !m.HasSource()) continue;
        if (!Glos.DataSet->changing()) Glos.DataSet->edit();
        Glos.SetValue(SlotColumn("cLang", m.DestSlot), m.SourceName);
        added = true;
    }
    if (!added) return false;
    try {
        Glos.DataSet->post();
    } catch (...) {
        if (Glos.DataSet->changing()) Glos.DataSet->cancel();
        throw;
    }
    return true;
}

// ---- The copy buffer

std::vector<int> SelectedGridRows(const widgets::DBGrid& Grid) {
    std::vector<int> rows;
    const sql::Dataset* ds = Grid.dataset();
    const QItemSelectionModel* selection = Grid.selectionModel();
    if (!ds || !ds->active() || !selection) return rows;
    // By ranges: a selection of a million rows is one range, not a million cells.
    for (const QItemSelectionRange& range : selection->selection())
        for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Only rows the file holds: not a new row, not a row past the end.
    const int inserting = ds->state() == sql::DsState::Insert ? ds->recNo() : -1;
    const int count = ds->recordCount();
    std::erase_if(rows, [&](int r) { return r == inserting || r < 0 || r >= count; });
    return rows;
}

void SelectGridRows(widgets::DBGrid& Grid, const std::vector<int>& Rows) {
    const QAbstractItemModel* model = Grid.model();
    if (!model || model->columnCount() == 0) return;
    QItemSelection selection;
    for (size_t i = 0; i < Rows.size();) {
        size_t end = i + 1;
        while (end < Rows.size() && Rows[end] == Rows[end - 1] + 1) ++end;
        selection.select(model->index(Rows[i], 0), model->index(Rows[end - 1], model->columnCount() - 1));
        i = end;
    }
    Grid.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CopyRowsToBuffer(TExpTable& Table, const std::vector<int>& Rows) {
    const TGlosTable& glos = *Table.GlosTable;
    TCopyBuffer::Languages languages;
    for (int slot = 1; slot <= kLanguageSlots; ++slot) {
        const sql::Field* f = glos.DataSet->findField(SlotColumn("cLang", slot));
        languages[size_t(slot - 1)] = f && !f->isNull() ? f->asString() : QString();
    }
    // Filled aside: a row that cannot be read leaves the buffer as it was.
    TCopyBuffer buffer;
    buffer.Start(languages);

    sql::Dataset& ds = *Table.DataSet;
    const std::vector<int>& used = buffer.UsedSlots();
    // The fields of the slots in use; a slot the rows were not selected with reads as a blank.
    std::vector<int> fields, place(used.size(), -1);
    for (size_t k = 0; k < used.size(); ++k)
        if (const sql::Field* f = ds.findField(SlotColumn("cExp", used[k]))) {
            place[k] = int(fields.size());
            fields.push_back(f->index());
        }
    std::unique_ptr<sql::CellTexts> texts = ds.cellTexts(fields);
    buffer.Reserve(qint64(Rows.size()), qint64(Rows.size() * used.size()) * 16);
    std::vector<std::string_view> row(used.size());
    for (int r : Rows) {
        texts->read(r);
        for (size_t k = 0; k < used.size(); ++k) {
            const std::optional<std::string_view> t = place[k] < 0 ? std::nullopt : texts->text(size_t(place[k]));
            row[k] = t ? *t : std::string_view(" ");
        }
        buffer.AppendRow(row.data());
    }
    ACopyExp = std::move(buffer);
    CopyFromGlos = GlossaryName(glos);
}

// ---- The commands

void CopyExpressions(TfrmExpressions& Window) {
    if (Window.InSearchMode()) prompts::Refuse(QStringLiteral("Cannot Copy In Search Mode."));
    const std::vector<int> rows = Window.CopyMode() ? SelectedGridRows(*Window.TheGrid) : std::vector<int>();
    if (rows.empty()) prompts::Refuse(QStringLiteral("Cannot Copy ... Nothing Selected."));
    CopyRowsToBuffer(*Window.ExpTable(), rows);
    Window.TheGrid->runMove([&] { Window.TheTable->DataSet->moveTo(rows.back()); });
    Window.miGridToggleCopyModeClick();
}

void CutExpressions(TfrmExpressions& Window) {
    if (Window.InSearchMode()) prompts::Refuse(QStringLiteral("Cannot Cut In Search Mode."));
    const std::vector<int> rows = Window.CopyMode() ? SelectedGridRows(*Window.TheGrid) : std::vector<int>();
    if (rows.empty()) prompts::Refuse(QStringLiteral("Cannot Cut ... Nothing Selected."));
    TfrmBaseGrid::RefuseWhileBusy();
    if (!prompts::AskYesNo(QStringLiteral("Cut Will Delete The Selected Expressions From This Glossary.  Are You "
                                          "Sure That You Want To Do This?")))
        throw prompts::SilentAbort();
    TExpTable& table = *Window.ExpTable();
    sql::Dataset& ds = *table.DataSet;
    // Until the cut is done, the copy buffer and the undo list as they were: a cut
    // that is cancelled or fails changes nothing.
    TCopyBuffer keptBuffer = std::move(ACopyExp);
    const QString keptFrom = CopyFromGlos;
    const TUndoArray keptUndo = table.UndoList;
    bool cut = false;
    TAtExit restore([&] {
        if (cut) return;
        ACopyExp = std::move(keptBuffer);
        CopyFromGlos = keptFrom;
        table.UndoList = keptUndo;
    });
    // Not cut (cancelled, or failed): the views were reset, so the rows to cut are chosen again.
    TAtExit chooseAgain([&] {
        if (!cut) SelectGridRows(*Window.TheGrid, rows);
    });
    {
        const TWindowBusy busy(Window);
        TLongOperation operation(TLongOperation::Options{true, true, QStringLiteral("Cutting Expressions...")});
        TBulkSession session(table);
        CopyRowsToBuffer(table, rows);
        const qint64 total = qint64(rows.size());
        const bool done = ds.removeRows(rows, [&](qint64 n) { return ShowRowsDone(operation, n, total); });
        try {
            session.commit();
        } catch (...) {
            // Not written after all: the rows as the file holds them.
            prompts::guard([&] { ds.refresh(); });
            throw;
        }
        cut = done;
    }
    if (cut) Window.miGridToggleCopyModeClick();
}

void PasteExpressions(TfrmExpressions& Window) {
    if (Window.InSearchMode()) prompts::Refuse(QStringLiteral("Cannot Paste In Search Mode."));
    TfrmBaseGrid::RefuseWhileBusy();
    if (!Window.TheTable) throw prompts::SilentAbort();
    Window.TheGrid->commitEditor();
    if (Window.TheTable->DataSet->changing()) Window.TheTable->DataSet->checkBrowseMode();
    const qint64 glosNo = Window.GlosNum();
    TGlosTable& glos = *Window.ExpTable()->GlosTable;
    // The glossary row as it is now: another window may have given it languages meanwhile.
    if (!glos.SelectOneGlos(glosNo)) prompts::Refuse(GlossaryNotFoundMessage(glosNo));
    const QString name = GlossaryName(glos);
    if (name == CopyFromGlos &&
        !prompts::AskYesNo(QStringLiteral("This Is The Same Glossary That You Cut/Copied From Are You Sure You Want To "
                                          "Paste Into It")))
        throw prompts::SilentAbort();

    std::unique_ptr<TfrmLanguageMatchup> matchup(CreateForm<TfrmLanguageMatchup>(nullptr));
    matchup->TargetTable = &glos;
    for (int i = 0; i < kLanguageSlots; ++i) matchup->FromLanguages[size_t(i)] = ACopyExp.LanguageRow()[size_t(i)];
    if (prompts::prompter().showModal(matchup.get()) != mrOk) prompts::Refuse(QStringLiteral("Paste Aborted."));
    const std::vector<TLanguageMatch> matches = matchup->Matches;
    if (!prompts::AskYesNo(QStringLiteral("Are You Sure That You Want To Copy From Glossary '") +
                           ValueForMessage(CopyFromGlos) + QStringLiteral("' To Glossary '") + ValueForMessage(name) +
                           QStringLiteral("'?")))
        throw prompts::SilentAbort();

    // The new languages and the rows are one change, so that a crash leaves neither or
    // both; a Cancel or an error keeps what was done before it, as any bulk change does.
    sql::ChangeScope whole(*g_DBConn);
    try {
        // New languages first: the glossary's hook gives its expressions their columns. The
        // rows are selected again with every language the glossary has now (those added here
        // and those another window added since the rows were read).
        try {
            const bool added = AddNewLanguages(glos, matches);
            if (added || Window.ExpTable()->SlotsChangedSinceSelect()) Window.FindGlosNo(glosNo);
        } catch (...) {
            // Refused (its message shown): the window shows the glossary as the file holds it.
            prompts::guard([&] { Window.FindGlosNo(glosNo); });
            throw;
        }

        TExpTable& table = *Window.ExpTable();
        sql::Dataset& ds = *table.DataSet;
        // Each row goes straight to the table's own hooks: no re-reading, no moving of the
        // grid and no long-text editing after each one.
        const sql::Dataset::Handler afterScroll = ds.afterScroll, afterPost = ds.afterPost,
                                    beforeInsert = ds.beforeInsert;
        ds.afterScroll = Window.SavedAfterScroll;
        ds.afterPost = Window.SavedAfterPost;
        ds.beforeInsert = Window.SavedBeforeInsert;
        TAtExit restore([&, table = &table] {
            if (Window.ExpTable() != table) return;
            ds.afterScroll = afterScroll;
            ds.afterPost = afterPost;
            ds.beforeInsert = beforeInsert;
        });
        TBufferRows rows;
        const TWindowBusy busy(Window);
        TLongOperation operation(TLongOperation::Options{true, false, QStringLiteral("Pasting Expressions...")});
        PasteRows(table, matches, rows, [&](qint64) { return operation.Pump(); });
    } catch (...) {
        whole.commit();
        throw;
    }
    whole.commit();
}
