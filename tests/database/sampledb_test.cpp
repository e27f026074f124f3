// The sample database that the build generates: a sound file, the glossaries it
// promises, and exactly the tables and rows the program itself makes.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "buildinfo.h"
#include "database/configrec.h"
#include "database/dbroutines.h"
#include "database/global.h"
#include "database/newdatabase.h"
#include "database/texptable.h"
#include "database/tglostable.h"
#include "database/tsortconftable.h"
#include "support/prefsfixture.h"
#include "support/scriptedprompter.h"
#include "support/tempdb.h"

using testing_support::column0;
using testing_support::scalar;

namespace {

const QString kSample = QStringLiteral(GLOSSAVAN_BUILD_RESOURCES "Sample.gsvn2");

struct SampleGlossary {
    QString name;
    QStringList languages;
    int expressions;
};

// In the order of their numbers.
const SampleGlossary kGlossaries[] = {
    {"Travel", {"English", "French", "German", "Spanish"}, 31},
    {"Kitchen and Food", {"English", "French", "German", "Spanish"}, 34},
    {"Office and Computers", {"English", "French", "German", "Spanish"}, 31},
    {"Weather and Nature", {"German", "English", "French", "Spanish"}, 31},
};

struct SampleDbTest : ::testing::Test {
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;
    TConfigRec savedConfig = Configuration;
    QTemporaryDir dir;
    QString copy = dir.filePath("Sample.gsvn2");

    void SetUp() override {
        ASSERT_TRUE(QFile::exists(kSample)) << "not generated: " << kSample.toStdString();
        ASSERT_TRUE(QFile::copy(kSample, copy));
    }
    ~SampleDbTest() override {
        g_DBConn.reset();
        g_PathAndDB.clear();
        aSortConf.clear();
        Configuration = savedConfig;
    }

    static QString masterOf(sql::Connection& c) {
        return column0(c,
                       "select type || '|' || name || '|' || tbl_name || '|' || ifnull(sql, '') from sqlite_master "
                       "order by name")
            .join('\n');
    }
    static QString rowsOf(sql::Connection& c, const QString& table) {
        return column0(c, "select quote(cFromString) || '|' || quote(cToString) from " + table + " order by rowid")
            .join('\n');
    }
};

TEST_F(SampleDbTest, IsASoundFileWithItsGlossariesLanguagesAndExpressions) {
    auto c = sql::Connection::open(copy);
    EXPECT_EQ(column0(*c, "pragma integrity_check"), QStringList{"ok"});
    EXPECT_EQ(column0(*c, "pragma journal_mode"), QStringList{"delete"});

    const QStringList numbers = column0(*c, "select iGlosNum from GLOS order by iGlosNum");
    ASSERT_EQ(numbers.size(), qsizetype(std::size(kGlossaries)));
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const SampleGlossary& g = kGlossaries[i];
        SCOPED_TRACE(g.name.toStdString());
        const QString where = " from GLOS where iGlosNum = " + numbers[i];
        EXPECT_EQ(column0(*c, "select cGlosName" + where), QStringList{g.name});
        EXPECT_EQ(column0(*c, "select cGlosSort" + where), QStringList{g.name.toUpper()});
        QStringList languages;  // unused slots hold a blank
        for (int slot = 1; slot <= 12; ++slot)
            languages << column0(*c, QString("select trim(ifnull(cLang%1, ''))").arg(slot) + where);
        languages.removeAll(QString());
        EXPECT_EQ(languages, g.languages);

        const QString exp = "EXP" + numbers[i];
        EXPECT_EQ(scalar(*c, "select count(*) from " + exp), g.expressions);
        // Every text of a language in use is filled and has its key; the other slots are empty.
        for (int slot = 1; slot <= 12; ++slot) {
            const qint64 filled =
                scalar(*c, QString("select count(*) from %1 where trim(cExp%2) <> '' and cSort%2 is not null "
                                   "and trim(cSort%2) <> ''")
                               .arg(exp)
                               .arg(slot));
            EXPECT_EQ(filled, slot <= g.languages.size() ? g.expressions : 0) << "slot " << slot;
        }
    }
    // Texts keep their accents; keys lose them through the default rules.
    EXPECT_EQ(column0(*c, "select cSort2 from EXP1 where cExp2 = 'aéroport'"), QStringList{"AEROPORT"});
    EXPECT_EQ(column0(*c, "select cSort1 from EXP4 where cExp1 = 'Frühling'"), QStringList{"FRUHLING"});
    EXPECT_EQ(column0(*c, "select cSort2 from EXP2 where cExp3 = 'Die Rechnung, bitte.'"),
              QStringList{"L ADDITION, S IL VOUS PLAIT."});
}

