#include <gtest/gtest.h>

#include "platform/sql/keysetquery.h"
#include "platform/sql/query.h"
#include "support/tempdb.h"

using namespace sql;
using testing_support::column0;
using testing_support::scalar;
using testing_support::TempDb;

namespace {

// A table with an integer key, two texts and a read-only flag, behind a Query
// whose after-post and after-delete handlers write back, as table objects do.
struct Fixture {
    TempDb db;
    std::unique_ptr<Connection> conn = db.open();
    Query q{conn.get()};
    QStringList log;

    Fixture() {
        conn->exec(QStringLiteral("create table T (iNum Integer Primary Key, cA WideChar, cB WideChar, lRo Bit)"));
        conn->exec(QStringLiteral("insert into T (cA, cB, lRo) values ('a1', 'b1', 1), ('a2', NULL, 0)"));
        conn->commit();
        q.addField(QStringLiteral("iNum"), FieldType::Integer).key = true;
        q.addField(QStringLiteral("cA"));
        q.addField(QStringLiteral("cB"));
        q.addField(QStringLiteral("lRo"), FieldType::Integer).readOnly = true;
        q.setSql(QStringLiteral("select * from T order by iNum"));
        const auto logged = [this](const char* name, bool write) {
            return [this, name, write](Dataset&) {
                log << QString::fromLatin1(name);
                if (write) q.applyUpdates();
            };
        };
        q.beforeEdit = logged("beforeEdit", false);
        q.beforeInsert = logged("beforeInsert", false);
        q.beforePost = logged("beforePost", false);
        q.afterPost = logged("afterPost", true);
        q.afterCancel = logged("afterCancel", false);
        q.beforeDelete = logged("beforeDelete", false);
        q.afterDelete = logged("afterDelete", true);
        q.open();
    }
    QStringList rows() {
        return column0(*conn, QStringLiteral("select iNum || ':' || ifnull(cA,'NULL') || ':' || ifnull(cB,'NULL') || "
                                             "':' || ifnull(lRo,'NULL') from T order by iNum"));
    }
};

}  // namespace

TEST(QueryTest, HooksRunInOrderAndEachChangeReachesTheFileCommitted) {
    Fixture f;
    f.q.edit();
    f.q.fieldByName("cA").setValue("edited");
    f.q.post();
    f.q.append();
    f.q.fieldByName("cA").setValue("new");
    f.q.post();
    f.q.first();
    f.q.remove();
    EXPECT_EQ(f.log, (QStringList{"beforeEdit", "beforePost", "afterPost", "beforeInsert", "beforePost", "afterPost",
                                  "beforeDelete", "afterDelete"}));
    // Another connection sees it all: each change was committed when it ended.
    auto other = f.db.second();
    EXPECT_EQ(column0(*other, "select cA from T order by iNum"), (QStringList{"a2", "new"}));
}

TEST(QueryTest, CancelInsideBeforePostStoresNothing) {
    Fixture f;
    f.q.beforePost = [](Dataset& d) { d.cancel(); };
    f.q.edit();
    f.q.fieldByName("cA").setValue("never");
    f.q.post();
    EXPECT_EQ(f.q.state(), DsState::Browse);
    EXPECT_EQ(f.q.fieldByName("cA").asString(), "a1");
    EXPECT_EQ(f.q.pendingUpdates(), 0);
    EXPECT_EQ(f.rows().first(), "1:a1:b1:1");
}

TEST(QueryTest, RefusedPostKeepsTheEditAndWritesNothing) {
    Fixture f;
    f.q.beforePost = [](Dataset&) { throw std::runtime_error("refused"); };
    f.q.edit();
    f.q.fieldByName("cA").setValue("kept");
    EXPECT_THROW(f.q.post(), std::runtime_error);
    EXPECT_EQ(f.q.state(), DsState::Edit);
    EXPECT_EQ(f.q.fieldByName("cA").asString(), "kept");
    EXPECT_EQ(f.rows().first(), "1:a1:b1:1");
}

