/*
 * Query helpers for tests that read results back from a connection.
 */
#include "support/tempdb.h"

namespace testing_support {

QStringList column0(sql::Connection& c, const QString& sql) {
    QStringList out;
    auto st = c.prepare(sql);
    while (st->step()) out << (st->columnIsNull(0) ? QStringLiteral("NULL") : st->columnText(0));
    return out;
}

qint64 scalar(sql::Connection& c, const QString& sql) {
    auto st = c.prepare(sql);
    // Returns -1 when the query yields no row.
    return st->step() ? st->columnInt(0) : -1;
}

}  // namespace testing_support
