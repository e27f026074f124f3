/*
 * Checks three helpers against tables of inputs. Form names map to help context numbers, with 10
 * for any name not in the table. Form names are cut at their first underscore. Only null or
 * valueless variants count as null.
 */
#include "support/func.h"

#include <gtest/gtest.h>

#include <QDate>

namespace {

TEST(GetHelpContextForForm, ByExactName) {
    const struct {
        const char* name;
        int context;
    } cases[] = {
        {"frmGlossaryIndex", 20},
        {"frmExpressions", 30},
        {"frmMultiGlossarySearch", 40},
        {"frmSortConf", 50},
        {"frmConfiguration", 60},
        {"frmImport", 70},
        {"frmExport", 80},
        {"frmSendEmail", 90},
        {"frmCheckForUpdates", 100},
        {"frmUploadDatabase", 110},
        {"frmFontStyles", 130},
        {"frmNews", 140},
        {"frmexpressions", 10},
        {"frmExpressions_1", 10},
        {"frmMain", 10},
        {"", 10},
    };
    // Matching is exact: a lowercase name, a suffixed copy such as "frmExpressions_1", or an empty
    // name gets 10.
    for (const auto& c : cases) EXPECT_EQ(GetHelpContextForForm(c.name), c.context) << c.name;
}

TEST(GetOriginalFormName, CutsAtFirstUnderscore) {
    const struct {
        const char* name;
        const char* original;
    } cases[] = {
        {"frmExpressions_1", "frmExpressions"}, {"frmMain", "frmMain"}, {"_frmMain", ""}, {"frm_a_2", "frm"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetOriginalFormName(c.name), QString(c.original)) << c.name;
}

TEST(IsVarNullEmpty, NullAndUnassignedOnly) {
    EXPECT_TRUE(IsVarNullEmpty(QVariant()));
    // A variant typed as string but given no value counts as null. The one built from an empty
    // QString below does not.
    EXPECT_TRUE(IsVarNullEmpty(QVariant(QMetaType::fromType<QString>())));
    EXPECT_TRUE(IsVarNullEmpty(QVariant::fromValue(nullptr)));
    EXPECT_FALSE(IsVarNullEmpty(QVariant(QString())));
    EXPECT_FALSE(IsVarNullEmpty(QVariant(QString(""))));
    EXPECT_FALSE(IsVarNullEmpty(QVariant(0)));
    // An invalid date inside a variant is still a value, so it does not count as null.
    EXPECT_FALSE(IsVarNullEmpty(QVariant(QDate())));
    EXPECT_FALSE(IsVarNullEmpty(QVariant(QString("x"))));
}

}  // namespace
