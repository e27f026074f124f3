/*
 * Tests the SORTCONF table of text-replacement rules and the sort keys built from them. Defaults
 * are written into the table and loaded into the shared aSortConf array, in the order the table
 * sorts them. StringToSortString then runs each rule in that order on the output of the ones
 * before and upper-cases the result. The tests also check the table's schema and that rows sharing
 * a from-text are saved back one by one.
 */
#include <gtest/gtest.h>

#include "database/tsortconftable.h"
#include "dbfixture.h"

using namespace sql;
using testing_support::column0;
using testing_support::OpenDbFixture;
using testing_support::scalar;

namespace {
struct SortConfTest : ::testing::Test, OpenDbFixture {
    // The table object goes away at the end, but the rules it loaded stay in the shared aSortConf
    // for the test body.
    void createWithDefaults() {
        TSortConfTable t;
        t.CreateTable();
        t.PopulateTableWithDefaults();
        t.BuildSortConfArray();
    }
};
}  // namespace

TEST_F(SortConfTest, DefaultRulesLoadInTheTablesSortedOrder) {
    createWithDefaults();
    QStringList from;
    for (const auto& r : aSortConf) from << r.FromString;
    // The first rule's from-text is the double quote, and its to-text is a blank (checked just
    // below).
    EXPECT_EQ(from.join(""), QString::fromUtf8("\"'ßàâäçèéêíîñóôöü"));
    EXPECT_EQ(aSortConf[2].ToString, "ss");
    EXPECT_EQ(aSortConf[0].ToString, " ");
}

TEST_F(SortConfTest, KeysWithTheDefaultRules) {
    createWithDefaults();
    // Only the text the rules leave is upper-cased. Ç, Ü and ï have no rule, and their case stays
    // as it was, so "Ça" gives "ÇA" while "çà" gives "CA".
    const std::pair<const char*, const char*> cases[] = {
        {"Straße", "STRASSE"}, {"l'été", "L ETE"}, {"çà", "CA"}, {"Ça", "ÇA"}, {" ", " "},
        {"\"Quoted\"", " QUOTED "}, {"Ünïcode", "ÜNïCODE"}, {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TSortConfTable::StringToSortString(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(SortConfTest, RulesApplyInSortedOrderEachOnTheOutputOfTheOnesBefore) {
    createWithDefaults();
    // The added rule 'ss'→'s' sorts before the 'ß' rule, so it has already run when ß turns into
    // ss. ß therefore ends as "SS", while a plain "ss" shrinks to "S".
    conn().exec("insert into SORTCONF values ('ss', 's')");
    TSortConfTable t;
    t.BuildSortConfArray();
    // "ss" sorts before "ß": ß becomes ss only after the ss rule has run.
    EXPECT_EQ(TSortConfTable::StringToSortString(QString::fromUtf8("ß")), "SS");
    EXPECT_EQ(TSortConfTable::StringToSortString("ss"), "S");
}

TEST_F(SortConfTest, NullColumnsActAsABlankAndAnEmptyFromFindsNothing) {
    TSortConfTable t;
    t.CreateTable();
    conn().exec("insert into SORTCONF values (NULL, 'x')");
    conn().exec("insert into SORTCONF values ('', 'y')");
    t.BuildSortConfArray();
    // The NULL from-text acts as a blank, so each space in "a b c" becomes x. The empty from-text
    // row changes nothing.
    EXPECT_EQ(TSortConfTable::StringToSortString("a b c"), "AXBXC");
    aSortConf.clear();
    // With no rules, ASCII letters are still upper-cased while é keeps its case.
    EXPECT_EQ(TSortConfTable::StringToSortString(QString::fromUtf8("abc é")), QString::fromUtf8("ABC é"));
}

TEST_F(SortConfTest, SecondDefaultsFailAtTheirFirstStatementAndDoubleNothing) {
    createWithDefaults();
    TSortConfTable t;
    try {
        t.PopulateTableWithDefaults();
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains("UNIQUE constraint failed")) << e.message().toStdString();
    }
    // 17 rows remain, which shows the unique index rejected the first repeated insert and no
    // default was added twice.
    EXPECT_EQ(scalar(conn(), "select count(*) from SORTCONF"), 17);
}

TEST_F(SortConfTest, SchemaIsWhatTheStatementsStore) {
    createWithDefaults();
    testing_support::TempDb ref;
    auto r = ref.open();
    // The reference database is built from the expected statements, so sqlite_master of both must
    // list the same table and index with the same SQL.
    r->exec("create table SORTCONF (cFromString WideChar, cToString WideChar)");
    r->exec("create unique index SORTCONF_1 on SORTCONF (cFromString, cToString)");
    const QString q = "select type || ' ' || name || ' ' || sql from sqlite_master order by name";
    EXPECT_EQ(column0(conn(), q), column0(*r, q));
    EXPECT_EQ(column0(conn(), q).first(), "table SORTCONF CREATE TABLE SORTCONF (cFromString WideChar, cToString WideChar)");
}

TEST_F(SortConfTest, RulesSharingAFromTextAreWrittenBackOneByOne) {
    TSortConfTable t;
    t.CreateTable();
    // Both rows have the from-text 'a'. Editing the last changes only its own row, and deleting
    // the first removes only 'x'.
    conn().exec("insert into SORTCONF values ('a', 'x'), ('a', 'y')");
    t.SelectAll();
    t.DataSet->last();
    t.DataSet->edit();
    t.SetValue("cToString", "z");
    t.DataSet->post();
    EXPECT_EQ(column0(conn(), "select cToString from SORTCONF order by 1"), (QStringList{"x", "z"}));
    t.DataSet->first();
    t.DataSet->remove();
    EXPECT_EQ(column0(conn(), "select cToString from SORTCONF"), QStringList{"z"});
}