// The same statements and default rows as a database the program makes and fills
// with glossaries of the same languages.
TEST_F(SampleDbTest, HasExactlyTheSchemaAndDefaultRowsTheProgramMakes) {
    const QString fresh = dir.filePath("fresh.gsvn2");
    CreateNewDB(fresh);
    OpenDB(fresh, false);
    for (const SampleGlossary& g : kGlossaries) {
        TGlosTable glos;
        glos.SelectAll();
        glos.DataSet->append();
        glos.SetValue("cGlosName", g.name);
        for (qsizetype i = 0; i < g.languages.size(); ++i) glos.SetValue(QString("cLang%1").arg(i + 1), g.languages[i]);
        glos.DataSet->post();
    }
    CloseCurrentDB();

    auto sample = sql::Connection::open(copy);
    auto made = sql::Connection::open(fresh);
    EXPECT_EQ(masterOf(*sample), masterOf(*made));
    EXPECT_EQ(rowsOf(*sample, "SORTCONF"), rowsOf(*made, "SORTCONF"));
    EXPECT_EQ(scalar(*sample, "select count(*) from SORTCONF"), 17);
    EXPECT_EQ(
        column0(*sample, "select quote(cCode) || quote(cDesc) || quote(cFontAttr) from FONTSTYLES order by cCode"),
        column0(*made, "select quote(cCode) || quote(cDesc) || quote(cFontAttr) from FONTSTYLES order by cCode"));
    EXPECT_EQ(scalar(*sample, "select count(*) from CONFIG"), 0);
    EXPECT_EQ(
        column0(*sample, "select cGlosName || '|' || ifnull(cLangOrder, 'NULL') || '|' || hex(cFontAttr) from GLOS"),
        column0(*made, "select cGlosName || '|' || ifnull(cLangOrder, 'NULL') || '|' || hex(cFontAttr) from GLOS"));
}

// Opened as the program opens it: the glossaries list, and a search ignores accents.
TEST_F(SampleDbTest, OpensInTheProgramAndSearchesWithoutAccents) {
    OpenDB(copy, false);
    {
        TGlosTable glos;
        glos.SelectAll();
        EXPECT_EQ(glos.DataSet->recordCount(), int(std::size(kGlossaries)));

        TExpTable weather(4);
        ASSERT_TRUE(weather.SelectAndSearch(3, "ete", true));  // French
        ASSERT_EQ(weather.DataSet->recordCount(), 1);
        EXPECT_EQ(weather.GetValue("cExp3").toString(), "été");
        EXPECT_EQ(weather.GetValue("cExp1").toString(), "Sommer");
    }
    // What the help says of the default rules, on the sample's words: ß and ü are
    // folded, ú, á and œ are not.
    struct Search {
        int glossary, language;
        const char* text;
        int found;
    };
    for (const Search& s : {Search{1, 3, "strasse", 1}, Search{3, 3, "menu", 1}, Search{3, 4, "menu", 0},
                            Search{4, 4, "relampago", 0}, Search{2, 2, "oeuf", 0}}) {
        SCOPED_TRACE(s.text);
        TExpTable exp(s.glossary);
        exp.SelectAndSearch(s.language, QString::fromUtf8(s.text), true);
        EXPECT_EQ(exp.DataSet->recordCount(), s.found);
    }
    // Only a to z are put in capitals: an accented capital, or a Cyrillic or Greek letter,
    // keeps its case, so a small letter does not find it until a rule folds it and the
    // glossary is re-sorted.
    {
        TExpTable exp(4);  // Weather and Nature: German first
        exp.SelectAll();
        for (const char* word : {"Übung", "Кошка", "Ωμέγα"}) {
            exp.DataSet->append();
            exp.SetValue("cExp1", QString::fromUtf8(word));
            exp.DataSet->post();
        }
        const auto found = [&](const char* text) {
            TExpTable search(4);
            search.SelectAndSearch(1, QString::fromUtf8(text), true);
            return search.DataSet->recordCount();
        };
        EXPECT_EQ(found("übung"), 0);
        EXPECT_EQ(found("кошка"), 0);
        EXPECT_EQ(found("ωμέγα"), 0);
        EXPECT_EQ(found("Кошка"), 1);
        TSortConfTable rules;
        rules.SelectAll();
        rules.DataSet->append();
        rules.SetValue("cFromString", QString::fromUtf8("Ü"));
        rules.SetValue("cToString", "u");
        rules.DataSet->post();
        rules.BuildSortConfArray();
        EXPECT_EQ(found("übung"), 0);  // the stored key is the old one until the re-sort
        ResortExpressions(exp, [](qint64) { return true; });
        EXPECT_EQ(found("übung"), 1);
    }
    CloseCurrentDB();
    // No rule for œ: "œuf" sorts after every French word from A to Z.
    auto c = sql::Connection::open(copy);
    EXPECT_EQ(column0(*c, "select cExp2 from EXP2 order by upper(cSort2) desc limit 1"), QStringList{"œuf"});
    EXPECT_TRUE(prompter.seen().empty());
}

}  // namespace

// The help document generated beside the sample: a PDF of several pages.
TEST(HelpDocumentTest, IsAPagedPdfInTheResourcesFolder) {
    QFile pdf(QStringLiteral(GLOSSAVAN_BUILD_RESOURCES "glossavan Help Mac.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << "not generated";
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    QByteArray title("\xfe\xff");  // the document's title, in UTF-16BE
    for (const QChar ch : QStringLiteral("glossavan Help"))
        title.append(char(ch.unicode() >> 8)).append(char(ch.unicode()));
    EXPECT_TRUE(bytes.contains("/Title (" + title + ")"));
    int pages = 0;
    for (auto it = QRegularExpression(R"(/Type\s*/Page\b(?!s))").globalMatch(QString::fromLatin1(bytes)); it.hasNext();
         it.next())
        ++pages;
    EXPECT_GE(pages, 4);
}
