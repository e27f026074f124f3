/*
 * Tests of TExpTable, the expressions table of one glossary, run against the database that
 * ExpDbFixture sets up for each test. A test makes a glossary with addGlossary, opens one or more
 * TExpTable or TGlosTable objects on it, and posts rows with postRow. It then checks the outcome
 * twice: through the objects' datasets and through direct SQL on EXP<n> over conn().
 * ScriptedPrompter supplies the answer to the next prompt and records the messages shown; a prompt
 * answered Ok is followed by prompts::SilentAbort. literal and literalWholeWord build reference
 * statements and run them, so the table's own search and sort paths can be compared with plain
 * SQL.
 */
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "database/bulksession.h"
#include "database/dbroutines.h"
#include "expfixture.h"
#include "platform/sql/keysetquery.h"
#include "support/scriptedprompter.h"

using namespace sql;
using testing_support::column0;
using testing_support::ExpDbFixture;
using testing_support::scalar;
using testing_support::ScriptedPrompter;

namespace {
// gtest builds a new fixture object for every TEST_F, so each test gets its own ExpDbFixture and
// starts from the state it sets up.
struct ExpTableTest : ::testing::Test, ExpDbFixture {};

// The whole-word condition written out as sixteen LIKE terms, with the key inline-bound.
QString literalWholeWord(int slot, const QString& key, QVariantList& binds) {
    // The patterns cover: the key then a blank, the whole key, a blank then the key at the end,
    // the key between blanks, and the key followed by one of . ? ! ; : , either at the start or
    // after a blank.
    static const char* forms[] = {"K %", "=K", "% K", "% K %", "K.%", "K?%", "K!%", "K;%",
                                  "K:%", "K,%", "% K.%", "% K?%", "% K!%", "% K;%", "% K:%", "% K,%"};
    QStringList terms;
    for (const char* f : forms) {
        QString form = QString::fromLatin1(f);
        // A leading '=' marks the one exact-match form; the marker is stripped so that only the
        // key is bound.
        const bool eq = form.startsWith('=');
        if (eq) form.remove(0, 1);
        // QString::replace changes form in place and returns it, so the filled pattern is what
        // gets appended.
        binds << form.replace("K", key);
        terms << QStringLiteral("cSort%1%2?").arg(slot).arg(eq ? " = " : " like ");
    }
    return "(" + terms.join(" or ") + ")";
}

// Reference runner: binds every value as a string at its 1-based position and collects column 0 of
// each row as text. With "select *" on EXP tables, column 0 is iExpNum, which is what numbers(t)
// is compared with.
QStringList literal(Connection& c, const QString& sql, const QVariantList& binds) {
    QStringList out;
    auto st = c.prepare(sql);
    for (int i = 0; i < binds.size(); ++i) st->bind(i + 1, binds[i], FieldType::String);
    while (st->step()) out << st->columnText(0);
    return out;
}
}  // namespace

TEST_F(ExpTableTest, StorageFollowsTheGlossarysLanguages) {
    // The blank second name leaves slot 2 switched off, so only slots 1 and 3 get indexes.
    const int g = addGlossary("Medical", {"English", "", "French"});
    // 25 = iExpNum plus a cExp and a cSort column for each of twelve slots (1 + 2 × 12), whatever
    // languages are named.
    EXPECT_EQ(scalar(conn(), QString("select count(*) from pragma_table_info('EXP%1')").arg(g)), 25);
    EXPECT_EQ(column0(conn(), QString("select name from sqlite_master where type='index' and tbl_name='EXP%1' order by name").arg(g)),
              (QStringList{QString("EXP%1_1").arg(g), QString("EXP%1_3").arg(g), QString("EXP%1_PRI").arg(g)}));
    TExpTable t(g);
    conn().exec(QString("insert into EXP%1 (cExp1, cSort1) values ('a', 'A')").arg(g));
    // After slot 3 is removed and added back, the row written before has a single blank in both
    // cExp3 and cSort3. The untouched slot 4 stays NULL, which the ifnull in the check makes
    // visible.
    t.RemoveLanguage(3);
    t.AddLanguage(3);
    EXPECT_EQ(column0(conn(), QString("select cExp3 || '|' || cSort3 || '|' || ifnull(cExp4, 'NULL') from EXP%1").arg(g)),
              QStringList{" | |NULL"});
}

// A new glossary's table is made in one statement; its schema is what a create of the
// number alone and one "alter table ... add" per column leave, so files made either way
// read alike.
TEST_F(ExpTableTest, ANewTableHasTheSchemaOfOneAlterPerColumn) {
    const int g = addGlossary("Medical", {"", "English", "", "", "French"});
    const QString t = QString("EXP%1").arg(g);
    // A second, separate database holds the reference schema, so nothing from the glossary's own
    // file can leak into it.
    testing_support::TempDb other;
    auto ref = other.open();
    ref->exec(QString("create table %1 ( iExpNum Integer Primary Key)").arg(t));
    for (int n = 1; n <= 12; ++n)
        for (const char* c : {"cExp", "cSort"}) ref->exec(QString("alter table %1 add %2%3 WideChar").arg(t, c).arg(n));
    ref->exec(QString("create unique index %1_PRI on %1 (iExpNum)").arg(t));
    // Slots 2 and 5 are the two non-blank names in this glossary, so only they get
    // case-insensitive key indexes.
    for (int n : {2, 5}) ref->exec(QString("create index %1_%2 on %1 (cSort%2 collate nocase)").arg(t).arg(n));
    // The four probes compare the stored create text, the column list, the index list, and each
    // index's columns with their collation and key flags.
    const QStringList probes = {
        "select type || '|' || name || '|' || tbl_name || '|' || sql from sqlite_master where tbl_name = '%1' order by name",
        "select cid || '|' || name || '|' || type || '|' || \"notnull\" || '|' || ifnull(dflt_value, 'NULL') || '|' || pk "
        "from pragma_table_info('%1')",
        "select name || '|' || \"unique\" || '|' || origin || '|' || partial from pragma_index_list('%1') order by name",
        "select il.name || '|' || ii.seqno || '|' || ifnull(ii.name, '') || '|' || ii.coll || '|' || ii.key "
        "from pragma_index_list('%1') il, pragma_index_xinfo(il.name) ii order by 1"};
    for (const QString& probe : probes) {
        const QStringList ours = column0(conn(), probe.arg(t));
        // Guards against a vacuous pass: two empty results (say, from a wrong table name) would
        // compare equal.
        EXPECT_FALSE(ours.isEmpty());
        EXPECT_EQ(ours, column0(*ref, probe.arg(t))) << probe.toStdString();
    }
}

