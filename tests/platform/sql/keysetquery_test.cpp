#include <gtest/gtest.h>

#include "platform/sql/keysetquery.h"
#include "support/tempdb.h"

using namespace sql;
using testing_support::column0;
using testing_support::TempDb;

namespace {

// A table of a few pages of rows with repeated sort values, read by key.
struct KeysetFixture {
    TempDb db;
    std::unique_ptr<Connection> conn = db.open();
    KeysetQuery q{conn.get(), "iNum"};

    KeysetFixture() {
        conn->exec("create table T (iNum Integer Primary Key, cText WideChar, cSort WideChar)");
        for (int i = 0; i < 300; ++i)
            conn->exec(QString("insert into T (cText, cSort) values ('t%1', '%2')").arg(i).arg(QChar('a' + (i * 7) % 26)));
        conn->exec("insert into T (cText, cSort) values ('null key', NULL)");
        conn->commit();
        q.addField("iNum", FieldType::Integer).key = true;
        q.addField("cText");
        q.addField("cSort");
        q.afterPost = [this](Dataset&) { q.applyUpdates(); };
        q.afterDelete = [this](Dataset&) { q.applyUpdates(); };
    }
    void open(const QString& order) {
        q.setSql("select * from T " + order);
        q.open();
    }
    QStringList order() {
        QStringList keys;
        for (int i = 0; i < q.recordCount(); ++i) keys << q.cell(i, 0).toString();
        return keys;
    }
    QStringList literal(const QString& order) { return column0(*conn, "select iNum from T " + order); }
};

}  // namespace

TEST(KeysetQueryTest, KeepsTheOrderOfTheStatementInBothDirections) {
    KeysetFixture f;
    for (const QString order : {"order by upper(cSort)", "order by upper(cSort) desc", "order by iNum desc", ""}) {
        f.open(order);
        EXPECT_TRUE(f.q.keyed());
        EXPECT_EQ(f.order(), f.literal(order)) << order.toStdString();
    }
}

TEST(KeysetQueryTest, APostedRowGoesBackInItsPlaceWithoutReadingTheTableAgain) {
    KeysetFixture f;
    const QString order = "order by upper(cSort) desc";
    f.open(order);
    f.q.moveTo(150);
    const qint64 key = f.q.fieldByName("iNum").asInteger();
    f.q.edit();
    f.q.fieldByName("cSort").setValue("zz");
    f.q.post();
    EXPECT_EQ(f.q.recNo(), 0);  // zz sorts first, descending
    EXPECT_EQ(f.q.fieldByName("iNum").asInteger(), key);
    f.q.append();
    f.q.fieldByName("cText").setValue("new");
    f.q.fieldByName("cSort").setValue("m");
    f.q.post();
    EXPECT_EQ(f.q.fieldByName("iNum").asInteger(), 302);
    EXPECT_EQ(f.order(), f.literal(order));
    EXPECT_EQ(f.q.positionOfKey(302), f.q.recNo());
}

TEST(KeysetQueryTest, RowsAppendedWhileViewsAreSilentAreSortedWhenTheyWake) {
    KeysetFixture f;
    const QString order = "order by upper(cSort)";
    f.open(order);
    f.q.disableControls();
    for (const char* s : {"q", "b", "x"}) {
        f.q.append();
        f.q.fieldByName("cSort").setValue(s);
        f.q.post();
    }
    f.q.enableControls();
    EXPECT_EQ(f.order(), f.literal(order));
}

TEST(KeysetQueryTest, PagesAreReadAgainAfterAnotherWriterAndAnUnreadableTableShowsEmptyCells) {
    KeysetFixture f;
    f.open("order by iNum");
    EXPECT_EQ(f.q.cell(199, 1).toString(), "t199");
    Query other(f.conn.get());
    other.setSql("update T set cText = 'changed' where iNum = 200");
    other.execSql();
    EXPECT_EQ(f.q.cell(199, 1).toString(), "changed");
    f.conn->exec("drop table T");
    EXPECT_FALSE(f.q.cell(250, 1).isValid());  // nothing thrown while painting
    f.q.moveTo(250);
    EXPECT_THROW(f.q.edit(), DatabaseError);  // the error comes with the next command
}

TEST(KeysetQueryTest, OtherStatementsAreReadWhole) {
    KeysetFixture f;
    f.q.setSql("select iNum, cText, cSort from T where iNum < 5 order by cText");
    f.q.open();
    EXPECT_FALSE(f.q.keyed());
    EXPECT_EQ(f.q.recordCount(), 4);
}
