/*
 * Tests of TFontStylesTable on an open database fixture. The first construction creates FONTSTYLES
 * and fills it with a default style and one style per letter, and later constructions leave the
 * rows as they are. The tests also cover lookups, attribute blobs and the edit rules the user
 * meets. Results are read through a second connection to show they were committed, and each
 * refusal is answered by a scripted prompter whose recorded messages are compared.
 */
#include <gtest/gtest.h>

#include "database/tfontstylestable.h"
#include "dbfixture.h"
#include "support/scriptedprompter.h"

using testing_support::column0;
using testing_support::OpenDbFixture;
using testing_support::scalar;
using testing_support::ScriptedPrompter;

namespace {

struct FontStylesTest : ::testing::Test, OpenDbFixture {
    // Wraps each code in brackets so its trailing spaces show, and appends the attribute blob as
    // hex, giving one comparable string per row in code order.
    QStringList rows(sql::Connection& c) {
        return column0(c,
                       "select '[' || cCode || ']' || cDesc || ' ' || hex(cFontAttr) from FONTSTYLES order by cCode");
    }
};

TEST_F(FontStylesTest, FirstConstructionMakesTheTwentySevenStyles) {
    TFontStylesTable t;
    ASSERT_TRUE(t.SelectAll());
    // One default style plus one for each of the 26 letters.
    ASSERT_EQ(t.DataSet->recordCount(), 27);
    QStringList codes, descs;
    for (t.DataSet->first(); !t.DataSet->eof(); t.DataSet->next()) {
        codes << t.GetValue("cCode").toString();
        descs << t.GetValue("cDesc").toString();
        EXPECT_EQ(t.FontAttrFieldToRec(), DefaultLangFontAttr());
    }
    // The default style's code is two spaces, and each letter's code is the letter followed by a
    // space, so index i holds the letter 'A' + i - 1.
    EXPECT_EQ(codes.at(0), "  ");
    EXPECT_EQ(descs.at(0), "Default Font Style");
    for (int i = 1; i <= 26; ++i) {
        const QString L(QChar('A' + i - 1));
        EXPECT_EQ(codes.at(i), L + " ");
        EXPECT_EQ(descs.at(i), "Font Style " + L);
    }
    // Every row holds its twelve bytes, and all of it is committed.
    auto other = db.second();
    EXPECT_EQ(scalar(*other, "select count(*) from FONTSTYLES where hex(cFontAttr) = '00000000FFFFFFFF00000000'"), 27);
    // The schema is compared as text, including the unique index on cCode.
    EXPECT_EQ(column0(*other, "select sql from sqlite_master where tbl_name = 'FONTSTYLES' order by name"),
              QStringList({"CREATE TABLE FONTSTYLES (cCode WideChar, cDesc WideChar, cFontAttr Blob)",
                           "CREATE UNIQUE INDEX FONTSTYLES_1 on FONTSTYLES (cCode)"}));
    const sql::Field& code = t.DataSet->fieldByName("cCode");
    // The code is the key and can't be changed through the dataset, and the attribute blob is
    // hidden from grids.
    EXPECT_TRUE(code.readOnly && code.key);
    EXPECT_EQ(code.displayLabel(), "Font Styles Code");
    EXPECT_FALSE(t.DataSet->fieldByName("cFontAttr").visible);
}

TEST_F(FontStylesTest, SecondConstructionChangesNothing) {
    { TFontStylesTable t; }
    // A user's change made between constructions must survive, so the second construction neither
    // refills nor rewrites existing rows.
    conn().exec("update FONTSTYLES set cDesc = 'Mine' where cCode = 'C '");
    const QStringList before = rows(conn());
    { TFontStylesTable t; }
    EXPECT_EQ(rows(conn()), before);
}

TEST_F(FontStylesTest, FillingTheStylesIsOneChange) {
    TFontStylesTable t;  // makes the table; start again from an empty one
    conn().exec("delete from FONTSTYLES");
    // The trigger fires only on an update of the M row, so populating fails part way, after
    // earlier rows have been written. The count below shows that all of it is undone.
    conn().exec(
        "create trigger STOP before update on FONTSTYLES when new.cCode = 'M ' "
        "begin select raise(abort, 'stopped at M'); end");
    // Commits the delete and the trigger so the second connection sees an empty table before the
    // call.
    conn().commit();
    EXPECT_THROW(t.PopulateTableWithDefaults(), sql::DatabaseError);
    EXPECT_EQ(scalar(*db.second(), "select count(*) from FONTSTYLES"), 0);  // not 27 rows half given attributes
}

TEST_F(FontStylesTest, DescriptionAndAttributesOfALetterStylePersist) {
    TFontStylesTable t;
    ASSERT_TRUE(t.SelectOneFontStyle("B "));
    t.DataSet->edit();
    t.SetValue("cDesc", "Headwords");
    t.DataSet->post();
    TLangFontAttrRec r;
    r.Italic = r.StrikeOut = true;
    r.Size = 14;
    r.Color = 0x0000FF;
    t.FontAttrToField(r);  // edits and posts on its own
    EXPECT_EQ(t.DataSet->state(), sql::DsState::Browse);

    auto other = db.second();
    // The second connection sees the new description together with the blob built from the record
    // above.
    EXPECT_EQ(column0(*other, "select cDesc || ' ' || hex(cFontAttr) from FONTSTYLES where cCode = 'B '"),
              QStringList({"Headwords FF0000000E00000001000001"}));
    // A fresh table object reads the stored blob back into a record equal to the one written.
    EXPECT_EQ(TFontStylesTable().GetFontAttr("B "), r);
}

TEST_F(FontStylesTest, CodesMatchExactly) {
    TFontStylesTable t;
    // Codes are compared exactly: without the trailing space, in lower case, or as a quoted SQL
    // fragment, they match nothing.
    EXPECT_FALSE(t.SelectOneFontStyle("A"));
    EXPECT_TRUE(t.SelectOneFontStyle("A "));
    EXPECT_FALSE(t.SelectOneFontStyle("a "));
    EXPECT_FALSE(t.SelectOneFontStyle("' or ''='"));
    // An unknown code yields the default attributes, and the lookup leaves the query closed.
    EXPECT_EQ(t.GetFontAttr("ZZ"), DefaultLangFontAttr());
    EXPECT_FALSE(t.Query->active());
}

TEST_F(FontStylesTest, ShortOrNullAttributesReadAsTheDefault) {
    { TFontStylesTable t; }
    // A NULL blob and one too short to hold a record both fall back to the default instead of
    // failing.
    conn().exec("update FONTSTYLES set cFontAttr = NULL where cCode = 'D '");
    conn().exec("update FONTSTYLES set cFontAttr = x'FF00' where cCode = 'E '");
    TFontStylesTable t;
    EXPECT_EQ(t.GetFontAttr("D "), DefaultLangFontAttr());
    EXPECT_EQ(t.GetFontAttr("E "), DefaultLangFontAttr());
}

TEST_F(FontStylesTest, DefaultStyleEditInsertAndDeleteAreRefusedAndWriteNothing) {
    { TFontStylesTable t; }
    const QStringList before = rows(conn());
    TFontStylesTable t;
    ScriptedPrompter prompter;

    // Each refusal below is answered with Ok through the prompter and then surfaces as
    // SilentAbort.
    ASSERT_TRUE(t.SelectOneFontStyle("  "));
    t.DataSet->edit();
    t.SetValue("cDesc", "Changed");
    prompter.answer(prompts::Ok);
    EXPECT_THROW(t.DataSet->post(), prompts::SilentAbort);
    EXPECT_EQ(t.DataSet->state(), sql::DsState::Edit);  // the user's input stays
    t.DataSet->cancel();

    TLangFontAttrRec bold;
    bold.Bold = true;
    prompter.answer(prompts::Ok);
    EXPECT_THROW(t.FontAttrToField(bold), prompts::SilentAbort);
    // The edit it started is given up: no refused style is left waiting to be saved.
    EXPECT_EQ(t.DataSet->state(), sql::DsState::Browse);
    EXPECT_EQ(t.FontAttrFieldToRec(), DefaultLangFontAttr());

    ASSERT_TRUE(t.SelectAll());
    prompter.answer(prompts::Ok);
    EXPECT_THROW(t.DataSet->append(), prompts::SilentAbort);
    EXPECT_EQ(t.DataSet->state(), sql::DsState::Browse);
    // Deletion is refused for any row, not only the default one; row 5 is a letter style.
    t.DataSet->moveTo(5);
    prompter.answer(prompts::Ok);
    EXPECT_THROW(t.DataSet->remove(), prompts::SilentAbort);
    EXPECT_EQ(t.DataSet->recordCount(), 27);

    // The default style is refused twice, once for the edited description and once for the
    // attributes. Insert and delete are then refused for every style.
    EXPECT_EQ(prompter.messages(),
              QStringList({"You Cannot Edit The Default Font Style.", "You Cannot Edit The Default Font Style.",
                           "You Cannot Insert Font Styles.", "You Cannot Delete Font Styles."}));
    for (const auto& p : prompter.seen()) EXPECT_EQ(p.type, prompts::MsgType::Error);
    // None of the refused actions reached the database.
    EXPECT_EQ(rows(conn()), before);
}

}  // namespace