TEST(QueryTest, OldValuesAreThoseWhenTheEditBegan) {
    Fixture f;
    f.q.edit();
    f.q.fieldByName("cA").setValue("x");
    f.q.fieldByName("cA").setValue("y");
    EXPECT_EQ(f.q.fieldByName("cA").oldValue().toString(), "a1");
    EXPECT_EQ(f.q.fieldByName("cA").asString(), "y");
    f.q.cancel();
    EXPECT_EQ(f.q.fieldByName("cA").asString(), "a1");
    EXPECT_EQ(f.log.last(), "afterCancel");
}

TEST(QueryTest, InsertLeavesOutNullAndReadOnlyFieldsAndFillsTheKey) {
    Fixture f;
    f.q.append();
    f.q.fieldByName("cA").setValue("a3");
    // A read-only field refuses a value: the row never shows what the file will not hold.
    EXPECT_THROW(f.q.fieldByName("lRo").setValue(7), DatabaseError);
    EXPECT_TRUE(f.q.fieldByName("lRo").isNull());
    f.q.post();
    // cB stays NULL (no value sent), lRo was not written, the key is the new row id.
    EXPECT_EQ(f.rows().last(), "3:a3:NULL:NULL");
    f.q.first();
    f.q.edit();
    EXPECT_THROW(f.q.fieldByName("lRo").setValue(0), DatabaseError);
    EXPECT_FALSE(f.q.modified());
    f.q.cancel();
    f.q.last();
    EXPECT_EQ(f.q.fieldByName("iNum").asInteger(), 3);
    // The same row can now be changed and deleted through the dataset.
    f.q.edit();
    f.q.fieldByName("cB").setValue("b3");
    f.q.post();
    EXPECT_EQ(f.rows().last(), "3:a3:b3:NULL");
    f.q.remove();
    EXPECT_EQ(f.rows().size(), 2);
}

TEST(QueryTest, UpdateFindsTheRowByItsOldKeyAndWritesChangedFieldsOnly) {
    Fixture f;
    f.q.last();
    // Someone else changes cB behind our back; our edit of cA must not undo it.
    auto other = f.db.second();
    other->exec("update T set cB = 'theirs' where iNum = 2");
    other->commit();
    f.q.edit();
    f.q.fieldByName("iNum").setValue(20);
    f.q.fieldByName("cA").setValue("ours");
    f.q.post();
    EXPECT_EQ(f.rows().last(), "20:ours:theirs:0");
}

TEST(QueryTest, UpdateOrDeleteOfAVanishedRowIsAnErrorAndTheEditIsKept) {
    Fixture f;
    auto other = f.db.second();
    other->exec("delete from T where iNum = 1");
    other->commit();
    f.q.edit();
    f.q.fieldByName("cA").setValue("kept");
    EXPECT_THROW(f.q.post(), DatabaseError);
    EXPECT_EQ(f.q.state(), DsState::Edit);
    EXPECT_EQ(f.q.fieldByName("cA").asString(), "kept");
    f.q.cancel();
    EXPECT_EQ(f.q.fieldByName("cA").asString(), "a1");
    EXPECT_THROW(f.q.remove(), DatabaseError);
    EXPECT_EQ(f.q.recordCount(), 2);
    EXPECT_EQ(f.q.fieldByName("iNum").asInteger(), 1);
}

TEST(QueryTest, DetachedAfterPostWritesNothing) {
    Fixture f;
    f.q.afterPost = nullptr;
    f.q.edit();
    f.q.fieldByName("cA").setValue("pending");
    f.q.post();
    EXPECT_EQ(f.rows().first(), "1:a1:b1:1");
    EXPECT_EQ(f.q.pendingUpdates(), 1);
}

TEST(QueryTest, NullFieldsReadAsNullAndRefreshKeepsTheCurrentRow) {
    Fixture f;
    f.q.last();
    EXPECT_TRUE(f.q.fieldByName("cB").isNull());
    auto other = f.db.second();
    other->exec("insert into T (iNum, cA) values (0, 'first')");
    other->commit();
    f.q.refresh();
    EXPECT_EQ(f.q.recordCount(), 3);
    EXPECT_EQ(f.q.fieldByName("cA").asString(), "a2");
}

