/*
 * Tests of TGlosTable, the glossary list, where each row owns an EXPn expressions table with one
 * index per language slot in use. The fixture builds the font styles, the default sort rules and
 * GLOS, and resets the global Configuration, restoring it afterwards. Helpers add glossaries, or
 * change a row through a second table object as another window would. The tests cover naming,
 * validation prompts, removing languages and its question, font codes and attributes, undoing
 * everything when a later step fails, schema migration, and ordering.
 */
#include <gtest/gtest.h>

#include <map>

#include "database/configrec.h"
#include "database/regprefs.h"
#include "database/texptable.h"
#include "database/tfontstylestable.h"
#include "database/tglostable.h"
#include "database/tsortconftable.h"
#include "dbfixture.h"
#include "support/prefsfixture.h"
#include "support/scriptedprompter.h"

using namespace sql;
using prompts::SilentAbort;
using testing_support::column0;
using testing_support::MemoryPreferences;
using testing_support::OpenDbFixture;
using testing_support::scalar;
using testing_support::ScriptedPrompter;

namespace {

// Twelve copies of the default 12-byte record, one per language slot, each 24 hex digits long, so
// slot n's digits start at 24 × (n − 1) + 1.
const QString kDefaultAttrHex = QString("00000000FFFFFFFF00000000").repeated(12);

struct GlosTableTest : ::testing::Test, OpenDbFixture {
    MemoryPreferences prefs;
    ScriptedPrompter prompter;
    // The global Configuration is saved here and restored by the destructor, because tests change
    // it.
    TConfigRec savedConfig = Configuration;

    GlosTableTest() {
        { TFontStylesTable styles; }
        TSortConfTable rules;
        rules.CreateTable();
        rules.PopulateTableWithDefaults();
        rules.BuildSortConfArray();
        TGlosTable glos;
        glos.CreateTable();
        // Every test starts from a default configuration, so font codes stay off unless a test
        // turns them on.
        Configuration = TConfigRec{};
    }
    ~GlosTableTest() override { Configuration = savedConfig; }

    // Inserts a glossary as the glossary index does; returns its number.
    static int addGlossary(TGlosTable& t, const QString& name, const std::map<int, QString>& langs = {}) {
        // Append needs an open dataset, and one that is already open is reused so several inserts
        // share it.
        if (!t.DataSet->active()) t.SelectAll();
        t.DataSet->append();
        t.SetValue("cGlosName", name);
        for (const auto& [slot, lang] : langs) t.SetValue("cLang" + QString::number(slot), lang);
        t.DataSet->post();
        // The number is read after the post, from the key the insert assigned.
        return int(t.DataSet->fieldByName("iGlosNum").asInteger());
    }
    static int addGlossary(const QString& name, const std::map<int, QString>& langs = {}) {
        TGlosTable t;
        return addGlossary(t, name, langs);
    }
    // Changes glossary g's row through a table object of its own, as another window would.
    static void changeInAnotherWindow(int g, const std::map<QString, QString>& values) {
        // A separate object posts its own change, which leaves any other object's copy of the row
        // stale.
        TGlosTable other;
        ASSERT_TRUE(other.SelectOneGlos(g));
        other.DataSet->edit();
        for (const auto& [field, value] : values) other.SetValue(field, value);
        other.DataSet->post();
    }
    QStringList indexesOf(int g) {
        return column0(conn(), QString("select name from sqlite_master where type = 'index' and tbl_name = 'EXP%1' "
                                       "order by name")
                                   .arg(g));
    }
    bool tableExists(const QString& name) {
        // The name is placed straight into the SQL text, and callers pass only generated EXPn
        // names.
        return scalar(conn(), "select count(*) from sqlite_master where type = 'table' and name = '" + name + "'") == 1;
    }
};

}  // namespace

