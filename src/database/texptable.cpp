#include "database/texptable.h"

#include <optional>

#include "database/columntypes.h"
#include "database/configrec.h"
#include "database/dbroutines.h"
#include "database/dupindex.h"
#include "database/global.h"
#include "database/langslots.h"
#include "database/tglostable.h"
#include "database/tsortconftable.h"
#include "database/wordmatch.h"
#include "platform/prompts/prompts.h"
#include "platform/sql/keysetquery.h"
#include "support/qelfunc.h"

using sql::Dataset;
using sql::DsState;
using sql::Field;
using sql::FieldType;

namespace {

// The items of a stored language order ("3/1/2").
QStringList orderItems(const QVariant& stored) {
    QStringList items;
    const QString text = stored.toString();
    if (!text.trimmed().isEmpty()) QelStrToList(text, items, QLatin1Char('/'), true);
    return items;
}

// A stored slot number may reach a statement only as a whole number from 1 to 12.
int slotNumber(const QString& item) {
    bool ok = false;
    const int n = item.trimmed().toInt(&ok);
    return ok && n >= 1 && n <= kLanguageSlots && item.trimmed() == QString::number(n) ? n : 0;
}
}  // namespace

QString GlossaryNotFoundMessage(qint64 GlosNo) {
    return QStringLiteral("Glossary Number ") + QString::number(GlosNo) + QStringLiteral(" Not Found");
}

TExpTable::TExpTable(qint64 GlosNo)
    : TBaseTable(std::make_unique<sql::KeysetQuery>(g_DBConn.get(), QStringLiteral("iExpNum"))), GlosNum(GlosNo) {
    RunMigration();
    if (g_DBConn) RegisterWordMatch(*g_DBConn);
    GlosTable = std::make_unique<TGlosTable>();
    if (!GlosTable->SelectOneGlos(GlosNum)) prompts::Refuse(GlossaryNotFoundMessage(GlosNo));
    ReadActiveSlots();
}

void TExpTable::ReadActiveSlots() {
    active_.clear();
    for (int n = 1; n <= kLanguageSlots; ++n)
        if (IsSlotActive(n)) active_ << n;
}

TExpTable::~TExpTable() = default;

QString TExpTable::GetTableName() const {
    return QStringLiteral("EXP") + QString::number(GlosNum);
}

bool TExpTable::IsSlotActive(int slot) const {
    const Field* f = GlosTable->DataSet->findField(SlotColumn("cLang", slot));
    return f && TGlosTable::IsLanguageInUse(f->value());
}

QList<int> TExpTable::ActiveSlots() const {
    return active_;
}

bool TExpTable::GlossaryExists() const {
    bool found = false;
    {
        sql::StatementLease st = g_DBConn->prepare(QStringLiteral("select 1 from GLOS where iGlosNum = ?"));
        st->bind(1, QVariant(GlosNum));
        found = st->step();
    }
    g_DBConn->releaseReadLock();
    return found;
}

bool TExpTable::SlotsChangedSinceSelect() const {
    for (int n = 1; n <= kLanguageSlots; ++n)
        if (IsSlotActive(n) != active_.contains(n)) return true;
    return false;
}

// ---------------------------------------------------------------- storage

void TExpTable::RunBatch(const QStringList& statements) {
    SQLList = statements;
    ExecuteSQLFromStringList();
}

void TExpTable::CreateTable(const Dataset& glosRow) {
    // The table with all its columns in one statement: the same schema as a create of
    // the number alone followed by one "alter table ... add" per column would leave
    // (SQLite keeps the text "CREATE TABLE EXP<g> ( iExpNum ..., cExp1 WideChar, ...)"
    // either way), without SQLite reading the whole schema again after each column.
    const QString t = GetTableName();
    QString create = QStringLiteral("create table ") + t + QStringLiteral(" ( ") + QStringLiteral("iExpNum") +
                     QLatin1Char(' ') + GetAutoIncDataTypeDefinition();
    for (int n = 1; n <= kLanguageSlots; ++n) {
        create += QStringLiteral(", ") + SlotColumn("cExp", n) + QLatin1Char(' ') + GetTextDataTypeDefinition();
        create += QStringLiteral(", ") + SlotColumn("cSort", n) + QLatin1Char(' ') + GetTextDataTypeDefinition();
    }
    QStringList sql;
    sql << create + QLatin1Char(')');
    sql << QStringLiteral("create unique index ") + t + QStringLiteral("_PRI") + QStringLiteral(" on ") + t +
               QStringLiteral(" (") + QStringLiteral("iExpNum") + QLatin1Char(')');
    // The new table has no rows: switching a slot on is creating its index.
    for (int n = 1; n <= kLanguageSlots; ++n) {
        const Field* f = glosRow.findField(SlotColumn("cLang", n));
        if (f && TGlosTable::IsLanguageInUse(f->value())) sql << SortIndexSQL(n);
    }
    RunBatch(sql);
}

