/*
 * A base for table objects that owns one query on g_DBConn, builds each select from four clause
 * strings plus pending named parameters, and runs statement batches as one change. The constructor
 * binds the query's dataset events to virtual hooks that descendants override, and the destructor
 * unbinds them. Parameters added with AddParameter are used up by the next select or batch. After
 * a post or delete the hooks write the change to the file and then call the undo methods, which do
 * nothing here.
 */
#include "database/tbasetable.h"

#include "database/global.h"

using sql::DatabaseError;
using sql::Dataset;

TBaseTable::TBaseTable() : TBaseTable(std::make_unique<sql::Query>(g_DBConn.get())) {}

// Each bound hook captures this, which is why copying is deleted.
TBaseTable::TBaseTable(std::unique_ptr<sql::Query> query) : Query(std::move(query)) {
    BindHooks(*Query);
    DataSet = Query.get();
}

TBaseTable::~TBaseTable() {
    if (Query) {
        // Cleared in the destructor body, before the query member is destroyed, so no event raised
        // afterwards calls into this object.
        Query->beforePost = Query->afterPost = Query->beforeDelete = Query->afterDelete = nullptr;
        Query->beforeInsert = Query->beforeEdit = Query->afterCancel = nullptr;
    }
}

void TBaseTable::BindHooks(Dataset& ds) {
    ds.beforePost = [this](Dataset& d) { CustomBeforePost(d); };
    ds.beforeDelete = [this](Dataset& d) { CustomBeforeDelete(d); };
    ds.beforeInsert = [this](Dataset& d) { CustomBeforeInsert(d); };
    ds.beforeEdit = [this](Dataset& d) { CustomBeforeEdit(d); };
    ds.afterPost = [this](Dataset& d) { CustomAfterPost(d); };
    ds.afterCancel = [this](Dataset& d) { CustomAfterCancel(d); };
    ds.afterDelete = [this](Dataset& d) { CustomAfterDelete(d); };
}

void TBaseTable::RunMigration() {
    try {
        UpdateTableStructure();
        Query->close();
    } catch (...) {
        // A migration that finds its work already done fails quietly; one that cannot
        // look because another program holds the file stops what needs the table.
        RethrowIfInUse();
    }
}

// Must be called inside a catch block, because the bare throw rethrows the active exception and
// ends the program when there is none. Only a DatabaseError that inUseByAnotherProgram reports is
// passed on.
void TBaseTable::RethrowIfInUse() {
    try {
        throw;
    } catch (const sql::DatabaseError& e) {
        if (sql::inUseByAnotherProgram(e)) throw;
    } catch (...) {
    }
}

void TBaseTable::ResetFields() {
    if (Query->active()) Query->close();
    Query->clearFields();
}

sql::Field& TBaseTable::DeclareField(const QString& name, sql::FieldType type, const QString& label, int width,
                                     bool visible) {
    sql::Field& f = Query->addField(name, type);
    f.label = label;
    f.displayWidth = width;
    f.visible = visible;
    if (type == sql::FieldType::String) f.size = 2000;
    return f;
}

bool TBaseTable::PerformSelect() {
    return SelectAfter({});
}

bool TBaseTable::SelectAfter(const std::function<void()>& declare) {
    try {
        if (declare) declare();
        if (Query->active()) Query->close();
        // Parts are joined with single spaces even when empty, so a select without a where clause
        // just carries an extra blank.
        Query->setSql(SelectClause + QLatin1Char(' ') + FromClause + QLatin1Char(' ') + WhereClause + QLatin1Char(' ') +
                      OrderByClause);
        Query->clearParams();
        for (const TParamRec& p : ParamList) Query->setParam(p.ParamName, p.ParamValue, p.ParamType);
        // Parameters serve one select only, so the next AddParameter starts again at Param1.
        ParamList.clear();
        Query->open();
    } catch (...) {
        ParamList.clear();
        SelectClause.clear();
        FromClause.clear();
        WhereClause.clear();
        OrderByClause.clear();
        if (Query->active()) Query->close();
        Query->clearParams();
        throw;
    }
    // True when the result has at least one row; the four clauses stay set, so calling
    // PerformSelect again repeats the same select.
    return !Query->eof();
}

bool TBaseTable::SelectAll() {
    throw DatabaseError(QStringLiteral("Abstract method called"));
}

QString TBaseTable::AddParameter(const QVariant& value, sql::FieldType fieldType) {
    TParamRec p;
    // Numbered from the pending count: with two pending, the next is ":Param3".
    p.ParamName = QStringLiteral("Param") + QString::number(ParamList.size() + 1);
    p.ParamValue = value;
    p.ParamType = fieldType;
    ParamList.push_back(p);
    return QLatin1Char(':') + p.ParamName;
}

void TBaseTable::ExecuteSQLFromStringList() {
    if (!Query->connection()) throw DatabaseError(QStringLiteral("No database is open"));
    // All or nothing: a failing statement leaves the file as it was before the batch.
    sql::ChangeScope scope(*Query->connection());
    for (const QString& statement : SQLList) {
        Query->setSql(statement);
        Query->clearParams();
        for (const TParamRec& p : ParamList)
            if (Query->hasParam(p.ParamName)) Query->setParam(p.ParamName, p.ParamValue, p.ParamType);
        Query->execSql();
    }
    scope.commit();
    // Cleared only after the commit; when a statement throws, the parameters stay pending. SQLList
    // is never cleared here; callers clear it.
    ParamList.clear();
}

QVariant TBaseTable::GetValue(const QString& fieldName) const {
    return GetValue(DataSet->fieldByName(fieldName));
}

QVariant TBaseTable::GetValue(const sql::Field& field) const {
    const QVariant v = field.value();
    // A missing or NULL value reads as a single space, not as an empty text.
    if (!v.isValid() || v.isNull()) return QVariant(QStringLiteral(" "));
    return v;
}

void TBaseTable::SetValue(const QString& fieldName, const QVariant& value) {
    SetValue(DataSet->fieldByName(fieldName), value);
}

void TBaseTable::SetValue(sql::Field& field, const QVariant& value) {
    field.setValue(value);
}

void TBaseTable::CustomBeforePost(Dataset& ds) {
    // Recorded here because afterPost runs once the post is done and still needs to tell an insert
    // from an edit.
    StateBeforePost = ds.state();
}

void TBaseTable::CustomBeforeDelete(Dataset&) {
    if (!InUndo) SaveUndoRecord(utDelete);
}

void TBaseTable::CustomBeforeInsert(Dataset&) {}

// An edit's undo entry is made by the post, once the row is read as the file holds it.
void TBaseTable::CustomBeforeEdit(Dataset&) {}

void TBaseTable::CustomAfterPost(Dataset&) {
    // Writes the cached change to the file before any undo entry is made; with InUndo set, the
    // change is written but no entry is recorded.
    Query->applyUpdates();
    if (!InUndo) {
        if (StateBeforePost == sql::DsState::Insert) SaveUndoRecord(utInsert);
        AddUndoRecordToArray();
    }
}

void TBaseTable::CustomAfterCancel(Dataset&) {}

void TBaseTable::CustomAfterDelete(Dataset&) {
    Query->applyUpdates();
    if (!InUndo) AddUndoRecordToArray();
}

void TBaseTable::UpdateTableStructure() {}

void TBaseTable::PerformUndo() {}
void TBaseTable::SaveUndoRecord(TUndoType) {}
void TBaseTable::AddUndoRecordToArray() {}