TEST_F(GlosTableTest, NewGlossaryGetsBlanksDefaultFontsItsKeyAndAnExpressionsTableForItsSlots) {
    // Slots 1 and 3 get languages, and the other slots must come out as a single space.
    const int g = addGlossary("l'été", {{1, "English"}, {3, "French"}});
    EXPECT_EQ(scalar(conn(), "select max(iGlosNum) from GLOS"), g);
    const QString row = "select %1 from GLOS where iGlosNum = " + QString::number(g);
    // The stored sort key is upper case, with the accent dropped and the apostrophe turned into a
    // space, as the default sort rules give it.
    EXPECT_EQ(column0(conn(), row.arg("cGlosSort")), QStringList{"L ETE"});
    QStringList langs;
    for (int i = 1; i <= 12; ++i) langs << column0(conn(), row.arg("cLang" + QString::number(i)));
    EXPECT_EQ(langs, (QStringList{"English", " ", "French", " ", " ", " ", " ", " ", " ", " ", " ", " "}));
    // Every one of the twelve slots starts with the default attribute record.
    EXPECT_EQ(column0(conn(), row.arg("hex(cFontAttr)")), QStringList{kDefaultAttrHex});
    // Font codes, language order and the memo flag are left NULL on insert.
    EXPECT_EQ(column0(conn(), row.arg("coalesce(cFontCode1, 'NULL') || coalesce(cLangOrder, 'NULL') || "
                                      "coalesce(lMemoExp, 'NULL')")),
              QStringList{"NULLNULLNULL"});

    const QString exp = "EXP" + QString::number(g);
    EXPECT_EQ(scalar(conn(), "select count(*) from pragma_table_info('" + exp + "')"), 25);
    // One index for each slot holding a language, plus a _PRI index; slot 2, left blank, gets
    // none.
    EXPECT_EQ(indexesOf(g), (QStringList{exp + "_1", exp + "_3", exp + "_PRI"}));
}

TEST_F(GlosTableTest, InsertNumbersATakenNameSilentlyAndComparesExactly) {
    // 'Medical' and 'Medical - 1' already exist, so a third 'Medical' becomes 'Medical - 2'
    // without any prompt.
    addGlossary("Medical");
    addGlossary("Medical - 1");
    TGlosTable t;
    addGlossary(t, "Medical");
    EXPECT_EQ(t.GetValue("cGlosName").toString(), "Medical - 2");
    // A trailing space or a different case makes a different name, so these are stored as typed,
    // while their sort keys still fold case.
    addGlossary(t, "Medical ");
    addGlossary(t, "medical");
    EXPECT_EQ(column0(conn(), "select cGlosName || '|' || cGlosSort from GLOS order by iGlosNum"),
              (QStringList{"Medical|MEDICAL", "Medical - 1|MEDICAL - 1", "Medical - 2|MEDICAL - 2", "Medical |MEDICAL ",
                           "medical|MEDICAL"}));
    EXPECT_TRUE(prompter.seen().empty());
}

TEST_F(GlosTableTest, RefusedPostsShowTheirMessageKeepTheInputAndWriteNothing) {
    struct Case {
        QVariant name;
        std::map<int, QString> langs;
        QString message;
    };
    // Each case must be refused with its message before anything is written: a missing name, a
    // name of only whitespace, and language slots that repeat once the surrounding spaces or tabs
    // are trimmed.
    const Case cases[] = {
        {QVariant(), {}, "Glossary Name Cannot Be Blank!"},
        {" \t ", {{1, "English"}}, "Glossary Name Cannot Be Blank!"},
        {"Legal", {{1, "English"}, {4, " English "}}, "Cannot Have Duplicate Languages."},
        {"Legal", {{2, "French"}, {12, "French\t"}}, "Cannot Have Duplicate Languages."},
    };
    TGlosTable t;
    t.SelectAll();
    for (const Case& c : cases) {
        prompter.clearSeen();
        prompter.answer(prompts::Ok);
        t.DataSet->append();
        t.SetValue("cGlosName", c.name);
        for (const auto& [slot, lang] : c.langs) t.SetValue("cLang" + QString::number(slot), lang);
        EXPECT_THROW(t.DataSet->post(), SilentAbort) << c.message.toStdString();
        EXPECT_EQ(prompter.messages(), QStringList{c.message});
        // The refused insert stays open with the typed name, so the user can correct it.
        EXPECT_EQ(t.DataSet->state(), DsState::Insert);
        EXPECT_EQ(t.DataSet->fieldByName("cGlosName").value(), c.name);
        t.DataSet->cancel();
    }
    EXPECT_EQ(scalar(conn(), "select count(*) from GLOS"), 0);
    // No EXP table was created for any refused insert.
    EXPECT_EQ(scalar(conn(), "select count(*) from sqlite_master where name like 'EXP%'"), 0);

    // Letter case counts, and blank slots never clash.
    addGlossary(t, "Legal", {{1, "English"}, {2, "english"}, {3, " "}, {4, ""}});
    EXPECT_EQ(scalar(conn(), "select count(*) from GLOS"), 1);
}

