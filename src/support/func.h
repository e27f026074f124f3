#pragma once
// Small routines for windows and field values.

#include <QString>
#include <QVariant>

// The help context number of a window by its name (letter case counts); 10 for any other name.
int GetHelpContextForForm(const QString& name);

// The name shared by every instance of a window: `name` up to its first "_".
QString GetOriginalFormName(const QString& name);

// True when the value is NULL or unassigned (an invalid variant, a null variant
// of any type, a null pointer); false for every other value, "" and 0 included.
bool IsVarNullEmpty(const QVariant& value);
