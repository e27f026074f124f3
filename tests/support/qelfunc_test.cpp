/*
 * Table-driven checks of the Qel string, number, file and launch helpers, pinning edge cases such
 * as empty input, out-of-range positions and the 32-bit limit.
 */
#include "support/qelfunc.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct StrToListCase {
    const char* text;
    QStringList expected;
};

TEST(QelStrToList, SplitsAtTab) {
    // A trailing separator adds no empty item, but a lone tab yields one empty item and empty text
    // yields none: a followed by a tab gives {a}.
    const StrToListCase cases[] = {
        {"a", {"a"}}, {"a\t", {"a"}},  {"a\t\tb", {"a", "", "b"}}, {"\ta", {"", "a"}}, {"\t", {""}},
        {"", {}},     {" \t ", {" "}},
    };
    for (const auto& c : cases) {
        QStringList list;
        QelStrToList(QString::fromUtf8(c.text), list, '\t', true);
        EXPECT_EQ(list, c.expected) << "text: " << c.text;
    }
}

// The last argument decides whether the list is cleared first or the pieces are appended to it.
TEST(QelStrToList, AppendsUnlessClearFirst) {
    QStringList list{"x"};
    QelStrToList("a/b", list, '/', false);
    EXPECT_EQ(list, QStringList({"x", "a", "b"}));
    QelStrToList("c", list, '/', true);
    EXPECT_EQ(list, QStringList({"c"}));
}

TEST(QelSubStr, Pieces) {
    struct Case {
        const char* text;
        int start, count;
        const char* expected;
    };
    // Start is 1-based, a count of 0 or below takes the rest, and a start past the end gives
    // empty: (abcdef, 4, 0) gives def.
    const Case cases[] = {
        {"abcdef", 2, 3, "bcd"}, {"abcdef", 4, 0, "def"}, {"abcdef", 5, 10, "ef"},
        {"abc", 4, 1, ""},       {"", 1, 1, ""},          {"abcdef", 1, -1, "abcdef"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QelSubStr(c.text, c.start, c.count), QString(c.expected))
            << c.text << " " << c.start << " " << c.count;
}

TEST(QelPad, LeftAndRight) {
    // Padding never truncates: text already at or past the width comes back unchanged.
    EXPECT_EQ(QelPadLeft("7", 2, '0'), "07");
    EXPECT_EQ(QelPadLeft("123", 2, '0'), "123");
    EXPECT_EQ(QelPadRight("A", 2, ' '), "A ");
    EXPECT_EQ(QelPadRight("ABC", 2, ' '), "ABC");
}

TEST(QelPosCaseInsensitive, FindsIgnoringCase) {
    // Positions are 1-based, with 0 for not found or an empty needle; case folding covers accented
    // capitals too.
    EXPECT_EQ(QelPosCaseInsensitive("abc", "xxABCxx"), 3);
    EXPECT_EQ(QelPosCaseInsensitive("abc", "xyz"), 0);
    EXPECT_EQ(QelPosCaseInsensitive("", "xyz"), 0);
    EXPECT_EQ(QelPosCaseInsensitive("été", "L'ÉTÉ"), 3);
}

TEST(QelVersionWeight, Weights) {
    struct Case {
        const char* version;
        double weight;
    };
    // Parts after the first count as two-digit groups: 2.10.3 is 2 + 10/100 + 3/10000 = 2.1003, so
    // 1.100 reaches 2.0 and 2.1 sorts below 2.10.
    const Case cases[] = {
        {"3.0.2.8", 3.000208}, {"2.10.3", 2.1003}, {"2.1", 2.01}, {"2.10", 2.1},
        {"1.100", 2.0},        {"", 0.0},          {"2.", 2.0},   {"1.2.0.5", 1.020005},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(QelVersionWeight(c.version), c.weight) << c.version;
    EXPECT_LT(QelVersionWeight("2.1"), QelVersionWeight("2.10"));
}

TEST(QelVersionWeight, InvalidPartRaises) {
    // Any part that is not plain digits raises, except a final empty part after a trailing dot, as
    // 2. above shows.
    for (const char* version : {"2.x", "2..3", ".5", "x", "2. 3"})
        EXPECT_THROW(QelVersionWeight(version), EConvertError) << version;
    try {
        QelVersionWeight("2.x");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "\"x\" is not a valid integer value");
    }
}

TEST(QelStrToInt, DecimalIntegersOnly) {
    EXPECT_EQ(QelStrToInt("0"), 0);
    EXPECT_EQ(QelStrToInt("-12"), -12);
    EXPECT_EQ(QelStrToInt("+7"), 7);
    EXPECT_EQ(QelStrToInt("2147483647"), 2147483647);
    // Only an optional sign and decimal digits within the 32-bit range pass; surrounding blanks,
    // fractions, hex and 2147483648 all raise.
    for (const char* bad : {"", "-", "yes", " 1", "1 ", "1.0", "0x10", "2147483648", "١"})
        EXPECT_THROW(QelStrToInt(QString::fromUtf8(bad)), EConvertError) << bad;
}

TEST(QelStripIllegalFilenameCharacters, EachBecomesOneBlank) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"A/B:C", "A B C"}, {"/\\:*?\"<>|", "         "}, {"a  //b", "a    b"}, {"Glossaire d'été", "Glossaire d'été"},
        {"", ""},
    };
    // Each illegal character becomes exactly one blank, so runs keep their length, and letters
    // outside ASCII pass through.
    for (const auto& c : cases)
        EXPECT_EQ(QelStripIllegalFilenameCharacters(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
            << c.text;
}

TEST(QelFileSize, SizeOrZero) {
    QTemporaryDir dir;
    // A missing file gives 0 instead of an error.
    EXPECT_EQ(QelFileSize(dir.filePath("missing")), 0);
    QFile file(dir.filePath(".hidden"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    EXPECT_EQ(QelFileSize(file.fileName()), 5);
}

TEST(QelFileSize, BeyondTwoGibibytes) {
    QTemporaryDir dir;
    QFile file(dir.filePath("big"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const qint64 size = (qint64(1) << 31) + 10;  // sparse: resize writes no data
    ASSERT_TRUE(file.resize(size));
    file.close();
    // The size lies past the 32-bit signed range, so the result must be 64-bit.
    EXPECT_EQ(QelFileSize(file.fileName()), size);
}

TEST(QelLaunchFile, ArgumentsNeedNoQuoting) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("o'brien"));
    const QString target = dir.filePath("o'brien/l'été.gsvn2");
    // Paths with apostrophes reach the program as they are, and a program that cannot start gives
    // false.
    EXPECT_TRUE(QelLaunchFile("touch", {target}, true));
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_FALSE(QelLaunchFile("/nonexistent/program", {}, true));
}

}  // namespace