// A language added in another window, read with the glossary row when the column
// order is stored, is searched too.
TEST_F(ExpTableTest, ASearchCoversTheLanguagesTheGlossaryHasNow) {
    const int glos = addGlossary("Words", {"English"});
    TExpTable t(glos);
    t.SelectAll();
    postRow(t, {"house"});
    // The second language and its row values are written behind the open table's back, with the
    // key already in upper case.
    conn().exec(QStringLiteral("update GLOS set cLang2 = 'French' where iGlosNum = %1").arg(glos));
    conn().exec(QStringLiteral("update EXP%1 set cExp2 = 'maison', cSort2 = 'MAISON'").arg(glos));
    // Saving the order re-reads the glossary row, and that is how the table learns of slot 2
    // before it searches.
    t.SaveLangOrder({1, 2});
    // lang -1 searches every active slot; "mais" is a substring of the key MAISON in slot 2.
    ASSERT_TRUE(t.SelectAndSearch(-1, "mais", false));
    EXPECT_EQ(t.DataSet->recordCount(), 1);
    EXPECT_TRUE(t.DataSet->findField("cExp2"));
}

TEST_F(ExpTableTest, MissingGlossaryIsRefused) {
    ScriptedPrompter p;
    p.answer(prompts::Ok);
    // No GLOS row has number 99, so the constructor shows the message and, after the Ok answer,
    // aborts silently.
    EXPECT_THROW(TExpTable(99), prompts::SilentAbort);
    EXPECT_EQ(p.messages(), QStringList{"Glossary Number 99 Not Found"});
}

TEST_F(ExpTableTest, PostingGivesBlanksAndKeysAndStoredLanguageOrderSorts) {
    const int g = addGlossary("G", {"One", "Two", "Three", "Four"});
    TExpTable t(g);
    t.SelectAll();
    // The second text is empty; the check below expects it stored as a single blank, with a blank
    // key.
    postRow(t, {"l'été", "", "b", "x"});
    postRow(t, {"Zebra", "y", "a", "x"});
    // The expected keys show the conversion: "l'été" becomes "L ETE" and "y" becomes "Y".
    EXPECT_EQ(column0(conn(), QString("select cExp2 || '|' || cSort2 || '|' || cSort1 from EXP%1 order by iExpNum").arg(g)),
              (QStringList{" | |L ETE", "y|Y|ZEBRA"}));
    // Slot 4 is not in the saved order, yet its column stays visible after the ordered ones.
    t.SaveLangOrder({3, 1, 2});
    t.SelectAll();
    QStringList visible;
    for (int i = 0; i < t.DataSet->fieldCount(); ++i)
        if (t.DataSet->field(i).visible) visible << t.DataSet->field(i).displayLabel();
    EXPECT_EQ(visible, (QStringList{"Three", "One", "Two", "Four"}));
    EXPECT_EQ(numbers(t), (QStringList{"2", "1"}));  // by slot 3: a before b
    // A stored first item that is no slot never reaches the statement.
    conn().exec(QString("update GLOS set cLangOrder = '1) ; drop table GLOS; --' where iGlosNum = %1").arg(g));
    TExpTable bad(g);
    EXPECT_THROW(bad.SelectAll(), DatabaseError);
    EXPECT_EQ(scalar(conn(), "select count(*) from GLOS"), 1);
}

TEST_F(ExpTableTest, SearchesOnKeys) {
    const int g = addGlossary("G", {"En"});
    TExpTable t(g);
    t.SelectAll();
    for (const char* s : {"l'été", "L'ÉTÉ", "cat", "cat food", "the cat", "the cat sat", "cat.", "a cat, a dog", "cats",
                          "bobcat", "(cat)"})
        postRow(t, {QString::fromUtf8(s)});
    // Runs the search, then sorts the cExp1 values it shows, so the comparison ignores row order.
    const auto found = [&](const char* text, bool whole) {
        t.SelectAndSearch(-1, QString::fromUtf8(text), whole);
        QStringList out;
        for (int i = 0; i < t.DataSet->recordCount(); ++i) out << t.DataSet->cell(i, t.DataSet->fieldByName("cExp1").index()).toString();
        out.sort();
        return out;
    };
    EXPECT_EQ(found("été", false), QStringList{QString::fromUtf8("l'été")});
    // "cats" and "bobcat" are left out because a letter touches the word. "cat," and "cat." are in
    // through the punctuation forms.
    EXPECT_EQ(found("cat", true), (QStringList{"a cat, a dog", "cat", "cat food", "cat.", "the cat", "the cat sat"}));
    // "%" and "_" are wildcards, as in LIKE.
    EXPECT_TRUE(found("c%t", true).contains("the cat sat"));
    // "_" stands for exactly one character, so only "bobcat" fits "b_bcat" as a substring.
    EXPECT_EQ(found("b_bcat", false), QStringList{"bobcat"});
}

