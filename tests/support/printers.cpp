/*
 * GoogleTest printers for Qt strings, string lists and variants.
 */
#include "support/printers.h"

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i) {
        if (i) *os << ", ";
        PrintTo(l[i], os);
    }
    *os << '}';
}

// An invalid or null variant prints NULL; otherwise it prints the type name and the text, so
// QVariant(5) prints int(5).
void PrintTo(const QVariant& v, std::ostream* os) {
    if (!v.isValid() || v.isNull())
        *os << "NULL";
    else
        *os << v.typeName() << '(' << v.toString().toStdString() << ')';
}