TEST_F(GlosTableTest, RenameIsRefusedOnlyForTheExactNameOfAnotherGlossary) {
    addGlossary("Medical");
    const int legal = addGlossary("Legal");
    TGlosTable t;
    ASSERT_TRUE(t.SelectOneGlos(legal));

    // Renaming to another glossary's exact name is refused, and the Ok answer dismisses the error.
    prompter.answer(prompts::Ok);
    t.DataSet->edit();
    t.SetValue("cGlosName", "Medical");
    EXPECT_THROW(t.DataSet->post(), SilentAbort);
    EXPECT_EQ(prompter.messages(), QStringList{"You Cannot Have Glossaries With The Same Name."});
    EXPECT_EQ(t.DataSet->state(), DsState::Edit);
    t.DataSet->cancel();

    // Its own name, a name differing from another only in case, and one differing only by an
    // accent are all accepted.
    for (const QString name : {"Legal", "medical", "Médical"}) {
        t.DataSet->edit();
        t.SetValue("cGlosName", name);
        t.DataSet->post();
        EXPECT_EQ(column0(conn(), "select cGlosName from GLOS where iGlosNum = " + QString::number(legal)),
                  QStringList{name});
    }
    // The last name, 'Médical', gets the sort key MEDICAL, the same as the other glossary's, which
    // shows that only the name is compared.
    EXPECT_EQ(column0(conn(), "select cGlosSort from GLOS where iGlosNum = " + QString::number(legal)),
              QStringList{"MEDICAL"});
}

