/*
 * Writes and reads whole files for tests; a failed write is reported through ADD_FAILURE, which
 * lets the test carry on.
 */
#include "support/files.h"

#include <gtest/gtest.h>

#include <QFile>

namespace testing_support {

void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

}  // namespace testing_support