void TExpTable::DropTable() {
    RunBatch({QStringLiteral("drop table if exists ") + GetTableName()});
}

void TExpTable::AddLanguage(int Slot) {
    const QString t = GetTableName();
    RunBatch(
        {SortIndexSQL(Slot),
         QStringLiteral("update ") + t + QStringLiteral(" set ") + SlotColumn("cExp", Slot) + QStringLiteral(" = ' '"),
         QStringLiteral("update ") + t + QStringLiteral(" set ") + SlotColumn("cSort", Slot) +
             QStringLiteral(" = ' '")});
}

QString TExpTable::SortIndexName(int Slot) const {
    return GetTableName() + QLatin1Char('_') + QString::number(Slot);
}

QString TExpTable::SortIndexSQL(int Slot) const {
    return QStringLiteral("create index ") + SortIndexName(Slot) + QStringLiteral(" on ") + GetTableName() +
           QStringLiteral(" (") + SlotColumn("cSort", Slot) + QStringLiteral(" collate nocase)");
}

void TExpTable::RemoveLanguage(int Slot) {
    const QString t = GetTableName();
    RunBatch(
        {QStringLiteral("update ") + t + QStringLiteral(" set ") + SlotColumn("cExp", Slot) + QStringLiteral(" = ' '"),
         QStringLiteral("update ") + t + QStringLiteral(" set ") + SlotColumn("cSort", Slot) + QStringLiteral(" = ' '"),
         QStringLiteral("drop index ") + t + QLatin1Char('_') + QString::number(Slot)});
}

// ---------------------------------------------------------------- queries

bool TExpTable::PerformSelect(int SortLang, bool Ascending) {
    return OnExpressionsOf(GlosNum, [&] { return SelectAfter([&] { DeclareSelect(SortLang, Ascending); }); });
}

bool TExpTable::PerformSelect() {
    return OnExpressionsOf(GlosNum, [this] { return TBaseTable::PerformSelect(); });
}

void TExpTable::DeclareSelect(int SortLang, bool Ascending) {
    ResetFields();
    // The fields and the rules of posting follow the glossary row as read now.
    ReadActiveSlots();
    DeclareField(QStringLiteral("iExpNum"), FieldType::Integer, QStringLiteral("Expression Number"), 0, false).key =
        true;
    const QList<int> langSlots = ActiveSlots();
    for (int n : langSlots) {
        const QString language = GlosTable->DataSet->fieldByName(SlotColumn("cLang", n)).value().toString();
        DeclareField(SlotColumn("cExp", n), FieldType::String, language, 20).tag = n;
        DeclareField(SlotColumn("cSort", n), FieldType::String, SlotColumn("Sort ", n), 0, false);
    }
    RestoreLangOrder();
    if (!langSlots.isEmpty()) {
        if (SortLang > 0)
            OrderByClause = QStringLiteral("order by upper(cSort") + QString::number(SortLang) + QLatin1Char(')');
        else if (SortLang < 0)
            OrderByClause = QStringLiteral("order by upper(") + GetOrderByField() + QLatin1Char(')');
        else
            OrderByClause = QStringLiteral("order by iExpNum");
        if (!Ascending) OrderByClause += QStringLiteral(" desc");
    }
}

bool TExpTable::SelectAll() {
    SelectClause = QStringLiteral("select *");
    FromClause = QStringLiteral("from ") + GetTableName();
    WhereClause.clear();
    return PerformSelect(-1, true);
}

bool TExpTable::SelectAndSearch(int Lang, const QString& SearchText, bool WholeWord, int SortLang, bool Ascending) {
    SelectClause = QStringLiteral("select *");
    FromClause = QStringLiteral("from ") + GetTableName();
    WhereClause = QStringLiteral("where ");
    // The languages searched are those of the glossary row as it is now, as the
    // fields declared for the select will be.
    ReadActiveSlots();
    QStringList terms;
    if (Lang == -1) {
        for (int n : ActiveSlots()) terms << CreateExpSQLLike(n, SearchText, WholeWord);
    } else {
        terms << CreateExpSQLLike(Lang, SearchText, WholeWord);
    }
    // A glossary without languages finds nothing.
    WhereClause += terms.isEmpty() ? QStringLiteral("0") : terms.join(QLatin1String(" or "));
    return PerformSelect(SortLang, Ascending);
}