TEST_F(GlosTableTest, RemovingLanguagesAsksOnceAndYesBlanksTheirTextsDropsTheirIndexesAndResetsTheirFonts) {
    // Slots 1, 2, 3 and 5 hold languages and the EXP row has texts in each, so clearing slots 2
    // and 5 removes two languages.
    const int g = addGlossary("Glos", {{1, "English"}, {2, "French"}, {3, "German"}, {5, "Italian"}});
    const QString exp = "EXP" + QString::number(g);
    conn().exec("insert into " + exp +
                " (cExp1, cSort1, cExp2, cSort2, cExp3, cSort3, cExp5, cSort5) values "
                "('hello', 'HELLO', 'bonjour', 'BONJOUR', 'hallo', 'HALLO', 'ciao', 'CIAO')");
    TGlosTable t;
    ASSERT_TRUE(t.SelectOneGlos(g));
    // Every slot is made bold first, so the slots whose attributes get reset can be told apart
    // afterwards.
    TLangFontAttrArray attrs = t.FontAttrFieldToArray();
    for (auto& a : attrs) a.Bold = true;
    t.FontAttrArrayToField(attrs);
    const QString textsSql =
        "select cExp1 || cSort1 || cExp2 || cSort2 || cExp3 || cExp5 || cSort5 || "
        "coalesce(cExp7, 'NULL') from " +
        exp;
    const QStringList textsBefore = column0(conn(), textsSql);
    const QStringList indexesBefore = indexesOf(g);
    // The question lists the removed languages' old names separated by \r, and it is asked once
    // for both.
    const QString question =
        "Are You Sure You Want To Remove These Languages?\r\rFrench\rItalian\r\r"
        "Doing So Will Remove Associated Expressions Which Cannot Be Undone.";

    auto editSlots = [&] {
        t.DataSet->edit();
        t.SetValue("cLang1", "British");  // a renaming keeps its texts
        t.SetValue("cLang2", "  ");
        t.SetValue("cLang5", QVariant());
        t.SetValue("cLang7", "Dutch");  // an addition
    };

    // Answering No aborts the post, writes nothing and keeps the edit open.
    editSlots();
    prompter.answer(prompts::No);
    EXPECT_THROW(t.DataSet->post(), SilentAbort);
    EXPECT_EQ(prompter.messages(), QStringList{question});
    EXPECT_EQ(t.DataSet->state(), DsState::Edit);
    EXPECT_EQ(column0(conn(), textsSql), textsBefore);
    EXPECT_EQ(indexesOf(g), indexesBefore);
    EXPECT_EQ(column0(conn(), "select cLang1 || cLang2 || cLang5 from GLOS"), QStringList{"EnglishFrenchItalian"});
    t.DataSet->cancel();

    prompter.clearSeen();
    editSlots();
    prompter.answer(prompts::Yes);
    t.DataSet->post();
    EXPECT_EQ(prompter.messages(), QStringList{question});
    // Slots 2 and 5 now hold a single space in both text columns, slot 3 keeps its text, and the
    // new slot 7 also gets a space instead of NULL.
    EXPECT_EQ(column0(conn(), textsSql), QStringList{"helloHELLO  hallo   "});
    // The indexes follow the slots now in use: those for 2 and 5 are dropped and one for 7 is
    // added.
    EXPECT_EQ(indexesOf(g), (QStringList{exp + "_1", exp + "_3", exp + "_7", exp + "_PRI"}));
    EXPECT_EQ(column0(conn(),
                      "select cLang1 || '|' || cLang2 || '|' || coalesce(cLang5, 'NULL') || '|' || cLang7 "
                      "from GLOS"),
              QStringList{"British|  |NULL|Dutch"});
    attrs = t.FontAttrFieldToArray();
    // Only the removed slots 2 and 5, at indexes 1 and 4, lost the bold set earlier.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(attrs[size_t(i)].Bold, i != 1 && i != 4) << "slot " << i + 1;
    TGlosTable reread;
    reread.SelectOneGlos(g);
    EXPECT_EQ(reread.FontAttrFieldToArray(), attrs);
    // British, German and Dutch remain.
    EXPECT_EQ(reread.GetNumberOfLanguages(), 3);
}

TEST_F(GlosTableTest, AFailureAfterTheLanguagesChangedLeavesRowAndExpressionsAsTheyWere) {
    const int g = addGlossary("Glos", {{1, "English"}, {2, "French"}});
    const QString exp = "EXP" + QString::number(g);
    conn().exec("insert into " + exp + " (cExp1, cSort1, cExp2, cSort2) values ('hello', 'HELLO', 'salut', 'SALUT')");
    TGlosTable t;
    ASSERT_TRUE(t.SelectOneGlos(g));
    // A window's handler that runs the hook first and then fails.
    const Dataset::Handler hook = t.DataSet->afterPost;
    bool fail = true;
    t.DataSet->afterPost = [&](Dataset& d) {
        hook(d);
        // Fails after the language-change work has run, so everything that work did must be undone
        // together with the row.
        if (fail) throw DatabaseError("injected");
    };
    t.DataSet->edit();
    t.SetValue("cLang2", " ");
    t.SetValue("cLang3", "German");
    prompter.answer(prompts::Yes);
    EXPECT_THROW(t.DataSet->post(), DatabaseError);

    // Slot 2 keeps its texts, and slot 3 gets no text.
    EXPECT_EQ(column0(conn(), "select cExp2 || cSort2 || coalesce(cExp3, 'NULL') from " + exp),
              QStringList{"salutSALUTNULL"});
    // No index was dropped or added.
    EXPECT_EQ(indexesOf(g), (QStringList{exp + "_1", exp + "_2", exp + "_PRI"}));
    EXPECT_EQ(column0(conn(), "select cLang2 || cLang3 from GLOS"), QStringList{"French "});
    // The row keeps what was typed, to be posted again or cancelled.
    EXPECT_EQ(t.DataSet->state(), DsState::Edit);
    EXPECT_EQ(t.GetValue("cLang3"), "German");

    // The same change goes through once nothing fails.
    fail = false;
    t.DataSet->edit();
    t.SetValue("cLang2", " ");
    prompter.answer(prompts::Yes);
    t.DataSet->post();
    // With nothing failing, slot 2's text is blanked.
    EXPECT_EQ(column0(conn(), "select cExp2 from " + exp), QStringList{" "});
}

