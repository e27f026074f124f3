// The text exchange file's reader: the split rule, line ends, the byte-order
// mark and encodings, which lines name glossaries, and imports into new and
// existing glossaries through the import frame (texts kept as they are,
// duplicates, a stop keeping the rows saved before, what would stop the run
// found before anything is written);
// what it refuses (pipes and devices, wide encodings, overlong lines, a file
// changed under it) and what it mends (control characters, overlong names).
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTest>
#include <atomic>
#include <thread>

#include "database/texptable.h"
#include "exchange/importfixture.h"
#include "exchange/importtextfile.h"
#include "support/qelfunc.h"
#include "workspace/formeditmemo.h"
#include "workspace/formlanguagematchup.h"

using testing_support::ImportFixture;

namespace {

// Reads a line the way the importer reads a row. Trailing empty values are dropped so each case
// can list only the values that matter, e.g. "a\t" gives {"a"}.
QStringList split(const QString& line) {
    TLangOrExpArray a;
    TImportTextFile::LoadArrayFromText(line, a);
    QStringList out(a.Items().begin(), a.Items().end());
    while (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

// Checks two things for each line: the values the importer keeps, and the count that QelStrToList
// gives for the same line.
TEST(TextSplit, FollowsTheTabRuleAndKeepsTwelveValues) {
    struct Case {
        QString line;
        QStringList values;  // trailing empty values left out
        int count;           // values the line gives
    };
    // The counts show the rule. "a\t\tc" gives three values, the middle one empty. A lone tab or a
    // trailing tab adds no value. A line that is empty or all blanks gives none.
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
    // SCOPED_TRACE is not used here, so the line itself is streamed into each failure message to
    // tell the cases apart.
    for (const Case& c : cases) {
        EXPECT_EQ(split(c.line), c.values) << c.line.toStdString();
        QStringList all;
        QelStrToList(c.line, all, '\t');
        EXPECT_EQ(all.size(), c.count) << c.line.toStdString();
    }
    // Fourteen values "1" to "14" are joined by tabs. Only "1" to "12" come back, so values past
    // the twelfth are dropped rather than refused.
    QStringList fourteen;
    for (int i = 1; i <= 14; ++i) fourteen << QString::number(i);
    EXPECT_EQ(split(fourteen.join('\t')), fourteen.mid(0, 12));
}

TEST(TextLines, EndAtLfCrOrCrLfAcrossReadsAndSkipAByteOrderMark) {
    // Long lines put line ends (and a CR LF's two halves) across the reader's 64 KiB reads.
    const QByteArray longLine(65535, 'x'), longer(3 * 65536 + 100, 'y');
    // The lines end in a mix of ways. "one" ends with a lone CR, "two" with LF, "three" and the
    // empty line with CR LF, longLine with CR LF, and longer with a lone CR. "last" has no line
    // end, giving seven lines, with the mark before "one" skipped.
    QByteArray bytes = "\xEF\xBB\xBFone\rtwo\nthree\r\n\r\n" + longLine + "\r\n" + longer + "\rlast";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TTextLineReader lines(buffer, "f.txt");
    lines.Rewind();
    QStringList got;
    while (!lines.AtEnd()) got << lines.ReadLine();
    // The mark must not reach "one", and the final line without a line end must still count.
    // Together these give exactly seven lines.
    ASSERT_EQ(got.size(), 7);
    EXPECT_EQ(got.mid(0, 4), QStringList({"one", "two", "three", ""}));
    // EXPECT_TRUE with == is used instead of EXPECT_EQ so that a failure prints only the size, not
    // hundreds of kilobytes of text.
    EXPECT_TRUE(got[4] == QString(longLine)) << got[4].size();
    EXPECT_TRUE(got[5] == QString(longer)) << got[5].size();
    EXPECT_EQ(got[6], "last");
    // After the last read, LineNumber equals the number of lines returned.
    EXPECT_EQ(lines.LineNumber(), 7);
}

// Test fixture. It writes the given bytes to "in.txt" and opens a TImportTextFile on that file.
struct TextImportTest : ImportFixture {
    std::unique_ptr<TImportTextFile> open(const QByteArray& bytes) {
        return std::make_unique<TImportTextFile>(plant("in.txt", bytes));
    }
    QStringList names(TBaseImport& importer) {
        QStringList list;
        importer.LoadAllGlosNames(list);
        return list;
    }
    // into is -1 for an import into new glossaries. Passing a glossary id imports into that
    // glossary instead.
    void run(TBaseImport& importer, QStringList chosen, int into = -1, const TImportStatusCallBack& cb = {}) {
        importer.DoImport(chosen, into, cb);
    }
};

TEST_F(TextImportTest, ABomIsSkippedAndABadLineNamed) {
    // The byte-order mark sits right before the marker, so the marker is only recognised if the
    // mark is skipped first.
    auto importer = open("\xEF\xBB\xBFNew GLOSSARY\r\nFruit\r\nEnglish\r\napple\r\n");
    EXPECT_EQ(names(*importer), QStringList{"Fruit"});

    importer = open("New GLOSSARY\nFruit\nEnglish\tGerman\napple\tApfel\npear\tBirne\xC3\nplum\tPflaume\n");
    try {
        run(*importer, {"Fruit"});
        FAIL() << "a line that is not UTF-8 was imported";
    } catch (const EImportError& e) {
        // The message counts lines from 1 and names the file by FileName.
        EXPECT_EQ(QString(e.what()), "Line 5 of the text file '" + importer->FileName +
                                         "' is not valid UTF-8.\r\rSave it as UTF-8 (in a text editor: Save As, "
                                         "encoding UTF-8) and import it again.");
    }
    // Found before anything was written.
    EXPECT_TRUE(glossaries().empty());
}

TEST_F(TextImportTest, WideEncodingsAreNamedWithWhatToDo) {
    const QString text = "New GLOSSARY\nFruit\nEnglish\tFrançais\napple\tpomme\n";
    struct Case {
        QStringConverter::Encoding encoding;
        bool mark;
        QString named;
    };
    const Case cases[] = {
        {QStringConverter::Utf16LE, true, "UTF-16 (little-endian)"},
        {QStringConverter::Utf16BE, true, "UTF-16 (big-endian)"},
        {QStringConverter::Utf32LE, true, "UTF-32 (little-endian)"},
        {QStringConverter::Utf32BE, true, "UTF-32 (big-endian)"},
        {QStringConverter::Utf16LE, false, "UTF-16 (little-endian) without a byte-order mark"},
        {QStringConverter::Utf16BE, false, "UTF-16 (big-endian) without a byte-order mark"},
        {QStringConverter::Utf32LE, false, "UTF-32 (little-endian) without a byte-order mark"},
        {QStringConverter::Utf32BE, false, "UTF-32 (big-endian) without a byte-order mark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.toStdString());
        // The mark flag decides whether a byte-order mark is written, so each encoding is tried
        // once with a mark and once without.
        QStringEncoder encode(c.encoding, c.mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        const QByteArray bytes = encode(text);
        try {
            open(bytes);
            ADD_FAILURE() << "the file was opened";
        } catch (const EImportError& e) {
            // The constructor throws here, so no importer exists to give FileName. The message is
            // built from the planted path instead.
            EXPECT_EQ(QString(e.what()), "The text file '" + files.filePath("in.txt") + "' is in " + c.named +
                                             ", which cannot be imported.\r\rSave it as UTF-8 (in a text editor: "
                                             "Save As, encoding UTF-8) and import it again.");
        }
    }
    // A UTF-8 text with a few NULs among its Latin letters is not taken for a wide one.
    EXPECT_EQ(names(*open(QByteArrayLiteral("New GLOSSARY\nF\0ruit\nEnglish\napple\0\n"))), QStringList{"F ruit"});
}

TEST_F(TextImportTest, AnythingButARegularFileIsRefusedWithoutWaitingOnIt) {
    const QString pipe = files.filePath("pipe.txt");
    // A FIFO opened for reading with no writer would block a plain open(). This is why the reader
    // must refuse it without opening it for reading first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Should the reader wait in open() for a writer, one comes after two seconds: the test fails, never hangs.
    std::atomic<bool> done{false};
    // The writer polls done every 20 ms for up to two seconds. Only if the test is still running
    // then does it open the write end, which would release a reader stuck in open().
    std::thread writer([&] {
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 2000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done) return;
        // On a FIFO with no reader, a non-blocking write open fails rather than blocking. That is
        // why fd may be negative and is only closed when valid.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    const std::pair<QString, QString> cases[] = {
        {pipe, "a named pipe"}, {files.path(), "a folder"}, {"/dev/null", "a device"}};
    QElapsedTimer timer;
    timer.start();
    for (const auto& [path, kind] : cases) {
        try {
            // The refusal comes from the constructor itself, before any glossary is listed.
            TImportTextFile importer(path);
            ADD_FAILURE() << path.toStdString() << " was opened";
        } catch (const EImportError& e) {
            EXPECT_EQ(QString(e.what()),
                      "Problem Opening Text File '" + path + "'.\r\rIt is " + kind + ", not a file that can be read.");
        }
    }
    // Setting done before join lets the writer leave at its next poll instead of waiting out the
    // two seconds.
    done = true;
    writer.join();
    // Finishing under two seconds shows that no case waited for the writer.
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(TextImportTest, ALineLongerThan32MBIsRefusedWithItsNumber) {
    auto importer =
        open("New GLOSSARY\nBig\nEnglish\nshort\n" + QByteArray(TTextLineReader::kMaxLineBytes + 1, 'x') + "\n");
    try {
        // Listing the names reads through the whole file, so the refusal already comes from the
        // listing.
        names(*importer);
        FAIL() << "the long line was read";
    } catch (const EImportError& e) {
        EXPECT_EQ(QString(e.what()), "Line 5 of the text file '" + importer->FileName +
                                         "' is longer than 32 MB, which cannot be imported.");
    }
}

TEST_F(TextImportTest, ControlCharactersAndNulsBecomeBlanks) {
    // The literal is split after \x7F so that "d" is not read as part of the hex escape. NUL, \x01
    // and \x1F become blanks. DEL (\x7F) is kept, as the expected row shows.
    auto importer =
        open(QByteArrayLiteral("New GLOSSARY\nNa\0me\nEng\0lish\tGer\x01man\na\0b\tc\x1F\x7F"
                               "d\n"));
    EXPECT_EQ(names(*importer), QStringList{"Na me"});
    run(*importer, {"Na me"});
    const int glos = glossaries().at("Na me");
    EXPECT_EQ(languages(glos), "Eng lish|Ger man");
    // "c\x1F\x7F" comes back as "c \x7F": 0x1F becomes a blank while DEL stays as it is.
    EXPECT_EQ(rows(glos, 2), QStringList{"a b|c \x7F"
                                         "d"});
}

TEST_F(TextImportTest, NamesLongerThanTheirFieldAreCutAndTheLineNamed) {
    // The cut falls between the halves of the emoji: it goes whole.
    const QString name = QString(1999, 'n') + "😀tail", language = QString(2100, 'l');
    auto importer = open("New GLOSSARY\n" + name.toUtf8() + "\nEnglish\t" + language.toUtf8() + "\nhouse\tx\n");
    QStringList listed;
    importer->ListGlosNames(listed);
    // The listing already shows the name as it will be cut, so the name chosen matches what the
    // run creates.
    EXPECT_EQ(listed, QStringList{QString(1999, 'n')});
    QString shown;
    // The notices are shown in a TfrmEditMemo. Its text is captured and the dialog is answered
    // with mrOk so the run goes on.
    prompter.answerModal([&](QObject* o) {
        shown = qobject_cast<TfrmEditMemo*>(o)->TheMemo->toPlainText();
        return int(mrOk);
    });
    run(*importer, listed);
    const QString file = importer->FileName;
    // Both cuts appear in one text, in file order. The language notice names its glossary by the
    // first 50 characters of the cut name followed by "...".
    EXPECT_EQ(shown, "The glossary name on line 2 of the text file '" + file +
                         "' is 2005 characters long: only its first 1999 characters were kept.\n"
                         "The name of language 2 of the glossary '" +
                         QString(50, 'n') +
                         "...' on line 3 of the text "
                         "file '" +
                         file + "' is 2100 characters long: only its first 2000 characters were kept.");
    const auto g = glossaries();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g.begin()->first, QString(1999, 'n'));
    EXPECT_EQ(languages(g.begin()->second), "English|" + QString(2000, 'l'));
    EXPECT_EQ(rows(g.begin()->second, 2), QStringList{"house|x"});
}

TEST_F(TextImportTest, AFileChangedAfterItWasListedOrDuringTheRunIsSaidSo) {
    const QByteArray text = "New GLOSSARY\nA\nL\na1\na2\na3\nNew GLOSSARY\nB\nL\nb1\n";
    // Pushes the modification time 10 seconds later. A same-size rewrite can then only be told
    // apart by content and time.
    const auto later = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(f.fileTime(QFileDevice::FileModificationTime).addSecs(10),
                                  QFileDevice::FileModificationTime));
    };
    // Each change comes after the listing: the file is cut to 20 bytes, a glossary is appended, or
    // the file is rewritten to the same size.
    const std::pair<const char*, std::function<void(const QString&)>> changes[] = {
        {"cut short", [](const QString& path) { ASSERT_TRUE(QFile::resize(path, 20)); }},
        {"grown", [&](const QString& path) { testing_support::writeFile(path, text + "New GLOSSARY\nC\nL\nc\n"); }},
        {"rewritten to the same size",
         [&](const QString& path) {
             // "z9" has the same length as "a1", so the size is unchanged.
             testing_support::writeFile(path, QByteArray(text).replace("a1", "z9"));
             later(path);
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        auto importer = open(text);
        const QStringList listed = names(*importer);
        // The file is changed after the names were listed but before the run starts.
        change(importer->FileName);
        try {
            run(*importer, listed);
            ADD_FAILURE() << "imported";
        } catch (const EImportError& e) {
            EXPECT_EQ(QString(e.what()), "The file '" + importer->FileName +
                                             "' has changed since its glossaries were listed: nothing was imported."
                                             "\r\rChoose the file again to import it as it is now.");
        }
        // The change is found before the first glossary is written, so nothing is left behind.
        EXPECT_TRUE(glossaries().empty());
    }

    auto importer = open(text);
    try {
        run(*importer, names(*importer), -1, [&](const QString&, int n) {
            // The file is cut at the second row reported, while glossary A is being written. This
            // gives the other message, which warns that imported data may be incomplete.
            if (n == 2) QFile::resize(importer->FileName, 20);
        });
        ADD_FAILURE() << "the run was taken for complete";
    } catch (const EImportError& e) {
        EXPECT_EQ(QString(e.what()), "The file '" + importer->FileName +
                                         "' changed while it was being imported: what was imported from it may be "
                                         "incomplete or mixed.\r\rCheck the glossaries imported, and import the "
                                         "file again once no other program is writing it.");
    }
}

TEST_F(TextImportTest, OnlyTheLineAfterAMarkerNamesAGlossary) {
    // "Fruit" is also an expression line of the skipped glossary "Words": it names nothing.
    auto importer = open(
        "New GLOSSARY\nWords\nEnglish\nFruit\nSalad\n"
        "New GLOSSARY\nFruit\nEnglish\tGerman\napple\tApfel\n"
        "New GLOSSARY\nfruit\nEnglish\nplum\nNew GLOSSARY\t\n"
        "New GLOSSARY");
    // A marker on the last line begins no glossary.
    EXPECT_EQ(names(*importer), QStringList({"Words", "Fruit", "fruit"}));
    // "FRUIT" picks both "Fruit" and "fruit", so the chosen names are matched without regard to
    // case.
    run(*importer, {"FRUIT"});
    const auto g = glossaries();
    ASSERT_EQ(g.size(), 2u) << "both glossaries named fruit, nothing else";
    EXPECT_FALSE(g.count("Words"));
    EXPECT_EQ(languages(g.at("Fruit")), "English|German");
    EXPECT_EQ(rows(g.at("Fruit"), 2), QStringList{"apple|Apfel"});
    // The map's order of the two names is not relied on. Whichever key is not "Fruit" gives the
    // other glossary.
    const int second = g.begin()->first == "Fruit" ? std::next(g.begin())->second : g.begin()->second;
    // The marker followed by a tab is an expression, as the export writes one.
    EXPECT_EQ(rows(second, 1), QStringList({"plum", "New GLOSSARY"}));
}

// A glossary left out is read past as the import reads one: its name and language
// lines (written by the export as they are, the marker among them) name nothing.
TEST_F(TextImportTest, AGlossaryLeftOutIsReadPastByTheFilesStructure) {
    // Alpha's first expression is the name of the glossary chosen.
    const std::pair<const char*, QByteArray> leftOut[] = {
        {"a language named like the marker", "New GLOSSARY\nAlpha\nNew GLOSSARY\nBeta\nalpha2\n"},
        {"a name like the marker", "New GLOSSARY\nNew GLOSSARY\nEnglish\nBeta\nalpha2\n"},
    };
    // In both cases the first glossary's lines look like markers or names, and its expression
    // "Beta" matches the chosen name.
    for (const auto& [what, first] : leftOut) {
        SCOPED_TRACE(what);
        // The last line starts with the marker but has a tab after it, so it is an expression row
        // of Beta.
        auto importer = open(first + "New GLOSSARY\nBeta\nEnglish\tGerman\nhouse\tHaus\nNew GLOSSARY\tx\ty\n");
        const QStringList listed = names(*importer);
        // Only the line after a real marker names a glossary. "Beta" as Alpha's expression adds no
        // entry, and the second entry is the real Beta.
        ASSERT_EQ(listed.size(), 2);
        EXPECT_EQ(listed[1], "Beta");
        run(*importer, {"Beta"});
        const auto g = glossaries();
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(languages(g.at("Beta")), "English|German");
        EXPECT_EQ(rows(g.at("Beta"), 2), QStringList({"house|Haus", "New GLOSSARY|x"}));
        // Beta is deleted without a prompt so the next case imports into an empty database again.
        // Otherwise the name would be taken and the next import would get another name, as "G - 1"
        // shows below.
        TGlosTable glos;
        glos.ConfirmDelete = false;
        ASSERT_TRUE(glos.SelectOneGlos(g.at("Beta")));
        glos.DataSet->remove();
    }
}

TEST_F(TextImportTest, ANewGlossaryGetsTheTextsAsTheFileHasThem) {
    auto importer = open(
        "New GLOSSARY\nPlaces\nEnglish\t\tРусский\t日本語\n"
        "house \t \tдом\t家\n"
        "\n"
        "  café\t\t\t\n"
        "a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\tn\n");
    int last = -1;
    // The file's name "Places" is chosen as "places". The callback reports the name as the file
    // has it, along with a running row count.
    run(*importer, {"places"}, -1, [&](const QString& name, int n) {
        EXPECT_EQ(name, "Places");
        last = n;
    });
    const int glos = glossaries().at("Places");
    // The empty second language keeps the later ones in their places; its texts are left out.
    EXPECT_EQ(languages(glos), "English||Русский|日本語");
    // Rows are kept in file order. Blanks around texts stay as they are, and the blank line gives
    // a row of blank texts. The empty language's column shows as "~" in every row. Values past the
    // fourth language, like "e" to "n", are dropped.
    EXPECT_EQ(rows(glos, 4), QStringList({"house |~|дом|家", " |~| | ", "  café|~| | ", "a|~|c|d"}));
    // The last count reported equals the four rows read.
    EXPECT_EQ(last, 4);
}

TEST_F(TextImportTest, DuplicatesAreLeftOutWhileTheCheckIsOn) {
    Configuration.CheckForDuplicateExpressions = true;
    // With the check on, both the exact repeat and " one " are left out, so blanks around a text
    // do not make it a new expression.
    auto importer = open("New GLOSSARY\nG\nEnglish\tGerman\none\teins\ntwo\tzwei\none\teins\n one \teins\n");
    run(*importer, {"G"});
    EXPECT_EQ(rows(glossaries().at("G"), 2), QStringList({"one|eins", "two|zwei"}));

    Configuration.CheckForDuplicateExpressions = false;
    // "G" already exists, so the new glossary becomes "G - 1". With the check off, it keeps all
    // four rows.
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
    // The rows are read through other, so this shows the three rows read before the stop were
    // saved.
    auto other = db.second();
    EXPECT_EQ(rows(g.at("A"), 1, other.get()), QStringList({"a1", "a2", "a3"}));
}

// Each glossary chosen is checked as the run would check it before the first is written.
TEST_F(TextImportTest, WhatWouldStopTheRunStopsItBeforeAnythingIsImported) {
    const QByteArray first = "New GLOSSARY\nA\nEnglish\na1\n";
    struct Case {
        const char* name;
        QByteArray second;  // after the first glossary
        QString says;       // the message shown
    };
    const Case cases[] = {
        {"a blank name", "New GLOSSARY\n \nEnglish\nb1\n", "Glossary Name Cannot Be Blank!"},
        {"a language twice", "New GLOSSARY\nB\nEnglish\t English \nb1\tb1\n", "Cannot Have Duplicate Languages."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto importer = open(first + c.second);
        QStringList chosen = {"A", "B", " "};
        const qsizetype shown = prompter.messages().size();
        // The message is answered with Ok, after which the run ends with SilentAbort.
        prompter.answer(prompts::Ok);
        EXPECT_THROW(run(*importer, chosen), prompts::SilentAbort);
        EXPECT_EQ(prompter.messages().mid(shown), QStringList{c.says});
        // A is valid and comes first, yet it is not created. The second glossary is checked before
        // anything is written.
        EXPECT_TRUE(glossaries().empty());
    }
    // A marker with nothing after it is no glossary: the run imports what comes before it.
    auto importer = open(first + "New GLOSSARY\n");
    // The trailing marker adds no name, because no line follows it.
    EXPECT_EQ(names(*importer), QStringList{"A"});
    QStringList all = names(*importer);
    run(*importer, all);
    EXPECT_EQ(rows(glossaries().at("A"), 1), QStringList{"a1"});
}

TEST_F(TextImportTest, IntoAnExistingGlossaryTheLanguagesAreMatchedFirst) {
    // The target has only English. The file's glossary lists German before English, so its columns
    // must be matched before anything is written.
    const int target = addGlossary("Target", {"English"});
    auto importer = open("New GLOSSARY\nSource\nGerman\tEnglish\nHaus\thouse\n");
    // While the user matches the languages, the file is not held: another program writes it at once.
    const auto othersWrite = [this] {
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(db.path()).constData(), &other), SQLITE_OK);
        // begin immediate needs the write lock. It succeeds while the match-up dialog is open only
        // if the importer holds no lock on the database at that moment.
        const int rc = sqlite3_exec(other, "begin immediate; update GLOS set cGlosName = cGlosName; commit", nullptr,
                                    nullptr, nullptr);
        EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(other);
        sqlite3_close(other);
    };
    // English is moved from row 1 up into slot 1 of the target. German is left for a new second
    // slot, so the target's languages become English then German.
    const auto englishFirst = [&](QObject* o) {
        othersWrite();
        auto* w = qobject_cast<TfrmLanguageMatchup*>(o);
        w->show();
        // English up to slot 1; German goes to the new slot 2.
        w->lbFromLanguages->setCurrentRow(1);
        w->btnMoveLanguageUp->click();
        w->btnOK->click();
        // The dialog's own result becomes the answer the import gets from the modal prompt.
        return w->result();
    };
    prompter.answerModal(englishFirst);
    run(*importer, {"Source"}, target);
    EXPECT_EQ(languages(target), "English|German");
    // The row is stored in the target's column order, English first, so "Haus\thouse" becomes
    // "house|Haus".
    EXPECT_EQ(rows(target, 2), QStringList{"house|Haus"});

    // With the check on, the row that is there already is left out.
    Configuration.CheckForDuplicateExpressions = true;
    prompter.answerModal(englishFirst);
    // The same row is imported again. With the check on, it matches the row already in the target
    // and is left out.
    run(*importer, {"Source"}, target);
    EXPECT_EQ(rows(target, 2), QStringList{"house|Haus"});

    // Cancelling the match-up ends the run with "Import Aborted", and the target keeps its single
    // row.
    prompter.answerModal([](QObject*) { return int(mrCancel); });
    try {
        run(*importer, {"Source"}, target);
        FAIL() << "the import went on without a match-up";
    } catch (const EImportError& e) {
        EXPECT_STREQ(e.what(), "Import Aborted");
    }
    EXPECT_EQ(rows(target, 2).size(), 1);

    try {
        // 999 names no glossary, so the run stops before any match-up is shown.
        run(*importer, {"Source"}, 999);
        FAIL() << "imported into a glossary that does not exist";
    } catch (const EImportError& e) {
        EXPECT_STREQ(e.what(), "Import To Glossary Not Found");
    }
}

}  // namespace