TEST_F(ExpTableTest, GlossaryWithoutLanguagesFindsNothingAndHasNoDuplicates) {
    const int g = addGlossary("Empty", {});
    TExpTable t(g);
    // With no active slot there is nothing to search, and SelectAndSearch reports false.
    EXPECT_FALSE(t.SelectAndSearch(-1, "x", true));
    Configuration.CheckForDuplicateExpressions = true;
    t.SelectAll();
    t.DataSet->append();
    // An appended row with no texts is posted while the check is on, and the only row must not
    // count as its own duplicate.
    t.DataSet->post();
    EXPECT_FALSE(t.IsDuplicateExpression());
}

TEST_F(ExpTableTest, DuplicatesIgnoreSurroundingBlanksButNotCase) {
    const int g = addGlossary("G", {"En", "Fr"});
    Configuration.CheckForDuplicateExpressions = true;
    TExpTable t(g);
    t.SelectAll();
    postRow(t, {"House", "Maison"});
    ScriptedPrompter p;
    p.answer(prompts::Ok);
    // Texts are compared after surrounding blanks are trimmed, so "  House " and "Maison " match
    // the first row. The refused insert leaves the dataset in Browse with one record.
    EXPECT_THROW(postRow(t, {"  House ", "Maison "}), prompts::SilentAbort);
    EXPECT_EQ(p.messages(), QStringList{"Duplicate Expressions Not Allowed"});
    EXPECT_EQ(t.DataSet->state(), DsState::Browse);
    EXPECT_EQ(t.DataSet->recordCount(), 1);
    // Differs from "House" only in case, and is accepted.
    postRow(t, {"house", "Maison"});
    // Re-posting a row unchanged is not a duplicate of itself.
    t.DataSet->first();
    t.DataSet->edit();
    t.SetValue("cExp2", "Maison");
    t.DataSet->post();
    // With RaiseOnDuplicate set, a refusal throws EDuplicatesNotAllowed instead of prompting.
    t.RaiseOnDuplicate = true;
    EXPECT_THROW(postRow(t, {"House", "Maison"}), EDuplicatesNotAllowed);
    EXPECT_EQ(scalar(conn(), QString("select count(*) from EXP%1").arg(g)), 2);
    // Another writer's change is seen.
    conn().exec(QString("update EXP%1 set cExp1 = 'Home' where cExp1 = 'House'").arg(g));
    postRow(t, {"House", "Maison"});
    EXPECT_THROW(postRow(t, {"Home", "Maison"}), EDuplicatesNotAllowed);
}

TEST_F(ExpTableTest, UndoesTheLastTenChangesNewestFirst) {
    const int g = addGlossary("G", {"En"});
    TExpTable t(g);
    t.SelectAll();
    postRow(t, {"v0"});
    // One insert and eleven edits: twelve changes in all.
    for (int i = 1; i <= 11; ++i) {
        t.DataSet->edit();
        t.SetValue("cExp1", QString("v%1").arg(i));
        t.DataSet->post();
    }
    // Ten undos take back edits v11 to v2 newest first, leaving v1 with its key V1. The insert and
    // the first edit are no longer in the list, so an eleventh undo has nothing to do.
    for (int i = 0; i < 10; ++i) t.PerformUndo();
    EXPECT_EQ(column0(conn(), QString("select cExp1 || cSort1 from EXP%1").arg(g)), QStringList{"v1V1"});
    ScriptedPrompter p;
    p.answer(prompts::Ok);
    t.PerformUndo();
    EXPECT_EQ(p.messages(), QStringList{"Nothing To Undo!"});
}

TEST_F(ExpTableTest, UndoOfADeleteBringsTheRowBackUnderANewNumber) {
    const int g = addGlossary("G", {"En"});
    TExpTable t(g);
    t.SelectAll();
    postRow(t, {"a"});
    postRow(t, {"b"});
    t.DataSet->first();
    t.DataSet->edit();
    t.SetValue("cExp1", "a2");
    t.DataSet->post();
    t.DataSet->remove();
    // Row 1 was deleted after its edit. The undone delete inserts it again as number 3, the next
    // free number, and makes it current.
    t.PerformUndo();  // the delete: back as number 3, and current
    EXPECT_EQ(t.GetValue("iExpNum").toLongLong(), 3);
    EXPECT_EQ(t.GetValue("cExp1").toString(), "a2");
    // The edit entry names number 1, which no longer exists. Nothing in the file changes; only the
    // entry is used up.
    t.PerformUndo();  // the edit of number 1: gone, only the entry drops
    EXPECT_EQ(column0(conn(), QString("select iExpNum || cExp1 from EXP%1 order by 1").arg(g)), (QStringList{"2b", "3a2"}));
    t.PerformUndo();  // the insert of b
    EXPECT_EQ(column0(conn(), QString("select cExp1 from EXP%1").arg(g)), QStringList{"a2"});
}

