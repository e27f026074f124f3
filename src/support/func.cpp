/*
 * Looks up window help contexts in a fixed table, cuts instance suffixes from window names, and
 * tests variants for null.
 */
#include "support/func.h"

#include <QHash>

int GetHelpContextForForm(const QString& name) {
    static const QHash<QString, int> contexts = {
        {"frmGlossaryIndex", 20},   {"frmExpressions", 30},   {"frmMultiGlossarySearch", 40},
        {"frmSortConf", 50},        {"frmConfiguration", 60}, {"frmImport", 70},
        {"frmExport", 80},          {"frmSendEmail", 90},     {"frmCheckForUpdates", 100},
        {"frmUploadDatabase", 110}, {"frmFontStyles", 130},   {"frmNews", 140},
    };
    // A name missing from the table, the empty one included, gets 10.
    return contexts.value(name, 10);
}

QString GetOriginalFormName(const QString& name) {
    return name.section('_', 0, 0);
}

bool IsVarNullEmpty(const QVariant& value) {
    return !value.isValid() || value.isNull();
}
