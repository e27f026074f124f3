// A glossary numbered beyond 32 bits (the largest number SQLite gives a row)
// works in every window and path that takes a glossary by its number: its
// expressions and the index, pasting expressions or a glossary into it,
// importing into it, exporting it and the multi-glossary search.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <limits>

#include "database/regprefs.h"
#include "database/tconfigtable.h"
#include "database/texptable.h"
#include "exchange/exportcommands.h"
#include "exchange/formexport.h"
#include "exchange/formimport.h"
#include "exchange/importfixture.h"
#include "support/namedcases.h"
#include "workspace/expressionpaste.h"
#include "workspace/formexpressions.h"
#include "workspace/formglossaryindex.h"
#include "workspace/formlanguagematchup.h"
#include "workspace/formmain.h"
#include "workspace/formmultiglossarysearch.h"
#include "workspace/glossarypaste.h"

namespace {

using testing_support::column0;

// The largest qint64, far past any 32-bit int, so a path that narrows the glossary number anywhere
// reaches some other number than the one this glossary holds.
constexpr qint64 kWide = std::numeric_limits<qint64>::max();

// Two glossaries: "Small", with the row cat/chat under its ordinary number, and "Wide", with the
// row dog/chien, renumbered to kWide in both GLOS and its expression table's name.
struct WideGlossaryNumber : testing_support::ImportFixture {
    // The ordinary number of "Small", the source for the paste cases and the first glossary in the
    // index and the export.
    int small = 0;

