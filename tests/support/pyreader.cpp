/*
 * Runs a Python script in a child process and returns its standard output, turning any failure
 * into a test failure.
 */
#include "support/pyreader.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace testing_support {

QString runPython(const QString& script, const QStringList& arguments) {
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The UTF-8 output encoding matches the fromUtf8 below, and dropping PYTHONPATH and PYTHONHOME
    // keeps the interpreter on its own modules.
    env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    env.remove(QStringLiteral("PYTHONPATH"));
    env.remove(QStringLiteral("PYTHONHOME"));
    python.setProcessEnvironment(env);
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    // Waits up to 120000 ms; a timeout, a crash or a nonzero exit all take the failure branch.
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        ADD_FAILURE() << "python failed: " << python.readAllStandardError().toStdString();
        return QStringLiteral("<failed>");
    }
    return QString::fromUtf8(python.readAllStandardOutput());
}

}  // namespace testing_support
