#pragma once
// A crash test's child: this test program started again to run one disabled test
// with one environment variable set, killed (SIGKILL) as soon as it prints its mark
// (or `delayMs` after it).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <cstdio>

namespace testing_support {

// What the child does where it is to be killed: says its mark on a line of its own and waits.
[[noreturn]] inline void SayMarkAndWaitToBeKilled(const char* mark) {
    std::printf("\n%s\n", mark);
    std::fflush(stdout);
    for (;;) QThread::sleep(1);
}

inline void RunChildAndKillAtMark(const QString& childTest, const QString& variable, const QString& value,
                                  const QByteArray& mark, int delayMs = 0) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(variable, value);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=" + childTest, "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains(mark) && child.state() == QProcess::Running && timer.elapsed() < 60000) {
        child.waitForReadyRead(200);
        out += child.readAll();
    }
    ASSERT_TRUE(out.contains(mark)) << out.toStdString();
    if (delayMs > 0) child.waitForFinished(delayMs);
    child.kill();  // SIGKILL
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
}

}  // namespace testing_support
