#pragma once
// A fresh database file in a private temporary folder.

#include <QTemporaryDir>

#include "support/printers.h"

#include "platform/sql/connection.h"

namespace testing_support {

class TempDb {
public:
    TempDb() : path_(dir_.filePath(QStringLiteral("test.gsvn2"))) {}
    const QString& path() const { return path_; }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    std::unique_ptr<sql::Connection> open() const { return sql::Connection::open(path_); }
    // A second, independent connection on the same file.
    std::unique_ptr<sql::Connection> second() const { return sql::Connection::open(path_); }

private:
    QTemporaryDir dir_;
    QString path_;
};

// Runs a query on a connection and returns the first column of every row as text ("NULL" for NULL).
QStringList column0(sql::Connection& c, const QString& sql);
qint64 scalar(sql::Connection& c, const QString& sql);

}  // namespace testing_support
