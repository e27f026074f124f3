/*
 * Tests TBaseTable through a small subclass over a two-row table T, on the open test database that
 * OpenDbFixture provides. Each test builds SQL through the clause fields and AddParameter, or
 * queues statements in SQLList, then checks the results: the exact text of Query->sql(), record
 * counts, and rows read back on the same connection or a second one. Together the tests pin down
 * when ParamList restarts its numbering, how empty clauses are joined, that a batch runs all or
 * nothing, that every edit reaches the file at once, and that a plain table keeps no undo entries.
 */
#include <gtest/gtest.h>

#include "database/tbasetable.h"
#include "dbfixture.h"
#include "support/scriptedprompter.h"

using namespace sql;
using testing_support::column0;
using testing_support::OpenDbFixture;
using testing_support::scalar;

namespace {
// A plain table object over a small table, as a table class would declare it.
class TTestTable : public TBaseTable {
public:
    // All four clause parts are set, so nothing left over from an earlier select on the same
    // object can change this one.
    bool SelectAll() override {
        SelectClause = "select *";
        FromClause = "from T";
        WhereClause.clear();
        OrderByClause.clear();
        return PerformSelect();
    }
};

// T starts with row 1 = 'one' and row 2 = NULL. The commit lets db.second() see both rows, so
// later inserts get iNum 3 and 4.
struct BaseTableTest : ::testing::Test, OpenDbFixture {
    BaseTableTest() {
        conn().exec("create table T (iNum Integer Primary Key, cText WideChar)");
        conn().exec("insert into T (cText) values ('one'), (NULL)");
        conn().commit();
    }
};
}  // namespace

// A placeholder's number is its position in ParamList, so three additions give :Param1 to :Param3.
// A successful PerformSelect or batch empties the list, and the next placeholder is :Param1 again.
TEST_F(BaseTableTest, ParametersAreNumberedAfreshAfterEachSelectAndBatch) {
    TTestTable t;
    EXPECT_EQ(t.AddParameter("a", FieldType::String), ":Param1");
    EXPECT_EQ(t.AddParameter("b", FieldType::String), ":Param2");
    EXPECT_EQ(t.AddParameter(3, FieldType::Integer), ":Param3");
    t.ParamList.clear();
    t.SelectClause = "select *";
    t.FromClause = "from T";
    t.WhereClause = "where cText = " + t.AddParameter("one", FieldType::WideString);
    ASSERT_TRUE(t.PerformSelect());
    EXPECT_EQ(t.Query->sql(), "select * from T where cText = :Param1 ");
    EXPECT_EQ(t.AddParameter("x", FieldType::String), ":Param1");
    t.ParamList.clear();
    t.SQLList = QStringList{"update T set cText = 'x' where 0"};
    // This parameter matches no placeholder in the statement; the batch still runs and still
    // clears the list.
    t.AddParameter("unused", FieldType::String);
    t.ExecuteSQLFromStringList();
    EXPECT_EQ(t.AddParameter("y", FieldType::String), ":Param1");
}

// The parts are joined by single spaces even when empty: "select *", "from T", "" and "" give
// "select * from T" followed by two blanks.
TEST_F(BaseTableTest, EmptyWhereAndOrderPartsLeaveBlanksThatSqliteAccepts) {
    TTestTable t;
    EXPECT_TRUE(t.SelectAll());
    EXPECT_EQ(t.Query->sql(), "select * from T  ");
    EXPECT_EQ(t.DataSet->recordCount(), 2);
}

// Each statement binds only its own :ParamN. The second connection sees rows 3 and 4, so the batch
// was committed.
TEST_F(BaseTableTest, BatchBindsEachStatementsOwnPlaceholderAndSkipsTheOthers) {
    TTestTable t;
    t.SQLList.clear();
    t.SQLList << "insert into T (cText) values (" + t.AddParameter("first", FieldType::WideString) + ")";
    t.SQLList << "insert into T (cText) values (" + t.AddParameter("second", FieldType::WideString) + ")";
    t.ExecuteSQLFromStringList();
    EXPECT_TRUE(t.ParamList.empty());
    auto other = db.second();
    EXPECT_EQ(column0(*other, "select cText from T where iNum > 2 order by iNum"), (QStringList{"first", "second"}));
}

// The second statement fails on a missing table. The first insert is rolled back, so the count
// stays 2, and ParamList is left as it was for the caller to inspect.
TEST_F(BaseTableTest, FailingBatchChangesNothingAndKeepsItsParameters) {
    TTestTable t;
    t.SQLList << "insert into T (cText) values (" + t.AddParameter("kept?", FieldType::WideString) + ")";
    t.SQLList << "insert into Missing values (1)";
    t.SQLList << "insert into T (cText) values ('never')";
    EXPECT_THROW(t.ExecuteSQLFromStringList(), DatabaseError);
    EXPECT_EQ(t.ParamList.size(), 1u);
    EXPECT_EQ(scalar(conn(), "select count(*) from T"), 2);
}

// Row 2's NULL reads as one blank. After the edit of row 2 and the removal of row 1, the second
// connection sees only "two", with no explicit commit.
TEST_F(BaseTableTest, NullReadsAsOneBlankAndChangesReachTheFileAtOnce) {
    TTestTable t;
    t.SelectAll();
    t.DataSet->last();
    EXPECT_EQ(t.GetValue("cText").toString(), " ");
    EXPECT_THROW(t.SetValue("cText", "x"), DatabaseError);  // not editing
    t.DataSet->edit();
    t.SetValue("cText", "two");
    t.DataSet->post();
    t.DataSet->first();
    t.DataSet->remove();
    auto other = db.second();
    EXPECT_EQ(column0(*other, "select cText from T"), QStringList{"two"});
    EXPECT_THROW(t.GetValue("nope"), DatabaseError);
}

// The InUndo flag does not hold back a write: the posted edit is in the table straight away.
TEST_F(BaseTableTest, WritesMadeDuringUndoStillReachTheFile) {
    TTestTable t;
    t.SelectAll();
    t.InUndo = true;
    t.DataSet->edit();
    t.SetValue("cText", "undone");
    t.DataSet->post();
    EXPECT_EQ(column0(conn(), "select cText from T where iNum = 1"), QStringList{"undone"});
}

// UndoList stays empty after an edit, a delete and an append, so PerformUndo changes nothing. Row
// 1 stays 'edited', row 2 stays gone, and row 3 stays 'added'.
TEST_F(BaseTableTest, OnlyAnExpressionsTableKeepsUndoEntries) {
    testing_support::ScriptedPrompter prompter;  // any message would fail the test
    TTestTable t;
    t.SelectAll();
    t.DataSet->edit();
    t.SetValue("cText", "edited");
    t.DataSet->post();
    t.DataSet->last();
    t.DataSet->remove();
    t.DataSet->append();
    t.SetValue("cText", "added");
    t.DataSet->post();
    EXPECT_TRUE(t.UndoList.empty());
    t.PerformUndo();
    EXPECT_TRUE(prompter.seen().empty());
    EXPECT_EQ(column0(conn(), "select cText from T order by iNum"), (QStringList{"edited", "added"}));
}

// The base class's own SelectAll throws, so every table class must override it.
TEST_F(BaseTableTest, SelectAllOfTheFrameItselfIsAnError) {
    TBaseTable t;
    EXPECT_THROW(t.SelectAll(), DatabaseError);
}
