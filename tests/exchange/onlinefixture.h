#pragma once
// What the tests of the online services share: a services file naming the
// loopback servers (installed through GLOSSAVAN_SERVICES), the run's folders
// and names fixed, the preferences in memory and the scripted prompt seam.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>

#include "database/configrec.h"
#include "database/global.h"
#include "database/newdatabase.h"
#include "database/regprefs.h"
#include "workspace/formmain.h"

#include "support/loopbackservers.h"
#include "support/prefsfixture.h"
#include "support/qelinfo.h"
#include "support/scriptedprompter.h"

namespace testing_support {

using ServiceValues = std::map<QString, QString>;

// The values that reach the loopback servers (either may be absent).
inline ServiceValues loopbackServices(const LoopbackFtp* ftp, const LoopbackSmtp* smtp) {
    ServiceValues v{{"ftp_host", "127.0.0.1"},
                    {"ftp_port", QString::number(ftp ? ftp->port() : 1)},
                    {"ftp_read_user", LoopbackFtp::ReadUser},
                    {"ftp_upload_user", LoopbackFtp::UploadUser},
                    {"ftp_password", LoopbackFtp::Password},
                    {"smtp_host", "127.0.0.1"},
                    {"smtp_port", QString::number(smtp ? smtp->port() : 1)},
                    {"smtp_user", LoopbackSmtp::User},
                    {"smtp_password", LoopbackSmtp::Password},
                    {"support_address", "support@maker.test"},
                    {"news_file", "glossavanNews.txt"},
                    {"version_history_file", "glossavanVersionHistory.txt"},
                    {"current_version_file", "glossavanCurrentVersion.txt"},
                    {"installer_archive", "glossavanInstall.zip"},
                    {"installer_name", "glossavanInstall.run"}};
    return v;
}

// A services file installed for the life of the object.
class ServicesFile {
public:
    explicit ServicesFile(const ServiceValues& values) {
        QFile file(dir_.filePath("services.conf"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        for (const auto& [key, value] : values) file.write((key + " = " + value + "\n").toUtf8());
        file.close();
        previous_ = qgetenv("GLOSSAVAN_SERVICES");
        qputenv("GLOSSAVAN_SERVICES", file.fileName().toUtf8());
    }
    ~ServicesFile() {
        if (previous_.isEmpty())
            qunsetenv("GLOSSAVAN_SERVICES");
        else
            qputenv("GLOSSAVAN_SERVICES", previous_);
    }
    ServicesFile(const ServicesFile&) = delete;
    ServicesFile& operator=(const ServicesFile&) = delete;

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

// How often the event loop ran while the object lived: a timer due every
// 10 ms notes the longest time between two of its runs (a window is drawn only
// when events run).
class EventGaps {
public:
    EventGaps() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
        clock_.start();
        total_.start();
        timer_.start();
    }
    qint64 longest() const { return std::max(longest_, clock_.elapsed()); }
    qint64 elapsed() const { return total_.elapsed(); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    QElapsedTimer total_;
    qint64 longest_ = 0;
};

struct OnlineTest : ::testing::Test {
    MemoryPreferences prefs;
    ScriptedPrompter prompter;
    QTemporaryDir temp;
    TSysInfo savedSys = SysInfo;
    TAppInfo savedApp = AppInfo;

    OnlineTest() {
        SysInfo.TempDir = temp.filePath("run") + "/";
        QDir().mkpath(SysInfo.TempDir);
        SysInfo.HostName = "mac1";
        SysInfo.UserName = "anna";
        AppInfo.Version = "2.0.1.0";
        AppInfo.BuildDate = "2026/12/12";
        AppInfo.AppPath = "/opt/glossavan/bin/";
    }
    ~OnlineTest() override {
        SysInfo = savedSys;
        AppInfo = savedApp;
    }
    QString path(const QString& name) const { return temp.filePath(name); }
};

// The main window, started on a new database of its own and shown.
struct OnlineMainTest : OnlineTest {
    TConfigRec savedConfig = Configuration;
    std::unique_ptr<TfrmMain> main;
    QString database;
    bool showWhatsNew = false;  // whether the start-up ends with the What's New window

    void start(const QString& name = "Terms.gsvn2") {
        database = path(name);
        {
            MemoryPreferences scratch;
            CreateNewDB(database);
        }
        REG_WriteShowWhatsNew(showWhatsNew);
        main.reset(CreateForm<TfrmMain>(nullptr));
        main->CommandLineArguments = {database};
        main->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return main->StartupDone; }, 5000));
        ASSERT_EQ(g_PathAndDB, database);
    }
    // Started without tabs, so a command asks no question about them.
    void startBare() {
        start();
        ASSERT_TRUE(main->CloseTabForms());
    }
    ~OnlineMainTest() override {
        main.reset();
        g_DBConn.reset();
        g_PathAndDB.clear();
        aSortConf.clear();
        Configuration = savedConfig;
    }
};

}  // namespace testing_support