    WideGlossaryNumber() {
        // ImportFixture creates the sort rules and glossaries tables but not the configuration
        // table, and the cases open windows over this database.
        TConfigTable().CreateTable();
        small = addGlossary("Small", {"English", "French"});
        post(small, {"cat", "chat"});
        // A database from elsewhere: its glossary holds the largest number there is.
        const int wide = addGlossary("Wide", {"English", "French"});
        // The row is posted while the glossary still has an int number, because post takes an int
        // and kWide cannot be passed to it.
        post(wide, {"dog", "chien"});
        // The expression table is named after the glossary number, so GLOS and the EXP table are
        // renumbered together or the glossary would point at no table.
        conn().exec(QStringLiteral("update GLOS set iGlosNum = %1 where iGlosNum = %2").arg(kWide).arg(wide));
        conn().exec(QStringLiteral("alter table EXP%1 rename to EXP%2").arg(wide).arg(kWide));
        conn().commit();
    }
    // The paste cases leave their copies in ACopyExp and CopyFromGlos; clearing them keeps one
    // case's copy from reaching the next.
    ~WideGlossaryNumber() override {
        ACopyExp.Clear();
        CopyFromGlos.clear();
    }
    // Appends one row with texts[0] in cExp1, texts[1] in cExp2, and so on.
    static void post(int glos, const QStringList& texts) {
        TExpTable t(glos);
        t.SelectAll();
        t.DataSet->append();
        for (int i = 0; i < texts.size(); ++i) t.SetValue(QStringLiteral("cExp%1").arg(i + 1), texts[i]);
        t.DataSet->post();
    }
    // Each row of the wide glossary as "English|French", in iExpNum order, so the row posted first
    // ("dog|chien") leads and pasted or imported rows follow.
    QStringList wideRows() {
        return column0(conn(), QStringLiteral("select cExp1 || '|' || cExp2 from EXP%1 order by iExpNum").arg(kWide));
    }
    // The next language match-up window, taken as it comes.
    void answerMatchup() {
        // Queues the answer for the next modal window: anything but a match-up window fails the
        // test and is cancelled, so the path does not carry on with a window it did not expect.
        prompter.answerModal([](QObject* o) {
            auto* m = qobject_cast<TfrmLanguageMatchup*>(o);
            EXPECT_NE(m, nullptr);
            if (!m) return int(mrCancel);
            m->show();
            m->btnOKClick();
            return m->result();
        });
    }
};

using Path = testing_support::NamedCase<WideGlossaryNumber>;

// Each entry is one path, run by the parameterized test below on a fresh fixture.
const Path kPaths[] = {
    {"its expressions",
     [](WideGlossaryNumber&) {
         // The window is opened by the whole number, and it must keep that number, show the
         // glossary's name and read the renamed table, whose only row starts with "dog".
         std::unique_ptr<TfrmExpressions> w(CreateForm<TfrmExpressions>(nullptr, kWide));
         EXPECT_EQ(w->GlosNum(), kWide);
         EXPECT_EQ(w->cmbGlos->currentText(), "Wide");
         EXPECT_EQ(w->TheTable->GetValue("cExp1").toString(), "dog");
     }},
    {"the index and its count",
     [](WideGlossaryNumber&) {
         // The count is shown only with this setting on; "1" is the one row of EXP<kWide>.
         Configuration.DoExpCountInGlosIndex = true;
         std::unique_ptr<TfrmGlossaryIndex> index(CreateForm<TfrmGlossaryIndex>(nullptr));
         ASSERT_TRUE(index->FindGlosNo(kWide));
         EXPECT_EQ(index->lblExpressionCount->text(), "1");
         qint64 opened = 0;
         // The opener is swapped for a recorder so that no window opens, and it is put back before
         // any check that could end the case; the number it receives must be kWide.
         const auto saved = std::exchange(TfrmGlossaryIndex::OpenExpressions, [&](qint64 n) { opened = n; });
         index->btnExpressions->trigger();
         TfrmGlossaryIndex::OpenExpressions = saved;
         EXPECT_EQ(opened, kWide);
     }},
    {"expressions pasted into it",
     [](WideGlossaryNumber& f) {
         TExpTable source(f.small);
         source.SelectAll();
         // Copies row 0 of Small, cat/chat, into the buffer that PasteExpressions reads.
         CopyRowsToBuffer(source, {0});
         std::unique_ptr<TfrmExpressions> w(CreateForm<TfrmExpressions>(nullptr, kWide));
         // The match-up answer is queued before the Yes, the reverse of the glossary paste below,
         // following the order in which this paste asks.
         f.answerMatchup();
         f.prompter.answer(prompts::Yes);
         prompts::guard([&] { PasteExpressions(*w); });
         // The pasted row is appended after the row the glossary already had.
         EXPECT_EQ(f.wideRows(), QStringList({"dog|chien", "cat|chat"}));
     }},
    {"a glossary pasted into it",
     [](WideGlossaryNumber& f) {
         std::unique_ptr<TfrmGlossaryIndex> index(CreateForm<TfrmGlossaryIndex>(nullptr));
         // Copy from Small, then select Wide as the target of the paste.
         ASSERT_TRUE(index->FindGlosNo(f.small));
         index->miGridCopyGlossary->trigger();
         ASSERT_TRUE(index->FindGlosNo(kWide));
         f.prompter.answer(prompts::Yes);
         f.answerMatchup();
         prompts::guard([&] { index->miGridPasteGlossaryClick(); });
         EXPECT_EQ(f.wideRows(), QStringList({"dog|chien", "cat|chat"}));
     }},
    {"an import into it",
     [](WideGlossaryNumber& f) {
         std::unique_ptr<TfrmImport> win(CreateForm<TfrmImport>(nullptr));
         // A file with one glossary, "In", with English and French and one row, bird/oiseau; it is
         // imported into the existing "Wide" rather than as a new glossary.
         win->CreateTextFileImport(f.plant("in.txt", "New GLOSSARY\nIn\nEnglish\tFrench\nbird\toiseau\n"));
         win->LoadGlossaries();
         win->chbImportIntoExistingGlossary->setChecked(true);
         win->cmbGlos->setCurrentText("Wide");
         // A non-editable combo box changes its current text only when a matching item exists, so
         // this checks that "Wide" was listed.
         ASSERT_EQ(win->cmbGlos->currentText(), "Wide");
         f.answerMatchup();
         f.prompter.answer(prompts::Ok);
         win->btnDoImport->click();
         // The completion message is the only one shown: no error came from the wide number.
         EXPECT_EQ(f.prompter.messages(), QStringList{"Import Complete."});
         EXPECT_EQ(f.wideRows(), QStringList({"dog|chien", "bird|oiseau"}));
     }},
    {"an export of it",
     [](WideGlossaryNumber& f) {
         // answerExport covers an export of every glossary; Small comes first by both name and
         // number, so the expected text does not depend on which order the export uses.
         const QString out = f.files.filePath("out.txt");
         f.answerExport(out);
         ExportToTextFileCommand(nullptr);
         EXPECT_EQ(f.prompter.messages(), QStringList{TfrmExport::kComplete});
         EXPECT_EQ(testing_support::readFile(out), QByteArray("New GLOSSARY\nSmall\nEnglish\tFrench\ncat\tchat\n"
                                                              "New GLOSSARY\nWide\nEnglish\tFrench\ndog\tchien\n"));
     }},
    {"the multi-glossary search, limited to it",
     [](WideGlossaryNumber&) {
         // The search is limited to list item 1, the second glossary (Small is item 0); with the
         // text "o" only "dog" matches, since cat, chat and chien have no "o", hence one hit.
         std::unique_ptr<TfrmMain> main(CreateForm<TfrmMain>(nullptr));
         main->miFileMultiGlossarySearchClick();
         TfrmMultiGlossarySearch* win = frmMultiGlossarySearch;
         ASSERT_NE(win, nullptr);
         win->chbLimitSearchToCertainGlossaries->click();
         win->btnUnselectAll->click();
         win->clbGlossariesToSearch->item(1)->setCheckState(Qt::Checked);
         win->edtSearchText->setText("o");
         win->btnSearch->click();
         // The saved selection keeps the whole number between semicolons.
         EXPECT_EQ(Configuration.MultiGlossarySearchGlosNums, QStringLiteral(";%1;").arg(kWide));
         sql::Dataset& hits = *win->TheTable->DataSet;
         ASSERT_EQ(hits.recordCount(), 1);
         EXPECT_EQ(hits.fieldByName("iGlosNum").asInteger(), kWide);
         // Opening the hit's expressions adds a tab, the last of TabForms, which must carry the
         // hit's glossary number.
         win->btnExpressions->trigger();
         auto* exp = qobject_cast<TfrmExpressions*>(main->TabForms().back());
         ASSERT_NE(exp, nullptr);
         EXPECT_EQ(exp->GlosNum(), kWide);
         // The tab forms are deleted here, before main's unique_ptr destroys the main window.
         for (TfrmBase* form : main->TabForms()) delete form;
     }},
};

// Joins the fixture to the parameter, so each kPaths entry gets its own database and prompter.
class WideGlossaryPaths : public WideGlossaryNumber, public ::testing::WithParamInterface<Path> {};

TEST_P(WideGlossaryPaths, TakeTheGlossaryByItsWholeNumber) {
    GetParam().run(*this);
    // Every answer queued by the path must have been used; a path that skipped an expected prompt
    // fails here.
    EXPECT_TRUE(prompter.allAnswered());
}

// Each instance is named after its case through CaseName.
INSTANTIATE_TEST_SUITE_P(Each, WideGlossaryPaths, ::testing::ValuesIn(kPaths), testing_support::CaseName());

}  // namespace
