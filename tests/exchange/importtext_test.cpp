// The text exchange file's reader: the split rule, line ends, the byte-order
// mark and encodings, which lines name glossaries, and imports into new and
// existing glossaries through the import frame (texts kept as they are,
// duplicates, a stop or an error part-way keeping the rows saved before).
#include <QBuffer>
#include <QTest>

#include "database/texptable.h"
#include "exchange/importfixture.h"
#include "exchange/importtextfile.h"
#include "support/qelfunc.h"
#include "workspace/formlanguagematchup.h"

using testing_support::ImportFixture;

namespace {

QStringList split(const QString& line) {
    TLangOrExpArray a;
    TImportTextFile::LoadArrayFromText(line, a);
    QStringList out(a.Items().begin(), a.Items().end());
    while (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

TEST(TextSplit, FollowsTheTabRuleAndKeepsTwelveValues) {
    struct Case {
        QString line;
        QStringList values;  // trailing empty values left out
        int count;           // values the line gives
    };
    const Case cases[] = {
        {"house", {"house"}, 1},
        {"house\tHaus", {"house", "Haus"}, 2},
        {"a\t\tc", {"a", "", "c"}, 3},
        {"a\t", {"a"}, 1},
        {"\t", {}, 1},
        {" \t ", {" "}, 1},
        {"", {}, 0},
        {"   ", {}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split(c.line), c.values) << c.line.toStdString();
        QStringList all;
        QelStrToList(c.line, all, '\t');
        EXPECT_EQ(all.size(), c.count) << c.line.toStdString();
    }
    QStringList fourteen;
    for (int i = 1; i <= 14; ++i) fourteen << QString::number(i);
    EXPECT_EQ(split(fourteen.join('\t')), fourteen.mid(0, 12));
}

TEST(TextLines, EndAtLfCrOrCrLfAcrossReadsAndSkipAByteOrderMark) {
    // Long lines put line ends (and a CR LF's two halves) across the reader's 64 KiB reads.
    const QByteArray longLine(65535, 'x'), longer(3 * 65536 + 100, 'y');
    QByteArray bytes = "\xEF\xBB\xBFone\rtwo\nthree\r\n\r\n" + longLine + "\r\n" + longer + "\rlast";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TTextLineReader lines(buffer, "f.txt");
    lines.Rewind();
    QStringList got;
    while (!lines.AtEnd()) got << lines.ReadLine();
    ASSERT_EQ(got.size(), 7);
    EXPECT_EQ(got.mid(0, 4), QStringList({"one", "two", "three", ""}));
    EXPECT_TRUE(got[4] == QString(longLine)) << got[4].size();
    EXPECT_TRUE(got[5] == QString(longer)) << got[5].size();
    EXPECT_EQ(got[6], "last");
    EXPECT_EQ(lines.LineNumber(), 7);
}

struct TextImportTest : ImportFixture {
    std::unique_ptr<TImportTextFile> open(const QByteArray& bytes) {
        return std::make_unique<TImportTextFile>(plant("in.txt", bytes));
    }
    QStringList names(TBaseImport& importer) {
        QStringList list;
        importer.LoadAllGlosNames(list);
        return list;
    }
    void run(TBaseImport& importer, QStringList chosen, int into = -1, const TImportStatusCallBack& cb = {}) {
        importer.DoImport(chosen, into, cb);
    }
};

TEST_F(TextImportTest, ABomIsSkippedAUtf16FileRefusedAndABadLineNamed) {
    auto importer = open("\xEF\xBB\xBFNew GLOSSARY\r\nFruit\r\nEnglish\r\napple\r\n");
    EXPECT_EQ(names(*importer), QStringList{"Fruit"});

    try {
        open(QByteArray("\xFF\xFEN\0e\0w\0", 8));
        FAIL() << "a UTF-16 file was opened";
    } catch (const EImportError& e) {
        EXPECT_TRUE(QString(e.what()).contains("UTF-16")) << e.what();
        EXPECT_TRUE(QString(e.what()).contains("UTF-8")) << e.what();
    }

    importer = open("New GLOSSARY\nFruit\nEnglish\tGerman\napple\tApfel\npear\tBirne\xC3\nplum\tPflaume\n");
    try {
        run(*importer, {"Fruit"});
        FAIL() << "a line that is not UTF-8 was imported";
    } catch (const EImportError& e) {
        EXPECT_EQ(QString(e.what()), "Line 5 of the text file '" + importer->FileName + "' is not valid UTF-8.");
    }
    // The rows before the bad line stay, committed (another connection sees them).
    auto other = db.second();
    EXPECT_EQ(rows(glossaries().at("Fruit"), 2, other.get()), QStringList{"apple|Apfel"});
}

TEST_F(TextImportTest, OnlyTheLineAfterAMarkerNamesAGlossary) {
    // "Fruit" is also an expression line of the skipped glossary "Words": it names nothing.
    auto importer = open(
        "New GLOSSARY\nWords\nEnglish\nFruit\nSalad\n"
        "New GLOSSARY\nFruit\nEnglish\tGerman\napple\tApfel\n"
        "New GLOSSARY\nfruit\nEnglish\nplum\nNew GLOSSARY\t\n"
        "New GLOSSARY");
    EXPECT_EQ(names(*importer), QStringList({"Words", "Fruit", "fruit", ""}));
    run(*importer, {"FRUIT"});
    const auto g = glossaries();
    ASSERT_EQ(g.size(), 2u) << "both glossaries named fruit, nothing else";
    EXPECT_FALSE(g.count("Words"));
    EXPECT_EQ(languages(g.at("Fruit")), "English|German");
    EXPECT_EQ(rows(g.at("Fruit"), 2), QStringList{"apple|Apfel"});
    const int second = g.begin()->first == "Fruit" ? std::next(g.begin())->second : g.begin()->second;
    // The marker followed by a tab is an expression, as the export writes one.
    EXPECT_EQ(rows(second, 1), QStringList({"plum", "New GLOSSARY"}));
}

TEST_F(TextImportTest, ANewGlossaryGetsTheTextsAsTheFileHasThem) {
    auto importer = open(
        "New GLOSSARY\nPlaces\nEnglish\t\tРусский\t日本語\n"
        "house \t \tдом\t家\n"
        "\n"
        "  café\t\t\t\n"
        "a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\tn\n");
    int last = -1;
    run(*importer, {"places"}, -1, [&](const QString& name, int n) {
        EXPECT_EQ(name, "Places");
        last = n;
    });
    const int glos = glossaries().at("Places");
    // The empty second language keeps the later ones in their places; its texts are left out.
    EXPECT_EQ(languages(glos), "English||Русский|日本語");
    EXPECT_EQ(rows(glos, 4), QStringList({"house |~|дом|家", " |~| | ", "  café|~| | ", "a|~|c|d"}));
    EXPECT_EQ(last, 4);
}

TEST_F(TextImportTest, DuplicatesAreLeftOutWhileTheCheckIsOn) {
    Configuration.CheckForDuplicateExpressions = true;
    auto importer = open("New GLOSSARY\nG\nEnglish\tGerman\none\teins\ntwo\tzwei\none\teins\n one \teins\n");
    run(*importer, {"G"});
    EXPECT_EQ(rows(glossaries().at("G"), 2), QStringList({"one|eins", "two|zwei"}));

    Configuration.CheckForDuplicateExpressions = false;
    run(*importer, {"G"});
    EXPECT_EQ(rows(glossaries().at("G - 1"), 2).size(), 4);
}

TEST_F(TextImportTest, AStopKeepsTheRowsSavedAndStartsNoFurtherGlossary) {
    auto importer = open("New GLOSSARY\nA\nEnglish\na1\na2\na3\na4\nNew GLOSSARY\nB\nEnglish\nb1\n");
    run(*importer, {"A", "B"}, -1, [&](const QString&, int n) {
        if (n == 3) importer->AbortRequested = true;  // row 3 is still read and saved
    });
    const auto g = glossaries();
    EXPECT_FALSE(g.count("B"));
    auto other = db.second();
    EXPECT_EQ(rows(g.at("A"), 1, other.get()), QStringList({"a1", "a2", "a3"}));
}

TEST_F(TextImportTest, IntoAnExistingGlossaryTheLanguagesAreMatchedFirst) {
    const int target = addGlossary("Target", {"English"});
    auto importer = open("New GLOSSARY\nSource\nGerman\tEnglish\nHaus\thouse\n");
    const auto englishFirst = [](QObject* o) {
        auto* w = qobject_cast<TfrmLanguageMatchup*>(o);
        w->show();
        // English up to slot 1; German goes to the new slot 2.
        w->lbFromLanguages->setCurrentRow(1);
        w->btnMoveLanguageUp->click();
        w->btnOK->click();
        return w->result();
    };
    prompter.answerModal(englishFirst);
    run(*importer, {"Source"}, target);
    EXPECT_EQ(languages(target), "English|German");
    EXPECT_EQ(rows(target, 2), QStringList{"house|Haus"});

    // With the check on, the row that is there already is left out.
    Configuration.CheckForDuplicateExpressions = true;
    prompter.answerModal(englishFirst);
    run(*importer, {"Source"}, target);
    EXPECT_EQ(rows(target, 2), QStringList{"house|Haus"});

    prompter.answerModal([](QObject*) { return int(mrCancel); });
    try {
        run(*importer, {"Source"}, target);
        FAIL() << "the import went on without a match-up";
    } catch (const EImportError& e) {
        EXPECT_STREQ(e.what(), "Import Aborted");
    }
    EXPECT_EQ(rows(target, 2).size(), 1);

    try {
        run(*importer, {"Source"}, 999);
        FAIL() << "imported into a glossary that does not exist";
    } catch (const EImportError& e) {
        EXPECT_STREQ(e.what(), "Import To Glossary Not Found");
    }
}

}  // namespace