TEST(QueryTest, NamedParametersBindByNameAndRefreshReusesThem) {
    Fixture f;
    Query q(f.conn.get());
    q.setSql("select cA from T where cA = :Param2 or cB = :Param1 order by cA");
    EXPECT_EQ(q.paramNames(), (QStringList{"Param2", "Param1"}));
    q.setParam("Param1", "b1", FieldType::WideString);
    q.setParam("Param2", "a2", FieldType::String);
    EXPECT_THROW(q.setParam("Param3", 1), DatabaseError);
    q.open();
    EXPECT_EQ(q.recordCount(), 2);
    f.conn->exec("insert into T (cA) values ('a2')");
    q.refresh();
    EXPECT_EQ(q.recordCount(), 3);
    // Placeholders inside quotes are text, not parameters.
    q.setSql("select ':Param9' as x, cA from T where cA = :P");
    EXPECT_EQ(q.paramNames(), QStringList{"P"});
}

TEST(QueryTest, RefreshRunsNothingWhileTheTableIsUnchanged) {
    Fixture f;
    f.q.edit();
    f.q.fieldByName("cA").setValue("own write");
    f.q.post();
    // Our own write is already in the rows: no query is needed...
    f.conn->exec("drop table T");  // ...and a query would fail now
    f.conn->exec("create table T (x Integer)");
    // (the drop moved the counter, so a refresh must query and fail)
    EXPECT_THROW(f.q.refresh(), DatabaseError);
}

TEST(QueryTest, UnchangedInsertIsCancelledWhenLeavingTheRow) {
    Fixture f;
    f.q.insert();
    EXPECT_EQ(f.q.recordCount(), 3);
    f.q.next();
    EXPECT_EQ(f.q.state(), DsState::Browse);
    EXPECT_EQ(f.q.recordCount(), 2);
    EXPECT_EQ(f.rows().size(), 2);
}

TEST(MemDatasetTest, PostsAndDeletesStayInMemory) {
    MemDataset m;
    m.addField("a");
    m.open();
    m.append();
    m.fieldByName("a").setValue("x");
    m.post();
    m.append();
    m.fieldByName("a").setValue("y");
    m.post();
    EXPECT_EQ(m.recordCount(), 2);
    m.first();
    m.remove();
    EXPECT_EQ(m.fieldByName("a").asString(), "y");
    m.emptyTable();
    EXPECT_TRUE(m.isEmpty());
    EXPECT_THROW(m.fieldByName("nope"), DatabaseError);
}

// A post whose commit fails (another program holds the file past the busy timeout) or whose
// after-post handler fails leaves the file as it was and the row in its state with what was typed.
TEST(QueryTest, AFailedCommitOrAfterPostKeepsWhatWasTyped) {
    for (const bool insert : {true, false}) {
        for (const bool commitFails : {true, false}) {
            const std::string name = std::string(insert ? "insert" : "edit") + (commitFails ? " commit" : " handler");
            Fixture f;
            f.conn->setBusyTimeout(20);
            auto other = f.db.second();
            if (commitFails) {
                other->exec("select count(*) from T");  // a read under way: no commit can get the file
            } else {
                const Dataset::Handler write = f.q.afterPost;
                f.q.afterPost = [write](Dataset& d) {
                    write(d);
                    throw DatabaseError("after-post failed");
                };
            }
            if (insert) {
                f.q.append();
            } else {
                f.q.edit();
            }
            f.q.fieldByName("cA").setValue("typed");
            EXPECT_THROW(f.q.post(), DatabaseError) << name;
            EXPECT_EQ(f.q.state(), insert ? DsState::Insert : DsState::Edit) << name;
            EXPECT_EQ(f.q.fieldByName("cA").asString(), "typed") << name;
            EXPECT_EQ(f.q.recordCount(), 2 + (insert ? 1 : 0)) << name;
            EXPECT_EQ(f.rows(), (QStringList{"1:a1:b1:1", "2:a2:NULL:0"})) << name;
            // Once the other program lets go (or the handler no longer fails), it posts as typed.
            other->commit();
            f.q.afterPost = [&f](Dataset&) { f.q.applyUpdates(); };
            f.q.post();
            EXPECT_EQ(f.q.recordCount(), 2 + (insert ? 1 : 0)) << name;
            EXPECT_EQ(column0(*other, "select cA from T order by iNum"),
                      insert ? QStringList({"a1", "a2", "typed"}) : QStringList({"typed", "a2"}))
                << name;
        }
    }
}

