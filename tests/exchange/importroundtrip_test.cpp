// What the export writes, the import reads back: a glossary exported to a text
// file and to a workbook and imported again gives the same languages and the
// same rows (accents, Cyrillic, CJK, blank texts, a one-language text equal to
// the text file's marker); and, for the text file, any glossaries at all:
// names, languages and texts made at random from pieces that trouble the
// format (the marker, blanks, tabs, line breaks, control characters, empty
// values) come back as they were, after the format's substitutions.
#include <QSet>
#include <algorithm>
#include <random>

#include "database/texptable.h"
#include "exchange/exportexcel.h"
#include "exchange/exporttext.h"
#include "exchange/importexcel.h"
#include "exchange/importfixture.h"
#include "exchange/importtextfile.h"
#include "platform/sql/connection.h"
#include "workspace/formeditmemo.h"

using testing_support::ImportFixture;

namespace {

// Helpers that fill a glossary, export it, import the file back and find the glossary the import
// made.
struct RoundTripTest : ImportFixture {
    // Posts one row per list, putting texts[i] in slot i + 1.
    void addRows(int glos, const std::vector<QStringList>& rows) {
        TExpTable t(glos);
        t.SelectAll();
        for (const QStringList& texts : rows) {
            t.DataSet->append();
            for (int i = 0; i < texts.size(); ++i) t.SetValue(SlotColumn("cExp", i + 1), texts[i]);
            t.DataSet->post();
        }
    }
    // Comparisons go through this so they do not depend on row order.
    QStringList sorted(QStringList rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Exports `glos` with `exporter`, imports every glossary of the file with `importer`; the new glossary's number.
    template <class Importer>
    int roundTrip(int glos, TBaseExport&& exporter, const QString& file) {
        // The export takes glossary numbers as strings; Finish comes before the import so that the
        // file is complete when it is read.
        exporter.DoExport({QString::number(glos)}, {});
        exporter.Finish();
        Importer importer(file);
        QStringList names;
        importer.LoadAllGlosNames(names);
        // The file is expected to hold exactly the one exported glossary, and the import takes
        // every name listed.
        EXPECT_EQ(names.size(), 1);
        importer.DoImport(names, -1, {});
        // The import's glossary is found as the largest number in GLOS: with the original as 1,
        // the copy is 2.
        int newest = 0;
        for (const auto& [name, num] : glossaries()) newest = std::max(newest, num);
        return newest;
    }
};

TEST_F(RoundTripTest, TextFileAndWorkbookGiveTheRowsBack) {
    // Three languages, with rows that have empty texts, Cyrillic, CJK and surrounding blanks (" x
    // ").
    const int glos = addGlossary("Wörter", {"Français", "Русский", "日本語"});
    addRows(glos, {{"élève", "ученик", "生徒"}, {"", "дом", "家"}, {"crème brûlée", "", ""}, {" x ", "y", "z"}});
    for (const bool workbook : {false, true}) {
        SCOPED_TRACE(workbook ? "workbook" : "text");
        const QString file = files.filePath(workbook ? "out.xlsx" : "out.txt");
        // The same round trip runs for both formats; the copy is deleted after each pass, so the
        // next pass starts with only the original.
        const int back = workbook ? roundTrip<TImportExcel>(glos, TExportExcel(file), file)
                                  : roundTrip<TImportTextFile>(glos, TExportTextFile(file, false), file);
        EXPECT_EQ(languages(back), languages(glos));
        EXPECT_EQ(sorted(rows(back, 3)), sorted(rows(glos, 3)));
        TGlosTable g;
        // ConfirmDelete is turned off so that removing the copy does not ask for confirmation.
        g.ConfirmDelete = false;
        ASSERT_TRUE(g.SelectOneGlos(back));
        g.DataSet->remove();
    }
}

TEST_F(RoundTripTest, AOneLanguageTextEqualToTheMarkerComesBackAsAText) {
    const int glos = addGlossary("Markers", {"English"});
    // A one-language row whose text equals the marker must come back as a row, not start another
    // glossary.
    addRows(glos, {{"New GLOSSARY"}, {"after"}});
    const QString file = files.filePath("markers.txt");
    const int back = roundTrip<TImportTextFile>(glos, TExportTextFile(file, false), file);
    EXPECT_EQ(sorted(rows(back, 1)), sorted(rows(glos, 1)));
}

TEST_F(RoundTripTest, AGlossaryOrLanguageNamedLikeTheMarkerAndTheGlossaryAfterItComeBack) {
    // Both the glossary and its language are named like the marker; "After" checks that reading
    // continues correctly past it.
    const int marker = addGlossary("New GLOSSARY", {"New GLOSSARY"});
    addRows(marker, {{"one"}, {"New GLOSSARY"}});
    const int after = addGlossary("After", {"English", "German", "French", "Italian"});
    addRows(after, {{"house", "Haus", "maison", "casa"}});
    TExportTextFile exporter(files.filePath("marker.txt"), false);
    exporter.DoExport({QString::number(marker), QString::number(after)}, {});
    exporter.Finish();
    TImportTextFile importer(files.filePath("marker.txt"));
    QStringList names;
    importer.LoadAllGlosNames(names);
    ASSERT_EQ(names, QStringList({"New GLOSSARY", "After"}));
    importer.DoImport(names, -1, {});
    const auto g = glossaries();
    // The originals are still there, so the imported glossaries are named "New GLOSSARY - 1" and
    // "After - 1", making four in all.
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(languages(g.at("New GLOSSARY - 1")), "New GLOSSARY");
    EXPECT_EQ(sorted(rows(g.at("New GLOSSARY - 1"), 1)), QStringList({"New GLOSSARY", "one"}));
    EXPECT_EQ(languages(g.at("After - 1")), "English|German|French|Italian");
    EXPECT_EQ(rows(g.at("After - 1"), 4), QStringList{"house|Haus|maison|casa"});
}

TEST_F(RoundTripTest, ALanguageNameLongerThanItsFieldIsCutFromAWorkbookToo) {
    // 2100 characters against a field of 2000; the import shows its message in a memo window,
    // answered with OK, and keeps the first 2000.
    const QString longName = QString(2100, 'l');
    const int glos = addGlossary("Long", {"English", "German"});
    conn().exec(QStringLiteral("update GLOS set cLang2 = '%1' where iGlosNum = %2").arg(longName).arg(glos));
    addRows(glos, {{"house", "Haus"}});
    const QString file = files.filePath("long.xlsx");
    QString shown;
    prompter.answerModal([&](QObject* o) {
        shown = qobject_cast<TfrmEditMemo*>(o)->TheMemo->toPlainText();
        return int(mrOk);
    });
    const int back = roundTrip<TImportExcel>(glos, TExportExcel(file), file);
    EXPECT_EQ(languages(back), "English|" + QString(2000, 'l'));
    EXPECT_EQ(shown, "The name of language 2 of the glossary 'Long' in the file '" + file +
                         "' is 2100 characters long: only its first 2000 characters were kept.");
}

// Glossaries made at random, exported, deleted and imported again.
struct TextRoundTripProperty : RoundTripTest {
    // A fixed seed, so every run makes the same glossaries and a failure repeats.
    std::mt19937 random{2024};
    // A uniform number from 0 to n - 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    // Pieces that the format must carry, or substitute as it says.
    QString text(int maxPieces) {
        // The marker appears twice, so it is drawn twice as often as any other piece.
        static const QStringList pieces = {"New GLOSSARY",
                                           "New GLOSSARY",
                                           "New",
                                           "GLOSSARY",
                                           " ",
                                           "  ",
                                           "\t",
                                           "",
                                           "a",
                                           "Z",
                                           "é",
                                           "日本",
                                           "😀",
                                           "\r",
                                           "\n",
                                           "\r\n",
                                           "x",
                                           "\x01",
                                           "\x1f",
                                           "\u2028",
                                           "New GLOSSARY\t"};
        QString out;
        // From 0 to maxPieces pieces, so empty texts are drawn too.
        for (int n = below(maxPieces + 1); n > 0; --n) out += pieces[below(int(pieces.size()))];
        return out;
    }
    // What the file gives back for a text: tabs and line breaks written as blanks, control characters read as blanks.
    static QString substituted(QString s) {
        for (QChar& c : s)
            if (c.unicode() < 0x20) c = QLatin1Char(' ');
        return s;
    }
    static bool blank(const QString& s) {
        // True for the empty string, since all_of over no characters holds.
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 0x20; });
    }
    // A text that the glossaries table takes as a name, unlike any in `taken` (compared as the table compares).
    QString name(QSet<QString>& taken, bool trimmed) {
        // Draws until a candidate is neither blank itself nor after substitution and not already
        // taken; "a\t" and "a " give the same key "a ", so the second of them is drawn again.
        for (;;) {
            QString candidate = text(4);
            QString key = substituted(candidate);
            if (trimmed) key = key.trimmed();
            if (blank(candidate) || blank(key) || taken.contains(key)) continue;
            taken.insert(key);
            return candidate;
        }
    }

