// A database from elsewhere whose glossary name and language name are a million
// characters long: every window shows them cut to the size the import keeps
// (lists, grids, column titles, captions, messages), the stored names stay as
// they are unless the user changes them, and an export writes them as stored.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <functional>

#include "database/dbroutines.h"
#include "database/tconfigtable.h"
#include "database/texptable.h"
#include "database/tsortconftable.h"
#include "exchange/exportcommands.h"
#include "exchange/formexport.h"
#include "exchange/formimport.h"
#include "exchange/importfixture.h"
#include "support/namedcases.h"
#include "workspace/formexpressions.h"
#include "workspace/formglossaryindex.h"
#include "workspace/formmain.h"
#include "workspace/formmultiglossarysearch.h"

namespace {

using testing_support::column0;

const QString kLongName = "Long " + QString(1'000'000, 'n');
const QString kLongLanguage = "French " + QString(1'000'000, 'f');

// The longest text a window and its children show: titles, labels, line edits,
// list and combo items, tabs, and every cell and header of its grids.
qsizetype longestShown(QWidget* top) {
    qsizetype longest = top->windowTitle().size();
    const auto seen = [&](const QString& text) { longest = std::max(longest, text.size()); };
    for (QWidget* w : top->findChildren<QWidget*>()) {
        seen(w->windowTitle());
        if (auto* l = qobject_cast<QLabel*>(w)) seen(l->text());
        if (auto* e = qobject_cast<QLineEdit*>(w)) seen(e->text());
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) seen(c->itemText(i));
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) seen(t->tabText(i));
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model()) {
            const QAbstractItemModel& m = *v->model();
            for (int c = 0; c < m.columnCount(); ++c) seen(m.headerData(c, Qt::Horizontal).toString());
            for (int r = 0; r < m.rowCount(); ++r)
                for (int c = 0; c < m.columnCount(); ++c) seen(m.data(m.index(r, c)).toString());
        }
    }
    return longest;
}

struct LongNames : testing_support::ImportFixture {
    qint64 longGlos = 0;

    LongNames() {
        TConfigTable().CreateTable();
        addGlossary("Short", {"English", "German"});
        longGlos = addGlossary("Long", {"English", "French"});
        TExpTable t(longGlos);
        t.SelectAll();
        t.DataSet->append();
        t.SetValue("cExp1", "house");
        t.SetValue("cExp2", "maison");
        t.DataSet->post();
        sql::StatementLease st =
            conn().prepare("update GLOS set cGlosName = ?, cGlosSort = ?, cLang2 = ? where iGlosNum = ?");
        st->bind(1, kLongName);
        st->bind(2, "made by other rules");
        st->bind(3, kLongLanguage);
        st->bind(4, longGlos);
        st->run();
        conn().commit();
    }
    // What the file holds in a column of the long glossary's row.
    QString stored(const QString& column) {
        return column0(conn(), QStringLiteral("select %1 from GLOS where iGlosNum = %2").arg(column).arg(longGlos))
            .value(0);
    }
    void expectStoredAsItWas() {
        EXPECT_TRUE(stored("cGlosName") == kLongName && stored("cLang2") == kLongLanguage)
            << "the stored names changed";
    }
};

// Each shows a window and gives the longest text it shows.
using Window = testing_support::NamedCase<LongNames, qsizetype>;