TEST_F(GlosTableTest, AnInsertWhoseExpressionsTableCannotBeCreatedLeavesNoGlossary) {
    // An existing EXP1 with another layout makes creating the first glossary's expressions table
    // fail, since that glossary is expected to get number 1.
    conn().exec("create table EXP1 (cOther WideChar)");
    TGlosTable t;
    t.SelectAll();
    t.DataSet->append();
    t.SetValue("cGlosName", "Medical");
    t.SetValue("cLang1", "English");
    EXPECT_THROW(t.DataSet->post(), DatabaseError);
    // The GLOS row is rolled back with the failure, while the dataset keeps the insert open.
    EXPECT_EQ(scalar(conn(), "select count(*) from GLOS"), 0);
    EXPECT_EQ(t.DataSet->state(), DsState::Insert);
    t.DataSet->cancel();
    EXPECT_EQ(t.DataSet->recordCount(), 0);
    // The table that was already there is left unchanged.
    EXPECT_EQ(column0(conn(), "select name from pragma_table_info('EXP1')"), QStringList{"cOther"});
    EXPECT_TRUE(indexesOf(1).isEmpty());
}

TEST_F(GlosTableTest, DeleteAsksThenDropsTheExpressionsTableTogetherWithTheRow) {
    const int medical = addGlossary("Medical", {{1, "English"}});
    const int legal = addGlossary("Legal", {{1, "English"}});
    TGlosTable t;
    ASSERT_TRUE(t.SelectOneGlos(medical));

    // Answering No keeps both the row and its expressions table.
    prompter.answer(prompts::No);
    EXPECT_THROW(t.DataSet->remove(), SilentAbort);
    EXPECT_EQ(prompter.messages(),
              QStringList{"Delete Glossary 'Medical' And Associated Expressions?  Note That This Cannot Be Undone."});
    EXPECT_TRUE(tableExists("EXP" + QString::number(medical)));

    // A delete that fails after the drop brings the table back with the row.
    const Dataset::Handler hook = t.DataSet->afterDelete;
    t.DataSet->afterDelete = [&](Dataset& d) {
        hook(d);
        throw DatabaseError("injected");
    };
    prompter.answer(prompts::Yes);
    EXPECT_THROW(t.DataSet->remove(), DatabaseError);
    EXPECT_TRUE(tableExists("EXP" + QString::number(medical)));
    // Both rows stay in the database, and the dataset still shows the one row it selected.
    EXPECT_EQ(scalar(conn(), "select count(*) from GLOS"), 2);
    EXPECT_EQ(t.DataSet->recordCount(), 1);
    t.DataSet->afterDelete = hook;

    prompter.answer(prompts::Yes);
    t.DataSet->remove();
    EXPECT_FALSE(tableExists("EXP" + QString::number(medical)));
    EXPECT_EQ(column0(conn(), "select cGlosName from GLOS"), QStringList{"Legal"});

    // Without the question; a table already gone does not stop the delete.
    conn().exec("drop table EXP" + QString::number(legal));
    TGlosTable quiet;
    // With ConfirmDelete off, the delete runs without asking.
    quiet.ConfirmDelete = false;
    ASSERT_TRUE(quiet.SelectOneGlos(legal));
    prompter.clearSeen();
    quiet.DataSet->remove();
    EXPECT_TRUE(prompter.seen().empty());
    EXPECT_EQ(scalar(conn(), "select count(*) from GLOS"), 0);
}

