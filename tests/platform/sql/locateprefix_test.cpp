// Locating the first row whose text begins with a prefix, letters in capitals:
// over rows kept in memory and over rows kept by key, in either order and
// within a search, with non-ASCII letters folded as QString folds them.
#include <gtest/gtest.h>

#include "platform/sql/keysetquery.h"
#include "support/tempdb.h"

using namespace sql;
using testing_support::TempDb;

namespace {

// Nine rows: eight names that mix case and accents, then one with no name that sorts under 'zzz'.
// Their keys run 1 to 9 in insert order, and the key-ordered cases rely on that.
struct PrefixTable {
    TempDb db;
    // Declared after db, so it is opened only once the database exists.
    std::unique_ptr<Connection> conn = db.open();

    PrefixTable() {
        conn->exec("create table T (iNum Integer Primary Key, cName WideChar, cSort WideChar)");
        const char* names[] = {"banana", "Éclair", "apple", "éclat", "Apricot", "cherry", "eagle", "Bandit"};
        for (const char* n : names) {
            const QString name = QString::fromUtf8(n);
            StatementLease st = conn->prepare("insert into T (cName, cSort) values (?, ?)");
            st->bind(1, name, FieldType::String);
            // cSort holds the name as QString capitalises it, so ordering by it ignores case for
            // the accented letters too.
            st->bind(2, name.toUpper(), FieldType::String);
            st->step();
        }
        // No prefix can match this nameless row; the "zz" case shows that the search reads cName
        // and not cSort.
        conn->exec("insert into T (cName, cSort) values (NULL, 'zzz')");
        conn->commit();
    }
    static void declare(Query& q) {
        q.addField("iNum", FieldType::Integer).key = true;
        q.addField("cName");
        q.addField("cSort");
    }
    static QString current(Query& q) { return q.fieldByName("cName").asString(); }
};

}  // namespace

TEST(LocatePrefixTest, FindsTheFirstMatchInTheDatasetsOrderKeyedOrNot) {
    const struct {
        const char* statement;
        const char* prefix;
        const char* found;  // null: not found, no move
    } cases[] = {
        {"select * from T order by upper(cSort)", "ap", "apple"},
        {"select * from T order by upper(cSort) desc", "AP", "Apricot"},
        {"select * from T order by upper(cSort)", "BAN", "banana"},
        {"select * from T order by upper(cSort) desc", "ban", "Bandit"},
        // Accented capitals fold with their small letters, and only with them.
        {"select * from T order by upper(cSort)", "écl", "Éclair"},
        {"select * from T order by upper(cSort) desc", "ÉCL", "éclat"},
        {"select * from T order by upper(cSort)", "ec", nullptr},
        {"select * from T where cName <> 'apple' order by upper(cSort)", "ap", "Apricot"},
        {"select * from T where iNum > :Param1 or iNum = 1 order by iNum desc", "b", "Bandit"},
        {"select * from T order by iNum", "", nullptr},
        {"select * from T order by iNum", "zz", nullptr},
    };
    // One table serves every case; each case opens fresh datasets over it.
    PrefixTable t;
    for (const auto& c : cases) {
        KeysetQuery keyed(t.conn.get(), "iNum");
        Query plain(t.conn.get());
        // Every case runs twice, once keyed and once over rows kept in memory, and both must
        // agree.
        for (Query* q : {static_cast<Query*>(&keyed), &plain}) {
            PrefixTable::declare(*q);
            q->setSql(c.statement);
            // Only the key-ordered case has :Param1. With 3 it keeps banana (1) and rows 4 to 9,
            // so in descending order Bandit (8) comes before banana and is the row found.
            if (q->hasParam("Param1")) q->setParam("Param1", 3, FieldType::Integer);
            q->open();
            // Starting from the last row shows that the search begins at the dataset's first row:
            // "ap" still finds apple, which lies above it.
            q->last();
            // Kept so that a miss can be checked to leave the cursor where it was.
            const QString before = PrefixTable::current(*q);
            const bool found = q->locatePrefix("cName", QString::fromUtf8(c.prefix));
            EXPECT_EQ(found, c.found != nullptr) << c.statement << " / " << c.prefix;
            EXPECT_EQ(PrefixTable::current(*q), c.found ? QString::fromUtf8(c.found) : before)
                << c.statement << " / " << c.prefix << (q == &keyed ? " keyed" : " plain");
        }
        EXPECT_TRUE(keyed.keyed());
    }
}

TEST(LocatePrefixTest, PostsTheRowBeingEditedFirstAndFindsItUnderItsNewText) {
    PrefixTable t;
    KeysetQuery q(t.conn.get(), "iNum");
    PrefixTable::declare(q);
    // Writes each post to the file, so the edited row is stored before the search reads the rows.
    q.afterPost = [&](Dataset&) { q.applyUpdates(); };
    q.setSql("select * from T order by upper(cSort)");
    q.open();
    ASSERT_TRUE(q.locatePrefix("cName", "cher"));
    q.edit();
    q.fieldByName("cName").setValue("Aardvark");
    q.fieldByName("cSort").setValue("AARDVARK");
    // The search posts the pending edit first. The row, now Aardvark, is then found at the head of
    // the upper(cSort) order.
    ASSERT_TRUE(q.locatePrefix("cName", "a"));
    EXPECT_EQ(q.state(), DsState::Browse);
    EXPECT_EQ(PrefixTable::current(q), "Aardvark");
    EXPECT_EQ(q.recNo(), 0);
}
