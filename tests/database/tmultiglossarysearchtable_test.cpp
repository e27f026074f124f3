/*
 * Tests the in-memory table behind the multi-glossary search. It has 53 string and number columns,
 * and only the glossary name is shown at first. Rows added, edited or removed never reach the
 * SQLite connection. Emptying the table drops its rows but keeps any label or visibility already
 * set on a column.
 */
#include <gtest/gtest.h>

#include "database/tmultiglossarysearchtable.h"
#include "dbfixture.h"

using namespace sql;
using testing_support::OpenDbFixture;
using testing_support::scalar;

namespace {
struct MultiGlossarySearchTableTest : ::testing::Test, OpenDbFixture {};

// Appends and posts one row with only the first text column filled, so the other text columns keep
// whatever the table gives by default.
void appendRow(TMultiGlossarySearchTable& t, int glos, const QString& name, int exp, const QString& text) {
    t.DataSet->append();
    t.SetValue("iGlosNum", glos);
    t.SetValue("cGlosName", name);
    t.SetValue("iExpNum", exp);
    t.SetValue("cMgsExp1", text);
    t.DataSet->post();
}
}  // namespace

TEST_F(MultiGlossarySearchTableTest, ANewTableShowsOnlyTheGlossaryNameOfItsFiftyThreeColumns) {
    TMultiGlossarySearchTable t;
    ASSERT_EQ(t.DataSet, t.MemTable.get());
    EXPECT_TRUE(t.DataSet->active());
    EXPECT_EQ(t.DataSet->recordCount(), 0);
    ASSERT_EQ(t.DataSet->fieldCount(), 53);
    QStringList shown;
    for (int i = 0; i < t.DataSet->fieldCount(); ++i) {
        const Field& f = t.DataSet->field(i);
        if (f.visible) shown << f.displayLabel();
        // Text columns start at index 3, so index 3 is cMgsExp1 and index 52 is cMgsExp50; that is
        // why cMgsExp51 below throws.
        if (i >= 3) {
            EXPECT_EQ(f.name, "cMgsExp" + QString::number(i - 2));
            EXPECT_EQ(f.size, 1000);
            EXPECT_EQ(f.displayWidth, 20);
            EXPECT_EQ(f.type, FieldType::String);
        }
    }
    EXPECT_EQ(shown, QStringList{"Glossary Name"});
    const Field& name = t.DataSet->field(1);
    EXPECT_EQ(name.name, "cGlosName");
    EXPECT_EQ(name.displayWidth, 35);
    EXPECT_EQ(name.size, 2000);
    EXPECT_EQ(t.DataSet->field(0).name, "iGlosNum");
    EXPECT_EQ(t.DataSet->field(2).name, "iExpNum");
    EXPECT_THROW(t.DataSet->fieldByName("cMgsExp51"), DatabaseError);

    EXPECT_TRUE(t.SelectAll());
    EXPECT_EQ(t.DataSet->recordCount(), 0);
    EXPECT_EQ(t.DataSet->fieldCount(), 53);
}

TEST_F(MultiGlossarySearchTableTest, RowsLiveInMemoryOnlyAndEmptyTableKeepsTheColumnsAsSet) {
    conn().exec("create table T (x)");
    conn().commit();
    // The change count is read before the table exists, so the later equality shows that none of
    // the appends, edits or removals wrote to the database.
    const int changesBefore = sqlite3_total_changes(conn().handle());
    TMultiGlossarySearchTable t;
    appendRow(t, 3, "Medical", 7, "fever");
    appendRow(t, 4, "Legal", 9, "contract");
    t.DataSet->first();
    t.DataSet->edit();
    t.SetValue("cMgsExp2", "fièvre");
    t.DataSet->post();
    t.DataSet->last();
    t.DataSet->remove();
    EXPECT_EQ(t.DataSet->recordCount(), 1);
    EXPECT_EQ(t.GetValue("cMgsExp2"), QString::fromUtf8("fièvre"));
    // A text column never set reads back as a single blank, not an empty string.
    EXPECT_EQ(t.GetValue("cMgsExp3"), " ");
    EXPECT_EQ(sqlite3_total_changes(conn().handle()), changesBefore);
    EXPECT_EQ(t.Query->pendingUpdates(), 0);

    // The search window names and shows a column the first time it meets a language.
    Field& french = t.DataSet->fieldByName("cMgsExp2");
    french.label = "French";
    french.visible = true;
    t.EmptyTable();
    EXPECT_EQ(t.DataSet->recordCount(), 0);
    EXPECT_TRUE(t.DataSet->active());
    EXPECT_EQ(t.DataSet->fieldByName("cMgsExp2").displayLabel(), "French");
    EXPECT_TRUE(t.DataSet->fieldByName("cMgsExp2").visible);
    t.EmptyTable();
    EXPECT_EQ(t.DataSet->recordCount(), 0);
    appendRow(t, 5, "Again", 1, "x");
    EXPECT_EQ(t.DataSet->recordCount(), 1);
    // Only table T is in sqlite_master, so the search table made no table in the database file.
    EXPECT_EQ(scalar(conn(), "select count(*) from sqlite_master"), 1);
}