TEST_F(ExpTableTest, RefusedUndoKeepsItsEntry) {
    const int g = addGlossary("G", {"En"});
    Configuration.CheckForDuplicateExpressions = true;
    TExpTable t(g);
    t.SelectAll();
    postRow(t, {"a"});
    postRow(t, {"b"});
    t.DataSet->edit();
    t.SetValue("cExp1", "c");
    t.DataSet->post();
    // Someone else stores "b" meanwhile: undoing the edit would now make a duplicate.
    conn().exec(QString("insert into EXP%1 (cExp1, cSort1) values ('b', 'B')").arg(g));
    ScriptedPrompter p;
    p.answer(prompts::Ok);
    EXPECT_THROW(t.PerformUndo(), prompts::SilentAbort);
    EXPECT_EQ(p.messages(), QStringList{"Duplicate Expressions Not Allowed"});
    // Three entries (two inserts and the edit) are still there after the refusal, and InUndo is
    // cleared even though the undo threw.
    EXPECT_EQ(t.UndoList.size(), 3u);
    EXPECT_FALSE(t.InUndo);
    conn().exec(QString("delete from EXP%1 where iExpNum = 3").arg(g));
    // Query is refreshed after the delete so that the next undo checks against the file without
    // row 3.
    t.Query->refresh();
    t.PerformUndo();
    EXPECT_EQ(column0(conn(), QString("select cExp1 from EXP%1 order by iExpNum").arg(g)), (QStringList{"a", "b"}));
}

// Every fast path against the literal statements, on random small glossaries.
TEST_F(ExpTableTest, FastPathsGiveWhatTheLiteralStatementsGive) {
    const int g = addGlossary("G", {"A", "B", "C", "D"});
    const QString T = QString("EXP%1").arg(g);
    TExpTable t(g);
    t.SelectAll();
    // A fixed seed makes the 300 rows, and so every expected result, the same on every run.
    QRandomGenerator rnd(4711);
    // The words mix case variants, accented letters, LIKE wildcards, empty and blank texts,
    // punctuation next to a word, and spellings that only differ once folded.
    const QStringList words = {"cat", "Cat", "CAT", " cat ", "été", "ÉTÉ", "l'été", "a_b", "50%", "cat,", "the cat",
                               "x.cat", "", " ", "Straße", "ss", "dog cat.", "café", "cafe", "çà"};
    const auto pick = [&] { return words[int(rnd.bounded(int(words.size())))]; };
    for (int i = 0; i < 300; ++i) postRow(t, {pick(), pick(), pick(), pick()});
    // Rows the program would not write: NULL texts and keys.
    conn().exec(QString("insert into %1 (cExp1, cSort1) values (NULL, NULL), ('z', NULL)").arg(T));
    // Every 17th row loses its slot-2 key, so NULL keys are mixed into the sorts.
    conn().exec(QString("update %1 set cSort2 = NULL where iExpNum % 17 = 0").arg(T));
    // Sort values that are numbers sort as upper() makes them text.
    conn().exec(QString("update %1 set cSort1 = 12.5, cSort2 = 7 where iExpNum % 23 = 0").arg(T));

    // lang -1 sorts by slot 1, 0 by iExpNum, and any other value by that slot's upper-cased key;
    // the reference order below mirrors this.
    for (int lang : {-1, 0, 1, 2, 4}) {
        for (bool asc : {true, false}) {
            t.PerformSelect(lang, asc);
            const QString order = lang == 0 ? "iExpNum" : QString("upper(cSort%1)").arg(lang < 0 ? 1 : lang);
            EXPECT_EQ(numbers(t), literal(conn(), QString("select * from %1  order by %2%3").arg(T, order, asc ? "" : " desc"), {}))
                << lang << asc;
        }
    }
    for (const QString& text : QStringList{"cat", "été", "ete", "a_b", "%", "_", "CAT", "l'", "ss", "", "b_bcat"}) {
        for (bool whole : {false, true}) {
            // Each tuple is (slots searched, sort slot, ascending). -1 searches all four slots;
            // the sort slot follows the same rule as above.
            for (const auto& [lang, sortLang, asc] : {std::tuple{-1, -1, true}, {3, -1, true}, {-1, 2, false},
                                                      {-1, 0, true}, {3, 0, false}, {-1, 1, false}}) {
                t.SelectAndSearch(lang, text, whole, sortLang, asc);
                // The reference key comes from the same conversion the table applies to the search
                // text.
                const QString key = TSortConfTable::StringToSortString(text);
                QVariantList binds;
                QStringList conds;
                // Searching all slots ORs one condition per slot, in slot order, so binds grow in
                // placeholder order.
                for (int s : lang == -1 ? QList<int>{1, 2, 3, 4} : QList<int>{lang}) {
                    if (whole) {
                        conds << literalWholeWord(s, key, binds);
                    } else {
                        conds << QString("cSort%1 like ?").arg(s);
                        // A substring search: the key between two "%" wildcards, so "%" and "_" in
                        // the text stay wildcards.
                        binds << "%" + key + "%";
                    }
                }
                const QString order =
                    sortLang == 0 ? "iExpNum" : QString("upper(cSort%1)").arg(sortLang < 0 ? 1 : sortLang);
                const QString sql = QString("select * from %1 where %2 order by %3%4")
                                        .arg(T, conds.join(" or "), order, asc ? "" : " desc");
                EXPECT_EQ(numbers(t), literal(conn(), sql, binds))
                    << text.toStdString() << whole << lang << sortLang << asc;
            }
        }
    }
    // Duplicate answers, for rows like the stored ones and for fresh ones.
    Configuration.CheckForDuplicateExpressions = true;
    t.RaiseOnDuplicate = true;
    // Each post that is not refused stays in the file, so later rounds are also checked against
    // rows posted here.
    for (int i = 0; i < 150; ++i) {
        QStringList texts = {pick(), pick(), pick(), pick()};
        // Every third round copies an existing row, row i+1 since i stays below 150. Odd multiples
        // of three (3, 9, 15, ...) also prefix two blanks to its first text.
        if (i % 3 == 0) {
            const QStringList row = column0(conn(), QString("select cExp1 || char(9) || cExp2 || char(9) || cExp3 || char(9) || cExp4 "
                                                            "from %1 where iExpNum = %2").arg(T).arg(1 + i % 300));
            if (!row.isEmpty()) texts = row.first().split('\t');
            if (i % 2) texts[0] = "  " + texts[0];
        }
        QVariantList binds;
        // Empty texts are bound as one blank, the way a post stores them; Trim makes both sides
        // empty either way.
        for (const QString& s : texts) binds << (s.isEmpty() ? QString(" ") : s);
        // The reference treats a row as a duplicate when all four trimmed texts equal the row's,
        // case and all.
        const bool expected = !literal(conn(), QString("select iExpNum from %1 where Trim(cExp1) = Trim(?) and Trim(cExp2) = Trim(?) "
                                                       "and Trim(cExp3) = Trim(?) and Trim(cExp4) = Trim(?)").arg(T), binds).isEmpty();
        bool refused = false;
        try {
            postRow(t, texts);
        } catch (const EDuplicatesNotAllowed&) {
            refused = true;
        }
        EXPECT_EQ(refused, expected) << texts.join("|").toStdString();
    }
}

