// A new glossary is filled without its sort-key indexes and gets them back in the
// same change: whether the import finishes, is stopped or fails part-way, the
// table keeps every index it was created with, and every row's keys are those
// the key routine gives; killed, it leaves no trace of the glossary.
#include <QThread>
#include <cstdio>

#include "database/killedchild.h"
#include "database/texptable.h"
#include "exchange/importfixture.h"
#include "exchange/importtextfile.h"

using testing_support::column0;
using testing_support::ImportFixture;
using testing_support::writeFile;

namespace {

const char* kKilledImportVariable = "GLOSSAVAN_KILLED_IMPORT_DB";

struct ImportIndexTest : ImportFixture {
    // The indexes of a glossary's table as sqlite_master holds them, the table's name written as "T".
    QStringList indexes(sql::Connection& c, int glos) {
        const QString table = QStringLiteral("EXP%1").arg(glos);
        QStringList out = column0(
            c, QStringLiteral("select name || ': ' || sql from sqlite_master where type = 'index' and tbl_name = '%1' "
                              "order by name")
                   .arg(table));
        for (QString& s : out) s.replace(table, QStringLiteral("T"));
        return out;
    }
    // How the connection sorts and caches, which building the indexes changes for a while.
    QStringList sortSettings() {
        QStringList out;
        for (const char* name : {"temp_store", "threads", "cache_size"})
            out << name + QStringLiteral("=") + column0(conn(), QStringLiteral("PRAGMA ") + name).value(0);
        return out;
    }
    // What a glossary made by hand with these languages has.
    QStringList plainIndexes(const QStringList& langs) {
        return indexes(conn(), addGlossary(QStringLiteral("Plain %1").arg(langs.size()), langs));
    }
    void run(TBaseImport& importer, QStringList chosen, const TImportStatusCallBack& cb = {}) {
        importer.DoImport(chosen, -1, cb);
    }
};

TEST_F(ImportIndexTest, ANewGlossaryKeepsItsIndexesOnEveryWayOut) {
    const QStringList expected = plainIndexes({"English", "German", "French"});
    ASSERT_EQ(expected.size(), 4);  // the primary index and one per language
    const QStringList settings = sortSettings();
    struct Case {
        const char* name;
        QByteArray body;  // rows after the languages line
        int stopAt;       // the row whose callback asks for a stop; 0: none
        bool fails;       // the callback of that row fails instead
        QStringList rows;
    };
    const Case cases[] = {
        {"Finished", "a\tb\tc\nd\te\tf\n", 0, false, {"a|b|c", "d|e|f"}},
        {"Stopped", "a\tb\tc\nd\te\tf\ng\th\ti\n", 2, false, {"a|b|c", "d|e|f"}},
        {"Failed", "a\tb\tc\nd\te\tf\ng\th\ti\n", 2, true, {"a|b|c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImportTextFile importer(plant(QStringLiteral("%1.txt").arg(c.name),
                                       "New GLOSSARY\n" + QByteArray(c.name) + "\nEnglish\tGerman\tFrench\n" + c.body));
        try {
            run(importer, {c.name}, [&](const QString&, int n) {
                if (c.stopAt && n == c.stopAt && c.fails) throw EImportError(QStringLiteral("failed part-way"));
                if (c.stopAt && n == c.stopAt) importer.AbortRequested = true;
            });
            EXPECT_FALSE(c.fails);
        } catch (const EImportError&) {
            EXPECT_TRUE(c.fails);
        }
        const int glos = glossaries().at(c.name);
        auto other = db.second();
        EXPECT_EQ(indexes(*other, glos), expected);
        EXPECT_EQ(rows(glos, 3, other.get()), c.rows);
        EXPECT_EQ(column0(*other, "PRAGMA integrity_check"), QStringList{"ok"});
        EXPECT_EQ(sortSettings(), settings);
    }
}

TEST_F(ImportIndexTest, EveryRowGetsTheKeyOfTheRules) {
    // Rules beyond the defaults: a longer From text, one outside Latin-1, one on a capital.
    conn().exec(
        "insert into SORTCONF values ('ph', 'f'); insert into SORTCONF values ('ё', 'е');"
        "insert into SORTCONF values ('Z', 'zz')");
    TSortConfTable().BuildSortConfArray();
    TImportTextFile importer(plant("keys.txt",
                                   "New GLOSSARY\nKeys\nEnglish\tOther\n"
                                   "Philosophy\tphoto\n"
                                   "l'été\t\"quoted\"\n"
                                   "Straße\tёлка\n"
                                   "ALREADY UPPER\t12 + 3\n"
                                   "Zebra\t日本語\n"
                                   "\tcafé crème\n"));
    run(importer, {"Keys"});
    const int glos = glossaries().at("Keys");
    const QStringList stored =
        column0(conn(), QStringLiteral("select cExp1 || '|' || cSort1 || '|' || cExp2 || '|' || cSort2 from EXP%1 "
                                       "order by iExpNum")
                            .arg(glos));
    ASSERT_EQ(stored.size(), 6);
    for (const QString& row : stored) {
        const QStringList v = row.split('|');
        EXPECT_EQ(v[1], TSortConfTable::StringToSortString(v[0])) << row.toStdString();
        EXPECT_EQ(v[3], TSortConfTable::StringToSortString(v[2])) << row.toStdString();
    }
    EXPECT_EQ(stored[5].section('|', 0, 1), " | ");  // an empty text is stored as one blank, as its key
}

TEST_F(ImportIndexTest, RulesApplyInTurnEachOnWhatTheOnesBeforeLeft) {
    // One rule's output feeding the next, occurrences that overlap, and characters
    // outside the basic plane on both sides of a rule.
    conn().exec(
        "delete from SORTCONF; insert into SORTCONF values ('a', 'b'); insert into SORTCONF values ('bb', 'c');"
        "insert into SORTCONF values ('xx', 'y'); insert into SORTCONF values ('😀', 'smile');"
        "insert into SORTCONF values ('é', '𝄞')");
    TSortConfTable().BuildSortConfArray();
    const QStringList texts = {"aab", "xxx xxxx", "😀😀 é", "𝄞 café", "plain"};
    TImportTextFile importer(plant("chain.txt", "New GLOSSARY\nChain\nEnglish\n" + texts.join('\n').toUtf8() + "\n"));
    run(importer, {"Chain"});
    const QStringList keys = column0(
        conn(), QStringLiteral("select cSort1 from EXP%1 order by iExpNum").arg(glossaries().at("Chain")));
    const QStringList expected = {"CB", "YX YY", "SMILESMILE 𝄞", "𝄞 CBF𝄞", "PLBIN"};
    ASSERT_EQ(keys, expected);
    for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(keys[i], TSortConfTable::StringToSortString(texts[i]));
}

// Run only as the child of AKilledImportLeavesNoTraceOfTheGlossary: imports the file
// beside the database and waits, mid-import, to be killed.
TEST(KilledImportChild, DISABLED_ImportThenWaitToBeKilled) {
    const QString path = qEnvironmentVariable(kKilledImportVariable);
    if (path.isEmpty()) GTEST_SKIP() << "only run as the child of AKilledImportLeavesNoTraceOfTheGlossary";
    testing_support::MemoryPreferences prefs;
    g_DBConn = sql::Connection::open(path);
    g_PathAndDB = path;
    TSortConfTable().BuildSortConfArray();
    TImportTextFile importer(path + QStringLiteral(".txt"));
    QStringList chosen{"Killed"};
    importer.DoImport(chosen, -1, [&](const QString&, int n) {
        if (n < 3) return;
        std::printf("\nCHILD-IMPORTING\n");
        std::fflush(stdout);
        for (;;) QThread::sleep(1);
    });
}

TEST_F(ImportIndexTest, AKilledImportLeavesNoTraceOfTheGlossary) {
    const QStringList expected = plainIndexes({"English", "German"});
    const QString path = db.path();
    writeFile(path + ".txt", "New GLOSSARY\nKilled\nEnglish\tGerman\none\teins\ntwo\tzwei\nthree\tdrei\n");
    conn().commit();
    g_DBConn.reset();  // the child writes the file alone
    testing_support::RunChildAndKillAtMark("KilledImportChild.DISABLED_ImportThenWaitToBeKilled", kKilledImportVariable,
                                           path, "CHILD-IMPORTING");
    if (HasFatalFailure()) return;

    auto c = sql::Connection::open(path);
    EXPECT_EQ(column0(*c, "PRAGMA integrity_check"), QStringList{"ok"});
    // The glossary and its rows are one change: no trace of either.
    EXPECT_EQ(column0(*c, "select cGlosName from GLOS"), QStringList{"Plain 2"});
    EXPECT_EQ(column0(*c, "select count(*) from sqlite_master where tbl_name like 'EXP%'"),
              QStringList{QString::number(expected.size() + 1)});
}

}  // namespace