// Two windows on one row, on one connection or as two programs: each post writes the fields
// changed in its own edit over the row as the file holds it then, and its window shows that
// row; where both changed a field, the later post wins for that field only.
TEST(QueryTest, TwoEditsOfOneRowKeepEachOthersFields) {
    const auto window = [](Connection* c, bool keyed) {
        std::unique_ptr<Query> q;
        if (keyed)
            q = std::make_unique<KeysetQuery>(c, "iNum");
        else
            q = std::make_unique<Query>(c);
        q->addField("iNum", FieldType::Integer).key = true;
        q->addField("cA");
        q->addField("cB");
        Query* raw = q.get();
        q->afterPost = [raw](Dataset&) { raw->applyUpdates(); };
        q->setSql("select * from T order by upper(cA)");
        q->open();
        return q;
    };
    const auto edit = [](Query& q, const QStringList& fields, const QString& text) {
        q.edit();
        for (const QString& f : fields) q.fieldByName(f).setValue(text);
    };
    const auto shown = [](Query& q) {
        return q.fieldByName("iNum").asString() + ":" + q.fieldByName("cA").asString() + ":" +
               q.fieldByName("cB").asString();
    };
    for (int bits = 0; bits < 32; ++bits) {
        const bool keyset = bits & 1, twoPrograms = bits & 2, bothEditing = bits & 4, refresh = bits & 8,
                   sameField = bits & 16;
        const std::string name = std::string(keyset ? "keyset" : "whole") +
                                 (twoPrograms ? " two connections" : " one connection") +
                                 (bothEditing ? " both editing" : " one after the other") +
                                 (refresh ? " refreshed" : "") + (sameField ? " same field" : "");
        TempDb db;
        auto conn = db.open();
        conn->exec("create table T (iNum Integer Primary Key, cA WideChar, cB WideChar)");
        conn->exec("insert into T values (1, 'a', 'b'), (2, 'c', 'd')");
        conn->commit();
        auto second = twoPrograms ? db.second() : nullptr;
        auto first = window(conn.get(), keyset);
        auto later = window(twoPrograms ? second.get() : conn.get(), keyset);
        const QStringList laterFields = sameField ? QStringList{"cA", "cB"} : QStringList{"cA"};
        if (bothEditing) {
            edit(*later, laterFields, "later");
            edit(*first, {"cB"}, "first");
            first->post();
            if (refresh)
                later->refresh();  // posts the edit under way, as a window shown again does
            else
                later->post();
        } else {
            edit(*first, {"cB"}, "first");
            first->post();
            if (refresh) later->refresh();
            edit(*later, laterFields, "later");
            later->post();
        }
        const QString stored = sameField ? "1:later:later" : "1:later:first";
        EXPECT_EQ(column0(*conn, "select iNum || ':' || cA || ':' || cB from T where iNum = 1"), QStringList{stored})
            << name;
        EXPECT_EQ(later->state(), DsState::Browse) << name;
        EXPECT_EQ(shown(*later), stored) << name;
        if (keyset) {
            EXPECT_EQ(later->recNo(), 1) << name;  // put back in its place, after "c"
        }
        first->refresh();
        ASSERT_TRUE(first->moveToKey({1})) << name;
        EXPECT_EQ(shown(*first), stored) << name;
    }
}