// Values of any length that a damaged or foreign file holds reach a message cut short:
// a stored column order, a glossary's name, a removed language's name.
TEST_F(GlosTableTest, MessagesShowLongStoredValuesCutShort) {
    // 100000 characters are shown as 97 followed by three dots, 100 in all.
    const QString longText(100000, QLatin1Char('x'));
    const QString shown = QString(97, QLatin1Char('x')) + "...";
    const int g = addGlossary("Medical", {{1, "English"}, {2, "French"}});
    conn().exec(QString("update GLOS set cLangOrder = '%1', cGlosName = '%1', cLang2 = '%1' where iGlosNum = %2")
                    .arg(longText)
                    .arg(g));
    {
        TExpTable exp(g);
        try {
            // The stored column order is used to name a sort column, so the query fails, and the
            // error text is checked for the shortened value.
            exp.SelectAll();
            ADD_FAILURE() << "a column order of no slot selects nothing";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.message(), "no such column: cSort" + shown);
        }
    }
    TGlosTable t;
    ASSERT_TRUE(t.SelectOneGlos(g));
    t.DataSet->edit();
    // Clearing slot 2 removes the long language name, which the question shows shortened;
    // answering No refuses the post.
    t.SetValue("cLang2", " ");
    prompter.answer(prompts::No);
    EXPECT_THROW(t.DataSet->post(), SilentAbort);
    t.DataSet->cancel();
    prompter.answer(prompts::No);
    // The delete question shows the long glossary name shortened as well.
    EXPECT_THROW(t.DataSet->remove(), SilentAbort);
    EXPECT_EQ(prompter.messages(),
              (QStringList{"Are You Sure You Want To Remove These Languages?\r\r" + shown +
                               "\r\rDoing So Will Remove Associated Expressions Which Cannot Be Undone.",
                           "Delete Glossary '" + shown + "' And Associated Expressions?  Note That This Cannot Be "
                                                         "Undone."}));
}

TEST_F(GlosTableTest, FontCodesAreFieldsOnlyWhileChosenByLanguageAndAreCheckedOnEdit) {
    const int g = addGlossary("Glos", {{1, "English"}});
    {
        TGlosTable off;
        off.SelectOneGlos(g);
        EXPECT_EQ(off.DataSet->findField("cFontCode1"), nullptr);
        // Without the option, the dataset has the 18 columns of the older layout: number, name,
        // sort key, twelve language slots, order, memo flag and attributes.
        EXPECT_EQ(off.DataSet->fieldCount(), 18);
    }

    Configuration.ChooseFontStylesByLanguage = true;
    TGlosTable t;
    ASSERT_TRUE(t.SelectOneGlos(g));
    // With the option on, the twelve cFontCode fields are added, with cFontCode1 at position 4.
    ASSERT_EQ(t.DataSet->fieldCount(), 30);
    EXPECT_EQ(t.DataSet->field(4).name, "cFontCode1");
    EXPECT_EQ(t.DataSet->field(4).displayLabel(), "Font Code 1");
    EXPECT_TRUE(t.DataSet->field(4).visible);

    t.DataSet->edit();
    // Codes are trimmed and upper-cased before they are checked: ' b' becomes 'B ' and 'z '
    // becomes 'Z ', while ' abc' becomes ABC, which matches no style code.
    t.SetValue("cFontCode1", " b");
    t.SetValue("cFontCode2", "z ");
    t.SetValue("cFontCode3", " abc");
    prompter.answer(prompts::Ok);
    EXPECT_THROW(t.DataSet->post(), SilentAbort);
    EXPECT_EQ(prompter.messages(), QStringList{"Invalid Font Style Code ABC"});
    // The refusal keeps the normalised values in the row but writes none of them.
    EXPECT_EQ(t.GetValue("cFontCode1"), "B ");
    EXPECT_EQ(column0(conn(), "select coalesce(cFontCode1, 'NULL') from GLOS"), QStringList{"NULL"});

    // A NULL code is accepted, and it and the untouched slots are stored as the default style's
    // two spaces.
    t.SetValue("cFontCode3", QVariant());
    t.DataSet->post();
    QStringList codes;
    for (int i = 1; i <= 12; ++i)
        codes << column0(conn(), "select '[' || cFontCode" + QString::number(i) + " || ']' from GLOS");
    EXPECT_EQ(codes.join(""), "[B ][Z ]" + QString("[  ]").repeated(10));

    // A new glossary keeps its codes as typed.
    t.SelectAll();
    t.DataSet->append();
    t.SetValue("cGlosName", "New");
    // On insert, codes are neither checked nor normalised, and untouched slots stay NULL.
    t.SetValue("cFontCode1", "qq");
    t.DataSet->post();
    EXPECT_EQ(column0(conn(),
                      "select coalesce(cFontCode1, 'NULL') || coalesce(cFontCode2, 'NULL') from GLOS "
                      "where cGlosName = 'New'"),
              QStringList{"qqNULL"});
}