TEST_F(ExpTableTest, FieldsFollowTheActiveSlotsWithTheirLanguageNamesAsLabels) {
    // A name made only of blanks is treated like an empty one, while " English " is kept, blanks
    // included, as a label.
    const int g = addGlossary("G", {" English ", "   ", "Français", ""});
    TExpTable t(g);
    EXPECT_EQ(t.ActiveSlots(), (QList<int>{1, 3}));
    t.SelectAll();
    struct Want {
        const char* name;
        QString label;
        bool visible;
        int tag, width, size;
        bool key;
    };
    // The expected fields, in order: the hidden key field, then for each active slot a visible
    // text field tagged with its slot and a hidden key field labelled by slot number.
    const Want want[] = {
        {"iExpNum", "Expression Number", false, 0, 0, 0, true}, {"cExp1", " English ", true, 1, 20, 2000, false},
        {"cSort1", "Sort 1", false, 0, 0, 2000, false},          {"cExp3", "Français", true, 3, 20, 2000, false},
        {"cSort3", "Sort 3", false, 0, 0, 2000, false},
    };
    // An ASSERT, so a different field count stops the test before want is indexed out of range.
    ASSERT_EQ(t.DataSet->fieldCount(), int(std::size(want)));
    for (int i = 0; i < t.DataSet->fieldCount(); ++i) {
        const Field& f = t.DataSet->field(i);
        const Want& w = want[i];
        EXPECT_EQ(f.name, w.name);
        EXPECT_EQ(f.displayLabel(), w.label) << w.name;
        EXPECT_EQ(f.visible, w.visible) << w.name;
        EXPECT_EQ(f.tag, w.tag) << w.name;
        EXPECT_EQ(f.displayWidth, w.width) << w.name;
        EXPECT_EQ(f.size, w.size) << w.name;
        EXPECT_EQ(f.key, w.key) << w.name;
    }
    // A name of blanks only switches no slot on.
    EXPECT_EQ(column0(conn(), QString("select name from sqlite_master where type='index' and tbl_name='EXP%1' "
                                      "order by name").arg(g)),
              (QStringList{QString("EXP%1_1").arg(g), QString("EXP%1_3").arg(g), QString("EXP%1_PRI").arg(g)}));
}

// The stored order names slot 5, which has been switched off: its keys are blanks in the rows
// that existed then and NULL in the rows inserted since, and the rows keep the order of that column.
TEST_F(ExpTableTest, AnOrderBySlotNoLongerActiveKeepsThatColumnsOrderAfterPosts) {
    const int g = addGlossary("G", {"A", "B", "", "", "E"});
    const QString T = QString("EXP%1").arg(g);
    {
        TExpTable t(g);
        t.SelectAll();
        for (const char* s : {"m", "c", "x", "a"}) postRow(t, {s, "b", "e"});
    }
    {
        TGlosTable glos;
        glos.SelectOneGlos(g);
        ScriptedPrompter p;
        // Switching slot 5 off asks a question; Yes lets the change go ahead.
        p.answer(prompts::Yes);
        glos.DataSet->edit();
        glos.SetValue("cLang5", " ");
        glos.DataSet->post();
    }
    // The order is written directly so that it names slot 5 even though the slot is now off.
    conn().exec(QString("update GLOS set cLangOrder = '5/1/2' where iGlosNum = %1").arg(g));
    const auto literalOrder = [&](const char* dir) {
        return column0(conn(), "select iExpNum from " + T + " order by upper(cSort5)" + dir);
    };
    TExpTable t(g);
    t.SelectAll();
    // All four old rows have the same blank key in slot 5, and they show in number order.
    EXPECT_EQ(numbers(t), (QStringList{"1", "2", "3", "4"}));
    // The new row gets NULL in slot 5, and must land where the literal upper(cSort5) order puts
    // it.
    postRow(t, {"n", "b"});
    EXPECT_EQ(numbers(t), literalOrder(""));
    ASSERT_TRUE(t.FindExpNo(3));
    t.DataSet->edit();
    t.SetValue("cExp1", "zz");
    t.DataSet->post();
    EXPECT_EQ(numbers(t), literalOrder(""));
    // The same rule must hold after a post in descending order.
    t.PerformSelect(5, false);
    ASSERT_TRUE(t.FindExpNo(2));
    t.DataSet->edit();
    t.SetValue("cExp2", "zz");
    t.DataSet->post();
    EXPECT_EQ(numbers(t), literalOrder(" desc"));
}

