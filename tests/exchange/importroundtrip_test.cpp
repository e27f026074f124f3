// What the export writes, the import reads back: a glossary exported to a text
// file and to a workbook and imported again gives the same languages and the
// same rows (accents, Cyrillic, CJK, blank texts, a one-language text equal to
// the text file's marker).
#include <algorithm>

#include "database/texptable.h"
#include "exchange/exportexcel.h"
#include "exchange/exporttext.h"
#include "exchange/importexcel.h"
#include "exchange/importfixture.h"
#include "exchange/importtextfile.h"

using testing_support::ImportFixture;

namespace {

struct RoundTripTest : ImportFixture {
    void addRows(int glos, const std::vector<QStringList>& rows) {
        TExpTable t(glos);
        t.SelectAll();
        for (const QStringList& texts : rows) {
            t.DataSet->append();
            for (int i = 0; i < texts.size(); ++i) t.SetValue(SlotColumn("cExp", i + 1), texts[i]);
            t.DataSet->post();
        }
    }
    QStringList sorted(QStringList rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Exports `glos` with `exporter`, imports every glossary of the file with `importer`; the new glossary's number.
    template <class Importer>
    int roundTrip(int glos, TBaseExport&& exporter, const QString& file) {
        exporter.DoExport({QString::number(glos)}, {});
        exporter.Finish();
        Importer importer(file);
        QStringList names;
        importer.LoadAllGlosNames(names);
        EXPECT_EQ(names.size(), 1);
        importer.DoImport(names, -1, {});
        int newest = 0;
        for (const auto& [name, num] : glossaries()) newest = std::max(newest, num);
        return newest;
    }
};

TEST_F(RoundTripTest, TextFileAndWorkbookGiveTheRowsBack) {
    const int glos = addGlossary("Wörter", {"Français", "Русский", "日本語"});
    addRows(glos, {{"élève", "ученик", "生徒"}, {"", "дом", "家"}, {"crème brûlée", "", ""}, {" x ", "y", "z"}});
    for (const bool workbook : {false, true}) {
        SCOPED_TRACE(workbook ? "workbook" : "text");
        const QString file = files.filePath(workbook ? "out.xlsx" : "out.txt");
        const int back = workbook ? roundTrip<TImportExcel>(glos, TExportExcel(file), file)
                                  : roundTrip<TImportTextFile>(glos, TExportTextFile(file, false), file);
        EXPECT_EQ(languages(back), languages(glos));
        EXPECT_EQ(sorted(rows(back, 3)), sorted(rows(glos, 3)));
        TGlosTable g;
        g.ConfirmDelete = false;
        ASSERT_TRUE(g.SelectOneGlos(back));
        g.DataSet->remove();
    }
}

TEST_F(RoundTripTest, AOneLanguageTextEqualToTheMarkerComesBackAsAText) {
    const int glos = addGlossary("Markers", {"English"});
    addRows(glos, {{"New GLOSSARY"}, {"after"}});
    const QString file = files.filePath("markers.txt");
    const int back = roundTrip<TImportTextFile>(glos, TExportTextFile(file, false), file);
    EXPECT_EQ(sorted(rows(back, 1)), sorted(rows(glos, 1)));
}

}  // namespace
