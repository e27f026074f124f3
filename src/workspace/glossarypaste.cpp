/*
 * Carries out a whole-glossary paste. PasteGlossary checks the index window's mark and current
 * row, asks the user, runs the language match-up, then calls PasteGlossaryChange with the index
 * locked down and its progress bar fed from the callback. PasteGlossaryChange works inside one
 * change scope on the connection: it adds the destination's new languages, reads the source
 * through TTableRows, hands the rows to PasteRows and removes a cut source. A copy commits what
 * was inserted even when it fails; a cut commits only when it ran to its end. After a failure the
 * index is refreshed to show what the file holds.
 */
#include "workspace/glossarypaste.h"

#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <climits>
#include <memory>

#include "database/global.h"
#include "database/langslots.h"
#include "database/texptable.h"
#include "database/tglostable.h"
#include "platform/prompts/prompts.h"
#include "workspace/atexit.h"
#include "workspace/formglossaryindex.h"
#include "workspace/longoperation.h"

namespace {

// A table's rows in its order, read ahead in bulk.
class TTableRows : public TPasteRows {
public:
    // Maps each matched source slot to its place in the read-ahead column list; e.g. matches on
    // source slots 3, 1, 3 read two columns, place_[3] = 0 and place_[1] = 1, and the second 3 is
    // skipped as already placed.
    TTableRows(TExpTable& table, const std::vector<TLanguageMatch>& matches) : ds_(*table.DataSet) {
        std::vector<int> fields;
        for (const TLanguageMatch& m : matches) {
            if (!m.HasSource() || place_[size_t(m.SourceSlot)] >= 0) continue;
            place_[size_t(m.SourceSlot)] = int(fields.size());
            fields.push_back(ds_.fieldByName(SlotColumn("cExp", m.SourceSlot)).index());
        }
        texts_ = ds_.cellTexts(fields);
    }
    qint64 Count() const override { return ds_.recordCount(); }
    void Read(qint64 row) override { texts_->read(int(row)); }
    QString Text(int sourceSlot) const override {
        // A slot outside 1..kLanguageSlots or not matched gives -1, and a cell without text gives
        // a single space rather than an empty string.
        const int k = sourceSlot >= 1 && sourceSlot <= kLanguageSlots ? place_[size_t(sourceSlot)] : -1;
        const std::optional<std::string_view> t = k < 0 ? std::nullopt : texts_->text(size_t(k));
        if (!t) return QStringLiteral(" ");
        return QString::fromUtf8(t->data(), qsizetype(t->size()));
    }

private:
    sql::Dataset& ds_;
    std::unique_ptr<sql::CellTexts> texts_;
    // Index 0 is never used, because slots count from 1; -1 marks a slot that is not read.
    std::array<int, kLanguageSlots + 1> place_ = [] {
        std::array<int, kLanguageSlots + 1> a;
        a.fill(-1);
        return a;
    }();
};

QString GlossaryName(const TGlosTable& Glos) {
    return Glos.DataSet->fieldByName(QStringLiteral("cGlosName")).asString();
}

// After a paste that failed, its message shown: the index shows the glossaries as the file holds them.
void ShowGlossariesAsStored(TfrmGlossaryIndex& Index, qint64 DestNo) {
    // An error from the refresh stays inside guard, so the caller's rethrow still raises the
    // paste's own error.
    prompts::guard([&] {
        Index.miGridRefreshClick();
        Index.FindGlosNo(DestNo);
    });
}

}  // namespace

void SelectForInsertOnly(TExpTable& Table) {
    Table.SelectClause = QStringLiteral("select *");
    Table.FromClause = QStringLiteral("from ") + Table.GetTableName();
    // "where 0" is never true, so the select yields the table's fields and no rows.
    Table.WhereClause = QStringLiteral("where 0");
    Table.PerformSelect(0, true);
}

TPasteResult PasteGlossaryRows(TExpTable& Source, TExpTable& Dest, const std::vector<TLanguageMatch>& Matches,
                               const std::function<bool(qint64 Done)>& GoOn) {
    TTableRows rows(Source, Matches);
    return PasteRows(Dest, Matches, rows, GoOn);
}

TPasteResult PasteGlossaryChange(qint64 SourceNo, qint64 DestNo, const std::vector<TLanguageMatch>& Matches, bool Cut,
                                 const std::function<bool(qint64 Done, qint64 Count)>& GoOn) {
    // Everything below runs inside this scope; the commit calls in the catch and after it decide
    // what is kept.
    sql::ChangeScope whole(*g_DBConn);
    TPasteResult result;
    try {
        auto dest = std::make_unique<TExpTable>(DestNo);
        if (AddNewLanguages(*dest->GlosTable, Matches)) {
            // The old table is released before the reopening, so the new one is built on the
            // altered table.
            dest.reset();
            dest = std::make_unique<TExpTable>(DestNo);  // with the new languages' columns
        }
        auto source = std::make_unique<TExpTable>(SourceNo);
        source->SelectAll();
        SelectForInsertOnly(*dest);
        // Taken once, before any row is pasted; every GoOn call receives this same count.
        const qint64 count = source->DataSet->recordCount();
        result = PasteGlossaryRows(*source, *dest, Matches, [&](qint64 done) { return GoOn(done, count); });
        // Asked once more with every row in, before the cut glossary goes.
        if (!result.Cancelled && !GoOn(count, count)) result.Cancelled = true;
        // Both tables are released before the source glossary's row is removed.
        source.reset();
        dest.reset();
        if (Cut && !result.Cancelled) {
            TGlosTable sourceGlos;
            if (sourceGlos.SelectOneGlos(SourceNo)) {
                // The remove asks no question of its own; the user has already confirmed the
                // paste.
                sourceGlos.ConfirmDelete = false;
                sourceGlos.DataSet->remove();
            }
        }
    } catch (...) {
        // A copy keeps what was pasted before the error; a cut keeps nothing.
        if (!Cut) whole.commit();
        throw;
    }
    // Example: a cut stopped by Cancel reaches here with Cancelled set and skips the commit, so
    // its inserted rows go with the scope; a copy stopped the same way commits the rows done so
    // far.
    if (!Cut || !result.Cancelled) whole.commit();
    return result;
}