QString TExpTable::CreateExpSQLLike(int Lang, const QString& SearchText, bool WholeWord) {
    const QString K = TSortConfTable::StringToSortString(SearchText);
    const QString F = SlotColumn("cSort", Lang);
    if (!WholeWord)
        return F + QStringLiteral(" like ") + AddParameter(QLatin1Char('%') + K + QLatin1Char('%'), FieldType::String);
    // One call that means what the sixteen LIKE terms of a whole-word search mean.
    return QStringLiteral("gsv_wholeword(") + F + QStringLiteral(", ") + AddParameter(K, FieldType::String) +
           QLatin1Char(')');
}

QString TExpTable::GetOrderByField() {
    const QStringList items = orderItems(GlosTable->GetValue(QStringLiteral("cLangOrder")));
    if (!items.isEmpty()) {
        const int n = slotNumber(items.first());
        // Stored text never reaches the statement: a first item that is no slot is no column.
        if (n == 0) throw sql::DatabaseError(QStringLiteral("no such column: cSort") + ValueForMessage(items.first()));
        return SlotColumn("cSort", n);
    }
    const QList<int> langSlots = ActiveSlots();
    return SlotColumn("cSort", langSlots.isEmpty() ? 1 : langSlots.first());
}

void TExpTable::RestoreLangOrder() {
    const QStringList items = orderItems(GlosTable->GetValue(QStringLiteral("cLangOrder")));
    for (int i = 0; i < items.size(); ++i) {
        Field* f = Query->findField(QStringLiteral("cExp") + items[i]);
        if (f && i < Query->fieldCount()) Query->moveField(f->index(), i);
    }
}

void TExpTable::SaveLangOrder(const QList<int>& List) {
    // Read the glossary row afresh: another window may have changed it meanwhile.
    if (!GlosTable->SelectOneGlos(GlosNum)) prompts::Refuse(GlossaryNotFoundMessage(GlosNum));
    // The post keeps the languages in use only: never one removed since the list was made.
    QString S;
    for (int item : List) {
        if (!S.trimmed().isEmpty()) S += QLatin1Char('/');
        S += QString::number(item);
    }
    GlosTable->DataSet->edit();
    GlosTable->SetValue(QStringLiteral("cLangOrder"), S);
    GlosTable->DataSet->post();
}

bool TExpTable::FindExpNo(qint64 ExpNo) {
    // A row being changed is posted first; the post may move rows, so the row is
    // looked up by its number only after it.
    if (DataSet->moveToKey({QVariant(ExpNo)})) return true;
    if (!DataSet->isEmpty()) DataSet->last();
    return false;
}

// ---------------------------------------------------------------- posting

bool TExpTable::IsDuplicateExpression() {
    const QList<int> langSlots = ActiveSlots();
    if (langSlots.isEmpty() || !Query->connection()) return false;  // nothing to compare
    QStringList texts;
    for (int n : langSlots) texts << GetValue(SlotColumn("cExp", n)).toString();
    // A row being edited does not find itself; a row being inserted has no number yet.
    std::optional<qint64> self;
    if (DataSet->state() == DsState::Edit) self = DataSet->fieldByName(QStringLiteral("iExpNum")).asInteger();
    return DupIndex::For(*Query->connection(), GetTableName(), langSlots).HasDuplicate(texts, self);
}

void TExpTable::CustomBeforePost(Dataset& ds) {
    TBaseTable::CustomBeforePost(ds);
    for (int n : ActiveSlots()) {
        Field* text = ds.findField(SlotColumn("cExp", n));
        Field* key = ds.findField(SlotColumn("cSort", n));
        if (!text || !key) continue;
        // An empty text is stored as one blank.
        if (text->isNull() || text->value().toString().isEmpty()) text->setValue(QStringLiteral(" "));
        key->setValue(TSortConfTable::StringToSortString(text->value().toString()));
    }
    if (Configuration.CheckForDuplicateExpressions && IsDuplicateExpression()) {
        ds.cancel();
        if (RaiseOnDuplicate) throw EDuplicatesNotAllowed();
        prompts::Refuse(QStringLiteral("Duplicate Expressions Not Allowed"));
    }
    // The edit's entry, now that the row it changes is read as the file holds it and
    // the texts are as they will be stored.
    if (!InUndo && ds.state() == DsState::Edit) SaveUndoRecord(utEdit);
}

// ---------------------------------------------------------------- undo

namespace {
QString undoText(const QVariant& v) {
    return !v.isValid() || v.isNull() ? QString() : v.toString();
}

QString notUndoneMessage(const QString& what) {
    return QStringLiteral("Not Undone") + what +
           QStringLiteral(": Changed Since In Another Window Or Program, And Kept As It Is Now.");
}
}  // namespace

