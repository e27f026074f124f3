#pragma once
// Whole files as bytes, for tests that plant or inspect a file.

#include <QByteArray>
#include <QString>

namespace testing_support {

// Writes `data` as the whole file at `path`; a failure fails the test.
void writeFile(const QString& path, const QByteArray& data);
// The whole file at `path`; "<none>" when it cannot be read.
QByteArray readFile(const QString& path);

}  // namespace testing_support