TEST_F(ExpTableTest, DuplicateCheckCountsEveryRowAndIsOffByDefault) {
    const int g = addGlossary("G", {"En"});
    TExpTable t(g);
    t.SelectAll();
    ASSERT_FALSE(Configuration.CheckForDuplicateExpressions);
    postRow(t, {"same"});
    postRow(t, {"same"});
    // With the check off, which is the default, identical rows are both stored.
    EXPECT_EQ(scalar(conn(), QString("select count(*) from EXP%1 where cExp1 = 'same'").arg(g)), 2);
    // A row numbered 0 (written by other means) is a row like any other.
    conn().exec(QString("insert into EXP%1 (iExpNum, cExp1, cSort1) values (0, 'zero', 'ZERO')").arg(g));
    Configuration.CheckForDuplicateExpressions = true;
    t.RaiseOnDuplicate = true;
    // The check finds a row numbered 0 like any other, and matches " same" after trimming; the
    // count of 3 shows neither post went in.
    EXPECT_THROW(postRow(t, {"zero"}), EDuplicatesNotAllowed);
    EXPECT_THROW(postRow(t, {" same"}), EDuplicatesNotAllowed);
    EXPECT_EQ(scalar(conn(), QString("select count(*) from EXP%1").arg(g)), 3);
}

TEST_F(ExpTableTest, ALanguageAddedElsewhereWaitsForTheNextSelect) {
    const int g = addGlossary("G", {"En"});
    Configuration.CheckForDuplicateExpressions = true;
    TExpTable t(g);
    t.SelectAll();
    {
        TGlosTable other;  // another window gives the glossary a second language
        other.SelectOneGlos(g);
        other.DataSet->edit();
        other.SetValue("cLang2", "Fr");
        other.DataSet->post();
    }
    // Although the glossary row is read afresh here, the post below still uses the single-language
    // fields of the open select.
    t.SaveLangOrder({1});  // reads the glossary row afresh
    postRow(t, {"posts with the fields it has"});
    t.SelectAll();
    // Only the next select picks up slot 2, and from then on its text is stored.
    EXPECT_EQ(t.ActiveSlots(), (QList<int>{1, 2}));
    postRow(t, {"now with both", "les deux"});
    EXPECT_EQ(scalar(conn(), QString("select count(*) from EXP%1 where cExp2 = 'les deux'").arg(g)), 1);
}

// A language removed leaves the stored order, and an order saved from columns read
// before the removal does not bring it back: the rows never sort by a blank key.
TEST_F(ExpTableTest, TheStoredLanguageOrderNamesOnlyTheLanguagesInUse) {
    const int g = addGlossary("G", {"One", "Two", "Three"});
    TExpTable t(g);
    t.SelectAll();
    postRow(t, {"b", "z", "2"});
    postRow(t, {"a", "y", "1"});
    const auto order = [&] {
        return column0(conn(), QString("select cLangOrder from GLOS where iGlosNum = %1").arg(g));
    };
    t.SaveLangOrder({2, 3, 1});
    ASSERT_EQ(order(), QStringList{"2/3/1"});
    {
        ScriptedPrompter p;
        p.answer(prompts::Yes);  // the removal's question
        TGlosTable other;        // the glossary index removes the first language of the order
        other.SelectOneGlos(g);
        other.DataSet->edit();
        other.SetValue("cLang2", "");
        other.DataSet->post();
    }
    // Removing language 2 in the glossary index also takes it out of the stored order.
    EXPECT_EQ(order(), QStringList{"3/1"});
    t.SaveLangOrder({2, 1, 3});  // the columns as this table still has them
    // The stale columns name slot 2 again, but only slots still in use are saved.
    EXPECT_EQ(order(), QStringList{"1/3"});
    TExpTable fresh(g);
    fresh.SelectAll();
    // Slot 1 now leads the order: row 2's "a" sorts before row 1's "b".
    EXPECT_EQ(numbers(fresh), (QStringList{"2", "1"}));  // by slot 1: a before b
}

// Two windows on one row: what one stored meanwhile is part of the row the other's post
// checks and keys. Together the two changes would make a duplicate: the later post is refused.
TEST_F(ExpTableTest, APostChecksTheRowAsItWillBeStoredWithAnotherWindowsChange) {
    const int g = addGlossary("G", {"En", "Fr"});
    Configuration.CheckForDuplicateExpressions = true;
    TExpTable later(g), first(g);
    later.SelectAll();
    postRow(later, {"apple", "pomme"});
    postRow(later, {"pear", "poire"});
    first.SelectAll();
    ASSERT_TRUE(later.FindExpNo(1));
    later.DataSet->edit();
    later.SetValue("cExp1", "pear");
    ASSERT_TRUE(first.FindExpNo(1));
    first.DataSet->edit();
    first.SetValue("cExp2", "poire");
    // first stores "poire" in row 1 while later still has its "pear" edit open.
    first.DataSet->post();
    ScriptedPrompter p;
    p.answer(prompts::Ok);
    // later's row as it would be stored is pear/poire, the same as row 2, so the post is refused
    // and row 1 keeps first's change.
    EXPECT_THROW(later.DataSet->post(), prompts::SilentAbort);
    EXPECT_EQ(p.messages(), QStringList{"Duplicate Expressions Not Allowed"});
    EXPECT_EQ(column0(conn(), QString("select cExp1 || '/' || cExp2 from EXP%1 order by iExpNum").arg(g)),
              (QStringList{"apple/poire", "pear/poire"}));
}

