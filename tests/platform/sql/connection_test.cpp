#include <gtest/gtest.h>

#include <functional>

#include "platform/sql/connection.h"
#include "support/tempdb.h"

using namespace sql;
using testing_support::column0;
using testing_support::scalar;
using testing_support::TempDb;

TEST(ConnectionTest, LinkedSqliteFoldsAsciiOnly) {
    // Searching and sorting rely on upper() and LIKE leaving accented letters alone.
    auto c = Connection::open(QStringLiteral(":memory:"));
    EXPECT_EQ(column0(*c, QStringLiteral("select upper('é')")), QStringList{"é"});
    EXPECT_EQ(scalar(*c, QStringLiteral("select 'é' LIKE 'É'")), 0);
    EXPECT_EQ(scalar(*c, QStringLiteral("select 'e' LIKE 'E'")), 1);
}

TEST(ConnectionTest, OpenFailureCarriesTheEnginesMessage) {
    try {
        Connection::open(QStringLiteral("/nonexistent-folder/x.gsvn2"));
        FAIL() << "opened";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("unable to open database file"));
    }
}

TEST(ChangeScopeTest, NestedScopesCommitOnceAtTheOutermostEnd) {
    TempDb db;
    auto c = db.open();
    c->exec(QStringLiteral("create table T (a Integer)"));
    {
        ChangeScope s(*c);
        s.commit();
    }
    auto other = db.second();
    {
        ChangeScope outer(*c);
        {
            ChangeScope inner(*c);
            c->exec(QStringLiteral("insert into T values (1)"));
            inner.commit();
        }
        // Not yet visible to another connection: the change is still under way.
        EXPECT_EQ(scalar(*other, QStringLiteral("select count(*) from T")), 0);
        other->commit();  // let go of its read lock
        outer.commit();
    }
    EXPECT_EQ(scalar(*other, QStringLiteral("select count(*) from T")), 1);
    // A new transaction begins at once.
    EXPECT_TRUE(c->inTransaction());
}

TEST(ChangeScopeTest, FailingScopeLeavesTheFileAsBefore) {
    TempDb db;
    auto c = db.open();
    c->exec(QStringLiteral("create table T (a Integer)"));
    c->commit();
    const quint64 before = c->writeCount(QStringLiteral("T"));
    try {
        ChangeScope s(*c);
        c->exec(QStringLiteral("insert into T values (1)"));
        c->exec(QStringLiteral("insert into Missing values (2)"));
        s.commit();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("no such table: Missing"));
    }
    // The outermost scope taken back holds no lock: another program writes the file at once.
    auto other = db.open();
    other->setBusyTimeout(0);
    EXPECT_NO_THROW({
        other->exec(QStringLiteral("insert into T values (3)"));
        other->commit();
    });
    other.reset();
    EXPECT_EQ(scalar(*c, QStringLiteral("select count(*) from T")), 1);
    // Readers of T are told to look again.
    EXPECT_GT(c->writeCount(QStringLiteral("t")), before);
    c.reset();
    auto again = db.open();
    EXPECT_EQ(scalar(*again, QStringLiteral("select count(*) from T")), 1);
}

TEST(ConnectionTest, WriteCountersMoveForDataAndSchemaChangesOnly) {
    auto c = Connection::open(QStringLiteral(":memory:"));
    c->exec(QStringLiteral("create table A (x Integer)"));
    c->exec(QStringLiteral("create table B (x Integer)"));
    const quint64 a = c->writeCount(QStringLiteral("A")), b = c->writeCount(QStringLiteral("B"));
    c->exec(QStringLiteral("insert into A values (1)"));
    auto st = c->prepare(QStringLiteral("select * from B"));
    st->run();
    EXPECT_EQ(c->writeCount(QStringLiteral("A")), a + 1);
    EXPECT_EQ(c->writeCount(QStringLiteral("B")), b);
    QStringList ddl;
    const int id = c->addDdlListener([&](const QString& t) { ddl << t; });
    c->exec(QStringLiteral("create index B_1 on B (x)"));
    c->exec(QStringLiteral("drop table A"));
    c->removeListener(id);
    EXPECT_EQ(ddl, (QStringList{"B", "A"}));
    EXPECT_GT(c->writeCount(QStringLiteral("B")), b);
}

TEST(ConnectionTest, CachedStatementLentTwiceGetsACopy) {
    auto c = Connection::open(QStringLiteral(":memory:"));
    c->exec(QStringLiteral("create table T (x Integer); insert into T values (1); insert into T values (2)"));
    auto a = c->prepare(QStringLiteral("select x from T order by x"));
    ASSERT_TRUE(a->step());
    {
        auto b = c->prepare(QStringLiteral("select x from T order by x"));
        ASSERT_TRUE(b->step());
        EXPECT_EQ(b->columnInt(0), 1);
    }
    ASSERT_TRUE(a->step());
    EXPECT_EQ(a->columnInt(0), 2);
}

namespace {

// A wait that looks at the connection (refused meanwhile) and answers as told.
struct ScriptedWait : LockWait {
    Connection* waiter = nullptr;
    std::function<bool(int call)> answer;
    int calls = 0, ends = 0;
    QString refusal;
    bool wait(qint64) override {
        try {
            waiter->exec(QStringLiteral("select 1"));
        } catch (const DatabaseError& e) {
            refusal = e.message();
        }
        return answer(++calls);
    }
    void ended() override { ++ends; }
};

}  // namespace

// A statement that meets another program's lock spends its wait in the program's
// LockWait, which alone may use the time: the connection refuses every statement
// until the wait ends. Given up, the statement fails in the program's words.
TEST(ConnectionTest, AWaitForAnotherProgramsLockGoesThroughTheLockWaitAndFailsInWords) {
    for (const bool letGo : {false, true}) {
        SCOPED_TRACE(letGo);
        TempDb db;
        auto c = db.open();
        c->exec(QStringLiteral("create table T (a Integer)"));
        c->commit();
        auto other = db.second();
        ASSERT_EQ(sqlite3_exec(other->handle(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        ScriptedWait wait;
        wait.waiter = c.get();
        // Three looks at the lock, then the other program lets go or the wait is given up.
        wait.answer = [&](int call) {
            if (call < 3) return true;
            if (letGo) sqlite3_exec(other->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            return letGo;
        };
        setLockWait(&wait);
        try {
            EXPECT_EQ(scalar(*c, QStringLiteral("select count(*) from T")), 0);
            EXPECT_TRUE(letGo);
        } catch (const DatabaseError& e) {
            EXPECT_FALSE(letGo);
            EXPECT_EQ(e.message(), databaseInUseMessage());
            EXPECT_TRUE(inUseByAnotherProgram(e));
        }
        setLockWait(nullptr);
        sqlite3_exec(other->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        EXPECT_EQ(wait.calls, 3);
        EXPECT_EQ(wait.ends, 1);
        EXPECT_EQ(wait.refusal, databaseInUseMessage());
        EXPECT_FALSE(c->waitingForLock());
        EXPECT_EQ(scalar(*c, QStringLiteral("select count(*) from T")), 0);  // the connection goes on
    }
}