void PasteGlossary(TfrmGlossaryIndex& Index) {
    if (Index.CutOrCopy() == 0) prompts::Refuse(QStringLiteral("Must Copy Or Cut Before Pasting"));
    TfrmBaseGrid::RefuseWhileBusy();
    sql::Dataset& list = *Index.TheTable->DataSet;
    Index.TheGrid->commitEditor();
    // A row of the list still being edited is settled before the current glossary number is read.
    if (list.changing()) list.checkBrowseMode();
    if (!list.active() || list.isEmpty()) throw prompts::SilentAbort();
    // The destination as chosen now: a command run while the paste lets events through may move the list.
    const qint64 destNo = list.fieldByName(QStringLiteral("iGlosNum")).asInteger();
    const qint64 sourceNo = Index.CopyCutGlosNo();
    if (destNo == sourceNo) prompts::Refuse(QStringLiteral("Cannot Paste Into Same Glossary"));
    TGlosTable sourceGlos;
    if (!sourceGlos.SelectOneGlos(sourceNo)) prompts::Refuse(QStringLiteral("Source Glossary Not Found Any More"));

    // Its own glossary row, read afresh: another window may have filled a slot meanwhile.
    TGlosTable destGlos;
    if (!destGlos.SelectOneGlos(destNo)) throw prompts::SilentAbort();
    if (!prompts::AskYesNo(QStringLiteral("Are You Sure You Want To Paste '") + GlossaryName(sourceGlos) +
                           QStringLiteral("' Into '") + GlossaryName(destGlos) + QStringLiteral("'?")))
        throw prompts::SilentAbort();

    std::unique_ptr<TfrmLanguageMatchup> matchup(CreateForm<TfrmLanguageMatchup>(nullptr));
    matchup->TargetTable = &destGlos;
    for (int slot = 1; slot <= kLanguageSlots; ++slot)
        matchup->FromLanguages[size_t(slot - 1)] = sourceGlos.GetValue(SlotColumn("cLang", slot)).toString();
    if (prompts::prompter().showModal(matchup.get()) != mrOk) prompts::Refuse(QStringLiteral("Paste Aborted."));
    // The matches are copied out before the match-up window is freed.
    const std::vector<TLanguageMatch> matches = matchup->Matches;
    matchup.reset();

    // The paste state: only Cancel acts in the index while it runs.
    TLongOperation operation(TLongOperation::Options{false, false, QString()});
    TKeysOnCancel keys(&Index, Index.TheGrid);
    const auto enableIndex = [&Index](bool enable) {
        Index.TheDBNavigator->setEnabled(enable);
        Index.TheGrid->setEnabled(enable);
        Index.miGrid->menuAction()->setEnabled(enable);
        for (QAction* a : Index.miGrid->actions()) a->setEnabled(enable);
        Index.ToolBarBase->setEnabled(enable);
        // Cancel is the reverse of everything else: enabled only while the index is locked, and
        // the callback returns its enabled state, so the paste goes on as long as it stays
        // enabled.
        Index.btnCancel->setEnabled(!enable);
    };
    enableIndex(false);
    keys.Start(Index.btnCancel);
    TAtExit endPasting([&] {
        enableIndex(true);
        Index.SetCutOrCopy(Index.CutOrCopy());  // the Paste commands follow the mark
        Index.SetPanelHeight(false);
    });
    Index.SetPanelHeight(true);

    TPasteResult result;
    try {
        result = PasteGlossaryChange(sourceNo, destNo, matches, Index.CutOrCopy() == 2, [&](qint64 done, qint64 count) {
            // Counts above INT_MAX are clamped, because QProgressBar takes an int; the range is
            // set again only when it differs.
            const int maximum = int(std::min<qint64>(count, INT_MAX));
            if (Index.ProgressBar1->maximum() != maximum) Index.ProgressBar1->setRange(0, maximum);
            if (done > 0) {
                // Drawn only when events run: set as often as that.
                if ((done & 255) == 0 || done == count) Index.ProgressBar1->setValue(int(std::min(done, count)));
                operation.Pump();
            } else {
                Index.ProgressBar1->setValue(0);
            }
            return Index.btnCancel->isEnabled();
        });
    } catch (const sql::DatabaseError& e) {
        // A file another program holds was not changed, nor is it read again: one message.
        if (!sql::inUseByAnotherProgram(e)) ShowGlossariesAsStored(Index, destNo);
        throw;
    } catch (...) {
        ShowGlossariesAsStored(Index, destNo);
        throw;
    }
    // A cancelled paste is reported once the change has ended; in either case the mark is cleared
    // and the index is refreshed onto the destination.
    if (result.Cancelled) prompts::ShowError(QStringLiteral("Pasting Aborted By User."));
    Index.SetCutOrCopy(0);
    Index.miGridRefreshClick();
    Index.FindGlosNo(destNo);
}