// The language order saved by an expressions window and a language renamed in the glossary
// index, in either order, with the index's row read before the other change: both stay.
TEST_F(ExpTableTest, ALanguageOrderAndALanguageNameChangedInTwoWindowsBothStay) {
    // Runs once with the order saved before the index starts its edit and once with it saved
    // during the edit. Either way, the index's row was read before the order changed.
    for (const bool orderFirst : {true, false}) {
        const int g = addGlossary(orderFirst ? "A" : "B", {"En", "Fr"});
        TExpTable t(g);
        t.SelectAll();
        TGlosTable index;
        index.SelectAll();
        ASSERT_TRUE(index.FindGlosNo(g));
        if (orderFirst) t.SaveLangOrder({2, 1});
        index.DataSet->edit();
        index.SetValue("cLang1", "English");
        if (!orderFirst) t.SaveLangOrder({2, 1});
        // Posting the renamed language must leave the order saved meanwhile in place.
        index.DataSet->post();
        EXPECT_EQ(column0(conn(), QString("select cLang1 || ':' || cLangOrder from GLOS where iGlosNum = %1").arg(g)),
                  QStringList{"English:2/1"})
            << orderFirst;
        // The index shows the row as stored.
        EXPECT_EQ(index.GetValue("cLangOrder").toString(), "2/1") << orderFirst;
    }
}

// An undo while a row is being changed posts that row first, then finds its own row by number.
TEST_F(ExpTableTest, UndoWhileARowIsBeingChangedActsOnTheRowOfItsEntry) {
    const int g = addGlossary("G", {"En"});
    const QString T = QString("EXP%1").arg(g);
    {
        // Rows b, d, f; "b" edited to "z" and not posted; undo the insert of "f".
        TExpTable t(g);
        t.SelectAll();
        for (const char* s : {"b", "d", "f"}) postRow(t, {s});
        t.DataSet->first();
        t.DataSet->edit();
        t.SetValue("cExp1", "z");
        // The pending "z" is posted first. The undo then removes row 3 ("f"), leaving d and z in
        // Browse, sorted d (2) before z (1).
        t.PerformUndo();
        EXPECT_EQ(column0(conn(), "select cExp1 from " + T + " order by cExp1"), (QStringList{"d", "z"}));
        EXPECT_EQ(t.DataSet->state(), DsState::Browse);
        EXPECT_EQ(numbers(t), (QStringList{"2", "1"}));
    }
    conn().exec("delete from " + T);
    {
        // An edit of "d" to "e" posted; a new row "a" being typed; undo the edit.
        TExpTable t(g);
        t.SelectAll();
        for (const char* s : {"b", "d", "f"}) postRow(t, {s});
        ASSERT_TRUE(t.FindExpNo(2));
        t.DataSet->edit();
        t.SetValue("cExp1", "e");
        t.DataSet->post();
        t.DataSet->append();
        t.SetValue("cExp1", "a");
        // The new row "a" is posted as number 4. The edit of row 2 is then reverted to "d" and
        // that row becomes current.
        t.PerformUndo();
        EXPECT_EQ(column0(conn(), "select iExpNum || cExp1 from " + T + " order by iExpNum"),
                  (QStringList{"1b", "2d", "3f", "4a"}));
        EXPECT_EQ(t.GetValue("cExp1"), "d");
    }
}

// An undo puts back only what its change stored, and only where the file still holds it:
// another window (a second table object) or another program (a second connection) that
// changed the row since keeps its change, and the user is told what was not undone.
TEST_F(ExpTableTest, UndoKeepsWhatAnotherWindowOrProgramChangedSince) {
    // Nothing: no change meanwhile; OtherCell: the Fr cell changed; SameCell: the very cell this
    // window changed.
    enum Meanwhile { Nothing, OtherCell, SameCell };
    struct Case {
        TUndoType kind;
        Meanwhile meanwhile;
        QStringList stored;  // En/Fr/keys of row 1 after the undo
        QString message;
    };
    const QString kept = ": Changed Since In Another Window Or Program, And Kept As It Is Now.";
    // An undone edit reverts only its own cell and only while that cell holds what it stored. An
    // insert is undone only if the whole row is untouched; otherwise the row stays and the user is
    // told.
    const Case cases[] = {
        {utEdit, Nothing, {"apple/pomme/APPLE/POMME"}, ""},
        {utEdit, OtherCell, {"apple/mora/APPLE/MORA"}, ""},
        {utEdit, SameCell, {"Apfel/pomme/APFEL/POMME"}, "Not Undone For En" + kept},
        {utInsert, Nothing, {}, ""},
        {utInsert, OtherCell, {"APPLE/mora/APPLE/MORA"}, "Not Undone" + kept},
        {utInsert, SameCell, {"Apfel/pomme/APFEL/POMME"}, "Not Undone" + kept},
    };
    // Each case gets a new glossary with a distinct name, so no case sees another's rows.
    int made = 0;
    for (const Case& c : cases) {
        for (const bool otherProgram : {false, true}) {
            const std::string name = std::string(c.kind == utEdit ? "edit" : "insert") + " meanwhile " +
                                     std::to_string(c.meanwhile) +
                                     (otherProgram ? " another program" : " another window");
            const int g = addGlossary(QString("G%1").arg(++made), {"En", "Fr"});
            const QString T = QString("EXP%1").arg(g);
            TExpTable mine(g);
            mine.SelectAll();
            if (c.kind == utEdit) {
                postRow(mine, {"apple", "pomme"});
                mine.DataSet->edit();
                mine.SetValue("cExp1", "APPLE");
                mine.DataSet->post();
            } else {
                postRow(mine, {"APPLE", "pomme"});
            }
            const QString field = c.meanwhile == SameCell ? "cExp1" : "cExp2";
            const QString text = c.meanwhile == SameCell ? "Apfel" : "mora";
            if (c.meanwhile != Nothing && otherProgram) {
                // The second connection writes the text and its upper-cased key and commits it, so
                // the change is in the file before the undo runs.
                auto second = db.second();
                second->exec(QString("update %1 set %2 = '%3', %4 = '%5' where iExpNum = 1")
                                 .arg(T, field, text, QString(field).replace("Exp", "Sort"), text.toUpper()));
                second->commit();
            } else if (c.meanwhile != Nothing) {
                TExpTable other(g);
                other.SelectAll();
                ASSERT_TRUE(other.FindExpNo(1)) << name;
                other.DataSet->edit();
                other.SetValue(field, text);
                other.DataSet->post();
            }
            // The entry is used up whether or not the change could be reverted, hence entries - 1
            // below.
            const size_t entries = mine.UndoList.size();
            ScriptedPrompter p;
            // Ok is queued only when a message is expected, so an unexpected prompt shows up in
            // messages().
            if (!c.message.isEmpty()) p.answer(prompts::Ok);
            mine.PerformUndo();
            EXPECT_EQ(p.messages(), c.message.isEmpty() ? QStringList{} : QStringList{c.message}) << name;
            EXPECT_EQ(column0(conn(), "select cExp1 || '/' || cExp2 || '/' || cSort1 || '/' || cSort2 from " + T),
                      c.stored)
                << name;
            EXPECT_EQ(mine.UndoList.size(), entries - 1) << name;
            if (!c.stored.isEmpty()) {
                // The window shows the row as stored.
                EXPECT_EQ(mine.GetValue("cExp1").toString() + "/" + mine.GetValue("cExp2").toString(),
                          c.stored[0].section('/', 0, 1))
                    << name;
            }
        }
    }
}

