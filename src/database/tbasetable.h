#pragma once
// The frame every table object shares: one query on the open connection, the
// four parts of the next select, a statement batch, the named parameters
// pending for the next run, and the dataset events routed to hooks that the
// table classes override. The default hooks write every post and delete to the
// file at once.

#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "platform/sql/query.h"

// One pending named parameter.
struct TParamRec {
    QString ParamName;  // "Param" + its number, without the colon
    QVariant ParamValue;
    sql::FieldType ParamType = sql::FieldType::String;
};

enum TUndoType { utEdit, utInsert, utDelete };

// An undo entry (recorded by the expressions table only): the row's number and
// the texts of its other fields. An edit's entry holds only the fields its post
// changed, as they were before it and, in StoredValues, as it stored them.
struct TUndoRec {
    TUndoType UndoType = utEdit;
    QString KeyFieldName;
    qint64 KeyValue = 0;
    QStringList FieldNames;    // at most 30
    QStringList FieldValues;   // index for index; NULL saved as ""
    QStringList StoredValues;  // an edit's: index for index, what its post stored
};
using TUndoArray = std::vector<TUndoRec>;

class TBaseTable {
public:
    // Creates the query on the connection open now (g_DBConn). Each table class
    // runs its own migration from its constructor (RunMigration).
    TBaseTable();
    virtual ~TBaseTable();
    TBaseTable(const TBaseTable&) = delete;
    TBaseTable& operator=(const TBaseTable&) = delete;

    std::vector<TParamRec> ParamList;
    bool InUndo = false;
    std::unique_ptr<sql::Query> Query;
    sql::Dataset* DataSet = nullptr;  // Query, or an in-memory dataset
    QString SelectClause, FromClause, WhereClause, OrderByClause;
    QStringList SQLList;
    sql::DsState StateBeforePost = sql::DsState::Browse;
    TUndoRec PendingUndo;
    TUndoArray UndoList;

    // Runs the select made of the four parts with the pending parameters; true when a row was found.
    virtual bool PerformSelect();
    // Selects the whole table (each table class says how).
    virtual bool SelectAll();

    // Appends a pending parameter and returns its placeholder (":Param1", ":Param2", ...).
    QString AddParameter(const QVariant& value, sql::FieldType fieldType);
    // Runs the statements of SQLList in order as one change, offering every pending
    // parameter to each (a statement without it skips it), then empties the parameters.
    void ExecuteSQLFromStringList();

    // A field of the current row; NULL reads as one blank.
    QVariant GetValue(const QString& fieldName) const;
    QVariant GetValue(const sql::Field& field) const;
    void SetValue(const QString& fieldName, const QVariant& value);
    void SetValue(sql::Field& field, const QVariant& value);

    // The dataset hooks.
    virtual void CustomBeforePost(sql::Dataset& ds);
    virtual void CustomBeforeDelete(sql::Dataset& ds);
    virtual void CustomBeforeInsert(sql::Dataset& ds);
    virtual void CustomBeforeEdit(sql::Dataset& ds);
    virtual void CustomAfterPost(sql::Dataset& ds);
    virtual void CustomAfterCancel(sql::Dataset& ds);
    virtual void CustomAfterDelete(sql::Dataset& ds);
    // The table's migration; nothing by default.
    virtual void UpdateTableStructure();

    // Undo (the expressions table records entries; other tables record nothing).
    virtual void PerformUndo();
    virtual void SaveUndoRecord(TUndoType undoType);
    virtual void AddUndoRecordToArray();

protected:
    // A table object over another kind of query (a large table's, read by key).
    explicit TBaseTable(std::unique_ptr<sql::Query> query);
    // Closes the query and removes the fields declared for the last select.
    void ResetFields();
    // Declares a field of the next select; text fields hold up to 2000 characters.
    sql::Field& DeclareField(const QString& name, sql::FieldType type, const QString& label, int width = 0,
                             bool visible = true);
    // Runs UpdateTableStructure and closes the query; any error is swallowed but
    // another program's lock, which stops what needs the table.
    void RunMigration();
    // In a catch block: rethrows the error under way when it is another program's lock,
    // which says nothing about the table (a select that fails for it is no sign of a
    // missing table or column); returns on any other.
    static void RethrowIfInUse();
    // Runs `declare` (a descendant's fields and parts of the statement), then the select.
    // When either fails the object is left as a fresh one (no pending parameters, no
    // parts of a statement, the query closed), so that the next select starts clean.
    bool SelectAfter(const std::function<void()>& declare);
    // Binds the query's events to the hooks.
    void BindHooks(sql::Dataset& ds);
};