const Window kWindows[] = {
    {"the glossary index",
     [](LongNames&) {
         std::unique_ptr<TfrmGlossaryIndex> index(CreateForm<TfrmGlossaryIndex>(nullptr));
         return longestShown(index.get());
     }},
    {"the expressions of the long glossary",
     [](LongNames& f) {
         std::unique_ptr<TfrmExpressions> w(CreateForm<TfrmExpressions>(nullptr, f.longGlos));
         EXPECT_EQ(w->cmbGlos->currentText(), CutName(kLongName));
         EXPECT_EQ(w->TheTable->DataSet->fieldByName("cExp2").displayLabel(), CutName(kLongLanguage));
         return longestShown(w.get());
     }},
    {"the main window with both, as tabs",
     [](LongNames& f) {
         std::unique_ptr<TfrmMain> main(CreateForm<TfrmMain>(nullptr));
         main->miFileGlossaryIndexClick();
         ShowExpressionsWindow(*main, f.longGlos);
         const qsizetype longest = longestShown(main.get());
         for (TfrmBase* form : main->TabForms()) delete form;
         return longest;
     }},
    {"the multi-glossary search and its hits",
     [](LongNames&) {
         std::unique_ptr<TfrmMain> main(CreateForm<TfrmMain>(nullptr));
         main->miFileMultiGlossarySearchClick();
         TfrmMultiGlossarySearch* win = frmMultiGlossarySearch;
         win->chbLimitSearchToCertainGlossaries->click();
         win->btnSelectAll->click();
         win->edtSearchText->setText("house");
         win->btnSearch->click();
         EXPECT_EQ(win->TheTable->DataSet->recordCount(), 1);
         const qsizetype longest = longestShown(main.get());
         for (TfrmBase* form : main->TabForms()) delete form;
         return longest;
     }},
    {"the import window's glossaries to import into",
     [](LongNames& f) {
         std::unique_ptr<TfrmImport> win(CreateForm<TfrmImport>(nullptr));
         win->CreateTextFileImport(f.plant("in.txt", "New GLOSSARY\nIn\nEnglish\nbird\n"));
         win->LoadGlossaries();
         return longestShown(win.get());
     }},
    {"the export window, whose file gets the names as stored",
     [](LongNames& f) {
         const QString out = f.files.filePath("out.txt");
         qsizetype longest = 0;
         f.answerExport(out, [&](TfrmExport& form) { longest = std::max(longest, longestShown(&form)); });
         ExportToTextFileCommand(nullptr);
         const QStringList lines = QString::fromUtf8(testing_support::readFile(out)).split('\n');
         EXPECT_TRUE(lines.mid(1, 3) == QStringList({kLongName, "English\t" + kLongLanguage, "house\tmaison"}))
             << "the export did not write the stored names";
         return longest;
     }},
    {"the failure of a workbook export, in its message",
     [](LongNames& f) {
         TExpTable t(f.longGlos);
         t.SelectAll();
         t.DataSet->append();
         t.SetValue("cExp1", QString(40'000, 'x'));
         t.DataSet->post();
         // A language a worksheet cell holds, so that the export reaches the long text.
         sql::StatementLease st = f.conn().prepare("update GLOS set cLang2 = 'French' where iGlosNum = ?");
         st->bind(1, f.longGlos);
         st->run();
         f.answerExport(f.files.filePath("out.xlsx"));
         ExportToExcelCommand(nullptr);
         st->reset();
         f.conn().exec(
             QStringLiteral("update GLOS set cLang2 = '%1' where iGlosNum = %2").arg(kLongLanguage).arg(f.longGlos));
         const QStringList messages = f.prompter.messages();
         EXPECT_EQ(messages.size(), 1);
         EXPECT_TRUE(messages.value(0).contains("longer than a worksheet cell holds"))
             << messages.value(0).left(300).toStdString();
         return messages.value(0).size();
     }},
};

class LongNamesShown : public LongNames, public ::testing::WithParamInterface<Window> {};

TEST_P(LongNamesShown, CutToTheSizeTheImportKeepsAndStoredAsTheyWere) {
    EXPECT_LE(GetParam().run(*this), kNameSize);
    EXPECT_TRUE(prompter.allAnswered());
    expectStoredAsItWas();
}

INSTANTIATE_TEST_SUITE_P(Each, LongNamesShown, ::testing::ValuesIn(kWindows), testing_support::CaseName());

// A row of the index shown with a cut name: a change to another of its fields
// leaves the stored names as they are (the name's key, made again at every post,
// is made from the part read: reading the whole name to make it would freeze the
// post as the name froze the windows); a change the user makes to the name
// itself is written as made.
TEST_F(LongNames, TheIndexWritesACutNameOnlyWhenTheUserChangesIt) {
    std::unique_ptr<TfrmGlossaryIndex> index(CreateForm<TfrmGlossaryIndex>(nullptr));
    sql::Dataset& ds = *index->TheTable->DataSet;
    ASSERT_TRUE(index->FindGlosNo(longGlos));
    ds.edit();
    ds.fieldByName("cLang3").setValue("Italian");
    ds.post();
    expectStoredAsItWas();
    EXPECT_EQ(stored("cLang3"), "Italian");
    EXPECT_TRUE(stored("cGlosSort") == TSortConfTable::StringToSortString(CutName(kLongName)));

    ds.edit();
    const QString edited = ds.fieldByName("cGlosName").asString() + "!";
    ds.fieldByName("cGlosName").setValue(edited);
    ds.post();
    EXPECT_TRUE(stored("cGlosName") == edited);
    EXPECT_TRUE(stored("cGlosSort") == TSortConfTable::StringToSortString(edited));
}

}  // namespace