// A select that fails part-way leaves nothing behind for the next one.
// A glossary whose table is gone is said to be damaged, by its name, whatever reads it;
// any other failure is said as it is.
TEST_F(ExpTableTest, AGlossaryWithoutItsTableIsSaidToBeDamaged) {
    const int g = addGlossary("Fruit", {"En", "Fr"});
    conn().exec(QString("drop table EXP%1").arg(g));
    const int other = addGlossary("Other", {"En"});
    // The other glossary's stored order starts with an item that is not a slot number, so reading
    // it fails for a different reason.
    conn().exec(QString("update GLOS set cLangOrder = 'x/1' where iGlosNum = %1").arg(other));
    const QString damaged = "Glossary 'Fruit' Is Damaged: Its Expressions Are Missing From The Database.";
    // Each entry is a label, a read that must throw, and whether the message must be the
    // damaged-glossary one.
    const std::tuple<const char*, std::function<void()>, bool> readers[] = {
        {"all rows", [&] { TExpTable(g).SelectAll(); }, true},
        {"a search", [&] { TExpTable(g).SelectAndSearch(1, "cat", false); }, true},
        {"the count", [&] { CountExpressions(g); }, true},
        {"a bad stored order", [&] { TExpTable(other).SelectAndSearch(-1, "cat", true); }, false},
    };
    for (const auto& [what, read, isDamaged] : readers) {
        SCOPED_TRACE(what);
        try {
            read();
            // Reached only when the read did not throw.
            ADD_FAILURE() << "read";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.message() == damaged, isDamaged) << e.message().toStdString();
        }
    }
}

TEST_F(ExpTableTest, AFailedSelectLeavesTheObjectAsAFreshOne) {
    const int g = addGlossary("G", {"En", "Fr"});
    TExpTable t(g);
    t.SelectAll();
    postRow(t, {"cat", "chat"});
    conn().exec(QString("update GLOS set cLangOrder = 'x/1' where iGlosNum = %1").arg(g));
    // Re-reads the glossary row so that the table sees the bad stored order.
    t.GlosTable->SelectOneGlos(g);
    EXPECT_THROW(t.SelectAndSearch(-1, "cat", true), DatabaseError);
    // The failed select has to clear its parameters and its where text and leave the dataset
    // closed.
    EXPECT_TRUE(t.ParamList.empty());
    EXPECT_TRUE(t.WhereClause.isEmpty());
    EXPECT_FALSE(t.DataSet->active());
    t.SaveLangOrder({2, 1});
    EXPECT_TRUE(t.SelectAll());
    EXPECT_TRUE(t.SelectAndSearch(2, "chat", false));
    // After a successful search, parameter numbering starts again at 1.
    EXPECT_EQ(t.AddParameter(1, FieldType::Integer), ":Param1");
}

// Inside a bulk session each post is whole: a row whose after-post work fails is in neither
// the file nor the rows, and the session goes on and commits the others.
TEST_F(ExpTableTest, APostThatFailsInsideABulkSessionLeavesTheFileAndTheRowsAgreeing) {
    const int g = addGlossary("G", {"En"});
    const QString T = QString("EXP%1").arg(g);
    TExpTable t(g);
    t.SelectAll();
    // The existing after-post handler is kept and called first, so the failure comes after the
    // table's own after-post work.
    const Dataset::Handler hook = t.DataSet->afterPost;
    t.DataSet->afterPost = [&](Dataset& d) {
        hook(d);
        if (t.GetValue("cExp1") == "bad") throw DatabaseError("after-post failed");
    };
    {
        TBulkSession session(t);
        for (const char* s : {"a", "bad", "c"}) {
            try {
                postRow(t, {s});
            } catch (const DatabaseError&) {
                // After the failed post the row is still in Insert, and cancel removes it from the
                // rows.
                EXPECT_EQ(t.DataSet->state(), DsState::Insert);
                t.DataSet->cancel();
            }
        }
        session.commit();
    }
    QStringList rows;
    for (int i = 0; i < t.DataSet->recordCount(); ++i)
        rows << t.DataSet->cell(i, t.DataSet->fieldByName("cExp1").index()).toString();
    EXPECT_EQ(rows, (QStringList{"a", "c"}));
    // The dataset and the committed file hold the same rows, a and c, with "bad" in neither.
    EXPECT_EQ(column0(conn(), "select cExp1 from " + T + " order by cExp1"), rows);
}
