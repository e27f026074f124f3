// Grabs the main window with the sample database open, for the documentation.
// Runs only when GLOSSAVAN_SCREENSHOTS_DIR names the folder to write (docs/screenshots/).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "buildinfo.h"
#include "database/dbroutines.h"
#include "database/global.h"
#include "database/regprefs.h"
#include "support/prefsfixture.h"
#include "support/screenshot.h"
#include "support/scriptedprompter.h"
#include "workspace/formmain.h"

namespace {

TEST(Screenshots, MainWindowWithTheSampleDatabase) {
    if (qEnvironmentVariableIsEmpty("GLOSSAVAN_SCREENSHOTS_DIR")) GTEST_SKIP() << "GLOSSAVAN_SCREENSHOTS_DIR not set";
    QTemporaryDir dir;
    const QString copy = testing_support::copyOfSample(dir.path());
    if (copy.isEmpty()) GTEST_SKIP() << "the sample database is not built";
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;
    // The start-up opens the most recent database.
    REG_WriteOpenedDB(1, copy);
    REG_WriteShowWhatsNew(false);

    std::unique_ptr<TfrmMain> main(CreateForm<TfrmMain>(nullptr));
    main->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->StartupDone; }, 5000));
    ASSERT_EQ(g_PathAndDB, copy);
    QTest::qWait(100);
    const QString folder = qEnvironmentVariable("GLOSSAVAN_SCREENSHOTS_DIR");
    QDir().mkpath(folder);
    EXPECT_TRUE(main->grab().save(QDir(folder).filePath("main.png")));

    main.reset();
    CloseCurrentDB();
}

}  // namespace
