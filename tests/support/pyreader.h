#pragma once
// Independent readers for the files we write: Debian's Python (/usr/bin/python3,
// with openpyxl, python-docx and zipfile) runs a short script over them.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testing_support {

// Runs `script` with `arguments` (sys.argv[1:]) under /usr/bin/python3 and
// returns what it printed, as UTF-8. A script that fails (its exit code, its
// error output) fails the test and returns "<failed>".
QString runPython(const QString& script, const QStringList& arguments = {});

}  // namespace testing_support