    struct Glossary {
        QString name;
        QStringList languages;  // the languages in use, in slot order
        QStringList rows;       // each row's texts "|"-joined, in the same order
    };
    // name -> glossary as the database holds it (every glossary of it).
    std::map<QString, Glossary> stored() {
        std::map<QString, Glossary> out;
        TGlosTable glos;
        glos.SelectAll();
        for (glos.DataSet->first(); !glos.DataSet->eof(); glos.DataSet->next()) {
            Glossary g;
            g.name = glos.GetValue("cGlosName").toString();
            QList<int> slotsInUse;
            // Only slots in use are kept, and slotsInUse records their numbers so the query reads
            // the matching cExp columns.
            for (int i = 1; i <= kLanguageSlots; ++i) {
                const QVariant lang = glos.GetValue(SlotColumn("cLang", i));
                if (!TGlosTable::IsLanguageInUse(lang)) continue;
                g.languages << lang.toString();
                slotsInUse << i;
            }
            const int num = int(glos.GetValue("iGlosNum").toLongLong());
            QStringList columns;
            // ifnull turns NULL into '', which the loop below then writes as one blank.
            for (int slot : slotsInUse) columns << QStringLiteral("ifnull(%1, '')").arg(SlotColumn("cExp", slot));
            sql::StatementLease st =
                conn().prepare(QStringLiteral("select %1 from EXP%2").arg(columns.join(',')).arg(num));
            while (st->step()) {
                QStringList texts;
                for (int k = 0; k < slotsInUse.size(); ++k) {
                    const QString t = st->columnText(k);
                    texts << (t.isEmpty() ? QStringLiteral(" ") : t);  // NULL and empty are a blank as posted
                }
                g.rows << texts.join(QLatin1Char('|'));
            }
            // Sorted so that rows compare as sets, whatever the order of the table.
            std::sort(g.rows.begin(), g.rows.end());
            out[g.name] = g;
        }
        return out;
    }
};