TEST_F(GlosTableTest, FontAttributesOfAStaleRowAreWrittenWithoutUndoingAnotherChange) {
    const int g = addGlossary("Old Name", {{1, "English"}});
    TGlosTable stale;
    ASSERT_TRUE(stale.SelectOneGlos(g));
    changeInAnotherWindow(g, {{"cGlosName", "New Name"}, {"cLang2", "French"}});
    // This object still holds the old name and only one language.
    TLangFontAttrArray attrs = stale.FontAttrFieldToArray();
    attrs[2].Size = 14;
    attrs[2].Bold = true;
    stale.FontAttrArrayToField(attrs);
    EXPECT_EQ(stale.DataSet->state(), DsState::Browse);
    // The other window's name, sort key and slot 2 survive, and only slot 3's record, hex digits
    // 49 to 72, changes. The state stays Browse because the call edits and posts on its own.
    EXPECT_EQ(column0(conn(), "select cGlosName || cGlosSort || cLang2 || substr(hex(cFontAttr), 49, 24) from GLOS"),
              QStringList{"New NameNEW NAMEFrench000000000E00000000010000"});
}

// A window whose row was read before another removed a language stores an order that
// names the languages in use only, whatever order it posts: the rows never sort by a blank key.
TEST_F(GlosTableTest, AnOrderPostedFromAStaleRowNamesOnlyTheLanguagesInUse) {
    const int g = addGlossary("Glos", {{1, "English"}, {2, "French"}, {3, "German"}});
    TGlosTable stale;
    ASSERT_TRUE(stale.SelectOneGlos(g));
    prompter.answer(prompts::Yes);  // the removal's question
    // Slot 2 is cleared elsewhere after this object read the row.
    changeInAnotherWindow(g, {{"cLang2", ""}});
    stale.DataSet->edit();
    stale.SetValue("cLangOrder", "2/3/1");
    stale.DataSet->post();
    // The stale order 2/3/1 is stored without slot 2.
    EXPECT_EQ(column0(conn(), "select cLangOrder from GLOS"), QStringList{"3/1"});
}