void TExpTable::SaveUndoRecord(TUndoType undoType) {
    PendingUndo = TUndoRec();
    PendingUndo.UndoType = undoType;
    PendingUndo.KeyFieldName = QStringLiteral("iExpNum");
    PendingUndo.KeyValue = undoType == utInsert ? g_DBConn->lastInsertRowId()
                                                : DataSet->fieldByName(QStringLiteral("iExpNum")).asInteger();
    for (int i = 0; i < DataSet->fieldCount() && PendingUndo.FieldNames.size() < 30; ++i) {
        const Field& f = DataSet->field(i);
        if (f.key) continue;
        if (undoType == utEdit) {
            // The texts the post changes: an undo puts back these alone, and only where they
            // are still as stored.
            if (!f.visible || sql::sameStored(f.oldValue(), f.value())) continue;
            PendingUndo.StoredValues << undoText(f.value());
            PendingUndo.FieldNames << f.name;
            PendingUndo.FieldValues << undoText(f.oldValue());
            continue;
        }
        // Every language's text and key, shown or not: an undone delete brings back the
        // whole row, whatever columns the grid shows.
        PendingUndo.FieldNames << f.name;
        PendingUndo.FieldValues << undoText(f.value());
    }
}

void TExpTable::AddUndoRecordToArray() {
    if (UndoList.size() >= 10) UndoList.erase(UndoList.begin());
    UndoList.push_back(PendingUndo);
}

std::optional<QStringList> TExpTable::TextsAsStored(sql::Connection& db, const TUndoRec& entry) const {
    const QString columns =
        entry.FieldNames.isEmpty() ? QStringLiteral("1") : entry.FieldNames.join(QLatin1String(", "));
    sql::StatementLease st = db.prepare(QStringLiteral("select ") + columns + QStringLiteral(" from ") +
                                        GetTableName() + QStringLiteral(" where iExpNum = ?"));
    st->bind(1, QVariant(entry.KeyValue));
    if (!st->step()) return std::nullopt;
    QStringList texts;
    for (int i = 0; i < entry.FieldNames.size(); ++i) texts << undoText(st->column(i));
    return texts;
}

void TExpTable::PerformUndo() {
    if (UndoList.empty()) {
        prompts::ShowError(QStringLiteral("Nothing To Undo!"));
        return;
    }
    sql::Connection* db = Query->connection();
    if (!db) throw sql::DatabaseError(sql::closedDatabaseMessage());
    InUndo = true;
    QString notUndone;
    try {
        const TUndoRec entry = UndoList.back();
        // A row being changed is posted first, on its own.
        DataSet->checkBrowseMode();
        {
            // The row is read and changed as one: no other writer comes between what the
            // undo finds in the file and what it writes there.
            sql::ChangeScope scope(*db);
            Query->refresh();
            switch (entry.UndoType) {
                case utDelete:
                    DataSet->insert();
                    // A language removed from the glossary since has no field any more: its texts are gone.
                    for (int i = 0; i < entry.FieldNames.size(); ++i)
                        if (Field* f = DataSet->findField(entry.FieldNames[i])) SetValue(*f, entry.FieldValues[i]);
                    DataSet->post();
                    Query->applyUpdates();
                    Query->refresh();
                    FindExpNo(db->lastInsertRowId());
                    break;
                case utEdit:
                    // Each text goes back only where the file still holds what the edit stored.
                    if (!FindExpNo(entry.KeyValue)) break;
                    if (const std::optional<QStringList> now = TextsAsStored(*db, entry)) {
                        QStringList kept;
                        DataSet->edit();
                        for (int i = 0; i < entry.FieldNames.size(); ++i) {
                            Field* f = DataSet->findField(entry.FieldNames[i]);
                            if (!f) continue;
                            if ((*now)[i] == entry.StoredValues.value(i))
                                SetValue(*f, entry.FieldValues[i]);
                            else if ((*now)[i] != entry.FieldValues[i])
                                kept << f->displayLabel();
                        }
                        DataSet->post();
                        Query->applyUpdates();
                        if (!kept.isEmpty())
                            notUndone = notUndoneMessage(QStringLiteral(" For ") + kept.join(QLatin1String(", ")));
                    }
                    break;
                case utInsert:
                    // The row goes only while it holds what was inserted.
                    if (!FindExpNo(entry.KeyValue)) break;
                    if (const std::optional<QStringList> now = TextsAsStored(*db, entry)) {
                        if (*now == entry.FieldValues)
                            DataSet->remove();
                        else
                            notUndone = notUndoneMessage(QString());
                    }
                    break;
            }
            Query->refresh();
            scope.commit();
        }
        UndoList.pop_back();
    } catch (...) {
        InUndo = false;
        throw;
    }
    InUndo = false;
    if (!notUndone.isEmpty()) prompts::ShowError(notUndone);
}