TEST_F(TextRoundTripProperty, EveryGlossaryComesBackAsItWasWritten) {
    // Turned off so that random rows which repeat are imported without a question.
    Configuration.CheckForDuplicateExpressions = false;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        QSet<QString> names;
        QStringList numbers, exportedNames;
        // One to four glossaries per round.
        for (int k = 1 + below(4); k > 0; --k) {
            QSet<QString> langNames;
            // The languages in random slots, one in five glossaries with all twelve.
            std::vector<QString> langs(kLanguageSlots);
            const int count = below(5) == 0 ? kLanguageSlots : 1 + below(4);
            // n advances only when a free slot is drawn, so exactly count slots are filled.
            for (int n = 0; n < count;) {
                const int slot = below(kLanguageSlots);
                if (!langs[size_t(slot)].isEmpty()) continue;
                langs[size_t(slot)] = name(langNames, true);
                ++n;
            }
            // All twelve slots are passed, empty ones included, so each language lands in the slot
            // drawn for it.
            QStringList slotted;
            for (const QString& l : langs) slotted << l;
            const QString glosName = name(names, false);
            const int glos = addGlossary(glosName, slotted);
            numbers << QString::number(glos);
            // The import lists names as the file holds them, that is, substituted.
            exportedNames << substituted(glosName);
            // Rows straight into the table, NULL among the texts.
            for (int r = below(6); r > 0; --r) {
                QStringList columns, marks;
                QList<std::optional<QString>> values;
                for (int i = 1; i <= kLanguageSlots; ++i) {
                    if (langs[size_t(i - 1)].isEmpty()) continue;
                    columns << SlotColumn("cExp", i);
                    marks << "?";
                    values << (below(8) == 0 ? std::nullopt : std::optional<QString>(text(3)));
                }
                sql::StatementLease st = conn().prepare(QStringLiteral("insert into EXP%1 (%2) values (%3)")
                                                            .arg(glos)
                                                            .arg(columns.join(','), marks.join(',')));
                for (int v = 0; v < values.size(); ++v) {
                    if (values[v])
                        st->bindText(v + 1, values[v]->toStdString());
                    else
                        st->bindNull(v + 1);
                }
                // Inserting by SQL, not through TExpTable, stores NULL and untrimmed texts as they
                // are.
                st->run();
            }
        }
        std::map<QString, Glossary> expected;
        for (auto [name, g] : stored()) {
            g.name = substituted(g.name);
            for (QString& l : g.languages) l = substituted(l);
            for (QString& r : g.rows) r = substituted(r);
            // Substitution can change how rows sort, so they are sorted again.
            std::sort(g.rows.begin(), g.rows.end());
            expected[g.name] = g;
        }

        const QString file = files.filePath(QStringLiteral("round%1.txt").arg(round));
        {
            TExportTextFile exporter(file, false);
            exporter.DoExport(numbers, {});
            exporter.Finish();
        }
        // Every glossary is removed so the import's names do not clash with existing ones and
        // stored() sees only what was imported.
        TGlosTable all;
        all.ConfirmDelete = false;
        all.SelectAll();
        while (!all.DataSet->eof()) all.DataSet->remove();

        TImportTextFile importer(file);
        QStringList listed;
        importer.LoadAllGlosNames(listed);
        // The names are listed in export order, after substitution.
        EXPECT_EQ(listed, exportedNames);
        // Every other round a part of the glossaries is chosen: those left out are read past.
        QStringList chosen;
        // Even rounds import every glossary; odd rounds choose each by a coin toss.
        for (const QString& name : listed)
            if (round % 2 == 0 || below(2) == 0) chosen << name;
        // Glossaries left out are dropped from the expectation; erase returns the next iterator.
        for (auto it = expected.begin(); it != expected.end();)
            it = chosen.contains(it->first) ? std::next(it) : expected.erase(it);
        importer.DoImport(chosen, -1, {});
        const std::map<QString, Glossary> back = stored();
        // Only the chosen glossaries may come back.
        ASSERT_EQ(back.size(), expected.size());
        for (const auto& [name, g] : expected) {
            SCOPED_TRACE(name.toStdString());
            const auto found = back.find(name);
            ASSERT_NE(found, back.end());
            EXPECT_EQ(found->second.languages, g.languages);
            EXPECT_EQ(found->second.rows, g.rows);
        }
        // The imported glossaries are cleared so the next round starts empty.
        all.SelectAll();
        while (!all.DataSet->eof()) all.DataSet->remove();
    }
}

}  // namespace