TEST_F(GlosTableTest, RefusedFontAttributesLeaveNoEditBehindUnlessTheCallerStartedIt) {
    const int g = addGlossary("Twins", {{1, "English"}});
    // Two slots with the same language make every post of this row be refused.
    conn().exec("update GLOS set cLang2 = 'English'");  // a row the before-post hook refuses
    TGlosTable t;
    ASSERT_TRUE(t.SelectOneGlos(g));
    TLangFontAttrArray attrs = t.FontAttrFieldToArray();
    attrs[0].Bold = true;

    prompter.answer(prompts::Ok);
    // Outside an edit the call starts its own and cancels it on refusal, so the field goes back to
    // its stored value.
    EXPECT_THROW(t.FontAttrArrayToField(attrs), SilentAbort);
    EXPECT_EQ(t.DataSet->state(), DsState::Browse);
    EXPECT_FALSE(t.FontAttrFieldToArray()[0].Bold);

    // Inside the caller's own edit the value stays for the caller to post or cancel.
    t.DataSet->edit();
    t.FontAttrArrayToField(attrs);
    EXPECT_EQ(t.DataSet->state(), DsState::Edit);
    EXPECT_TRUE(t.FontAttrFieldToArray()[0].Bold);
    t.DataSet->cancel();
    // Only the first call prompted, because inside the caller's edit no post was made.
    EXPECT_EQ(prompter.messages(), QStringList{"Cannot Have Duplicate Languages."});
    // Nothing reached the stored blob.
    EXPECT_EQ(scalar(conn(), "select count(*) from GLOS where hex(cFontAttr) = '" + kDefaultAttrHex + "'"), 1);
}

TEST_F(GlosTableTest, MigrationAddsFontCodesToAnOldTableOnceAndLeavesOthersAlone) {
    conn().exec("drop table GLOS");
    // The older layout has no cFontCode columns.
    QString old = "create table GLOS (iGlosNum Integer Primary Key, cGlosName WideChar, cGlosSort WideChar";
    for (int i = 1; i <= 12; ++i) old += QString(", cLang%1 WideChar").arg(i);
    old += ",  cLangOrder WideChar,  lMemoExp Bit,  cFontAttr Blob)";
    conn().exec(old);
    conn().exec("insert into GLOS (cGlosName) values ('A'), ('B')");
    { TGlosTable t; }
    EXPECT_EQ(column0(conn(), "select cFontCode1 || cFontCode12 || '|' from GLOS"), (QStringList{"    |", "    |"}));
    conn().exec("update GLOS set cFontCode1 = 'C '");
    const QString schema = column0(conn(), "select sql from sqlite_master where name = 'GLOS'").join("");
    { TGlosTable again; }
    // A second construction finds the columns already there, so it neither alters the schema nor
    // resets the code written in between.
    EXPECT_EQ(column0(conn(), "select sql from sqlite_master where name = 'GLOS'").join(""), schema);
    EXPECT_EQ(column0(conn(), "select cFontCode1 from GLOS"), (QStringList{"C ", "C "}));
}

TEST_F(GlosTableTest, SelectAllFollowsThePreferredDirectionAndFindGlosNoScans) {
    const int b = addGlossary("beta");
    const int a = addGlossary("Alpha");
    const int c = addGlossary("Gamma");
    auto order = [](TGlosTable& t) {
        QStringList names;
        for (t.DataSet->first(); !t.DataSet->eof(); t.DataSet->next()) names << t.GetValue("cGlosName").toString();
        return names;
    };
    TGlosTable t;
    t.SelectAll();
    // The order is ascending by sort key, so case does not separate 'beta' from the others.
    EXPECT_EQ(order(t), (QStringList{"Alpha", "beta", "Gamma"}));
    // The stored preference is read again on each SelectAll.
    REG_WriteGlossarySortAscending(false);
    t.SelectAll();
    EXPECT_EQ(order(t), (QStringList{"Gamma", "beta", "Alpha"}));

    EXPECT_TRUE(t.FindGlosNo(a));
    EXPECT_EQ(t.GetValue("cGlosName"), "Alpha");
    EXPECT_TRUE(t.FindGlosNo(b));
    EXPECT_EQ(t.GetValue("cGlosName"), "beta");
    // A number that isn't present returns false and leaves the cursor past the end.
    EXPECT_FALSE(t.FindGlosNo(c + 100));
    EXPECT_TRUE(t.DataSet->eof());
}
